// korvane-listen in a lab with two segments (the computer at 192.168.1.100/24 and 192.168.1.101/24
// on kv0 and 10.1.2.3/16 on kv1): that it passes on only what the sockets it is given would receive, refuses
// anything else it is handed, keeps its descriptors and user in order, holds no capability once its packet
// sockets are open, and ends with its parent's pipe; and how the parent takes a helper that breaks. Runs as
// the lab's root, which may open packet sockets in the lab's namespace.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/CommandRunner.h"
#include "tests/listen/LabSend.h"
#include "tests/support/WaitUntil.h"
#include "transport/CaptureHelper.h"

// StartByHand passes this to posix_spawn, so a helper started by hand gets the environment the
// test process has at that moment.
extern char** environ;

namespace korvane::transport {
namespace {

using namespace std::chrono_literals;
using listentest::Outgoing;
using listentest::SendFromSegment;
using listentest::SendFromSegment0;
using testsupport::WaitUntil;

// An unset variable reads as an empty string, because building a std::string from the null that
// getenv returns would be undefined.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HelperPath() {
    return Env("KORVANE_LISTEN_HELPER");
}

// A name the kernel does not know gives 0, the same number the refusal table uses for a socket
// without an interface.
std::uint32_t IndexOf(const char* name) {
    return if_nametoindex(name);
}

// A UDP socket bound as the channels bind theirs: the wildcard address at `port`.
int BoundSocket(std::uint16_t port, const char* address = "0.0.0.0") {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    inet_pton(AF_INET, address, &local.sin_addr);
    // There is no SO_REUSEADDR, so a port still held by an earlier socket makes the bind fail. The
    // unbound socket is closed here and the caller gets -1, as for a failed socket call; a
    // descriptor that is returned belongs to the caller, who has to close it.
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Holds its own copy of header and payload, so a test can look at them after the handler has
// returned.
struct Seen {
    CaptureHeader header;
    std::string text;
};

// Takes datagrams from the handler and lets the test wait for them; the lock and the condition
// variable allow the handler to run on another thread than the test.
class Collector {
public:
    void Add(const CapturedDatagram& d) {
        std::lock_guard guard(m_lock);
        // The payload's length comes from the header and not from a terminator, so a zero byte
        // inside it would not cut the text short.
        m_seen.push_back({d.header, std::string(reinterpret_cast<const char*>(d.bytes), d.header.length)});
        m_changed.notify_all();
    }
    // Returns a copy of everything seen as soon as `count` datagrams are there, or after 10
    // seconds with whatever has come. The result can be shorter or longer than `count`, so callers
    // check its size before they index it. Nothing that arrives after the return is noticed, which
    // is why the tests send the unwanted packets first.
    std::vector<Seen> WaitFor(std::size_t count) {
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, 10s, [&] { return m_seen.size() >= count; });
        return m_seen;
    }
    // The handler keeps a plain pointer to this object, so the Collector has to outlive the
    // helper. The tests declare it before the CaptureHelper, which is therefore destroyed first.
    CaptureHelper::Handler Handler() {
        return [this](const CapturedDatagram& d) { Add(d); };
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A file that cannot be opened gives an empty string, as happens when a process ends between the
// listing of /proc and this read.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Our children that have not ended (zombies aside), by /proc/PID/status.
std::vector<std::string> LiveChildren() {
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        // Entries of /proc that are not processes have no such file, so their text is empty and
        // matches neither search below.
        const std::string s = ReadFile(std::string("/proc/") + entry->d_name + "/status");
        // The tab before and the newline after the number make it match whole: with our pid 12, a
        // child of process 123 is not taken for ours.
        if (s.find("PPid:\t" + std::to_string(getpid()) + "\n") != std::string::npos &&
            s.find("State:\tZ") == std::string::npos) {
            found.push_back(s);
        }
    }
    if (proc) closedir(proc);
    return found;
}

// The lines of /proc/PID/status of our child korvane-listen, and its pid.
std::string HelperStatusLines(pid_t* pid = nullptr) {
    for (const std::string& s : LiveChildren()) {
        // The kernel keeps at most 15 characters of a process name; korvane-listen has 14, so it
        // appears here uncut.
        if (s.find("Name:\tkorvane-listen\n") == std::string::npos) continue;
        // The newline in front keeps the search from stopping at the "Pid:" inside "PPid:". The
        // searched text is 6 characters long, so adding 6 lands on the first digit, and stol stops
        // at the end of the line.
        if (pid) *pid = static_cast<pid_t>(std::stol(s.substr(s.find("\nPid:\t") + 6)));
        return s;
    }
    // With no such child the text is empty and `pid` keeps the value the caller gave it.
    return {};
}

// What /proc/PID/fd holds: descriptor number and what it points at.
std::map<int, std::string> Descriptors(pid_t pid) {
    std::map<int, std::string> fds;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = opendir(dir.c_str());
    while (dirent* entry = listing ? readdir(listing) : nullptr) {
        // atoi would turn "." and ".." into 0 and overwrite the entry of standard input.
        if (entry->d_name[0] == '.') continue;
        char target[256] = {};
        // readlink writes no terminator, so the string is built from the returned length. A link
        // that cannot be read still gets an entry, with an empty target, so the descriptor is not
        // lost from the count.
        const ssize_t n = readlink((dir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        fds[std::atoi(entry->d_name)] = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
    }
    if (listing) closedir(listing);
    return fds;
}

TEST(ListenHelper, PassesOnlyRepliesFromTheDiscoveryPortsToItsOwnSockets) {
    const int first = BoundSocket(40000), second = BoundSocket(40002);
    // Another program's socket on the same interface, not handed to the helper.
    const int others = BoundSocket(40001);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(others, 0);
    Collector seen;
    CaptureHelper helper;
    ASSERT_TRUE(
        helper.Start(HelperPath(), {{first, IndexOf("kv0")}, {second, IndexOf("kv0")}}, seen.Handler()))
        << helper.Status().detail;
    // Start comes back with the state already Running, with no wait in between; the packets sent
    // below depend on the helper listening by now.
    EXPECT_EQ(helper.Status().state, HelperState::Running);

    // Every refused one goes first; those that pass come last, so once they are there the others
    // had their chance.
    ASSERT_TRUE(SendFromSegment0({
        {8600, "192.168.1.100", 40001, Bytes("another socket's port")},
        {9999, "192.168.1.100", 40000, Bytes("source port not a discovery port")},
        {8601, "192.168.1.255", 40000, Bytes("source port next to 8600")},
        {8600, "192.168.1.100", 40000, Bytes("dh unicast")},
        {10000, "192.168.1.255", 40002, Bytes("moi broadcast")},
        {3702, "255.255.255.255", 40000, Bytes("onvif limited broadcast")},
    }));
    const std::vector<Seen> got = seen.WaitFor(3);
    // A refused datagram that got through would stand before the wanted ones. If the one for port
    // 40001 passed, got[0] would read "another socket's port" and the checks below would fail.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, "dh unicast");
    EXPECT_EQ(got[0].header.sourcePort, 8600);
    EXPECT_EQ(got[0].header.destinationPort, 40000);
    EXPECT_EQ(got[0].header.source, 0xC0A801FAu);  // 192.168.1.250, the segment's side
    EXPECT_EQ(got[0].header.interfaceIndex, IndexOf("kv0"));
    EXPECT_EQ(got[1].text, "moi broadcast");
    EXPECT_EQ(got[1].header.sourcePort, 10000);
    EXPECT_EQ(got[1].header.destinationPort, 40002);
    EXPECT_EQ(got[2].text, "onvif limited broadcast");
    helper.Stop();
    // Later tests bind port 40000 again, which in the same process works only once these sockets
    // are closed.
    for (const int fd : {first, second, others}) close(fd);
}

// One row of the filter's table: a packet from 192.168.1.250:8600 to the computer's MAC.
struct Crafted {
    const char* name;
    std::uint8_t headerWords = 5;
    std::uint16_t fragment = 0;
    const char* destination = "192.168.1.100";
    std::uint16_t destinationPort = 40000;
    bool kept = false;
    std::uint8_t version = 4;
    std::uint8_t protocol = IPPROTO_UDP;
    listentest::UdpChecksum checksum = listentest::UdpChecksum::None;
    bool toAnotherMac = false;  // a frame the kernel marks PACKET_OTHERHOST
};

TEST(ListenHelper, ItsKernelFilterTakesOnlyWholeDatagramsForItsOwnAddressesAndPorts) {
    const int ours = BoundSocket(40000);
    const int others = BoundSocket(40001);
    ASSERT_GE(ours, 0);
    ASSERT_GE(others, 0);
    std::uint8_t mac[6];
    ASSERT_TRUE(listentest::MacOf("kv0", mac));

    Collector seen;
    CaptureHelper helper;
    ASSERT_TRUE(helper.Start(HelperPath(), {{ours, IndexOf("kv0")}}, seen.Handler()))
        << helper.Status().detail;
    // Every packet goes to the computer's own link-layer address unless the row says otherwise; the
    // dropped ones go first.
    using listentest::UdpChecksum;
    const std::vector<Crafted> table = {
        {"not IPv4 (version 6)", 5, 0, "192.168.1.100", 40000, false, 6},
        {"not UDP (TCP)", 5, 0, "192.168.1.100", 40000, false, 4, IPPROTO_TCP},
        {"not UDP (ICMP)", 5, 0, "192.168.1.100", 40000, false, 4, IPPROTO_ICMP},
        {"for another host's link-layer address", 5, 0, "192.168.1.100", 40000, false, 4, IPPROTO_UDP,
         UdpChecksum::None, true},
        {"wrong UDP checksum", 5, 0, "192.168.1.100", 40000, false, 4, IPPROTO_UDP, UdpChecksum::Wrong},
        {"first fragment (more fragments set)", 5, 0x2000},
        {"later fragment", 5, 0x0003},
        {"header length 4 words", 4},
        {"foreign destination behind our MAC", 5, 0, "192.168.1.77"},
        {"destination of another segment", 5, 0, "10.1.2.3"},
        {"another socket's port", 5, 0, "192.168.1.100", 40001},
        {"ip options", 6, 0, "192.168.1.100", 40000, true},
        {"don't fragment set", 5, 0x4000, "192.168.1.255", 40000, true},
        {"sound UDP checksum", 5, 0, "192.168.1.100", 40000, true, 4, IPPROTO_UDP, UdpChecksum::Sound},
        {"sound UDP checksum, odd length.", 5, 0, "192.168.1.100", 40000, true, 4, IPPROTO_UDP,
         UdpChecksum::Sound},
    };
    std::vector<listentest::Frame> frames;
    std::vector<std::string> kept;
    const std::uint8_t anotherMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
    for (const Crafted& c : table) {
        listentest::CraftedPacket packet;
        packet.destination = c.destination;
        packet.destinationPort = c.destinationPort;
        packet.payload = Bytes(c.name);
        packet.headerWords = c.headerWords;
        packet.fragment = c.fragment;
        packet.version = c.version;
        packet.protocol = c.protocol;
        packet.checksum = c.checksum;
        frames.push_back({listentest::Ipv4UdpPacket(packet), {}});
        std::copy_n(c.toAnotherMac ? anotherMac : mac, 6, frames.back().mac);
        if (c.kept) kept.push_back(c.name);
    }
    ASSERT_TRUE(listentest::SendFramesFromSegment0(frames));
    const std::vector<Seen> got = seen.WaitFor(kept.size());
    std::vector<std::string> texts;
    for (const Seen& s : got) texts.push_back(s.text);
    EXPECT_EQ(texts, kept);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].header.sourcePort, 8600);
    EXPECT_EQ(got[0].header.destinationPort, 40000);
    helper.Stop();
    close(ours);
    close(others);
}

TEST(ListenHelper, AFloodOnAnInterfaceNobodyAskedForNeverReachesIt) {
    const int ours = BoundSocket(40000);
    ASSERT_GE(ours, 0);
    Collector seen;
    CaptureHelper helper;
    ASSERT_TRUE(helper.Start(HelperPath(), {{ours, IndexOf("kv0")}}, seen.Handler()))
        << helper.Status().detail;
    // The same port on kv1, where the socket would receive it too, but the helper was told kv0.
    std::vector<Outgoing> flood;
    for (int i = 0; i < 5000; ++i) {
        flood.push_back(
            {8600, i % 2 ? "10.1.2.3" : "10.1.255.255", 40000, Bytes("flood " + std::to_string(i))});
    }
    // The flood goes out before the real replies, so that any of it that leaked would take the
    // first places in the list.
    ASSERT_TRUE(SendFromSegment(1, flood));
    ASSERT_TRUE(SendFromSegment0({{8600, "192.168.1.100", 40000, Bytes("real reply 1")},
                                  {10000, "192.168.1.255", 40000, Bytes("real reply 2")}}));
    const std::vector<Seen> got = seen.WaitFor(2);
    // On a failure the first text is printed, which shows whether a flood packet got in or nothing
    // came at all.
    ASSERT_EQ(got.size(), 2u) << (got.empty() ? "" : got.front().text);
    EXPECT_EQ(got[0].text, "real reply 1");
    EXPECT_EQ(got[1].text, "real reply 2");
    helper.Stop();
    close(ours);
}

TEST(ListenHelper, HoldsNoCapabilityNoRootAndNoForeignDescriptorOnceItsSocketsAreOpen) {
    const int kv0 = BoundSocket(40000), kv1 = BoundSocket(40002);
    CaptureHelper helper;
    ASSERT_TRUE(helper.Start(HelperPath(), {{kv0, IndexOf("kv0")}, {kv1, IndexOf("kv1")}},
                             [](const CapturedDatagram&) {}))
        << helper.Status().detail;
    pid_t pid = -1;
    const std::string status = HelperStatusLines(&pid);
    ASSERT_FALSE(status.empty());
    for (const char* line : {"CapInh:\t0000000000000000", "CapPrm:\t0000000000000000",
                             "CapEff:\t0000000000000000", "CapAmb:\t0000000000000000", "NoNewPrivs:\t1"}) {
        EXPECT_NE(status.find(line), std::string::npos) << line << " missing in\n" << status;
    }
    // Root of an ordinary user's namespace has no other user to become.
    std::istringstream map(ReadFile("/proc/self/uid_map"));
    long inside = -1, outside = -1;
    map >> inside >> outside;
    const bool realRoot = geteuid() == 0 && outside == 0;
    if (realRoot) {
        EXPECT_NE(status.find("Uid:\t65534\t65534\t65534\t65534\n"), std::string::npos) << status;
        EXPECT_NE(status.find("Groups:\t \n"), std::string::npos) << status;
    }
    // Standard descriptors, the two sockets it was given, per interface one packet socket and the
    // name that counts its ring, and nothing else of ours.
    const std::map<int, std::string> fds = Descriptors(pid);
    const std::map<int, std::string> own = Descriptors(getpid());
    std::vector<std::string> sockets;
    for (const auto& [fd, target] : fds) {
        if (fd <= 2) continue;
        EXPECT_EQ(target.rfind("socket:", 0), 0u) << fd << " -> " << target;
        sockets.push_back(target);
    }
    EXPECT_EQ(sockets.size(), 6u);
    for (const int passed : {kv0, kv1})
        EXPECT_NE(std::find(sockets.begin(), sockets.end(), own.at(passed)), sockets.end()) << passed;
    helper.Stop();
    close(kv0);
    close(kv1);
}

TEST(ListenHelper, HoldsTheSocketsItWasGivenSoNobodyElseCanTakeTheirPorts) {
    const int ours = BoundSocket(40040);
    ASSERT_GE(ours, 0);
    CaptureHelper helper;
    ASSERT_TRUE(helper.Start(HelperPath(), {{ours, IndexOf("kv0")}}, [](const CapturedDatagram&) {}))
        << helper.Status().detail;
    // Our program lets go of its socket; another user tries the port the helper still watches.
    close(ours);
    const int taker = BoundSocket(40040);
    const int error = errno;
    EXPECT_LT(taker, 0) << "port 40040 was free again while the helper watched it";
    EXPECT_EQ(error, EADDRINUSE);
    if (taker >= 0) close(taker);
    helper.Stop();
    // The helper has been reaped, so its copy is closed; the kernel may still be letting go of
    // the port on a loaded machine, so the port is waited for rather than asked once.
    int after = -1;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return (after = BoundSocket(40040)) >= 0; }, 5s))
        << "the port stays taken after the helper has ended";
    if (after >= 0) close(after);
}

// A socket made in a network namespace of its own, as an ordinary user may in a user namespace, with
// an Ethernet interface named like the computer's kv0: it would answer questions about "kv0" for
// that namespace. The thread's namespace and the interface go with the socket.
int SocketInAnotherNamespace(std::uint16_t port) {
    int fd = -1;
    std::thread([&fd, port] {
        if (unshare(CLONE_NEWNET) != 0) return;
        platform::CommandSpec veth;
        veth.program = platform::FindSystemTool("ip").value_or("");
        veth.arguments = {"link", "add", "kv0", "type", "veth", "peer", "name", "kv0peer"};
        if (!platform::RunCommand(veth).Succeeded()) return;
        fd = BoundSocket(port);
    }).join();
    return fd;
}

TEST(ListenHelper, RefusesASocketOfAnotherNetworkNamespace) {
    const int foreign = SocketInAnotherNamespace(40050);
    ASSERT_GE(foreign, 0);
    CaptureHelper helper;
    EXPECT_FALSE(helper.Start(HelperPath(), {{foreign, IndexOf("kv0")}}, [](const CapturedDatagram&) {}));
    EXPECT_EQ(helper.Status().state, HelperState::Failed);
    EXPECT_NE(helper.Status().detail.find("descriptor 3 belongs to another network namespace"),
              std::string::npos)
        << helper.Status().detail;
    helper.Stop();
    close(foreign);
    // A socket of its own namespace on the same port is taken as before.
    const int own = BoundSocket(40050);
    ASSERT_GE(own, 0);
    EXPECT_TRUE(helper.Start(HelperPath(), {{own, IndexOf("kv0")}}, [](const CapturedDatagram&) {}))
        << helper.Status().detail;
    helper.Stop();
    close(own);
}

TEST(ListenHelper, PassesOnOnlyEachSocketsOwnAddressWithItsOwnPort) {
    const int first = BoundSocket(40060, "192.168.1.100");
    const int second = BoundSocket(40061, "192.168.1.101");
    const int everyAddress = BoundSocket(40062);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(everyAddress, 0);
    Collector seen;
    CaptureHelper helper;
    ASSERT_TRUE(
        helper.Start(HelperPath(), {{first, 0}, {second, 0}, {everyAddress, IndexOf("kv0")}}, seen.Handler()))
        << helper.Status().detail;
    ASSERT_TRUE(SendFromSegment0({
        {3702, "192.168.1.101", 40060, Bytes("the first socket's port at the second's address")},
        {8600, "192.168.1.100", 40061, Bytes("the second socket's port at the first's address")},
        {10000, "192.168.1.255", 40060, Bytes("a broadcast to a socket of one address")},
        {3702, "192.168.1.100", 40060, Bytes("the first socket")},
        {8600, "192.168.1.101", 40061, Bytes("the second socket")},
        {3702, "192.168.1.101", 40062, Bytes("every address: the second")},
        {10000, "192.168.1.255", 40062, Bytes("every address: the broadcast")},
    }));
    const std::vector<Seen> got = seen.WaitFor(4);
    std::vector<std::string> texts;
    for (const Seen& s : got) texts.push_back(s.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"the first socket", "the second socket",
                                               "every address: the second", "every address: the broadcast"}));
    helper.Stop();
    for (const int fd : {first, second, everyAddress}) close(fd);
}

TEST(ListenHelper, OneUsersHelpersHoldAtMostEightReceiveRingsInANamespace) {
    const int kv0 = BoundSocket(40070), kv1 = BoundSocket(40071);
    ASSERT_GE(kv0, 0);
    ASSERT_GE(kv1, 0);
    const auto none = [](const CapturedDatagram&) {};
    std::vector<std::unique_ptr<CaptureHelper>> helpers;
    for (int i = 0; i < 8; ++i) {
        helpers.push_back(std::make_unique<CaptureHelper>());
        ASSERT_TRUE(helpers.back()->Start(HelperPath(), {{kv0, IndexOf("kv0")}}, none))
            << i << ": " << helpers.back()->Status().detail;
    }
    CaptureHelper ninth;
    EXPECT_FALSE(ninth.Start(HelperPath(), {{kv0, IndexOf("kv0")}}, none));
    EXPECT_NE(ninth.Status().detail.find("8 of its 8 receive rings in this network namespace in use already"),
              std::string::npos)
        << ninth.Status().detail;
    // A ring's place is free again once its helper has ended; one on two interfaces needs two.
    helpers[0]->Stop();
    EXPECT_FALSE(ninth.Start(HelperPath(), {{kv0, IndexOf("kv0")}, {kv1, IndexOf("kv1")}}, none));
    EXPECT_NE(ninth.Status().detail.find("this helper needs 2"), std::string::npos) << ninth.Status().detail;
    helpers[1]->Stop();
    EXPECT_TRUE(ninth.Start(HelperPath(), {{kv0, IndexOf("kv0")}, {kv1, IndexOf("kv1")}}, none))
        << ninth.Status().detail;
    ninth.Stop();
    helpers.clear();
    close(kv0);
    close(kv1);
}

TEST(ListenHelper, RefusesWhatIsNotABoundUdpSocketOnAnEthernetInterface) {
    // `open` makes the descriptor only when its row is reached, and the loop closes it afterwards.
    // `reason` is a part of the text that Status().detail must contain.
    struct Case {
        const char* name;
        std::function<int()> open;
        std::uint32_t interfaceIndex;
        const char* reason;
    };
    const auto connected = [] {
        const int fd = BoundSocket(40010);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(8600);
        inet_pton(AF_INET, "192.168.1.250", &to.sin_addr);
        // Connecting a UDP socket sends nothing; it only fixes the peer, which is the state this
        // row needs.
        connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return fd;
    };
    const auto boundToLoopback = [] {
        const int fd = BoundSocket(40011);
        // The length 3 counts "lo" and its terminating zero.
        setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, "lo", 3);
        return fd;
    };
    // Each row that binds uses a port of its own, from 40010 to 40015, so no row depends on
    // another having released its port. The loopback row passes an index that matches its request,
    // so the kind of interface is the only thing wrong with it.
    const std::vector<Case> table = {
        {"a file", [] { return open("/dev/null", O_RDONLY | O_CLOEXEC); }, IndexOf("kv0"),
         "is not an IPv4 UDP socket"},
        {"TCP", [] { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }, IndexOf("kv0"),
         "is not an IPv4 UDP socket"},
        {"IPv6 UDP", [] { return socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0); }, IndexOf("kv0"),
         "is not an IPv4 UDP socket"},
        {"unbound UDP", [] { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }, IndexOf("kv0"),
         "is not bound to a port"},
        {"connected UDP", connected, IndexOf("kv0"), "is connected"},
        {"every address, no interface", [] { return BoundSocket(40012); }, 0, "give its interface"},
        {"no such interface", [] { return BoundSocket(40013); }, 4242, "does not exist"},
        {"an address kv0 does not hold", [] { return BoundSocket(40014, "10.1.2.3"); }, IndexOf("kv0"),
         "is not configured on kv0"},
        {"bound to lo, said kv0", boundToLoopback, IndexOf("kv0"), "bound to another interface"},
        {"loopback", [] { return BoundSocket(40015); }, IndexOf("lo"), "only Ethernet interfaces"},
    };
    for (const Case& c : table) {
        const int fd = c.open();
        ASSERT_GE(fd, 0) << c.name;
        CaptureHelper helper;
        // The refusal has to come back through Start itself, and the state and the reason must
        // still be readable from Status afterwards.
        EXPECT_FALSE(helper.Start(HelperPath(), {{fd, c.interfaceIndex}}, [](const CapturedDatagram&) {}))
            << c.name;
        const HelperStatus status = helper.Status();
        EXPECT_EQ(status.state, HelperState::Failed) << c.name;
        EXPECT_NE(status.detail.find(c.reason), std::string::npos) << c.name << ": " << status.detail;
        close(fd);
    }
    // A failed Start must not leave its helper running, so after ten refusals there is no live
    // child.
    EXPECT_TRUE(LiveChildren().empty());
}

// korvane-listen started by hand: the socket at descriptor 3, standard output and error as each case
// sets them up.
struct ByHand {
    pid_t pid = -1;
    int output = -1;  // our end of its standard output, when it got a pipe
    // Our end of its standard error. Wait leaves it open, so the test either calls Errors or
    // closes it.
    int errors = -1;
    // Reaps the helper and gives its exit code, or 128 plus the signal's number, so that a helper
    // killed by signal 9 gives 137 and not a plain exit code. `output` is closed only after the
    // helper has ended: a helper that is running normally ends when its pipe closes, so the test
    // must close `output` first and set it to -1 to prevent a second close.
    int Wait() {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (output >= 0) close(output);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Reads until every write end of the pipe is closed, which normally means the helper has
    // ended, then closes our end. It can be called once.
    std::string Errors() {
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(errors, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(errors);
        return text;
    }
};

enum class Output { Pipe, Closed, Terminal };

ByHand StartByHand(const std::vector<std::string>& arguments, int socketFd, Output output,
                   bool errorsClosed = false, int terminal = -1, int inherited = -1) {
    ByHand run;
    int out[2], err[2];
    // O_CLOEXEC keeps the pipes' original descriptors out of the helper, while the copies made by
    // adddup2 lose the flag and stay open. If the helper held a read end of its own output pipe,
    // closing ours would not break the pipe.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
    std::vector<std::string> command{HelperPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `command`, so that vector must be complete before this
    // loop and stay alive until the spawn.
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (socketFd >= 0) posix_spawn_file_actions_adddup2(&actions, socketFd, 3);
    // The copy at 9 has no close-on-exec flag, so it does reach the helper, which then has to get
    // rid of it.
    if (inherited >= 0) posix_spawn_file_actions_adddup2(&actions, inherited, 9);
    if (output == Output::Pipe) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (output == Output::Terminal) posix_spawn_file_actions_adddup2(&actions, terminal, 1);
    if (output == Output::Closed) posix_spawn_file_actions_addclose(&actions, 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The actions run in the order they were added, so this close takes away the copy made just
    // above.
    if (errorsClosed) posix_spawn_file_actions_addclose(&actions, 2);
    const int spawned = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our write ends have to go, or reading the helper's errors would never reach the end of the
    // pipe.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        run.pid = -1;
        return run;
    }
    run.output = out[0];
    run.errors = err[0];
    return run;
}

// The one request the tests here expect to be accepted: one socket, at descriptor 3, and the index
// of its interface.
std::vector<std::string> Arguments() {
    return {"--sockets", "1", "--interfaces", std::to_string(IndexOf("kv0"))};
}

// True when the ready frame came.
bool ReadReady(int fd) {
    std::uint8_t ready[kCaptureHeaderSize];
    std::size_t got = 0;
    // A pipe may deliver the frame in pieces, so it is read until complete. Each piece may take 10
    // seconds; a timeout, an error or a closed pipe counts as not ready.
    while (got < sizeof ready) {
        pollfd waitFor{fd, POLLIN, 0};
        if (poll(&waitFor, 1, 10000) <= 0) return false;
        const ssize_t n = read(fd, ready + got, sizeof ready - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    // The ready frame is a header with only its four leading letters set; the initializer fills
    // the other 16 bytes with zeros.
    const std::uint8_t expected[kCaptureHeaderSize] = {'K', 'V', 'L', '1'};
    return std::memcmp(ready, expected, sizeof ready) == 0;
}

TEST(ListenHelper, KeepsItsStandardDescriptorsInOrder) {
    const int fd = BoundSocket(40000);
    ASSERT_GE(fd, 0);
    {
        // Standard output closed: the packet socket must not take its number, and nobody reads frames.
        ByHand run = StartByHand(Arguments(), fd, Output::Closed);
        ASSERT_GT(run.pid, 0);
        EXPECT_EQ(run.Wait(), kCaptureExitUsage);
        // The message stays in the pipe after the helper has ended, so reading it after Wait loses
        // nothing.
        EXPECT_NE(run.Errors().find("standard output was closed"), std::string::npos);
    }
    {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ByHand run = StartByHand(Arguments(), fd, Output::Terminal, false, slave);
        ASSERT_GT(run.pid, 0);
        close(slave);
        EXPECT_EQ(run.Wait(), kCaptureExitUsage);
        EXPECT_NE(run.Errors().find("standard output is a terminal"), std::string::npos);
        // Not a byte of a frame reached the terminal.
        pollfd waitFor{master, POLLIN, 0};
        char byte = 0;
        // With every slave end closed, poll can report a hangup without any data, so only a read
        // that returns a byte counts. No waiting is needed, as the helper has already ended.
        EXPECT_FALSE(poll(&waitFor, 1, 0) > 0 && read(master, &byte, 1) > 0);
        close(master);
    }
    {
        // Standard error closed, and a descriptor of ours left open by mistake: it runs, with
        // /dev/null as its standard error and without our descriptor.
        const int inherited = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        ByHand run = StartByHand(Arguments(), fd, Output::Pipe, true, -1, inherited);
        ASSERT_GT(run.pid, 0);
        // The ready frame marks the point at which the helper has arranged its descriptors, so
        // they are looked at only after it.
        ASSERT_TRUE(ReadReady(run.output));
        const std::map<int, std::string> fds = Descriptors(run.pid);
        EXPECT_EQ(fds.at(2), "/dev/null");
        EXPECT_EQ(fds.count(9), 0u);
        EXPECT_EQ(fds.at(3).rfind("socket:", 0), 0u);
        // Closing the pipe is what makes the helper end. The -1 keeps Wait from closing a number
        // that may have been given out again by then.
        close(run.output);
        run.output = -1;
        EXPECT_EQ(run.Wait(), 0);
        close(inherited);
        close(run.errors);
    }
    close(fd);
}

TEST(ListenHelper, EndsWhenItsParentsPipeClosesAndRefusesAnyOtherRequest) {
    const int fd = BoundSocket(40000);
    ASSERT_GE(fd, 0);
    {
        // The ready frame, then the pipe closes: the helper ends by itself, without a signal.
        ByHand run = StartByHand(Arguments(), fd, Output::Pipe);
        ASSERT_TRUE(ReadReady(run.output));
        close(run.output);
        run.output = -1;
        EXPECT_EQ(run.Wait(), 0);
        close(run.errors);
    }
    const std::string kv0 = std::to_string(IndexOf("kv0"));
    // Against the accepted request, the rows leave an option out, give a count of 0 or 17, add a
    // letter to the number, let count and interface list disagree (2 with one, 1 with two), use a
    // negative index, repeat an option or add an unknown one.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--sockets", "1"},
        {"--interfaces", kv0},
        {"--sockets", "0", "--interfaces", kv0},
        {"--sockets", "17", "--interfaces", kv0},
        {"--sockets", "1x", "--interfaces", kv0},
        {"--sockets", "2", "--interfaces", kv0},
        {"--sockets", "1", "--interfaces", kv0 + "," + kv0},
        {"--sockets", "1", "--interfaces", "-1"},
        {"--sockets", "1", "--interfaces", kv0, "--sockets", "1"},
        // What an earlier helper took: ports and interfaces by name.
        {"--interface", "kv0", "--port", "40000"},
        {"--sockets", "1", "--interfaces", kv0, "--port", "40001"},
    };
    for (const auto& arguments : refused) {
        std::string joined;
        for (const std::string& a : arguments) joined += a + " ";
        ByHand run = StartByHand(arguments, fd, Output::Pipe);
        EXPECT_EQ(run.Wait(), kCaptureExitUsage) << joined;
        close(run.errors);
    }
    close(fd);
}

TEST(CaptureHelperParent, AHelperThatBreaksOrNeverGetsReadyIsKilledAndCountsAsFailed) {
    const int fd = BoundSocket(40000);
    ASSERT_GE(fd, 0);
    const std::string fake = Env("KORVANE_FAKE_HELPER_PATH");
    {
        // Tells the fake helper how to misbehave, so it has to be in the environment before Start
        // launches the process.
        setenv("KORVANE_FAKE_HELPER", "broken", 1);
        CaptureHelper helper;
        ASSERT_TRUE(helper.Start(fake, {{fd, IndexOf("kv0")}}, [](const CapturedDatagram&) {}))
            << helper.Status().detail;
        // Start has already succeeded here, so the break shows up only later and the test has to
        // poll for it.
        EXPECT_TRUE(WaitUntil([&] { return helper.Status().state == HelperState::Failed; }));
        EXPECT_NE(helper.Status().detail.find("its output broke off"), std::string::npos)
            << helper.Status().detail;
        EXPECT_TRUE(WaitUntil([] { return LiveChildren().empty(); }));
        helper.Stop();
        // Stop must not replace Failed with an ordinary stopped state, or the cause would be lost.
        EXPECT_EQ(helper.Status().state, HelperState::Failed);
    }
    {
        setenv("KORVANE_FAKE_HELPER", "silent", 1);
        CaptureHelper helper;
        // This time Start itself waits out the limit and fails. The child is already gone when it
        // returns, so the check below needs no polling, unlike the one after a break.
        EXPECT_FALSE(helper.Start(fake, {{fd, IndexOf("kv0")}}, [](const CapturedDatagram&) {}));
        EXPECT_EQ(helper.Status().state, HelperState::Failed);
        EXPECT_NE(helper.Status().detail.find("not ready within 2000 ms"), std::string::npos)
            << helper.Status().detail;
        EXPECT_TRUE(LiveChildren().empty());
    }
    unsetenv("KORVANE_FAKE_HELPER");
    close(fd);
}

TEST(CaptureFrame, HeaderBytesAreAsDocumented) {
    CaptureHeader h;
    h.interfaceIndex = 0x01020304;
    h.source = 0xC0A80101;
    h.sourcePort = 8600;
    h.destinationPort = 0xABCD;
    h.length = 324;
    std::uint8_t bytes[kCaptureHeaderSize];
    EncodeCaptureHeader(h, bytes);
    // All numbers go out with the highest byte first: 8600 is 0x2198 and becomes 21 98, and the
    // length 324 is 0x0144 and becomes 01 44. The last two bytes are zero.
    const std::uint8_t expected[kCaptureHeaderSize] = {'K',  'V',  'L',  '1',  0x01, 0x02, 0x03,
                                                       0x04, 0xC0, 0xA8, 0x01, 0x01, 0x21, 0x98,
                                                       0xAB, 0xCD, 0x01, 0x44, 0x00, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + sizeof bytes),
              std::vector<std::uint8_t>(expected, expected + sizeof expected));
    CaptureHeader back;
    ASSERT_TRUE(DecodeCaptureHeader(bytes, back));
    EXPECT_EQ(back.destinationPort, 0xABCD);
    EXPECT_EQ(back.length, 324);
    bytes[19] = 1;
    EXPECT_FALSE(DecodeCaptureHeader(bytes, back));
    // Set back to zero so that the length alone can be the reason for the next refusal.
    bytes[19] = 0;
    bytes[16] = 0x08;
    bytes[17] = 0x01;  // 2049 bytes: longer than the helper ever sends
    EXPECT_FALSE(DecodeCaptureHeader(bytes, back));
}

}  // namespace
}  // namespace korvane::transport
