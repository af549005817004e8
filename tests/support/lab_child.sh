#!/bin/sh
# lab_child.sh STEM INPUT OUTPUT ERRORS COMMAND...: starts COMMAND for a Windows test under Wine, which
# can start a Linux program but is handed no process of it. COMMAND's pid goes to STEM.pid and, once
# it has ended, its status (128 + signal after a signal) to STEM.status. "-" is no file, ERRORS "="
# shares OUTPUT.
stem=$1 in=$2 out=$3 err=$4
shift 4
[ "$in" = - ] && in=/dev/null
[ "$out" = - ] && out=/dev/null
if [ "$err" = = ]; then
    "$@" <"$in" >"$out" 2>&1 &
else
    [ "$err" = - ] && err=/dev/null
    "$@" <"$in" >"$out" 2>"$err" &
fi
pid=$!
echo "$pid" >"$stem.pid.part" && mv "$stem.pid.part" "$stem.pid"
wait "$pid"
echo "$?" >"$stem.status.part" && mv "$stem.status.part" "$stem.status"
