#!/usr/bin/env bash
# Korvane's ONVIF search beside two ONVIF clients of other makers, on the same simulated cameras in
# one run: `korvane-cli scan --protocols onvif`, `onvif-util -a` (Debian package onvif-tools) and the
# npm package onvif's Discovery.probe. Not part of CI. Run from the repository:
#
#   bench/onvif_side_by_side.sh [BUILD_DIR] > onvif.md
#
# BUILD_DIR (default build) holds korvane-cli (with korvane-listen beside it, as a build has it),
# korvane-camsim and the receive-buffer cap (bench/libkorvane_bench_rcvbuf_cap.so,
# -DKORVANE_BUILD_BENCH=ON). Each camera count gets its own lab (one segment, the computer at
# 10.1.255.254/16, the cameras 10.1.0.1...), run through `scripts/lab.sh --as-user $BENCH_USER`
# (default korvane-lab) when started as root. Every client runs with every SO_RCVBUF request capped
# at 212992 bytes, as on a stock kernel. A run that lists fewer than N cameras, or whose client exits
# with a status other than 0, does not list all; "failed" counts those exits (139: a crash). Variables:
#   COUNTS   camera counts (default "16 254")      RUNS  runs of each client per count (default 5)
#   WAIT     Korvane's --wait and the npm probe's timeout, seconds (default 1)
#   HELPER   on: Korvane may start its capture helper. Default off (KORVANE_LISTEN=off): an ordinary
#            user's build has no helper with cap_net_raw, but in the lab's user namespace it would
#            have one and capture what the sockets' buffers drop.
#   KORVANE_NPM_DIR  where scripts/deps.sh put the npm package (default ~/.cache/korvane-npm)
#   BEFORE   a commit whose korvane-cli runs as one more client, "Korvane before" (default none):
#            built from `git archive` of it in BUILD-before-src, BUILD-before
set -u -o pipefail

if [[ ${1-} == --inside ]]; then
    # In the lab: N RUNS WAIT BUILD NPM_DIR HERE HELPER [BEFORE_CLI]; one line per run: client found
    # ms dropped last_ms exit_status ("-" where not known).
    n=$2 runs=$3 wait=$4 build=$5 npm=$6 here=$7 helper=$8 before=${9-}
    [[ $helper == on ]] || export KORVANE_LISTEN=off
    for _ in $(seq 300); do [[ -s $KORVANE_LAB_DIR/cam.ready ]] && break; sleep 0.1; done
    [[ -s $KORVANE_LAB_DIR/cam.ready ]] || { echo "camsim did not get ready" >&2; exit 1; }
    # No default route in the lab: the outside clients' probes go out of the segment this way.
    ip route add 224.0.0.0/4 dev kv0
    export LD_PRELOAD=$build/bench/libkorvane_bench_rcvbuf_cap.so KORVANE_BENCH_RMEM_MAX=212992
    now() { date +%s%N; }
    # The computer namespace's Udp RcvbufErrors: datagrams dropped for a full receive buffer.
    drops() { awk '/^Udp:/ { getline; print $6; exit }' /proc/net/snmp; }
    korvane() {
        local d s found
        d=$(drops) s=$(now)
        found=$("$2" scan --protocols onvif --wait "$wait" --format csv 2>/dev/null | tail -n +2 | wc -l)
        echo "$1 $found $((($(now) - s) / 1000000)) $(($(drops) - d)) - 0"
    }
    for _ in $(seq "$runs"); do
        [[ -z $before ]] || korvane korvane-before "$before"
        korvane korvane "$build/app/cli/korvane-cli"
        d=$(drops) s=$(now)
        # It prints "Found N cameras", then a line per camera after asking its device service.
        found=$({
            timeout 120 onvif-util -a 2>/dev/null
            echo "exit $?"
        } | tee "$KORVANE_LAB_DIR/onvif-util.out" | grep -cE '^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+ ')
        status=$(sed -n 's/^exit //p' "$KORVANE_LAB_DIR/onvif-util.out")
        echo "onvif-util $found $((($(now) - s) / 1000000)) $(($(drops) - d)) - $status"
        d=$(drops) s=$(now)
        line=$(timeout 120 node "$here/onvif_npm_probe.js" "$npm/node_modules/onvif" \
            "$(awk -v w="$wait" 'BEGIN { printf "%d", w * 1000 }')")
        status=$?
        read -r _ found _ last <<<"$line"
        echo "npm-onvif ${found:-0} $((($(now) - s) / 1000000)) $(($(drops) - d)) ${last:--} $status"
    done
    exit 0
fi

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
COUNTS=${COUNTS:-16 254}
RUNS=${RUNS:-5}
WAIT=${WAIT:-1}
NPM_DIR=${KORVANE_NPM_DIR:-$HOME/.cache/korvane-npm}
USER_NAME=${BENCH_USER:-korvane-lab}
for f in "$BUILD/app/cli/korvane-cli" "$BUILD/tools/korvane-camsim" "$BUILD/bench/libkorvane_bench_rcvbuf_cap.so"; do
    [[ -e $f ]] || { echo "missing $f (build with -DKORVANE_BUILD_BENCH=ON)" >&2; exit 1; }
done
command -v onvif-util >/dev/null || { echo "onvif-util missing (scripts/deps.sh)" >&2; exit 1; }
[[ -f $NPM_DIR/node_modules/onvif/package.json ]] || { echo "npm onvif missing in $NPM_DIR" >&2; exit 1; }

BEFORE_CLI=
if [[ -n ${BEFORE-} ]]; then
    src=$BUILD-before-src
    rm -rf "$src" && mkdir -p "$src" && git -C "$ROOT" archive "$BEFORE" | tar -x -C "$src" || exit 1
    cmake -S "$src" -B "$BUILD-before" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
        cmake --build "$BUILD-before" --target korvane-cli korvane-listen -j2 >&2 || exit 1
    BEFORE_CLI=$BUILD-before/app/cli/korvane-cli
fi

LAB=("$ROOT/scripts/lab.sh")
RUN_AS=$(id -un)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if [[ $(id -u) == 0 ]]; then
    LAB+=(--as-user "$USER_NAME")
    RUN_AS=$USER_NAME
    # The package may lie in a home that the user cannot read.
    cp -r "$NPM_DIR/node_modules" "$WORK/"
    chmod -R a+rX "$WORK"
    NPM_DIR=$WORK
fi
LOAD_START=$(cut -d' ' -f1-3 /proc/loadavg)
START=$(date -u '+%Y-%m-%d %H:%M UTC')
RESULTS=$WORK/results
: >"$RESULTS"
for n in $COUNTS; do
    "${LAB[@]}" --seg 10.1.255.254/16 \
        --cam 0 "'$BUILD/tools/korvane-camsim' --onvif $n --subnet 10.1.0.0/16 --ready-file \$KORVANE_LAB_DIR/cam.ready" \
        -- "$ROOT/bench/onvif_side_by_side.sh" --inside "$n" "$RUNS" "$WAIT" "$BUILD" "$NPM_DIR" "$ROOT/bench" "${HELPER:-off}" "$BEFORE_CLI" |
        sed "s/^/$n /" >>"$RESULTS" || { echo "the lab for $n cameras failed" >&2; exit 1; }
done

echo "ONVIF discovery side by side: $RUNS runs of each client per count, in turn, each SO_RCVBUF request"
echo "capped at 212992 bytes; Korvane (capture helper ${HELPER:-off}) \`scan --protocols onvif --wait $WAIT\`${BEFORE:+ (before: $(git -C "$ROOT" rev-parse --short "$BEFORE"))}, npm onvif"
echo "\`Discovery.probe({timeout: $(awk -v w="$WAIT" 'BEGIN { printf "%d", w * 1000 }')})\` (package $(node -p "require('$NPM_DIR/node_modules/onvif/package.json').version")),"
echo "onvif-util $(dpkg-query -W -f '${Version}' onvif-tools 2>/dev/null) \`-a\`. $START, commit $(git -C "$ROOT" rev-parse --short HEAD),"
echo "as $RUN_AS; load average at the start: $LOAD_START, at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| client | N | runs listing all | found (worst) | failed (exit status) | whole run ms (median) | whole run ms (min..max) | last camera ms (median) | dropped for a full buffer (mean) |"
echo "|---|---|---|---|---|---|---|---|---|"
for n in $COUNTS; do
    for client in ${BEFORE:+korvane-before} korvane onvif-util npm-onvif; do
        awk -v n="$n" -v c="$client" '
            $1 == n && $2 == c { found[++k] = $3; ms[k] = $4; dropped += $5; last[k] = $6 == "-" ? "" : $6; st[k] = $7 }
            function median(a, m,   i, j, t, b) {
                for (i = 1; i <= m; i++) b[i] = a[i]
                for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
                return m % 2 ? b[(m + 1) / 2] : (b[m / 2] + b[m / 2 + 1]) / 2
            }
            END {
                if (k == 0) exit
                whole = 0; worst = found[1]; lo = ms[1]; hi = ms[1]; failed = 0; codes = ""
                for (i = 1; i <= k; i++) {
                    whole += found[i] == n && st[i] == 0; if (found[i] < worst) worst = found[i]
                    if (st[i] != 0) { failed++; if (index(" " codes " ", " " st[i] " ") == 0) codes = codes (codes == "" ? "" : " ") st[i] }
                    if (ms[i] < lo) lo = ms[i]; if (ms[i] > hi) hi = ms[i]
                }
                name = c == "korvane" ? "Korvane (korvane-cli scan)" : c == "korvane-before" ? "Korvane before" : c == "npm-onvif" ? "npm onvif Discovery.probe" : "onvif-util -a"
                lastText = last[1] == "" ? "-" : sprintf("%.1f", median(last, k))
                failText = failed ? sprintf("%d (%s)", failed, codes) : "0"
                printf "| %s | %d | %d/%d | %d | %s | %d | %d..%d | %s | %.0f |\n", name, n, whole, k, worst, failText, median(ms, k), lo, hi, lastText, dropped / k
            }' "$RESULTS"
    done
done
