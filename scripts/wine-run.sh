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
fi
status=0
wine "$@" || status=$?
# Wine's server lives on for a few seconds after the last program; the lab's teardown must not wait.
wineserver -k 2>/dev/null || true
exit "$status"
