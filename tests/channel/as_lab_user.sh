#!/bin/sh
# as_lab_user.sh LAB.SH LAB-ARGS... -- COMMAND: runs the lab as the ordinary user $KORVANE_LAB_USER
# (default korvane-lab). Exits 77 (skipped) when not run as root, where the suite itself already runs
# as an ordinary user, or when that user does not exist. A test binary that exits 77 itself was
# refused by its namespace guard, which is a failure: that becomes 1.
user=${KORVANE_LAB_USER:-korvane-lab}
if [ "$(id -u)" != 0 ]; then
    echo "as_lab_user.sh: not root; this run is already an ordinary user's" >&2
    exit 77
fi
if ! id "$user" >/dev/null 2>&1; then
    echo "as_lab_user.sh: no user '$user' (useradd -m $user, or set KORVANE_LAB_USER)" >&2
    exit 77
fi
lab=$1
shift
"$lab" --as-user "$user" "$@"
status=$?
if [ "$status" = 77 ]; then
    echo "as_lab_user.sh: the test refused to run (exit 77): it did not find itself in the lab's namespace" >&2
    exit 1
fi
exit "$status"
