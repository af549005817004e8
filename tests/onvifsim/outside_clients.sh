#!/bin/sh
# outside_clients.sh LAB.SH CAMSIM: two ONVIF clients that this project did not write, onvif-util (Debian
# package onvif-tools) and the npm package onvif (installed by scripts/deps.sh into
# $KORVANE_NPM_DIR, default ~/.cache/korvane-npm), discover korvane-camsim's ONVIF cameras in a lab
# and read GetDeviceInformation with a Digest and a UsernameToken login. Exits 77 (skipped) only
# when a client is not installed.
lab=$1
camsim=$2
here=$(cd "$(dirname "$0")" && pwd)
npm_dir=${KORVANE_NPM_DIR:-$HOME/.cache/korvane-npm}
missing=
command -v onvif-util >/dev/null 2>&1 || missing="onvif-util (Debian package onvif-tools)"
if ! command -v node >/dev/null 2>&1 || [ ! -f "$npm_dir/node_modules/onvif/package.json" ]; then
    missing="$missing${missing:+, }node with the npm package onvif in $npm_dir"
fi
if [ -n "$missing" ]; then
    echo "outside_clients.sh: not installed: $missing (scripts/deps.sh installs them)" >&2
    exit 77
fi

out=$("$lab" --seg 192.168.1.100/24 \
    --cam 0 "'$camsim' --cameras '$here/outside_clients.json' --log \"\$KORVANE_LAB_DIR/camsim.log\" --ready-file \"\$KORVANE_LAB_DIR/ready\"" \
    -- sh -c '
        i=0
        until [ -e "$KORVANE_LAB_DIR/ready" ]; do
            i=$((i + 1)); [ $i -gt 300 ] && { echo "camsim did not get ready"; cat "$KORVANE_LAB_DIR"/cam0.0.log; exit 1; }
            sleep 0.1
        done
        # The computer has no default route; the discovery group goes out of the segment.
        ip route add 224.0.0.0/4 dev kv0
        echo "== onvif-util -a"
        timeout 30 onvif-util -a 2>&1
        echo "== onvif-util login"
        echo quit | timeout 30 onvif-util -u op -p pw 192.168.1.13 2>&1
        echo "== npm onvif"
        timeout 60 node "$1" "$2/node_modules/onvif" 192.168.1.11:digest 192.168.1.12:wsse 2>&1
        echo "== log"
        grep " onvif=GetDeviceInformation " "$KORVANE_LAB_DIR/camsim.log" | sed "s/^t=[0-9]* //; s/ camera=[^ ]* src=[0-9.:]*//"
    ' sh "$here/onvif_npm_check.js" "$npm_dir" 2>&1)
status=$?
echo "$out"
[ $status = 0 ] || { echo "the lab run failed ($status)" >&2; exit 1; }

fail=0
expect() {
    echo "$out" | grep -qF -- "$1" || { echo "missing: $1" >&2; fail=1; }
}
# onvif-util lists every camera that answered its probe, with the host name and name from its device service.
expect "192.168.1.11 "
expect "192.168.1.12 "
expect "192.168.1.13 ONVSIM0000003(Outside Three KSIM-100)"
expect "serial: S13"
expect "found http://192.168.1.11:80/onvif/device_service urn:uuid:00000000-0000-4000-8000-000000000011"
expect "found http://192.168.1.12:80/onvif/device_service urn:uuid:00000000-0000-4000-8000-000000000012"
expect "found http://192.168.1.13:80/onvif/device_service urn:uuid:00000000-0000-4000-8000-000000000013"
expect "info 192.168.1.11 digest S11"
expect "info 192.168.1.12 wsse S12"
expect "onvif=GetDeviceInformation dst=192.168.1.11:80 auth=digest status=200"
expect "onvif=GetDeviceInformation dst=192.168.1.12:80 auth=wsse status=200"
expect "onvif=GetDeviceInformation dst=192.168.1.13:80 auth=wsse status=200"
[ $fail = 0 ] && echo ok
exit $fail
