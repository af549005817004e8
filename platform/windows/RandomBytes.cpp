#include "platform/RandomBytes.h"

#include <windows.h>

// After windows.h, whose types they use.
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

namespace korvane::platform {

void SystemRandom(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t piece = std::min<std::size_t>(out.size() - done, 0x10000000);
        if (BCryptGenRandom(nullptr, out.data() + done, static_cast<ULONG>(piece),
                            BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            break;
        done += piece;
    }
    if (done != out.size()) {
        std::fputs("korvane: no random bytes from the system\n", stderr);
        std::abort();
    }
}

}  // namespace korvane::platform
