// The lab that every network test stands on: runs inside
//   scripts/lab.sh --seg 192.168.1.100/24 --seg 10.1.2.3/16 --lo 127.0.0.2/8
// and starts further labs of its own where a test needs another topology.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/LocalAddressTable.h"
#include "platform/linux/PacketInfo.h"
#include "tests/support/WaitUntil.h"

// Handed to posix_spawnp in Spawn, so every child inherits the KORVANE_ variables of this process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace platform = korvane::platform;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// An unset variable reads as an empty string, the same as one set to nothing; that is what the
// fallbacks below test for.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// CTest names the source tree and the probe; a run by hand finds them where the build put them.
std::string LabScript() {
    const std::string source = Env("KORVANE_SOURCE_DIR");
    return (source.empty() ? std::string(KORVANE_SOURCE_TREE) : source) + "/scripts/lab.sh";
}
// Has no fallback, unlike LabScript and Probe: when unset, the program name is empty and the spawn
// fails.
std::string LabExec() {
    return Env("KORVANE_LABEXEC");
}
std::string Probe() {
    const std::string probe = Env("KORVANE_LAB_PROBE");
    // The link leads to the running test binary, and the probe is expected in the same directory.
    return probe.empty() ? (fs::read_symlink("/proc/self/exe").parent_path() / "korvane-lab-probe").string()
                         : probe;
}

// The newline that ends the text adds no empty line: "a\nb\n" gives two lines and an empty text
// gives none. The line counts asserted further down rest on this. An empty line in the middle does
// count.
Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A file that cannot be opened reads as empty, so a test can poll a log that its writer has not
// created yet.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Folds a waitpid status into one number the way a shell does: exit 7 gives 7, death by SIGTERM
// gives 128 + 15 = 143. A program killed by a signal and a script that exits with 143 therefore
// look alike here.
int StatusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Starts argv with its standard output going to outFile (or a pipe when outPipe is given).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outFile, int* outPipe = nullptr) {
    // Holds pointers into the strings of argv, which must live until the spawn call returns. The
    // closing null marks the end of the list for the child.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (outPipe) {
        // With O_CLOEXEC neither original end stays open in the child; only the copy that dup2
        // puts on standard output survives, since dup2 clears the flag on the copy.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // posix_spawnp returns its error number directly, so anything but 0 becomes -1, the one
    // failure value callers check.
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (outPipe) {
        // The parent must give up its write end, or the read loop in RunToEnd would never see the
        // end of the output.
        close(pipeFds[1]);
        *outPipe = pipeFds[0];
    }
    return pid;
}

// The status stays -1 when the program could not be started, which matches no status that a test
// expects.
struct Result {
    int status = -1;
    std::string out;
};

// Runs argv to its end; its standard error goes to the test's, where a failure shows it.
Result RunToEnd(const std::vector<std::string>& argv) {
    Result result;
    int fd = -1;
    const pid_t pid = Spawn(argv, "", &fd);
    if (pid < 0) return result;
    char buffer[4096];
    // Reads to the end before waiting: a child that fills the pipe would block, and waitpid would
    // then never return. The end comes only once no process holds the write end, so background
    // processes that inherited standard output must be gone or have closed it too.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
    close(fd);
    int raw = 0;
    waitpid(pid, &raw, 0);
    result.status = StatusOf(raw);
    return result;
}

using korvane::testsupport::WaitUntil;

// "IF ADDR/LEN" lines of the probe, grouped by interface in the order listed.
std::map<std::string, Lines> AddressesByInterface(const std::string& probeOutput) {
    std::map<std::string, Lines> byInterface;
    for (const auto& line : SplitLines(probeOutput)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        byInterface[line.substr(0, space)].push_back(line.substr(space + 1));
    }
    return byInterface;
}

// Two paths lead to the same namespace exactly when their link texts are equal. A path that cannot
// be read, such as that of a process that has ended, gives an empty string; StillIn counts such a
// process as gone as long as its set holds no empty name.
std::string NamespaceOf(const std::string& path) {
    std::error_code error;
    const auto target = fs::read_symlink(path, error);
    return error ? "" : target.string();
}

// Those of these processes that still live in one of these network namespaces ("net:[...]").
// Checking both a pid and its namespace keeps a reused pid or namespace number from fooling it.
std::vector<pid_t> StillIn(const std::vector<pid_t>& pids, const std::set<std::string>& namespaces) {
    std::vector<pid_t> left;
    for (const pid_t pid : pids) {
        if (namespaces.count(NamespaceOf("/proc/" + std::to_string(pid) + "/ns/net"))) left.push_back(pid);
    }
    return left;
}

// The pid of the process that /proc/<pid>/ns/net names.
pid_t PidOfNamespacePath(const std::string& path) {
    // "/proc/" is six characters long, so the digits start at index 6 and run to the next slash:
    // in "/proc/1234/ns/net" that slash is at 10, and 10 - 6 = 4 characters give 1234. A path
    // without a number there, such as /proc/self, makes stoi throw.
    return std::stoi(path.substr(6, path.find('/', 6) - 6));
}

// Stops at the first word that is not a number, so a damaged report gives too few pids; the caller
// checks the count.
std::vector<pid_t> Pids(const std::string& spaceSeparated) {
    std::vector<pid_t> pids;
    std::istringstream in(spaceSeparated);
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
}

// Whole maps are compared, so an additional interface or address fails the test just as a missing
// one does. The order of the addresses within an interface counts as well.
TEST(LabTopology, ComputerSideHasTheAskedAddressesAndNothingElse) {
    const Result r = RunToEnd({Probe(), "addrs"});
    ASSERT_EQ(0, r.status);
    const std::map<std::string, Lines> expected = {
        {"lo", {"127.0.0.1/8", "127.0.0.2/8"}},
        {"kv0", {"192.168.1.100/24"}},
        {"kv1", {"10.1.2.3/16"}},
    };
    EXPECT_EQ(expected, AddressesByInterface(r.out));
}

TEST(LabTopology, VariablesDescribeTheLab) {
    // This variable holds the link text itself, while the SEG variables hold paths, which is why
    // only those go through NamespaceOf below.
    EXPECT_EQ(NamespaceOf("/proc/self/ns/net"), Env("KORVANE_LAB_NETNS"));
    EXPECT_EQ("2", Env("KORVANE_LAB_SEGMENTS"));
    EXPECT_EQ("kv0", Env("KORVANE_LAB_SEG0_IF"));
    EXPECT_EQ("kv1", Env("KORVANE_LAB_SEG1_IF"));
    EXPECT_EQ("192.168.1.250", Env("KORVANE_LAB_SEG0_CAMADDR"));
    EXPECT_EQ("10.1.2.250", Env("KORVANE_LAB_SEG1_CAMADDR"));
    const std::string seg0 = NamespaceOf(Env("KORVANE_LAB_SEG0_NETNS"));
    const std::string seg1 = NamespaceOf(Env("KORVANE_LAB_SEG1_NETNS"));
    // An unreadable path would give an empty name, which would differ from the others for the
    // wrong reason.
    EXPECT_NE("", seg0);
    EXPECT_NE(seg0, seg1);
    EXPECT_NE(Env("KORVANE_LAB_NETNS"), seg0);
    EXPECT_TRUE(fs::is_directory(Env("KORVANE_LAB_DIR")));
    // Opening the stream creates the file, which shows that the directory can be written to as
    // well as found.
    EXPECT_TRUE(std::ofstream(fs::path(Env("KORVANE_LAB_DIR")) / "writable").good());
}

// labexec takes the segment's number and then the command to run there. The segment's end of the
// link is called cv0 where the computer's is kv0, and it has the prefix length of the computer's
// address.
TEST(LabTopology, EachSegmentHoldsOnlyItsCameraAddress) {
    const Result seg0 = RunToEnd({LabExec(), "0", Probe(), "addrs"});
    const Result seg1 = RunToEnd({LabExec(), "1", Probe(), "addrs"});
    ASSERT_EQ(0, seg0.status);
    ASSERT_EQ(0, seg1.status);
    const std::map<std::string, Lines> expected0 = {{"lo", {"127.0.0.1/8"}}, {"cv0", {"192.168.1.250/24"}}};
    const std::map<std::string, Lines> expected1 = {{"lo", {"127.0.0.1/8"}}, {"cv1", {"10.1.2.250/16"}}};
    EXPECT_EQ(expected0, AddressesByInterface(seg0.out));
    EXPECT_EQ(expected1, AddressesByInterface(seg1.out));
}

// The lab has segments 0 and 1, so "2" is one past the last, and "x" is no number at all. The
// command would end with 0 if it ran, so 125 can only come from labexec.
TEST(LabTopology, LabexecRejectsASegmentThatDoesNotExist) {
    EXPECT_EQ(125, RunToEnd({LabExec(), "2", "true"}).status);
    EXPECT_EQ(125, RunToEnd({LabExec(), "x", "true"}).status);
}

// What the computer's own socket on the probe port receives.
struct Received {
    std::string from;
    std::string interface;
    std::string text;
};

class ComputerListener {
public:
    // Binds to every local address, so broadcasts arrive as well as unicasts. A failure is not
    // reported here but kept for Bound(), which a test asserts before it relies on the socket.
    explicit ComputerListener(int port) {
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_socket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(port));
        m_bound = bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~ComputerListener() { close(m_socket); }
    bool Bound() const { return m_bound; }

    // Everything that arrives until `until` holds or the time is up.
    std::vector<Received> Collect(const std::function<bool(const std::vector<Received>&)>& until) {
        std::vector<Received> all;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!until(all) && std::chrono::steady_clock::now() < end) {
            pollfd p{m_socket, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            std::uint8_t payload[2048];
            platform::DatagramArrival arrival;
            const auto n = platform::ReceiveWithArrival(m_socket, payload, sizeof payload, 0, &arrival);
            if (!n) continue;
            Received r;
            r.text.assign(reinterpret_cast<const char*>(payload), *n);
            r.from = platform::FormatDottedQuad(arrival.source);
            char name[IF_NAMESIZE] = "?";
            if_indextoname(static_cast<unsigned>(arrival.interfaceIndex), name);
            r.interface = name;
            all.push_back(r);
        }
        return all;
    }

private:
    int m_socket = -1;
    bool m_bound = false;
};

bool SendFromComputer(const std::string& bindAddress, const std::string& to, int port,
                      const std::string& text, const char* outInterface) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, bindAddress.c_str(), &local.sin_addr);
    bool ok = bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    const int interfaceIndex = outInterface ? static_cast<int>(if_nametoindex(outInterface)) : 0;
    ok = ok && platform::SendThrough(s, platform::InetAddr(to), static_cast<std::uint16_t>(port),
                                     reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0,
                                     interfaceIndex) == 0;
    close(s);
    return ok;
}

// A probe listening in one segment, started through labexec.
class SegmentListener {
public:
    // Both file names carry only the segment's number, so a segment can have one listener at a
    // time.
    SegmentListener(int segment, int port) {
        const fs::path dir = Env("KORVANE_LAB_DIR");
        m_ready = dir / ("ready" + std::to_string(segment));
        m_out = dir / ("listen" + std::to_string(segment) + ".out");
        // A ready file left by an earlier listener would let WaitReady succeed before the new
        // probe is bound. The output file needs no such step, as Spawn truncates it.
        fs::remove(m_ready);
        m_pid = Spawn({LabExec(), std::to_string(segment), Probe(), "listen", std::to_string(port), m_ready},
                      m_out);
    }
    ~SegmentListener() { Stop(); }
    pid_t Pid() const { return m_pid; }
    // The probe creates the file only after its bind, so a datagram sent after this returns true
    // is not missed. If the spawn failed, the answer is false without any waiting.
    bool WaitReady() const {
        return m_pid > 0 && WaitUntil([&] { return fs::exists(m_ready); });
    }
    // Call it after WaitReady: with no file there is no first line, and at(0) throws.
    std::string ReadyPid() const { return SplitLines(ReadFile(m_ready)).at(0); }
    // "text from if" per datagram, except those the segment sent itself.
    Lines Texts() const {
        Lines texts;
        for (const auto& line : SplitLines(ReadFile(m_out))) {
            const auto field = [&](const std::string& key) {
                const auto at = line.find(key + "=");
                if (at == std::string::npos) return std::string();
                const auto start = at + key.size() + 1;
                return key == "text" ? line.substr(start) : line.substr(start, line.find(' ', start) - start);
            };
            std::string from = field("from");
            from = from.substr(0, from.find(':'));
            // A broadcast sent from the segment also reaches the listener there and would look
            // like an arrival from outside. Until SetOwnAddress is called the own address is empty
            // and such lines are kept.
            if (from == m_ownAddress) continue;
            texts.push_back(field("text") + " from " + from + " on " + field("if"));
        }
        return texts;
    }
    void SetOwnAddress(const std::string& address) { m_ownAddress = address; }
    // Returns the probe's status, or -1 if it never started or was already stopped. Clearing m_pid
    // makes the destructor's call harmless after an explicit one; otherwise it would signal a pid
    // that may by then belong to another process.
    int Stop() {
        if (m_pid <= 0) return -1;
        kill(m_pid, SIGTERM);
        int raw = 0;
        waitpid(m_pid, &raw, 0);
        m_pid = -1;
        return StatusOf(raw);
    }

private:
    fs::path m_ready;
    fs::path m_out;
    std::string m_ownAddress;
    pid_t m_pid = -1;
};

// rfind with position 0 looks at the start of the line only, so the word must be the one sent,
// whatever sender and interface follow it.
bool Contains(const Lines& lines, const std::string& prefix) {
    for (const auto& line : lines) {
        if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// All three listeners use the same port, which they can because each is in its own namespace, so a
// datagram that crossed over would be heard and would spoil one of the exact lists at the end.
TEST(LabIsolation, ADatagramStaysOnTheSegmentItWasSentOn) {
    constexpr int kPort = 47123;
    ComputerListener computer(kPort);
    ASSERT_TRUE(computer.Bound());
    SegmentListener seg0(0, kPort);
    SegmentListener seg1(1, kPort);
    seg0.SetOwnAddress("192.168.1.250");
    seg1.SetOwnAddress("10.1.2.250");
    ASSERT_TRUE(seg0.WaitReady());
    ASSERT_TRUE(seg1.WaitReady());
    // labexec execs: the pid the test started is the probe itself, so it can be signalled.
    EXPECT_EQ(std::to_string(seg0.Pid()), seg0.ReadyPid());

    // The computer: a limited broadcast out of kv0, a directed broadcast from kv1's address.
    ASSERT_TRUE(SendFromComputer("0.0.0.0", "255.255.255.255", kPort, "limited-kv0", "kv0"));
    ASSERT_TRUE(SendFromComputer("10.1.2.3", "10.1.255.255", kPort, "directed-kv1", nullptr));
    // The cameras: a limited broadcast from segment 0, a unicast to the computer from segment 1.
    EXPECT_EQ(
        0, RunToEnd({LabExec(), "0", Probe(), "send", "255.255.255.255", std::to_string(kPort), "bcast-seg0"})
               .status);
    EXPECT_EQ(0,
              RunToEnd({LabExec(), "1", Probe(), "send", "10.1.2.3", std::to_string(kPort), "unicast-seg1"})
                  .status);

    // The computer's socket can also hear the broadcasts the computer itself sends; filtering by
    // its two addresses leaves what the cameras sent.
    const auto fromCameras = [](const std::vector<Received>& all) {
        Lines texts;
        for (const auto& r : all) {
            if (r.from != "192.168.1.100" && r.from != "10.1.2.3") {
                texts.push_back(r.text + " from " + r.from + " on " + r.interface);
            }
        }
        return texts;
    };
    // The datagrams have been queuing in the socket since it was bound. Their order is settled,
    // because the first sender has ended before the second one starts.
    const auto received =
        computer.Collect([&](const std::vector<Received>& all) { return fromCameras(all).size() >= 2; });
    EXPECT_TRUE(WaitUntil(
        [&] { return Contains(seg0.Texts(), "limited-kv0") && Contains(seg1.Texts(), "directed-kv1"); }));
    // A last broadcast into each segment: what leaked from the other one was sent before it and
    // is listed before it.
    ASSERT_TRUE(SendFromComputer("0.0.0.0", "255.255.255.255", kPort, "fence-kv0", "kv0"));
    ASSERT_TRUE(SendFromComputer("0.0.0.0", "255.255.255.255", kPort, "fence-kv1", "kv1"));
    ASSERT_TRUE(WaitUntil(
        [&] { return Contains(seg0.Texts(), "fence-kv0") && Contains(seg1.Texts(), "fence-kv1"); }));
    // Each list loses only the fence meant for its own segment. A "fence-kv1" that turned up in
    // segment 0 would stay in the list and fail the comparison.
    const auto withoutFence = [](const Lines& lines, const std::string& fence) {
        Lines kept;
        for (const auto& line : lines) {
            if (line.rfind(fence, 0) != 0) kept.push_back(line);
        }
        return kept;
    };
    const Lines texts0 = withoutFence(seg0.Texts(), "fence-kv0");
    const Lines texts1 = withoutFence(seg1.Texts(), "fence-kv1");
    // The probe does not handle SIGTERM, so it dies of the signal itself and StatusOf gives 143.
    EXPECT_EQ(128 + SIGTERM, seg0.Stop());
    seg1.Stop();

    EXPECT_EQ((Lines{"limited-kv0 from 192.168.1.100 on cv0"}), texts0);
    EXPECT_EQ((Lines{"directed-kv1 from 10.1.2.3 on cv1"}), texts1);
    EXPECT_EQ((Lines{"bcast-seg0 from 192.168.1.250 on kv0", "unicast-seg1 from 10.1.2.250 on kv1"}),
              fromCameras(received));
}

// The tests below start labs of their own inside this one.

TEST(LabScript, SevenAddressesOnOneSegmentInTheOrderGiven) {
    const Lines seven = {"192.168.1.100/24", "10.1.2.3/16",    "172.16.5.6/12", "192.168.7.8/24",
                         "10.20.30.40/8",    "192.168.9.1/30", "100.64.0.9/10"};
    std::string list;
    // Joins the seven with commas into the value of a single --seg, which puts them all on one
    // segment.
    for (const auto& a : seven) list += (list.empty() ? "" : ",") + a;
    // With sh -c the word after the script becomes $0 and the next one $1, so "sh" is a
    // placeholder and the probe's path reaches the script without further quoting.
    const Result r =
        RunToEnd({LabScript(), "--seg", list, "--", "sh", "-c",
                  "\"$1\" addrs && echo '-- segment' && \"$KORVANE_LABEXEC\" 0 \"$1\" addrs", "sh", Probe()});
    ASSERT_EQ(0, r.status);
    const std::string out = r.out;
    const auto split = out.find("-- segment\n");
    // Must hold before the two substr calls below, which use the position.
    ASSERT_NE(std::string::npos, split);
    const std::map<std::string, Lines> computer = {{"lo", {"127.0.0.1/8"}}, {"kv0", seven}};
    const std::map<std::string, Lines> segment = {{"lo", {"127.0.0.1/8"}}, {"cv0", {"192.168.1.250/24"}}};
    EXPECT_EQ(computer, AddressesByInterface(out.substr(0, split)));
    // 11 is the length of the marker with its newline, so the segment's part starts right after
    // it.
    EXPECT_EQ(segment, AddressesByInterface(out.substr(split + 11)));
}

TEST(LabScript, CameraAddressOfASegment) {
    struct Case {
        std::vector<std::string> options;
        std::string expected;
    };
    // The camera takes host number 250 with the prefix length of the computer's address, and 251
    // when the computer has 250 itself. In the fourth case it is the second address that takes
    // 250, so every address of the segment counts, not just the first. An explicit --cam-addr
    // replaces the derived one.
    const std::vector<Case> cases = {
        {{"--seg", "192.168.1.100/24"}, "192.168.1.250/24"},
        {{"--seg", "10.1.2.3/16"}, "10.1.2.250/16"},
        {{"--seg", "192.168.5.250/24"}, "192.168.5.251/24"},
        {{"--seg", "192.168.5.7/24,192.168.5.250/24"}, "192.168.5.251/24"},
        {{"--seg", "192.168.1.100/24", "--cam-addr", "0", "172.16.0.9/12"}, "172.16.0.9/12"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {LabScript()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"--", "sh", "-c", "\"$KORVANE_LABEXEC\" 0 \"$1\" addrs", "sh", Probe()});
        const Result r = RunToEnd(argv);
        EXPECT_EQ(0, r.status) << c.options.at(1);
        // Element 1 is the value of --seg, which names the case in a failure message.
        EXPECT_EQ((Lines{c.expected}), AddressesByInterface(r.out)["cv0"]) << c.options.at(1);
    }
}

// The script prints five rp_filter values and then one route, six lines in all. The value 2 is the
// kernel's loose mode, and the default route leads to the camera address of segment 0.
TEST(LabScript, DesktopHasLooseReversePathFilterAndADefaultRoute) {
    const Result r = RunToEnd(
        {LabScript(), "--desktop", "--seg", "192.168.1.100/24", "--seg", "10.1.2.3/16", "--", "sh", "-c",
         "cd /proc/sys/net/ipv4/conf && cat all/rp_filter default/rp_filter lo/rp_filter "
         "kv0/rp_filter kv1/rp_filter && ip -4 route show default"});
    ASSERT_EQ(0, r.status);
    const Lines lines = SplitLines(r.out);
    ASSERT_EQ(6u, lines.size()) << r.out;
    EXPECT_EQ((Lines{"2", "2", "2", "2", "2"}), Lines(lines.begin(), lines.begin() + 5));
    // Only the start of the line is compared, as ip may add further attributes after the device.
    EXPECT_EQ(0u, lines[5].find("default via 192.168.1.250 dev kv0")) << lines[5];
}

TEST(LabScript, WithoutSegmentsItIsAnEmptyNamespace) {
    const Result r = RunToEnd({LabScript(), "--", Probe(), "addrs"});
    ASSERT_EQ(0, r.status);
    EXPECT_EQ((Lines{"lo 127.0.0.1/8"}), SplitLines(r.out));
}

// Each row has one flaw: an octet above 255, a missing prefix length (also for --lo), a length
// above 32, a camera command or address for a segment that was not asked for, or an unknown
// option. "ran" must not appear in the output, so the check has to come before the command starts.
TEST(LabScript, BadArgumentsFailBeforeAnythingRuns) {
    const std::vector<std::vector<std::string>> cases = {
        {"--seg", "192.168.1.300/24"},
        {"--seg", "192.168.1.1"},
        {"--seg", "10.0.0.1/33"},
        {"--cam", "0", "true"},
        {"--seg", "10.0.0.1/8", "--cam-addr", "1", "10.0.0.2/8"},
        {"--bogus"},
        {"--lo", "127.0.0.2"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {LabScript()};
        argv.insert(argv.end(), c.begin(), c.end());
        argv.insert(argv.end(), {"--", "echo", "ran"});
        const Result r = RunToEnd(argv);
        EXPECT_EQ(125, r.status) << c.at(0) << " " << (c.size() > 1 ? c[1] : "");
        EXPECT_EQ("", r.out);
    }
}

TEST(LabScript, CamCommandsRunInTheirSegmentAndEverythingEndsWithTheLab) {
    // Kept in the outer lab's directory, because the inner lab's own directory is gone by the time
    // the report is read.
    const fs::path report = fs::path(Env("KORVANE_LAB_DIR")) / "inner-report";
    // COMMAND leaves a process behind in the computer and one in a segment, then fails with 7.
    const std::string command =
        "until [ -s \"$KORVANE_LAB_DIR/cam1.1.log\" ]; do sleep 0.01; done; "
        "sleep 600 & a=$!; \"$KORVANE_LABEXEC\" 0 sleep 600 & b=$!; "
        "{ echo \"$KORVANE_LAB_DIR\"; echo \"$KORVANE_LAB_NETNS\"; readlink \"$KORVANE_LAB_SEG0_NETNS\"; "
        "readlink \"$KORVANE_LAB_SEG1_NETNS\"; cat \"$KORVANE_LAB_DIR/cam1.1.log\"; echo \"$a $b\"; "
        "echo \"$KORVANE_LAB_SEG0_NETNS\"; echo \"$KORVANE_LAB_SEG1_NETNS\"; } > \"$1\"; exit 7";
    const Result r =
        RunToEnd({LabScript(), "--seg", "10.9.0.1/24", "--seg", "10.8.0.1/24", "--cam", "1", "exec sleep 600",
                  "--cam", "1", "echo $$; echo \"$KORVANE_LAB_NETNS\"; exec sleep 600", "--", "sh", "-c",
                  command, "sh", report.string()});
    // The lab passes on the exit status of its command.
    EXPECT_EQ(7, r.status);
    const Lines lines = SplitLines(ReadFile(report));
    ASSERT_EQ(9u, lines.size());
    // The second --cam of segment 1 logged to cam1.1.log, from segment 1's namespace.
    EXPECT_EQ(lines[3], lines[5]);
    EXPECT_FALSE(fs::exists(lines[0]));
    std::vector<pid_t> pids = Pids(lines[6] + " " + lines[4]);
    pids.push_back(PidOfNamespacePath(lines[7]));
    pids.push_back(PidOfNamespacePath(lines[8]));
    // Two sleeps, one camera command and the two processes whose /proc entries stand for the
    // segments.
    EXPECT_EQ(5u, pids.size());
    EXPECT_EQ((std::vector<pid_t>{}), StillIn(pids, {lines[1], lines[2], lines[3]}));
}

TEST(LabScript, TerminatedLabEndsACommandThatIgnoresTheSignal) {
    const fs::path report = fs::path(Env("KORVANE_LAB_DIR")) / "terminated-report";
    // A report left by an earlier run would end the wait below before the new command has set its
    // trap.
    fs::remove(report);
    // An ignored signal stays ignored in the programs a shell starts, so neither the shell nor its
    // sleep reacts to SIGTERM, and the loop has no end of its own. The rename at the end means
    // that an existing report is a complete one.
    const std::string command =
        "trap '' TERM; { echo \"$KORVANE_LAB_DIR\"; echo \"$KORVANE_LAB_NETNS\"; "
        "readlink \"$KORVANE_LAB_SEG0_NETNS\"; echo $$; echo \"$KORVANE_LAB_SEG0_NETNS\"; } > \"$1.part\" && "
        "mv \"$1.part\" \"$1\"; while :; do sleep 1; done";
    // Uses Spawn rather than RunToEnd, because the test needs the lab's pid while it is still
    // running.
    const pid_t lab = Spawn({LabScript(), "--seg", "10.9.0.1/24", "--cam", "0", "exec sleep 600", "--", "sh",
                             "-c", command, "sh", report.string()},
                            "/dev/null");
    ASSERT_GT(lab, 0);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(report); }));
    const auto started = std::chrono::steady_clock::now();
    kill(lab, SIGTERM);
    int raw = 0;
    waitpid(lab, &raw, 0);
    EXPECT_EQ(128 + SIGTERM, StatusOf(raw));
    // The command would run forever, so this bound shows that the lab ends it by stronger means
    // within a limited time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    const Lines lines = SplitLines(ReadFile(report));
    ASSERT_EQ(5u, lines.size());
    EXPECT_FALSE(fs::exists(lines[0]));
    // The shell that ignored the signal and the process that stands for segment 0.
    const std::vector<pid_t> pids = {std::stoi(lines[3]), PidOfNamespacePath(lines[4])};
    EXPECT_EQ((std::vector<pid_t>{}), StillIn(pids, {lines[1], lines[2]}));
}

}  // namespace
