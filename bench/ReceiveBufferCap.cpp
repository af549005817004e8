// Preloaded into a program under measurement: caps every SO_RCVBUF request at
// $KORVANE_BENCH_RMEM_MAX bytes, as a kernel whose net.core.rmem_max has that value would. This
// machine's limit is global and may not be changed for a benchmark, so the limit of a stock system
// (212992) is played this way.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cstdlib>

extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    using Real = int (*)(int, int, int, const void*, socklen_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setsockopt"));
    static const long cap = [] {
        const char* text = std::getenv("KORVANE_BENCH_RMEM_MAX");
        return text ? std::atol(text) : 0L;
    }();
    if (level == SOL_SOCKET && name == SO_RCVBUF && cap > 0 && value && length == sizeof(int) &&
        *static_cast<const int*>(value) > cap) {
        const int capped = static_cast<int>(cap);
        return real(fd, level, name, &capped, length);
    }
    return real(fd, level, name, value, length);
}
