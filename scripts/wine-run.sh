#!/usr/bin/env bash
# Runs a Windows program under Wine inside the namespace lab (scripts/lab.sh -- scripts/wine-run.sh
# PROGRAM.exe ARGS...), in a fresh Wine prefix of this lab: Wine's server owns the sockets and reads
# the interfaces, so it must be started here, in the lab's computer namespace, and never shared with
# a process outside it. Exits with the program's status.
set -euo pipefail
if [[ -z ${KORVANE_LAB_DIR:-} || -z ${KORVANE_LAB_NETNS:-} ]]; then
    echo "wine-run.sh: run it inside the lab: scripts/lab.sh [--seg ...] -- $0 PROGRAM.exe" >&2
    exit 2
fi
export WINEPREFIX=$KORVANE_LAB_DIR/wine WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -d $WINEPREFIX ]]; then
    wineboot -i >/dev/null 2>&1
    # The window's faces: the Chinese dialogs name the faces Windows has for their script, and Wine's
    # font links (as Windows') let every other face fall back on those files for a camera's Chinese
    # name. Debian's WenQuanYi Micro Hei (fonts-wqy-microhei) stands in for both, under their names.
    for file in msyh.ttc msjh.ttc; do
        ln -sf /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$WINEPREFIX/drive_c/windows/Fonts/$file"
    done
    fonts=$KORVANE_LAB_DIR/wine-fonts.reg
    {
        printf 'Windows Registry Editor Version 5.00\n\n'
        printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\n'
        printf '"Microsoft YaHei UI"="WenQuanYi Micro Hei"\n"Microsoft JhengHei UI"="WenQuanYi Micro Hei"\n'
        # Without a window manager (Xvfb) Wine draws the windows' frames and titles itself.
        printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Decorated"="N"\n'
    } >"$fonts"
    wine regedit /S "$fonts" >/dev/null 2>&1 || true
fi
status=0
wine "$@" || status=$?
# Wine's server lives on for a few seconds after the last program; the lab's teardown must not wait.
wineserver -k 2>/dev/null || true
exit "$status"
