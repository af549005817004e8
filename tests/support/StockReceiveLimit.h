#pragma once
// Included by exactly one file of a test binary: puts this binary's own setsockopt in front of the
// C library's and caps every SO_RCVBUF request at 212992 bytes, as net.core.rmem_max does on a
// stock system (this machine's limit is global and cannot be lowered for a test).
#include <dlfcn.h>
#include <sys/socket.h>

namespace korvane::testsupport {
inline constexpr int kStockLimit = 212992;
}

extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    using Real = int (*)(int, int, int, const void*, socklen_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setsockopt"));
    constexpr int kLimit = korvane::testsupport::kStockLimit;
    if (level == SOL_SOCKET && name == SO_RCVBUF && value && length == sizeof(int) &&
        *static_cast<const int*>(value) > kLimit) {
        return real(fd, level, name, &kLimit, length);
    }
    return real(fd, level, name, value, length);
}
