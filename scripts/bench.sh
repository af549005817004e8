#!/usr/bin/env bash
# Builds the benchmarks (build-bench) and runs them in the lab, as an ordinary user when started as
# root: the micro-benchmarks of the per-reply work, whole searches against simulated cameras with
# one and with five local addresses, the before-and-after of the subnet test's address table, the
# stock receive-buffer limit with everything on any CPU beside a naive scanner, a flood of 50,000
# cameras, and the cost of korvane-cli scan and of the window. Prints Markdown for BENCHMARKS.md.
#
#   BENCH_USER       the ordinary user for the labs when run as root (default korvane-lab)
#   BENCH_REPEAT     searches per configuration (default 3)
#   BENCH_AB_REPEAT  searches per configuration of the address-table comparison (default 6)
#   BENCH_COUNTS     camera counts (default 1,16,64,254,1000)
#   BENCH_BUILD_DIR  the build folder (default: build-bench in the source tree)
#   BENCH_JOBS       parallel compile jobs (default 2)
#   BENCH_STOCK_REPEAT  searches per configuration at the stock limit on any CPU (default 10)
#   BENCH_FLOOD      cameras of the flood (default 50000)
#   BENCH_FLOOD_RATE, BENCH_FLOOD_SECONDS  the steady flood: replies a second per searching socket
#                    (default 20000) and for how long (default 20)
#   BENCH_SECTIONS   the sections to run, comma-separated (default searches,table,stock,flood,rowcap,cost,micro);
#                    `burst` (not in the default) runs the burst comparison below
#   BENCH_BURST_REPEAT  searches per configuration of the burst comparison (default 10)
#   BENCH_BURST_VARIANTS, BENCH_BURST_REPLIES, BENCH_BURST_CPUS  a part of it (default "before
#                    after", "unicast broadcast", "any 0")
#   BENCH_BEFORE     the commit whose receive path (discovery's socket files) the burst comparison
#                    measures as "before" (default main)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BENCH_BUILD_DIR:-$ROOT/build-bench}
REPEAT=${BENCH_REPEAT:-3}
AB_REPEAT=${BENCH_AB_REPEAT:-6}
COUNTS=${BENCH_COUNTS:-1,16,64,254,1000}
JOBS=${BENCH_JOBS:-2}
STOCK_REPEAT=${BENCH_STOCK_REPEAT:-10}
FLOOD=${BENCH_FLOOD:-50000}
FLOOD_RATE=${BENCH_FLOOD_RATE:-20000}
FLOOD_SECONDS=${BENCH_FLOOD_SECONDS:-20}
SECTIONS=,${BENCH_SECTIONS:-searches,table,stock,flood,rowcap,cost,micro},
run() { [[ $SECTIONS == *,$1,* ]]; }
# A stock Debian kernel's net.core.rmem_max; this machine's may differ and may not be changed here.
STOCK_RMEM_MAX=212992

"$ROOT/scripts/deps.sh" >&2

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DKORVANE_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(korvane-microbench korvane-scanbench korvane-camsim korvane-cli korvane_bench_rcvbuf_cap)
window=""
known=$(ninja -C "$BUILD" -t targets all 2>/dev/null | cut -d: -f1)
if grep -qx korvane-windowbench <<<"$known"; then
    targets+=(korvane-windowbench)
    window=$BUILD/bench/korvane-windowbench
fi
cmake --build "$BUILD" --target "${targets[@]}" -j "$JOBS" >&2

LAB=("$ROOT/scripts/lab.sh")
user=${BENCH_USER:-korvane-lab}
who="$(id -un) (uid $(id -u))"
if ((EUID == 0)); then
    if id "$user" >/dev/null 2>&1; then
        LAB+=(--as-user "$user")
        who="$user (uid $(id -u "$user")), through lab.sh --as-user"
    else
        echo "bench.sh: no user '$user'; the figures are root's (useradd -m $user, or set BENCH_USER)" >&2
    fi
fi
ONE=(--seg 10.1.255.254/16)
FIVE=(--seg 10.1.255.254/16 --seg 10.2.255.254/16 --seg 10.3.255.254/16 --seg 10.4.255.254/16
    --seg 10.5.255.254/16)
ONE_SUBNETS=10.1.0.0/16
FIVE_SUBNETS=10.1.0.0/16,10.2.0.0/16,10.3.0.0/16,10.4.0.0/16,10.5.0.0/16
# The cameras are other machines: with two CPUs or more the simulators get CPU 0 and what is
# measured gets the others, so that a camera's burst never waits for the receiver's CPU or the
# other way round.
PIN=()
CAMSIM_CPUS=()
cpus=$(nproc)
if ((cpus >= 2)); then
    others=1
    if ((cpus > 2)); then others=1-$((cpus - 1)); fi
    PIN=(taskset -c "$others")
    CAMSIM_CPUS=(--camsim-cpus 0)
fi
SCAN=("${PIN[@]}" "$BUILD/bench/korvane-scanbench" --camsim "$BUILD/tools/korvane-camsim" "${CAMSIM_CPUS[@]}"
    --repeat "$REPEAT")
CAP=(env "LD_PRELOAD=$BUILD/bench/libkorvane_bench_rcvbuf_cap.so" "KORVANE_BENCH_RMEM_MAX=$STOCK_RMEM_MAX")

started=$(date +%s)
cat <<EOF2
## Machine

- $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), kernel $(uname -r)
- net.core.rmem_max $(cat /proc/sys/net/core/rmem_max), net.core.rmem_default $(cat /proc/sys/net/core/rmem_default)
- run as $who; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)
- simulated cameras on CPU ${CAMSIM_CPUS[1]:-any}, the programs measured on CPU ${PIN[2]:-any}
- $(date -u +'%Y-%m-%d %H:%M UTC'), commit $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?')
EOF2
if run searches; then
cat <<EOF2

## Whole searches (the device list as shipped)

EOF2
"${LAB[@]}" "${ONE[@]}" -- "${SCAN[@]}" --subnets "$ONE_SUBNETS" --counts "$COUNTS" --tag "1 address"
"${LAB[@]}" "${FIVE[@]}" -- "${SCAN[@]}" --subnets "$FIVE_SUBNETS" --counts "$COUNTS" --tag "5 addresses" \
    --no-header
fi

if run table; then
cat <<EOF2

## The subnet test's address table: a full read per reply ("fresh"), or kept until the kernel announces a change ("watched")

1000 cameras answering in one burst, $AB_REPEAT searches each. "stock limit": every receive-buffer
request capped at $STOCK_RMEM_MAX bytes, as a stock kernel's net.core.rmem_max does. The last two
rows leave the simulators and the program on any CPU, so that a burst may find the receiver's CPU
busy sending it.

EOF2
header=()
for limit in machine stock; do
    for table in fresh watched; do
        pre=()
        [[ $limit == stock ]] && pre=("${CAP[@]}")
        for topology in ONE FIVE; do
            if [[ $topology == ONE ]]; then seg=("${ONE[@]}") subnets=$ONE_SUBNETS; else seg=("${FIVE[@]}") subnets=$FIVE_SUBNETS; fi
            "${LAB[@]}" "${seg[@]}" -- "${pre[@]}" "${SCAN[@]}" --repeat "$AB_REPEAT" --subnets "$subnets" --counts 1000 \
                --jitters 0 --subnet-table "$table" --tag "$limit limit, $table table" "${header[@]}"
            header=(--no-header)
        done
    done
done
for table in fresh watched; do
    "${LAB[@]}" "${ONE[@]}" -- "${CAP[@]}" "$BUILD/bench/korvane-scanbench" --camsim "$BUILD/tools/korvane-camsim" \
        --repeat "$AB_REPEAT" --subnets "$ONE_SUBNETS" --counts 1000 --jitters 0 --subnet-table "$table" \
        --tag "stock limit, $table table, any CPU" --no-header
done
fi

if run stock; then
cat <<EOF2

## At the stock limit, simulators and program on any CPU, beside a naive scanner

1000 cameras answering in one burst, $STOCK_REPEAT searches each, every receive-buffer request capped
at $STOCK_RMEM_MAX bytes; nothing pinned, so a simulator's burst may find the receiver's CPU busy.
"naive scanner": the plainest way to build the search, in the same run: 8 KiB receive buffers
and one thread that sends, receives, validates, scans every row for a duplicate and reads the
address table for every new camera.

EOF2
header=()
for who in "device list" "naive scanner"; do
    naive=()
    [[ $who == "naive scanner" ]] && naive=(--naive)
    for topology in ONE FIVE; do
        if [[ $topology == ONE ]]; then seg=("${ONE[@]}") subnets=$ONE_SUBNETS; else seg=("${FIVE[@]}") subnets=$FIVE_SUBNETS; fi
        "${LAB[@]}" "${seg[@]}" -- "${CAP[@]}" "$BUILD/bench/korvane-scanbench" --camsim "$BUILD/tools/korvane-camsim" \
            --repeat "$STOCK_REPEAT" --subnets "$subnets" --counts 1000 --jitters 0 "${naive[@]}" \
            --tag "$who, stock limit, any CPU" "${header[@]}"
        header=(--no-header)
    done
done
fi

if run burst; then
BURST_REPEAT=${BENCH_BURST_REPEAT:-10}
BEFORE=${BENCH_BEFORE:-main}
# "before": the tree of $BEFORE as a whole (its benchmark, simulator and helper included), built
# beside this one.
BEFORE_SRC=$BUILD-before-src
BEFORE_BUILD=$BUILD-before
if [[ " ${BENCH_BURST_VARIANTS:-before after} " == *" before "* ]]; then
    fresh=$(mktemp -d)
    git -C "$ROOT" archive "$BEFORE" | tar -x -C "$fresh"
    # Only changed files are copied, so that a second run rebuilds only what changed.
    (cd "$fresh" && find . -type f) | while read -r f; do
        cmp -s "$fresh/$f" "$BEFORE_SRC/$f" || install -D -m 644 "$fresh/$f" "$BEFORE_SRC/$f"
    done
    rm -rf "$fresh"
    cmake -S "$BEFORE_SRC" -B "$BEFORE_BUILD" -G Ninja -DKORVANE_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BEFORE_BUILD" --target korvane-scanbench -j "$JOBS" >&2
fi
cmake --build "$BUILD" --target korvane-listen -j "$JOBS" >&2
# The helper as an installation has it: root's folders, the capability on the file, the program
# beside it (each variant of the benchmark in its own folder, the helper found at ../libexec).
make_install() {
    local dir
    dir=$(mktemp -d /tmp/korvane-burst.XXXXXX)
    mkdir -p "$dir/bin" "$dir/libexec/korvane"
    cp "$1" "$dir/bin/korvane-scanbench"
    cp "$BUILD/app/libexec/korvane/korvane-listen" "$dir/libexec/korvane/"
    chmod 755 "$dir" "$dir/bin" "$dir/libexec" "$dir/libexec/korvane"
    setcap cap_net_raw=ep "$dir/libexec/korvane/korvane-listen"
    echo "$dir"
}
cat <<EOF2

## Bursts at the stock limit: before ($(git -C "$ROOT" rev-parse --short "$BEFORE")) and after, with and without the capture helper

1000 cameras (500 DH, 500 MO_I, one address) answering each search datagram all at once
(\`korvane-camsim --burst\`: sendmmsg, each camera from its own address), $BURST_REPEAT searches each,
every receive-buffer request capped at $STOCK_RMEM_MAX bytes, run as $user. "no helper": the build
tree, no helper found; "helper": the program in a root-owned folder with the helper beside it
holding \`cap_net_raw\` (lab.sh --command-as, as on a desktop); the tag then says how many replies the
helper handed on per search. "any CPU": nothing pinned; "CPU 0": program and simulator both
\`taskset -c 0\`. Load average at the start of this section: $(cut -d' ' -f1-3 /proc/loadavg).

EOF2
header=()
CAMSIM=$BUILD/tools/korvane-camsim
for variant in ${BENCH_BURST_VARIANTS:-before after}; do
    bench=$BUILD/bench/korvane-scanbench
    [[ $variant == before ]] && bench=$BEFORE_BUILD/bench/korvane-scanbench
    for reply in ${BENCH_BURST_REPLIES:-unicast broadcast}; do
        "${LAB[@]}" "${ONE[@]}" -- "${CAP[@]}" "$bench" --camsim "$CAMSIM" --camsim-args "--burst --reply $reply" \
            --repeat "$BURST_REPEAT" --subnets "$ONE_SUBNETS" --counts 1000 --jitters 0 \
            --tag "$variant, no helper, $reply, any CPU" "${header[@]}"
        header=(--no-header)
    done
    if ((EUID == 0)) && id "$user" >/dev/null 2>&1 && command -v setcap >/dev/null; then
        installed=$(make_install "$bench")
        for cpu in ${BENCH_BURST_CPUS:-any 0}; do
            pin=()
            [[ $cpu == 0 ]] && pin=(taskset -c 0)
            for reply in ${BENCH_BURST_REPLIES:-unicast broadcast}; do
                "$ROOT/scripts/lab.sh" --command-as "$user" "${ONE[@]}" --cam 0 \
                    "${pin[*]} $CAMSIM --dh 500 --moi 500 --subnet $ONE_SUBNETS --jitter 0 --seed 1000 --burst --reply $reply --ready-file \$KORVANE_LAB_DIR/bench-cam0.ready" \
                    -- "${pin[@]}" "${CAP[@]}" "$installed/bin/korvane-scanbench" --camsim "$CAMSIM" --external-camsims \
                    --repeat "$BURST_REPEAT" --subnets "$ONE_SUBNETS" --counts 1000 --jitters 0 \
                    --tag "$variant, helper, $reply, $( [[ $cpu == 0 ]] && echo 'CPU 0' || echo 'any CPU')" --no-header
            done
        done
        rm -rf "$installed"
    fi
done
fi

if run flood; then
cat <<EOF2

## A flood of $FLOOD distinct cameras (1 address)

Peak RSS and CPU of the whole program; "rows" is what it listed; the window is offscreen. First
every camera answers every search pass in one burst (--wait 3); then, after the same bursts, each
searching socket gets $FLOOD_RATE replies a second of those cameras in turn, for
$FLOOD_SECONDS s (--wait $FLOOD_SECONDS).

EOF2
flood=("${PIN[@]}" "$BUILD/bench/korvane-scanbench" --cost --camsim "$BUILD/tools/korvane-camsim" "${CAMSIM_CPUS[@]}"
    --cli "$BUILD/app/cli/korvane-cli" --subnets "$ONE_SUBNETS" --counts "$FLOOD")
[[ -n $window ]] && flood+=(--window "$window")
"${LAB[@]}" "${ONE[@]}" -- "${flood[@]}" --wait 3
"${LAB[@]}" "${ONE[@]}" -- "${flood[@]}" --wait "$FLOOD_SECONDS" --no-header \
    --camsim-args "--flood $FLOOD_RATE --flood-malformed 0 --flood-hold $((FLOOD_SECONDS * 1000))"
fi

if run rowcap; then
cat <<EOF2

## The row cap from real cameras (2 addresses, 10,000 cameras each from its own address, --wait 1)

Half DH and half MO_I on each of two segments, every reply from its camera's own address (--burst);
peak RSS of the whole program in each output format, and of the window.

EOF2
rowcap=("${PIN[@]}" "$BUILD/bench/korvane-scanbench" --cost --camsim "$BUILD/tools/korvane-camsim" "${CAMSIM_CPUS[@]}"
    --cli "$BUILD/app/cli/korvane-cli" --subnets 10.1.0.0/16,10.2.0.0/16 --counts 10000 --wait 1
    --camsim-args --burst --formats json,table,csv)
[[ -n $window ]] && rowcap+=(--window "$window")
"${LAB[@]}" --seg 10.1.255.254/16 --seg 10.2.255.254/16 -- "${rowcap[@]}"
cat <<EOF2

The same with ONVIF cameras: 10,000 answering every probe (one ProbeMatch of about 1420 bytes each,
from the camera's own address, which the simulator gives to its interface), then 10,002 of which a
third speak each protocol (3,334 DH, MO_I and ONVIF; two are left out at the limit). ONVIF cameras
answer six probes a search, so --wait 3: within one second a loaded machine lists fewer than 10,000.

EOF2
"${LAB[@]}" --seg 10.1.255.254/16 --seg 10.2.255.254/16 -- "${rowcap[@]}" --mix onvif --wait 3
"${LAB[@]}" --seg 10.1.255.254/16 --seg 10.2.255.254/16 -- "${rowcap[@]}" --mix all --wait 3 --no-header --counts 10002
cat <<EOF2

The same two mixes with five local addresses (the cameras spread evenly over five segments).

EOF2
"${LAB[@]}" "${FIVE[@]}" -- "${rowcap[@]}" --subnets "$FIVE_SUBNETS" --mix onvif --wait 3
"${LAB[@]}" "${FIVE[@]}" -- "${rowcap[@]}" --subnets "$FIVE_SUBNETS" --mix all --wait 3 --no-header --counts 10002
fi

if run cost; then
cat <<EOF2

## Cost of a whole program (1 address, replies in one burst, --wait 1)

EOF2
cost=("${PIN[@]}" "$BUILD/bench/korvane-scanbench" --cost --camsim "$BUILD/tools/korvane-camsim" "${CAMSIM_CPUS[@]}"
    --cli "$BUILD/app/cli/korvane-cli"
    --subnets "$ONE_SUBNETS" --counts "0,$COUNTS" --wait 1)
[[ -n $window ]] && cost+=(--window "$window")
"${LAB[@]}" "${ONE[@]}" -- "${cost[@]}"
fi

if run micro; then
cat <<EOF2

## Micro-benchmarks (in the 5-address lab: 6 rows in the address table)

\`\`\`
EOF2
"${LAB[@]}" "${FIVE[@]}" -- "${PIN[@]}" "$BUILD/bench/korvane-microbench" --benchmark_min_time=0.2 2>&1 | sed -n '/^Benchmark/,$p;/^-----/d'
echo '```'
fi
echo
echo "Whole run: $(($(date +%s) - started)) s; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
