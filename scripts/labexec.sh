#!/usr/bin/env bash
# Runs a command in one camera segment of the lab that scripts/lab.sh made; called from inside the
# lab's COMMAND. It execs, so the caller may signal the pid it started.
set -u

if (($# < 2)) || [[ ! $1 =~ ^[0-9]+$ ]]; then
    echo "usage: labexec.sh N COMMAND [ARGS...]   (inside scripts/lab.sh: runs COMMAND in segment N)" >&2
    exit 125
fi
n=$1
shift
var=KORVANE_LAB_SEG${n}_NETNS
ns=${!var:-}
if [[ -z $ns ]]; then
    echo "labexec.sh: no segment $n here (KORVANE_LAB_SEGMENTS=${KORVANE_LAB_SEGMENTS:-unset});" \
        "run it from a command started by scripts/lab.sh" >&2
    exit 125
fi
if ! id=$(readlink "$ns" 2>/dev/null); then
    echo "labexec.sh: segment $n's namespace ($ns) is gone" >&2
    exit 125
fi
# Programs that guard against the machine's own namespace accept the lab's by this name.
export KORVANE_LAB_NETNS=$id
exec nsenter --net="$ns" -- "$@"
