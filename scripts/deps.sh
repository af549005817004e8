#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Korvane need, when any is missing,
# and the npm package onvif (a test's outside ONVIF client) into $KORVANE_NPM_DIR (default
# ~/.cache/korvane-npm). Quick and silent when everything is there; otherwise `apt-get update` and one
# install, through sudo unless we are root. Extra package names may be given as arguments.
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config ccache
    # libraries
    qt6-base-dev nlohmann-json3-dev libcli11-dev libsecret-1-dev
    # ONVIF: HTTP to the cameras and the XML of their answers
    libcurl4-openssl-dev libpugixml-dev
    # tests and benchmarks; clang and its runtime libraries for the fuzz targets
    libgtest-dev googletest libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
    # a throw-away session bus and keyring for the secret-store tests
    dbus-daemon gnome-keyring
    # the namespace lab: ip, unshare/nsenter/setpriv/setsid, ps
    iproute2 util-linux coreutils procps
    # windows without a screen, a font with the Chinese characters of the texts, and the
    # monospaced font in which the dialog-template test knows its pixel figures
    xvfb xauth fonts-wqy-microhei fonts-dejavu-core
    # the Debian package (scripts/package.sh): manual pages, shlibdeps, and the checks of the package
    scdoc dpkg-dev file lintian desktop-file-utils appstream libcap2-bin man-db bash-completion
    # the lab's desktop firewall, and setcap for the capture helper's capability
    nftables
    # korvane-camsim's ONVIF cameras: their login digests
    libssl-dev
    # ONVIF clients of other makers that check the simulator (tests/onvifsim): onvif-util, and node
    # for the npm package onvif
    onvif-tools nodejs
)
# Some builds of nodejs bring npm along; Debian's comes as a package of its own.
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
PACKAGES+=("$@")

NPM_DIR=${KORVANE_NPM_DIR:-$HOME/.cache/korvane-npm}
NPM_PACKAGE=onvif@0.8.5
install_npm_packages() {
    [[ -f $NPM_DIR/node_modules/onvif/package.json ]] && return 0
    if ! command -v npm >/dev/null 2>&1; then
        echo "deps.sh: no npm, so no $NPM_PACKAGE in $NPM_DIR (its test is skipped)" >&2
        return 0
    fi
    echo "deps.sh: installing the npm package $NPM_PACKAGE into $NPM_DIR" >&2
    mkdir -p "$NPM_DIR"
    npm install --prefix "$NPM_DIR" --no-audit --no-fund --no-save --loglevel=error "$NPM_PACKAGE" >&2 ||
        echo "deps.sh: npm could not install $NPM_PACKAGE (its test is skipped)" >&2
}

declare -A installed=()
while read -r name status; do
    [[ $status == ii ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
    [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
    install_npm_packages
    exit 0
fi

echo "deps.sh: installing ${missing[*]}" >&2
if ((EUID == 0)); then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "deps.sh: these packages are missing and there is no sudo; as root run:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
install_npm_packages
