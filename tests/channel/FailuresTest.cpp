// Runs in a lab with one segment (192.168.1.100/24). The system cannot be made to fail a wait, a
// receive or a bind on demand, so this binary puts its own poll, ppoll, recvfrom, recvmsg, recvmmsg and bind
// in front of the C library's; they fail only for the socket a test names by its port.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "protocols/dh/DhProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/WaitUntil.h"
#include "transport/SearchChannel.h"

namespace {

enum class Fault { None, WaitFails, WaitReportsError, WaitInterrupted, ReceiveFails, ReceiveWouldBlock };

std::atomic<Fault> g_fault{Fault::None};
std::atomic<int> g_faultPort{0};
std::atomic<int> g_injected{0};
std::atomic<bool> g_refuseBind{false};
std::mutex g_bindMutex;
std::vector<int> g_boundPorts;

int PortOf(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
        return -1;
    return ntohs(local.sin_port);
}

// Takes the armed fault once, for a socket of the named port.
bool Take(Fault fault, int fd) {
    if (g_fault.load() != fault || PortOf(fd) != g_faultPort.load()) return false;
    Fault expected = fault;
    if (!g_fault.compare_exchange_strong(expected, Fault::None)) return false;
    ++g_injected;
    return true;
}

template <class Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// After the real wait: a wait that saw the socket readable is turned into the armed fault.
int AfterWait(pollfd* fds, nfds_t count, int result) {
    if (result <= 0) return result;
    for (nfds_t i = 0; i < count; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        if (Take(Fault::WaitFails, fds[i].fd)) {
            errno = ENOMEM;
            return -1;
        }
        if (Take(Fault::WaitInterrupted, fds[i].fd)) {
            errno = EINTR;
            return -1;
        }
        if (Take(Fault::WaitReportsError, fds[i].fd)) {
            fds[i].revents = POLLERR;
            return result;
        }
    }
    return result;
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
    static const auto real = Real<int (*)(pollfd*, nfds_t, int)>("poll");
    return AfterWait(fds, count, real(fds, count, timeout));
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    static const auto real = Real<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    return AfterWait(fds, count, real(fds, count, timeout, mask));
}

extern "C" ssize_t recvfrom(int fd, void* buffer, size_t length, int flags, sockaddr* from,
                            socklen_t* fromLength) {
    static const auto real = Real<ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*)>("recvfrom");
    if (Take(Fault::ReceiveFails, fd)) {
        errno = ENOMEM;
        return -1;
    }
    if (Take(Fault::ReceiveWouldBlock, fd)) {
        errno = EAGAIN;
        return -1;
    }
    return real(fd, buffer, length, flags, from, fromLength);
}

extern "C" ssize_t recvmsg(int fd, msghdr* message, int flags) {
    static const auto real = Real<ssize_t (*)(int, msghdr*, int)>("recvmsg");
    if (Take(Fault::ReceiveFails, fd)) {
        errno = ENOMEM;
        return -1;
    }
    if (Take(Fault::ReceiveWouldBlock, fd)) {
        errno = EAGAIN;
        return -1;
    }
    return real(fd, message, flags);
}

extern "C" int recvmmsg(int fd, mmsghdr* messages, unsigned int count, int flags, timespec* timeout) {
    static const auto real = Real<int (*)(int, mmsghdr*, unsigned int, int, timespec*)>("recvmmsg");
    if (Take(Fault::ReceiveFails, fd)) {
        // ENOMEM and ENOBUFS pass by for a batch read; a lost socket does not.
        errno = EBADF;
        return -1;
    }
    if (Take(Fault::ReceiveWouldBlock, fd)) {
        errno = EAGAIN;
        return -1;
    }
    return real(fd, messages, count, flags, timeout);
}

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
    static const auto real = Real<int (*)(int, const sockaddr*, socklen_t)>("bind");
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const int port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
        std::lock_guard guard(g_bindMutex);
        g_boundPorts.push_back(port);
        if (g_refuseBind.load()) {
            errno = EADDRINUSE;
            return -1;
        }
    }
    return real(fd, address, length);
}

namespace korvane::transport {
namespace {

using namespace channeltest;

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Two slots on the lab's one address, so that one receiver can fail while the other goes on.
std::shared_ptr<const platform::LocalAddressSource> TwoSlots() {
    const std::uint32_t index = if_nametoindex("kv0");
    return std::make_shared<platform::FixedAddressSource>(std::vector<platform::AddressRow>{
        {0xC0A80164, 0xFFFFFF00, index, "kv0"}, {0xC0A80164, 0xFFFFFF00, index, "kv0"}});
}

struct Case {
    Fault fault;
    const char* what;
    bool ends;  // the receiver of the slot ends
};

TEST(ReceiverFaults, AFailedWaitOrReceiveEndsThatReceiverOnlyAndCloseAndReopenStillWork) {
    const Case cases[] = {
        {Fault::ReceiveFails, "a receive that fails", true},
        {Fault::WaitFails, "a wait that fails", true},
        {Fault::WaitReportsError, "a wait that reports an error on the socket", true},
        {Fault::ReceiveWouldBlock, "a receive that finds nothing after all", false},
        {Fault::WaitInterrupted, "a wait that a signal interrupts", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t threadsBefore = ThreadCount();
        ReplyCollector replies;
        SearchChannel dh(TwoSlots());
        dh.SetReplyCallback(&ReplyCollector::Callback, &replies);
        ASSERT_TRUE(dh.Open(ChannelProtocol::Dh));
        const std::size_t threadsOpen = ThreadCount();
        ASSERT_GT(threadsOpen, threadsBefore);

        g_injected = 0;
        g_faultPort = dh.LocalPort(0);
        g_fault = c.fault;
        SendDatagram("192.168.1.100", dh.LocalPort(0), DhReplyWithIp("10.0.0.1"));
        if (c.ends) {
            // The receiver's thread leaves the process: from then on nobody reads slot 0.
            ASSERT_TRUE(testsupport::WaitUntil([&] { return dh.ReceiverEnded(0); }, 10s))
                << "faults injected: " << g_injected.load()
                << " (0: the receiver no longer waits with poll/ppoll or receives with "
                   "recvfrom/recvmsg/recvmmsg)";
            EXPECT_EQ(g_injected.load(), 1);
            SendDatagram("192.168.1.100", dh.LocalPort(1), DhReplyWithIp("10.0.0.2"));
            ASSERT_TRUE(replies.WaitForCount(1));
            EXPECT_EQ(replies.Snapshot()[0].ip, "10.0.0.2") << "the other slot's receiver goes on";
            EXPECT_EQ(replies.Snapshot()[0].socketIndex, 1);
            // The socket itself stays: searches still leave from it.
            EXPECT_NE(dh.LocalPort(0), 0);
        } else {
            // Passed over: the datagram is read on the next round.
            ASSERT_TRUE(replies.WaitForCount(1)) << "faults injected: " << g_injected.load();
            EXPECT_EQ(g_injected.load(), 1);
            EXPECT_EQ(replies.Snapshot()[0].ip, "10.0.0.1");
            EXPECT_FALSE(dh.ReceiverEnded(0));
            EXPECT_EQ(ThreadCount(), threadsOpen);
        }
        g_fault = Fault::None;

        EXPECT_TRUE(dh.Close());
        // A joined thread may linger in /proc until the kernel has reaped it.
        EXPECT_TRUE(WaitForThreadCount(threadsBefore)) << ThreadCount() << " threads, not " << threadsBefore;
        EXPECT_EQ(dh.LocalPort(0), 0);

        // Opened again, both slots have receivers and replies on slot 0 are read again.
        ASSERT_TRUE(dh.Open(ChannelProtocol::Dh));
        const std::size_t before = replies.Count();
        SendDatagram("192.168.1.100", dh.LocalPort(0), DhReplyWithIp("10.0.0.3"));
        ASSERT_TRUE(replies.WaitForCount(before + 1));
        EXPECT_EQ(replies.Snapshot().back().ip, "10.0.0.3");
        EXPECT_EQ(replies.Snapshot().back().socketIndex, 0);
        EXPECT_TRUE(dh.Close());
    }
}

TEST(PortsOfAChannel, WhenEveryDrawnPortIsTakenTheSlotIsGivenUpAndItsSocketClosed) {
    SearchChannel dh;
    const std::size_t descriptors = OpenDescriptors();
    {
        std::lock_guard guard(g_bindMutex);
        g_boundPorts.clear();
    }
    g_refuseBind = true;
    const bool opened = dh.Open(ChannelProtocol::Dh);
    g_refuseBind = false;

    EXPECT_FALSE(opened);
    EXPECT_EQ(dh.LocalPort(0), 0);
    // The address stays listed: a search still "goes out" (on no socket) and Close has work.
    EXPECT_EQ(dh.LocalAddressList(), std::vector<std::string>{"192.168.1.100"});
    EXPECT_TRUE(dh::SendDhSearch(dh));
    EXPECT_TRUE(dh.Close());
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the socket of the given-up slot is closed";
    std::lock_guard guard(g_bindMutex);
    EXPECT_GT(g_boundPorts.size(), 1u) << "a taken port is retried with another";
    for (const int port : g_boundPorts) {
        EXPECT_GE(port, 1000);
        EXPECT_LE(port, 32767);
    }
}

}  // namespace
}  // namespace korvane::transport
