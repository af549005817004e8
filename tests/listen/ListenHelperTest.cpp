// korvane-listen in a lab with one segment (the computer at 192.168.1.100/24 on kv0): what its fixed
// filter lets through, that it holds no capability once its socket is open, and that it ends with its
// parent's pipe. Runs as the lab's root, which may open packet sockets in the lab's namespace.
#include <dirent.h>
#include <gtest/gtest.h>
#include <spawn.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "discovery/CaptureHelper.h"
#include "tests/listen/LabSend.h"

extern char** environ;

namespace korvane::discovery {
namespace {

using namespace std::chrono_literals;
using listentest::Outgoing;
using listentest::SendFromSegment0;

std::string HelperPath() {
    const char* path = std::getenv("KORVANE_LISTEN_HELPER");
    return path ? path : "";
}

struct Seen {
    CaptureHeader header;
    std::string text;
};

class Collector {
public:
    void Add(const CapturedDatagram& d) {
        std::lock_guard guard(m_lock);
        m_seen.push_back({d.header, std::string(reinterpret_cast<const char*>(d.bytes), d.header.length)});
        m_changed.notify_all();
    }
    std::vector<Seen> WaitFor(std::size_t count) {
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, 10s, [&] { return m_seen.size() >= count; });
        return m_seen;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The lines of /proc/PID/status of our child korvane-listen.
std::string HelperStatusLines() {
    DIR* proc = opendir("/proc");
    std::string found;
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const std::string dir = std::string("/proc/") + entry->d_name;
        std::ifstream status(dir + "/status");
        std::stringstream text;
        text << status.rdbuf();
        const std::string s = text.str();
        if (s.find("Name:\tkorvane-listen\n") != std::string::npos &&
            s.find("PPid:\t" + std::to_string(getpid()) + "\n") != std::string::npos) {
            found = s;
        }
    }
    if (proc) closedir(proc);
    return found;
}

TEST(ListenHelper, PassesOnlyRepliesFromTheDiscoveryPortsToTheGivenPortsAndInterfaces) {
    Collector seen;
    CaptureHelper helper;
    ASSERT_TRUE(helper.Start(HelperPath(), {"kv0"}, {40000, 40002}, [&seen](const CapturedDatagram& d) {
        seen.Add(d);
    })) << helper.Status().detail;
    EXPECT_EQ(helper.Status().state, HelperState::Running);

    // Every refused one goes first; the two that pass come last, so once they are there the others
    // had their chance.
    ASSERT_TRUE(SendFromSegment0({
        {8600, "192.168.1.100", 40001, Bytes("port not given")},
        {9999, "192.168.1.100", 40000, Bytes("source port not a discovery port")},
        {8601, "192.168.1.255", 40000, Bytes("source port next to 8600")},
        {8600, "192.168.1.100", 40000, Bytes("dh unicast")},
        {10000, "192.168.1.255", 40002, Bytes("moi broadcast")},
    }));
    const std::vector<Seen> got = seen.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "dh unicast");
    EXPECT_EQ(got[0].header.sourcePort, 8600);
    EXPECT_EQ(got[0].header.destinationPort, 40000);
    EXPECT_EQ(got[0].header.source, 0xC0A801FAu);  // 192.168.1.250, the segment's side
    EXPECT_EQ(got[1].text, "moi broadcast");
    EXPECT_EQ(got[1].header.sourcePort, 10000);
    EXPECT_EQ(got[1].header.destinationPort, 40002);
}

TEST(ListenHelper, HoldsNoCapabilityOnceItsSocketIsOpen) {
    CaptureHelper helper;
    ASSERT_TRUE(helper.Start(HelperPath(), {"kv0"}, {40000}, [](const CapturedDatagram&) {}))
        << helper.Status().detail;
    const std::string status = HelperStatusLines();
    ASSERT_FALSE(status.empty());
    for (const char* line : {"CapInh:\t0000000000000000", "CapPrm:\t0000000000000000",
                             "CapEff:\t0000000000000000", "CapAmb:\t0000000000000000", "NoNewPrivs:\t1"}) {
        EXPECT_NE(status.find(line), std::string::npos) << line << " missing in\n" << status;
    }
}

int RunHelper(const std::vector<std::string>& arguments, bool closeEarly, std::string* firstBytes = nullptr) {
    int out[2];
    if (pipe(out) != 0) return -1;
    std::vector<std::string> command{HelperPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) return -1;
    if (!closeEarly) {
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (firstBytes && n > 0) firstBytes->assign(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ListenHelper, EndsWhenItsParentsPipeClosesAndRefusesAnyOtherRequest) {
    // The ready frame, then the pipe closes: the helper ends by itself, without a signal.
    std::string ready;
    EXPECT_EQ(RunHelper({"--interface", "kv0", "--port", "40000"}, false, &ready), 0);
    const std::uint8_t expected[kCaptureHeaderSize] = {'K', 'V', 'L', '1'};
    EXPECT_EQ(ready, std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--interface", "kv0"},
        {"--port", "40000"},
        {"--interface", "kv0", "--port", "0"},
        {"--interface", "kv0", "--port", "65536"},
        {"--interface", "kv0", "--port", "40000x"},
        {"--interface", "no-such-if", "--port", "40000"},
        {"--interface", "kv0", "--port", "40000", "--filter", "udp"},
        {"--interface", "kv0", "--port", "40000", "--port"},
        {"--interface", "kv0", "--port", "1", "--port", "2", "--port", "3", "--port", "4",  "--port", "5",
         "--port",      "6",   "--port", "7", "--port", "8", "--port", "9", "--port", "10", "--port", "11"},
    };
    for (const auto& arguments : refused) {
        std::string joined;
        for (const std::string& a : arguments) joined += a + " ";
        EXPECT_EQ(RunHelper(arguments, true), kCaptureExitUsage) << joined;
    }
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
    bytes[19] = 0;
    bytes[16] = 0x08;
    bytes[17] = 0x01;  // 2049 bytes: longer than the helper ever sends
    EXPECT_FALSE(DecodeCaptureHeader(bytes, back));
}

}  // namespace
}  // namespace korvane::discovery
