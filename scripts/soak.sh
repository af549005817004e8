#!/usr/bin/env bash
# The soak: builds the core under AddressSanitizer and UndefinedBehaviorSanitizer with leak checks
# (build-asan), then runs the soak test in its lab: two flooding simulators, the device list
# refreshing every 100 ms and closed and reopened every few seconds. Fails on a crash, a sanitizer
# or leak report (in the test or in the simulators), a row that is not its entry's, a close that
# takes too long, or a camera missing at the end.
#
#   SOAK_SECONDS         how long to soak (default 60)
#   SOAK_REOPEN_SECONDS  time between closing and reopening (default 3)
#   SOAK_FLOOD_RATE      datagrams a second that each simulator sends each searching socket (default 4000)
#   SOAK_BUILD_DIR       the build folder (default: build-asan in the source tree)
#   SOAK_JOBS            parallel compile jobs (default 2)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${SOAK_BUILD_DIR:-$ROOT/build-asan}
JOBS=${SOAK_JOBS:-2}
export SOAK_SECONDS=${SOAK_SECONDS:-60}

"$ROOT/scripts/deps.sh"

# The folder may be shared with scripts/test.sh's sanitizer pass, so only what the soak needs is
# set here, and only what it needs is built.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DKORVANE_SANITIZE=address,undefined -DKORVANE_BUILD_TESTS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target soak_test korvane-camsim -j "$JOBS"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
timeout=$((${SOAK_SECONDS%.*} + 300))
exec "$ROOT/scripts/lab.sh" -- \
    ctest --test-dir "$BUILD" -L "^soak$" -V --timeout "$timeout"
