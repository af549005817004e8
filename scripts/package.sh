#!/usr/bin/env bash
# Builds a Release of Korvane in its own folder (build-package/) and makes the Debian package
# korvane_VERSION_ARCH.deb there, with its dependencies computed from the binaries.
#
#   scripts/package.sh            build the package; prints its path last
#   scripts/package.sh --check    also check it: lintian, the desktop entry, the AppStream data, the
#                                 list of contents, both manual pages, and (as root) install it, run
#                                 korvane-cli --version and getcap on the capture helper, remove it
#                                 and check that nothing is left behind
#
#   KORVANE_JOBS=N     parallel compiles (default 2)
set -euo pipefail

# ip, nft, setcap, getcap, sysctl and useradd live in the system folders, which an ordinary user's
# PATH on Debian lacks (and keeps through su or sudo -E).
for dir in /usr/sbin /sbin; do [[ :$PATH: == *:$dir:* ]] || PATH=$PATH:$dir; done
export PATH

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build-package
JOBS=${KORVANE_JOBS:-2}
CHECK=false
case ${1:-} in
    --check) CHECK=true ;;
    "") ;;
    -h | --help)
        sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "package.sh: unknown option $1 (see --help)" >&2
        exit 2
        ;;
esac

"$ROOT/scripts/deps.sh"

# Debian's hardening flags, as a package built by dpkg-buildpackage gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS=$(dpkg-buildflags --get CFLAGS) CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS) LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF -DKORVANE_BUILD_FUZZ=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
rm -f "$BUILD"/korvane_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
debs=("$BUILD"/korvane_*.deb)
DEB=${debs[0]}
[[ -f $DEB ]] || {
    echo "package.sh: cpack made no korvane_*.deb in $BUILD" >&2
    exit 1
}
[[ $CHECK == true ]] || {
    echo "$DEB"
    exit 0
}

HELPER=/usr/libexec/korvane/korvane-listen
FAILED=()
fail() {
    echo "package.sh: FAILED: $*" >&2
    FAILED+=("$1")
}
step() { printf -- '-- %s\n' "$*"; }

WORK=$(mktemp -d /tmp/korvane-package.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
dpkg-deb -x "$DEB" "$WORK/root"

step "lintian"
lintian --fail-on error --display-info "$DEB" || fail "lintian"

step "the desktop entry and the AppStream data"
desktop-file-validate "$WORK/root/usr/share/applications/korvane.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$WORK"/root/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"

step "the list of contents"
EXPECTED=(
    /usr/bin/korvane
    /usr/bin/korvane-cli
    /usr/share/applications/korvane.desktop
    /usr/share/bash-completion/completions/korvane-cli
    /usr/share/doc/korvane/changelog.gz
    /usr/share/doc/korvane/copyright
    /usr/share/icons/hicolor/32x32/apps/korvane.png
    /usr/share/man/man1/korvane-cli.1.gz
    /usr/share/man/man1/korvane.1.gz
    /usr/share/metainfo/org.example.Korvane.metainfo.xml
)
# The capture helper belongs in the package when the tree builds it.
helper_built=
[[ $(cat "$BUILD/packaging/capture-helper") == yes ]] && helper_built=yes && EXPECTED+=("$HELPER")
actual=$(cd "$WORK/root" && find . ! -type d | sed 's/^\.//' | sort)
expected=$(printf '%s\n' "${EXPECTED[@]}" | sort)
if [[ $actual != "$expected" ]]; then
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/    /' >&2 || true
    fail "contents (< expected, > in the package)"
fi
[[ -n $helper_built ]] || echo "    (this tree builds no capture helper, so $HELPER is not packaged)"

step "the manual pages"
for page in korvane korvane-cli; do
    warnings=$(MANWIDTH=80 man --warnings -l "$WORK/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    rendered=$(MANWIDTH=80 man -l "$WORK/root/usr/share/man/man1/$page.1.gz" 2>/dev/null)
    if [[ -n $warnings || $rendered != *EXIT\ STATUS* || $rendered != *FILES* ]]; then
        echo "$warnings" >&2
        fail "man -l $page"
    fi
done

step "the bash completion"
completions=$(bash -c 'source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_WORDS=(korvane-cli scan --format ""); COMP_CWORD=3; COMP_LINE="korvane-cli scan --format "
    COMP_POINT=${#COMP_LINE}; _korvane_cli; echo "${COMPREPLY[*]}"' - \
    "$WORK/root/usr/share/bash-completion/completions/korvane-cli" 2>&1)
[[ $completions == "table json csv" ]] || fail "completion of scan --format gave \"$completions\""

if ((EUID != 0)); then
    echo "-- install and remove: skipped (needs root)"
else
    step "install, run, remove"
    if dpkg-query -W -f='${db:Status-Abbrev}' korvane 2>/dev/null | grep -q '^[ih]'; then
        fail "install: korvane is installed already; remove it first"
    else
        snapshot() { find /usr /etc /opt /var/lib/dpkg/info -xdev 2>/dev/null | sort; }
        snapshot >"$WORK/before"
        if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$DEB" >"$WORK/apt.log" 2>&1; then
            cat "$WORK/apt.log" >&2
            fail "apt-get install"
        else
            version=$(/usr/bin/korvane-cli --version 2>&1) || true
            [[ $version == "korvane-cli $(dpkg-deb -f "$DEB" Version)" ]] || fail "korvane-cli --version said \"$version\""
            man -w korvane-cli >/dev/null 2>&1 || fail "man korvane-cli finds no page"
            if [[ -n $helper_built ]]; then
                caps=$(getcap "$HELPER" 2>&1)
                [[ $caps == *cap_net_raw=ep* ]] || fail "getcap $HELPER said \"$caps\""
            fi
        fi
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -q korvane >"$WORK/apt.log" 2>&1 || {
            cat "$WORK/apt.log" >&2
            fail "apt-get purge"
        }
        snapshot >"$WORK/after"
        if ! diff "$WORK/before" "$WORK/after" >"$WORK/left"; then
            sed 's/^/    /' "$WORK/left" >&2
            fail "removal left something behind (< gone, > new)"
        fi
    fi
fi

if ((${#FAILED[@]})); then
    printf 'package.sh: %d check(s) failed: %s\n' "${#FAILED[@]}" "${FAILED[*]}" >&2
    exit 1
fi
echo "$DEB: every check passed"
