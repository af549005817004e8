// Runs in a lab with one segment (192.168.1.100/24). The system cannot be made to refuse a buffer
// size on demand, so this binary puts its own setsockopt in front of the C library's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "protocols/dh/DhProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "transport/SearchChannel.h"

namespace {
// -1 matches no socket option, so every call passes through until a case sets one.
std::atomic<int> g_refusedOption{-1};
}

// C linkage gives this function the library's own symbol name, so the program's calls to
// setsockopt end here.
extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    using Real = int (*)(int, int, int, const void*, socklen_t);
    // RTLD_NEXT finds the next definition after this one. A plain call to setsockopt would come
    // back here without end.
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setsockopt"));
    // The level is compared too, because option numbers repeat between levels.
    if (level == SOL_SOCKET && name == g_refusedOption.load()) {
        errno = ENOBUFS;
        return -1;
    }
    return real(fd, level, name, value, length);
}

namespace korvane::transport {
namespace {

using namespace channeltest;

struct Refusal {
    int option;
    const char* printed;
    bool opens;
};

TEST(BufferSizes, ARefusedSizeIsReportedOnStandardOutputAndTheSocketIsUsedAnyway) {
    const std::string errnoText = std::to_string(ENOBUFS);
    const Refusal cases[] = {
        {SO_SNDBUF, "Error in setsockopt(SO_SNDBUF), errno=", true},
        {SO_RCVBUF, "Error in setsockopt(SO_RCVBUF), errno=", true},
        {SO_BROADCAST, "", false},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.option);
        g_refusedOption = refusal.option;
        ReplyCollector replies;
        SearchChannel dh;
        dh.SetReplyCallback(&ReplyCollector::Callback, &replies);
        testing::internal::CaptureStdout();
        const bool opened = dh.Open(dh::kDhChannel);
        const std::string printed = testing::internal::GetCapturedStdout();
        g_refusedOption = -1;

        EXPECT_EQ(opened, refusal.opens);
        EXPECT_EQ(printed, refusal.opens ? refusal.printed + errnoText + "\n" : "");
        if (!refusal.opens) {
            EXPECT_EQ(dh.LocalPort(0), 0);
            continue;
        }
        SendDatagram("192.168.1.100", dh.LocalPort(0), DhReplyWithIp("192.168.1.5"));
        ASSERT_TRUE(replies.WaitForCount(1));
        EXPECT_EQ(replies.Snapshot()[0].ip, "192.168.1.5");
    }
}

}  // namespace
}  // namespace korvane::transport
