#!/bin/sh
# Fails when a POSIX or Linux header, or a call that only one platform has, appears in product code
# outside the platform's own folders: platform/linux/ (and its siblings per platform) and
# app/listen/ (the capture helper, a Linux-only program). tools/, tests/, bench/ and fuzz/ are Linux
# programs and are not checked.
set -eu
cd "$(dirname "$0")/.."

product="app core device faces platform protocols res settings texts transport util window"
# Folders below platform/ that hold one platform's implementation, the Linux-only helper, and the
# Win32 face of the window (a Windows-only library, as the Qt face is the other platforms').
exempt='^(platform/(linux|nohelper|windows)/|app/listen/|faces/win32/)'

headers='sys/[^>]*|unistd\.h|netinet/[^>]*|arpa/[^>]*|linux/[^>]*|net/[^>]*|netdb\.h|poll\.h|fcntl\.h|termios\.h|pwd\.h|grp\.h|ifaddrs\.h|spawn\.h|signal\.h|csignal|dlfcn\.h|pthread\.h|libsecret/[^>]*|errno\.h|cerrno|windows\.h|winsock2\.h|ws2tcpip\.h|iphlpapi\.h'
calls='\berrno\b|\bstrerrorname_np\b|\bpid_t\b|\bgetifaddrs\b|\bposix_spawn\b|\bgetpwuid|\bgeteuid\b|\bisatty\b|\btcsetattr\b'
# Linux places and tools in texts of the code.
paths='"/(proc|sys|etc|dev|usr|sbin|bin|run)/'

files=$(for dir in $product; do [ -d "$dir" ] && find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \); done |
    grep -Ev "$exempt" | sort || true)

status=0
for file in $files; do
    found=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)>" "$file" || true)
    if [ -n "$found" ]; then
        echo "$found" | sed "s|^|$file:|"
        status=1
    fi
    # Comments and texts may name what the platform does; code may not.
    found=$({
        sed -e 's|//.*$||' -e 's|"[^"]*"|""|g' "$file" | grep -nE "$calls"
        sed -e 's|//.*$||' "$file" | grep -nE "$paths"
    } || true)
    if [ -n "$found" ]; then
        echo "$found" | sed "s|^|$file:|"
        status=1
    fi
done
if [ "$status" -ne 0 ]; then
    echo "check-platform: platform headers or calls outside platform/linux and app/listen (above);" >&2
    echo "put them behind an interface in platform/ with the implementation in platform/linux/." >&2
fi
exit "$status"
