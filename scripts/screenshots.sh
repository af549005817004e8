#!/usr/bin/env bash
# Pictures of the main window in each language, its context menu and each dialog, taken under Xvfb
# inside the lab with simulated cameras of all three protocols (one in a foreign subnet, three new
# ones at one factory address), saved under build/screenshots/; an ONVIF camera's dialogs show what
# its simulated device service answers. The Windows window follows, under Wine, when there is a
# Windows build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVANE_BUILD:-$root/build}
out=$build/screenshots

"$root/scripts/deps.sh"
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target korvane-screenshots korvane-camsim
mkdir -p "$out"

cameras=$(mktemp --suffix=.json)
trap 'rm -f "$cameras"' EXIT
cat >"$cameras" <<'JSON'
[
  {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "gateway": "192.168.1.1",
   "dns": "192.168.1.1", "httpPort": 80, "p2pId": "DH4K2NP7QX0031", "name": "Front door",
   "systemVersion": "2.800.0.5", "appVersion": "3.1.0.7"},
  {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "gateway": "192.168.1.1",
   "dns": "192.168.1.1", "httpPort": 80, "p2pId": "DH4K2NP7QX0032", "name": "New camera",
   "systemVersion": "2.800.0.5", "appVersion": "3.1.0.7"},
  {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "gateway": "192.168.1.1",
   "dns": "192.168.1.1", "httpPort": 80, "p2pId": "DH4K2NP7QX0033", "name": "New camera",
   "systemVersion": "2.800.0.5", "appVersion": "3.1.0.7"},
  {"protocol": "MO_I", "ip": "192.168.1.65", "mask": "255.255.255.0", "gateway": "192.168.1.1",
   "dns": "8.8.8.8", "httpPort": 8080, "p2pId": "MOI7HTA3KQ20Z", "name": "仓库 2",
   "systemVersion": "1.2.3.4", "appVersion": "1.0.4.2"},
  {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.255.255.0", "gateway": "10.0.0.1",
   "dns": "10.0.0.1", "httpPort": 81, "p2pId": "DH9ZC2FQ4M0107", "name": "Garage",
   "systemVersion": "2.800.0.5", "appVersion": "3.1.0.9", "reply": "broadcast"},
  {"protocol": "onvif", "ip": "192.168.1.70", "mask": "255.255.255.0", "gateway": "192.168.1.1",
   "dns": "192.168.1.1", "httpPort": 80, "name": "Loading bay", "auth": "digest",
   "user": "admin", "password": "admin", "manufacturer": "Lab Works", "model": "KSIM-200",
   "firmware": "4.2.1 build 2026-11-03", "serial": "KSIM200-7F3A91C2", "hardwareId": "HW-200-B"},
  {"protocol": "onvif", "ip": "192.168.1.71", "mask": "255.255.255.0", "gateway": "192.168.1.1",
   "httpPort": 8000, "name": "Entrance", "auth": "both", "user": "admin", "password": "admin"},
  {"protocol": "onvif", "ip": "192.168.1.72", "mask": "255.255.255.0", "gateway": "192.168.1.1",
   "httpPort": 80, "name": "Yard", "auth": "digest", "user": "admin", "password": "yard-7"}
]
JSON

display=:$((90 + RANDOM % 100))
"$root/scripts/lab.sh" --seg 192.168.1.100/24 \
    --cam 0 "'$build/tools/korvane-camsim' --cameras '$cameras'" \
    -- bash -c '
        Xvfb "$1" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb=$!
        trap "kill $xvfb" EXIT
        for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${1#:} ]] && break; sleep 0.1; done
        DISPLAY=$1 QT_QPA_PLATFORM=xcb "$2" "$3" 8
    ' _ "$display" "$build/app/window/korvane-screenshots" "$out"
echo "screenshots in $out"

# The Windows window (faces/win32) with the same cameras, under Wine and Xvfb: the Windows build's
# window test photographs it (win32-*.png); scripts/windows.sh --build makes that build.
windows_build=${KORVANE_WINDOWS_BUILD:-$root/build-windows}
window_test=$windows_build/tests/windows/windows_window_test.exe
if [[ -f $window_test ]]; then
    "$root/scripts/lab.sh" --seg 192.168.1.100/24 \
        --cam 0 "'$build/tools/korvane-camsim' --cameras '$cameras'" \
        -- env KORVANE_SCREENSHOTS="Z:${out//\//\\}" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        "$root/scripts/wine-run.sh" "$window_test" --gtest_filter=WindowLab.Screenshots
    echo "the Windows window's pictures (win32-*.png) in $out"
else
    echo "screenshots: no Windows build in $windows_build (scripts/windows.sh --build): its window is left out" >&2
fi
