#!/usr/bin/env bash
# The installer as a user meets it, silently (/S), under Wine in the lab: the files, the Start-menu
# entry and the uninstall entry are there afterwards, and the uninstaller leaves none of them. Wine
# has no firewall service, so the rule step fails there; the install must go on regardless. The exit
# code says nothing (a stub that cannot run may still exit 0), so only what is on disk counts.
#   scripts/lab.sh -- installer_lab.sh korvane-VERSION-setup.exe
set -uo pipefail
setup=$1
export WINEPREFIX=$KORVANE_LAB_DIR/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1
failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
program_dir="$WINEPREFIX/drive_c/Program Files/Korvane"
menu_dir="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Korvane"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane'

wine "$setup" /S
wineserver -w
check "korvane-cli.exe in Program Files" test -f "$program_dir/korvane-cli.exe"
check "the uninstaller beside it" test -f "$program_dir/uninstall.exe"
check "a Start-menu entry" compgen -G "$menu_dir/Korvane*.lnk"
# The window, where the build has it (KORVANE_WITH_UI): the program and its Start-menu entry.
if [[ ${KORVANE_WINDOW_INSTALLED:-} == yes ]]; then
    check "korvane.exe in Program Files" test -f "$program_dir/korvane.exe"
    check "the window's Start-menu entry" test -f "$menu_dir/Korvane.lnk"
fi
check "the uninstall entry" wine reg query "$key" /v UninstallString
check "the installed program runs" wine "$program_dir/korvane-cli.exe" --version

# The uninstaller copies itself away and returns at once; the server's wait outlasts the copy.
wine "$program_dir/uninstall.exe" /S
wineserver -w
check "Program Files\\Korvane is gone" test ! -e "$program_dir"
check "the Start-menu folder is gone" test ! -e "$menu_dir"
check "the uninstall entry is gone" bash -c "! wine reg query '$key' >/dev/null 2>&1"
wineserver -k 2>/dev/null || true
((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
