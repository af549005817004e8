#!/usr/bin/env bash
# Builds Korvane for 64-bit Windows on Debian (MinGW-w64, posix threads) into build-windows/, runs
# the Windows tests under Wine inside the namespace lab (beside the Linux camera simulator of build/,
# or of KORVANE_LINUX_BUILD), and packs a portable zip and an installer.
#
#   scripts/windows.sh            everything
#   scripts/windows.sh --build    only the dependencies and the build
#
#   KORVANE_JOBS=N              parallel builds and tests (default 2)
#   KORVANE_WINDOWS_BUILD=DIR   the build folder (default build-windows)
#
# Debian has no MinGW build of libcurl, pugixml or GoogleTest: curl and pugixml are built from
# Debian's own source packages (fetched with apt-get source), GoogleTest from /usr/src/googletest.
# nlohmann-json and CLI11 are header-only; their Debian headers are linked in.
set -euo pipefail
for dir in /usr/sbin /sbin; do [[ :$PATH: == *:$dir:* ]] || PATH=$PATH:$dir; done
export PATH

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KORVANE_WINDOWS_BUILD:-$ROOT/build-windows}
DEPS=$BUILD/deps
JOBS=${KORVANE_JOBS:-2}
ONLY_BUILD=false
[[ ${1:-} == --build ]] && ONLY_BUILD=true
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake

as_root=()
((EUID == 0)) || as_root=(sudo)

section() { printf '\n==== windows: %s (%ds) ====\n' "$*" "$SECONDS"; }

section "dependencies"
"$ROOT/scripts/deps.sh" g++-mingw-w64-x86-64-posix wine64 wine nsis zip dpkg-dev

# The source packages need a deb-src line; Debian 12's default sources have none.
SRC_LIST=/etc/apt/sources.list.d/korvane-deb-src.sources
if ! apt-get source --print-uris pugixml >/dev/null 2>&1; then
    echo "windows.sh: adding Debian's source packages to apt ($SRC_LIST)" >&2
    "${as_root[@]}" tee "$SRC_LIST" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    "${as_root[@]}" apt-get update -q
fi

mkdir -p "$DEPS/src" "$DEPS/include"
# from_source PACKAGE: the unpacked Debian source of PACKAGE in $DEPS/src, fetched once.
from_source() {
    local package=$1 dir
    dir=$(find "$DEPS/src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    if [[ -z $dir ]]; then
        (cd "$DEPS/src" && apt-get source -q "$package" >&2)
        dir=$(find "$DEPS/src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    fi
    echo "$dir"
}
# cross_build NAME SOURCE [CMAKE-ARGS...]: a static Release build installed into $DEPS, once.
cross_build() {
    local name=$1 source=$2
    shift 2
    [[ -f $DEPS/.built-$name ]] && return 0
    cmake -S "$source" -B "$DEPS/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$DEPS" "$@" >/dev/null
    cmake --build "$DEPS/build-$name" -j "$JOBS" >/dev/null
    cmake --install "$DEPS/build-$name" >/dev/null
    touch "$DEPS/.built-$name"
}
section "libraries"
cross_build pugixml "$(from_source pugixml)"
cross_build curl "$(from_source curl)" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DENABLE_UNICODE=ON
cross_build googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
ln -sfn /usr/include/nlohmann "$DEPS/include/nlohmann"
ln -sfn /usr/include/CLI "$DEPS/include/CLI"

section "build"
args=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DKORVANE_WINDOWS_DEPS="$DEPS")
[[ ${CI:-false} == true ]] && args+=(-DKORVANE_WERROR=ON)
# The cameras of the lab tests stay a Linux program: the normal build's simulator.
if ! $ONLY_BUILD; then
    LINUX_BUILD=${KORVANE_LINUX_BUILD:-$ROOT/build}
    if [[ ! -f $LINUX_BUILD/CMakeCache.txt ]]; then
        cmake -S "$ROOT" -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$LINUX_BUILD" -j "$JOBS" --target korvane-camsim
    args+=(-DKORVANE_CAMSIM="$LINUX_BUILD/tools/korvane-camsim")
fi
cmake -S "$ROOT" -B "$BUILD" "${args[@]}"
cmake --build "$BUILD" -j "$JOBS"
cmake --build "$BUILD" -j "$JOBS" --target korvane-packages
$ONLY_BUILD && exit 0

# Every test makes its own lab with a fresh Wine prefix in it (scripts/wine-run.sh).
section "tests under Wine"
status=0
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$JOBS" || status=1

section "done"
exit "$status"
