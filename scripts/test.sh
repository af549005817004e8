#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside the namespace lab.
# Under CI=true also: warnings are errors, a second build and run with AddressSanitizer and
# UndefinedBehaviorSanitizer, (when run as root) the lab tests once more as an ordinary user, and the
# Debian package built and checked (as root also installed and removed).
#
#   KORVANE_JOBS=N         parallel builds and busy tests (default: the number of cores)
#   KORVANE_SLOTS_PER_CORE=N  CTest slots per job (default 4): a test that only waits takes one slot,
#                          a busy one all N, so that waiting tests run N to a core beside the busy ones
#   KORVANE_LAB_USER=U     the ordinary user of the tests that run as one (default korvane-lab;
#                          under CI created when missing)
set -euo pipefail

# ip, nft, setcap, getcap, sysctl and useradd live in the system folders, which an ordinary user's
# PATH on Debian lacks (and keeps through su or sudo -E).
for dir in /usr/sbin /sbin; do [[ :$PATH: == *:$dir:* ]] || PATH=$PATH:$dir; done
export PATH

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
CI=${CI:-false}
JOBS=${KORVANE_JOBS:-$(nproc)}
[[ $JOBS =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: KORVANE_JOBS must be a positive number, not '$JOBS'" >&2; exit 2; }
# The passes with scripts of their own take the same number unless told otherwise.
export KORVANE_JOBS=$JOBS TSAN_JOBS=${TSAN_JOBS:-$JOBS} SOAK_JOBS=${SOAK_JOBS:-$JOBS}
SLOTS_PER_CORE=${KORVANE_SLOTS_PER_CORE:-4}
SLOTS=$((JOBS * SLOTS_PER_CORE))
FAILED=()
STARTED=$SECONDS

section() {
    printf '\n==== %s (%ds) ====\n' "$*" "$((SECONDS - STARTED))"
}

# build DIR [CMAKE-ARGS...]: configure (once) and build everything in DIR.
build() {
    local dir=$1
    shift
    local args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TEST_SLOTS_PER_CORE="$SLOTS_PER_CORE")
    [[ $CI == true ]] && args+=(-DKORVANE_WERROR=ON)
    section "build $dir"
    cmake -S "$ROOT" -B "$ROOT/$dir" "${args[@]}" "$@"
    cmake --build "$ROOT/$dir" -j "$JOBS" -- -k 0
}

# suite NAME DIR [CTEST-ARGS...]: the CTest suite of DIR inside a lab; a failure is noted, not fatal,
# so that one run shows every pass that fails.
suite() {
    local name=$1 dir=$2
    shift 2
    section "tests: $name"
    if ! scripts/lab.sh -- ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$SLOTS" "$@"; then
        FAILED+=("$name")
    fi
}

# The lab-labelled tests as an ordinary user, with the build that root made: the user gets a copy of
# the CTest files (so CTest writes its logs, and tests their files, in a folder the user owns) and
# runs the binaries where they are. That needs the tree to be reachable by the user; when it is not
# (a clone under /root, say), a world-readable copy of the sources is built for the purpose.
suite_as_user() {
    local user=$KORVANE_LAB_USER
    local build=$ROOT/build lab=$ROOT/scripts/lab.sh
    section "tests: lab as the ordinary user $user"
    local work
    work=$(mktemp -d /tmp/korvane-user-tests.XXXXXX)
    chmod 755 "$work"
    local as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups)
    if ! "${as_user[@]}" test -r "$ROOT/scripts/lab.sh" -a -x "$build/tests/lab/lab_test"; then
        echo "The tree is out of $user's reach; building a copy in $work/src."
        mkdir "$work/src"
        tar -C "$ROOT" --exclude='./build*' -cf - . | tar -C "$work/src" -xf -
        chmod -R a+rX "$work/src"
        (ROOT=$work/src && cd "$ROOT" && build build) || {
            FAILED+=("lab as $user (build)")
            return
        }
        build=$work/src/build
        lab=$work/src/scripts/lab.sh
        chmod -R a+rX "$build"
    fi
    mkdir "$work/ctest"
    (cd "$build" && find . -name CTestTestfile.cmake -exec cp --parents {} "$work/ctest" \;)
    chown -R "$user:" "$work/ctest"
    # The soak has its own pass (scripts/soak.sh).
    if ! (cd "$work/ctest" && "$lab" --as-user "$user" -- \
        ctest --test-dir "$work/ctest" -L lab -LE soak --output-on-failure --no-tests=error -j "$SLOTS"); then
        FAILED+=("lab as $user")
    fi
    # Tests whose point is what an ordinary user may not do (root overrides file permissions, and so
    # does root of a user namespace over its own files): as the user itself, in a lab that root owns.
    if ! (cd "$work/ctest" && "$lab" --command-as "$user" -- \
        ctest --test-dir "$work/ctest" -L '^user$' --output-on-failure --no-tests=error -j "$SLOTS"); then
        FAILED+=("user tests as $user")
    fi
    rm -rf "$work"
}

# extra_pass NAME SCRIPT: a pass with a script of its own (its own build folder, its own labs), run
# once the script is in the tree.
extra_pass() {
    local name=$1 script=$2
    [[ -x $script ]] || return 0
    section "$name"
    "$script" || FAILED+=("$name")
}

# The Debian package, built in its own folder and checked; as root it is installed into this machine
# and removed again.
package_pass() {
    section "Debian package"
    scripts/package.sh --check || FAILED+=("Debian package")
}

# Before anything is installed or built: a platform header outside the platform's folders fails the run.
section "platform headers"
scripts/check-platform.sh

section "dependencies"
# The npm package of the outside-clients test, where the ordinary user's pass can read it too.
if [[ $CI == true ]] && ((EUID == 0)) && [[ -z ${KORVANE_NPM_DIR:-} ]]; then
    export KORVANE_NPM_DIR=/var/cache/korvane-npm
fi
scripts/deps.sh
if [[ -n ${KORVANE_NPM_DIR:-} && -d $KORVANE_NPM_DIR ]]; then chmod -R a+rX "$KORVANE_NPM_DIR"; fi
# Tests that run something as an ordinary user take this one (and are skipped without it).
export KORVANE_LAB_USER=${KORVANE_LAB_USER:-korvane-lab}
if [[ $CI == true ]] && ((EUID == 0)) && ! id "$KORVANE_LAB_USER" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$KORVANE_LAB_USER"
fi

build build
suite "all" build

if [[ $CI == true ]]; then
    # Sanitizers: every fault stops the program that has it.
    build build-asan -DKORVANE_SANITIZE=address,undefined
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    suite "address,undefined" build-asan -LE soak
    unset ASAN_OPTIONS UBSAN_OPTIONS

    if ((EUID == 0)); then
        suite_as_user
    fi

    extra_pass "ThreadSanitizer" scripts/tsan.sh
    extra_pass "fuzzing" scripts/fuzz.sh
    extra_pass "soak" scripts/soak.sh
    # Cross-built for Windows and tested under Wine in the lab.
    extra_pass "Windows" scripts/windows.sh
    package_pass
fi

section "done"
if ((${#FAILED[@]})); then
    printf 'FAILED: %s\n' "${FAILED[@]}"
    exit 1
fi
echo "Every pass succeeded."
