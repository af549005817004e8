#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz, and runs each for a bounded time from its seeds in fuzz/corpus/<target>/. Fails when
# any target reports a crash, a sanitizer error, a leak or a hang.
#
#   FUZZ_SECONDS   time per target in seconds (default 30)
#   FUZZ_RUNS      also end a target after this many executions (default: only the time counts);
#                  e.g. FUZZ_TARGETS=devicelist_reply_fuzz FUZZ_RUNS=10000000 FUZZ_SECONDS=7200
#   FUZZ_TARGETS   the targets to run, blank-separated (default: every fuzz/*_fuzz.cpp)
#   FUZZ_BUILD_DIR the build folder (default: build-fuzz in the source tree)
#   FUZZ_PARALLEL  targets that run at once (default 2)
#
# Inputs that add coverage collect in <build>/fuzz-work/<target>/, the input of a finding in
# <build>/fuzz-findings/<target>/. Once fixed, copy the finding into fuzz/corpus/<target>/: the
# replay tests then keep it fixed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
PER_TARGET=${FUZZ_SECONDS:-30}
[[ $PER_TARGET =~ ^[0-9]+$ ]] || { echo "fuzz.sh: FUZZ_SECONDS must be a whole number" >&2; exit 2; }
RUNS=()
if [[ -n ${FUZZ_RUNS:-} ]]; then
    [[ $FUZZ_RUNS =~ ^[0-9]+$ ]] || { echo "fuzz.sh: FUZZ_RUNS must be a whole number" >&2; exit 2; }
    RUNS=(-runs="$FUZZ_RUNS")
fi

"$ROOT/scripts/deps.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKORVANE_BUILD_FUZZ=ON -DKORVANE_WITH_UI=OFF -DKORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target korvane_fuzz_all

if [[ -n ${FUZZ_TARGETS:-} ]]; then
    read -r -a targets <<<"$FUZZ_TARGETS"
else
    targets=()
    for source in "$ROOT"/fuzz/*_fuzz.cpp; do
        name=${source##*/}
        targets+=("${name%.cpp}")
    done
fi

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# fuzz_one TARGET: runs one target and prints its summary; its status is the target's.
fuzz_one() {
    local target=$1
    local binary=$BUILD/fuzz/$target
    [[ -x $binary ]] || { echo "fuzz.sh: no such target: $target" >&2; return 1; }
    local work=$BUILD/fuzz-work/$target findings=$BUILD/fuzz-findings/$target
    local log=$BUILD/fuzz-work/$target.log
    mkdir -p "$work" "$findings" "$ROOT/fuzz/corpus/$target"
    # The targets open no sockets; they run in the lab all the same, as every program of ours does.
    if "$ROOT/scripts/lab.sh" -- "$binary" -max_total_time="$PER_TARGET" "${RUNS[@]}" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$ROOT/fuzz/corpus/$target" >"$log" 2>&1; then
        echo "fuzz.sh: $target for ${PER_TARGET} s passed"
        grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^Done ' "$log" | sed "s/^/  /" || true
    else
        tail -n 60 "$log"
        echo "fuzz.sh: $target FAILED; log $log, input in $findings/" >&2
        return 1
    fi
}

# FUZZ_PARALLEL targets at a time (default 2), each on one core: a target is one process.
PARALLEL=${FUZZ_PARALLEL:-2}
[[ $PARALLEL =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: FUZZ_PARALLEL must be a positive whole number" >&2; exit 2; }
passed=0
failed=()
declare -A running=()
# reap: waits for one running target and counts it.
reap() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    if ((status == 0)); then passed=$((passed + 1)); else failed+=("${running[$pid]}"); fi
    unset "running[$pid]"
}
for target in "${targets[@]}"; do
    ((${#running[@]} < PARALLEL)) || reap
    fuzz_one "$target" &
    running[$!]=$target
done
while ((${#running[@]})); do reap; done

echo "fuzz: $passed passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
