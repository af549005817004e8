#!/usr/bin/env bash
# korvane-cli.exe as a new user meets it, under Wine in the lab beside korvane-camsim (tests/windows/
# cameras.json on segment 0, cameras1.json on segment 1): scan lists the cameras of all three protocols, the foreign-subnet one
# among them; set changes a camera; an address in use is refused; an ONVIF change logs in with a
# password from standard input; IP match moves the foreign camera into the segment; a plan named
# outside the ANSI code page is read.
#   scripts/lab.sh --seg 192.168.1.100/24 --seg 10.1.2.3/16 --cam 0 'korvane-camsim --cameras cameras.json'
#       --cam 1 'korvane-camsim --cameras cameras1.json' -- cli_lab.sh CLI.exe
set -uo pipefail
cli=$1
wine_run=$(dirname "$0")/../../scripts/wine-run.sh
failures=0
check() {  # check WHAT COMMAND...: the command must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
# Its lines end in CR LF on Windows; pipefail keeps its status.
cli() { "$wine_run" "$cli" "$@" | tr -d '\r'; }

scan=$(cli scan --wait 3)
echo "$scan"
check "a DH camera, with its UTF-8 name" grep -q $'DH  *J  *DH \xe7\x9b\xb8\xe6\x9c\xba  *192.168.1.20:80' <<<"$scan"
check "a MO_I camera" grep -q 'MO_I .*192.168.1.21:80' <<<"$scan"
check "an ONVIF camera" grep -q 'ONVIF .*192.168.1.22:80' <<<"$scan"
check "the foreign-subnet camera's broadcast reply" grep -q 'Foreign DH  *Submask not match  *DHFOREIGN0001  *172.16.9.30' <<<"$scan"
# One socket per slot, bound to the slot's address: each camera answers the segment it is on.
check "segment 0's cameras on its address" test "$(grep -c ' 192.168.1.100$' <<<"$scan")" -eq 4
check "segment 1's camera on its own address" grep -q 'MO_I .*Second segment  *10.1.7.8:80  *MOISECOND0001 .* 10.1.2.3$' <<<"$scan"

out=$(cli set 192.168.1.20 --ip 192.168.1.40 --wait 2 2>&1)
status=$?
echo "$out"
check "set: exit 0" test "$status" -eq 0
check "set: the camera answers at its new address" grep -q '192.168.1.40:80' <<<"$out"

out=$(cli set 192.168.1.21 --ip 192.168.1.22 --wait 2 2>&1)
status=$?
echo "$out"
check "set to an address in use: exit 4, nothing sent" test "$status" -eq 4

out=$(printf 'admin\n' | cli set 192.168.1.22 --ip 192.168.1.44 --user admin --password-stdin --wait 2 2>&1)
status=$?
echo "$out"
check "ONVIF set with the password from standard input: exit 0" test "$status" -eq 0
check "ONVIF set: the camera answers at its new address" grep -q '192.168.1.44:80' <<<"$out"

out=$(cli match DHFOREIGN0001 --wait 2 2>&1)
status=$?
echo "$out"
check "IP match of the foreign camera: exit 0" test "$status" -eq 0
check "IP match: the camera answers in the segment" grep -q 'Foreign DH  *192.168.1.[0-9]*:80' <<<"$out"

# A plan whose file name lies outside the ANSI code page, given on the command line as a path.
plan="$KORVANE_LAB_DIR/相机计划.csv"
cli scan --all --format csv --wait 2 >"$plan"
out=$(cli apply "$plan" --wait 2 2>&1)
status=$?
echo "$out"
check "apply reads a plan named in Chinese: exit 0" test "$status" -eq 0
check "apply: each camera of the plan is there" grep -q 'DHSIM00000001' <<<"$out"

((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
