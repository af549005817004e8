#!/bin/sh
# command_as.sh LAB.SH: lab.sh --command-as runs COMMAND as $KORVANE_LAB_USER (default korvane-lab), in a
# namespace that belongs to the real root, so COMMAND holds no capability at all. Exits 77 (skipped)
# without real root or without that user.
lab=$1
user=${KORVANE_LAB_USER:-korvane-lab}
if [ "$(id -u)" != 0 ] || [ "$(awk '{print $2; exit}' /proc/self/uid_map)" != 0 ]; then
    echo "command_as.sh: needs the real root (the lab mode it tests sets up namespaces as root)" >&2
    exit 77
fi
if ! id "$user" >/dev/null 2>&1; then
    echo "command_as.sh: no user '$user' (useradd -m $user, or set KORVANE_LAB_USER)" >&2
    exit 77
fi
out=$("$lab" --command-as "$user" --seg 192.168.1.100/24 -- sh -c \
    'echo "uid=$(id -u) capeff=$(awk "/^CapEff/ {print \$2}" /proc/self/status) netns=$(readlink /proc/self/ns/net) lab=$KORVANE_LAB_NETNS"; ip -br addr show kv0') || {
    echo "lab failed: $out" >&2
    exit 1
}
echo "$out"
expected_uid=$(id -u "$user")
echo "$out" | grep -q "^uid=$expected_uid capeff=0000000000000000 " || { echo "not run as $user without capabilities" >&2; exit 1; }
netns=$(echo "$out" | sed -n 's/.* netns=\([^ ]*\) lab=\(.*\)$/\1 \2/p')
set -- $netns
[ "$1" = "$2" ] || { echo "COMMAND is not in the lab's namespace" >&2; exit 1; }
echo "$out" | grep -q "192.168.1.100/24" || { echo "kv0 lacks its address" >&2; exit 1; }
# And the user cannot change the lab's network.
if "$lab" --command-as "$user" --seg 192.168.1.100/24 -- ip addr add 10.9.9.9/8 dev kv0 2>/dev/null; then
    echo "the ordinary user could change the lab's addresses" >&2
    exit 1
fi
echo "ok"
