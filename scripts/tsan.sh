#!/usr/bin/env bash
# Builds the core without the window under ThreadSanitizer (build-tsan) and runs the tests that
# exercise its threads: the search channels and the ring between a slot's reader and receiver, the
# device list (IP match, applying settings and its row limit included), the watched address table,
# korvane-cli and the ONVIF HTTP transport shared by threads, each in its own lab. Fails on any report.
#
#   TSAN_BUILD_DIR  the build folder (default: build-tsan in the source tree)
#   TSAN_JOBS       parallel compile jobs (default 2)
#   TSAN_SLOTS_PER_CORE  CTest slots per job (default 2, as scripts/test.sh: a waiting test takes one,
#                   a busy one all); fewer than there, since every process runs under the sanitizer
#   TSAN_TESTS      a ctest -R expression instead of the default set
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TSAN_BUILD_DIR:-$ROOT/build-tsan}
JOBS=${TSAN_JOBS:-2}
SLOTS_PER_CORE=${TSAN_SLOTS_PER_CORE:-2}

"$ROOT/scripts/deps.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DKORVANE_SANITIZE=thread -DKORVANE_WITH_UI=OFF \
    -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANE_TEST_SLOTS_PER_CORE="$SLOTS_PER_CORE" >/dev/null

# The test binaries of the threaded core; those not (yet) in the tree are left out.
WANTED=(korvane-camsim korvane-cli
    channel_one_address_test channel_segments_test channel_seven_addresses_test channel_sockopt_test
    channel_receive_ring_test channel_drain_test devicelist_test devicelist_limit_test devicelist_lab_test
    devicelist_reopen_race_test devicelist_onvif_lab_test
    address_table_watch_test cli_test soak_test onvif_curl_transport_test)
known=$(ninja -C "$BUILD" -t targets all 2>/dev/null | cut -d: -f1)
targets=()
for t in "${WANTED[@]}"; do
    grep -qx -- "$t" <<<"$known" && targets+=("$t")
done
cmake --build "$BUILD" --target "${targets[@]}" -j "$JOBS"

# Every test binary that the tests above start (korvane-camsim, korvane-cli) is built with the same
# sanitizer and reports into the same place; a report fails the test that ran it.
export TSAN_OPTIONS="halt_on_error=1 abort_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4 suppressions=$ROOT/scripts/tsan.supp"
SELECT=${TSAN_TESTS:-'^(channel_(one_address|segments|seven_addresses|sockopt|receive_ring|drain)_test|devicelist_(test|limit_test|lab_test|reopen_race_test|onvif_lab_test)|address_table_watch_test|cli_test|soak_test|onvif_curl_transport_test)(/|$)'}
# A lab binary's cases are entries of their own (NAME/Suite.Case), so the names end at a slash.
# Without a lab the test guard refuses to run; the lab tests build their own topology inside it.
# The soak runs briefly here: its point under TSan is the close-and-reopen under a flood.
exec env SOAK_SECONDS="${SOAK_SECONDS:-15}" "$ROOT/scripts/lab.sh" -- \
    ctest --test-dir "$BUILD" -R "$SELECT" --output-on-failure --timeout 600 \
    -j "$((JOBS * SLOTS_PER_CORE))"
