// korvane-cli on a desktop behind a firewall (input policy drop, established/related accepted), with
// rp_filter 2 and no default route. Segment 0 (192.168.1.100/24): a DH and two MO_I cameras of the
// computer's subnet and an ONVIF camera (192.168.1.4); segment 1 (10.1.2.3/16): a DH camera of a foreign
// subnet that answers by broadcast.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/CommandRunner.h"
#include "tests/channel/ChannelLab.h"
#include "tests/cli/CliRunner.h"
#include "tests/listen/LabSend.h"
#include "tests/support/WaitUntil.h"

// Runs korvane-cli as a child process and judges it from outside, by exit code, by the JSON on
// stdout and by the text on stderr. Spawn runs a command to its end and returns a Result, which
// Ips reduces to the set of listed addresses. The Desktop fixture keeps simulated cameras on both
// segments while its tests change what stands between them and the program: the capture helper, a
// firewall rule, the helper's file capability. The forged-reply test uses posix_spawn instead,
// because it must act while the scan is still running. A rule put into the lab's ruleset has to
// come out again, since later runs meet the same chain.
extern char** environ;

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;
using channeltest::CamSim;

// The code starts at -1, so a Result that no run has filled does not read as success.
struct Result {
    int code = -1;
    std::string out, err;
};

// An unset variable reads as "", since building a std::string from a null pointer is undefined;
// callers cannot tell unset from empty.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A file that cannot be opened gives "". HelperOf relies on this for /proc entries that have no
// status file or whose process ends during the walk.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Result Spawn(const std::vector<std::string>& command, const std::vector<std::string>& extraEnv = {}) {
    // Numbers the scratch folders desktop0, desktop1 and so on, so that no two runs of this test
    // process share one.
    static int count = 0;
    const fs::path scratch = channeltest::LabDir() + "/desktop" + std::to_string(count++);
    fs::create_directories(scratch);
    const cli::testing::CliResult run = cli::testing::Spawn(command, "", scratch, extraEnv);
    return Result{run.code, run.out, run.err};
}

// Output that is not JSON, or a row without "ip", throws and so fails the test. Being a set, the
// result ignores row order and hides a camera listed twice.
std::set<std::string> Ips(const Result& scan) {
    std::set<std::string> ips;
    const nlohmann::json rows = nlohmann::json::parse(scan.out);
    for (const auto& row : rows) ips.insert(row.at("ip").get<std::string>());
    return ips;
}

const std::set<std::string> kEveryCamera = {"192.168.1.1", "192.168.1.2", "192.168.1.3", "192.168.1.4",
                                            "172.16.0.1"};

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_seg0.Started()) << m_seg0.Failure();
        ASSERT_TRUE(m_seg1.Started()) << m_seg1.Failure();
    }
    CamSim m_seg0{0, {"--dh", "1", "--moi", "2", "--onvif", "1"}};
    CamSim m_seg1{1, {"--dh", "1", "--moi", "0", "--subnet", "172.16.0.0/16", "--reply", "broadcast"}};
};

TEST_F(Desktop, TheCapableHelperListsEveryCameraIncludingTheForeignOne) {
    const Result scan = Spawn({Env("KORVANE_CLI"), "scan", "--wait", "2", "--format", "json"});
    ASSERT_EQ(scan.code, 0) << scan.err;
    EXPECT_EQ(Ips(scan), kEveryCamera) << scan.out;
    EXPECT_EQ(scan.err, "");
    const Result doctor = Spawn({Env("KORVANE_CLI"), "doctor", "--wait", "1"});
    EXPECT_EQ(doctor.code, 0) << doctor.out;
    EXPECT_NE(doctor.out.find("Capture helper: running"), std::string::npos) << doctor.out;
}

TEST_F(Desktop, WithoutTheHelperStderrNamesTheFirewallAndTheReversePathFilter) {
    const Result scan =
        Spawn({Env("KORVANE_CLI"), "scan", "--wait", "1", "--format", "json"}, {"KORVANE_LISTEN=off"});
    ASSERT_EQ(scan.code, 0) << scan.err;
    EXPECT_EQ(nlohmann::json::parse(scan.out), nlohmann::json::array());
    for (const char* interfaceName : {"kv0", "kv1"}) {
        const std::string prefix = std::string("korvane-cli: ") + interfaceName + ": no reply: ";
        EXPECT_NE(scan.err.find(prefix + "the firewall drops the replies"), std::string::npos) << scan.err;
        EXPECT_NE(scan.err.find(prefix + "the reverse-path filter (rp_filter 2"), std::string::npos)
            << scan.err;
    }
    // The helper first; no rule by source port, which would open every UDP service to the segment.
    EXPECT_NE(scan.err.find("fix: let Korvane start its capture helper"), std::string::npos) << scan.err;
    EXPECT_NE(scan.err.find("no firewall rule is offered"), std::string::npos) << scan.err;
    EXPECT_EQ(scan.err.find("sport { 8600, 10000 } accept"), std::string::npos) << scan.err;

    // With fixed search ports the rule admits the cameras' replies on kv0 alone, the ONVIF camera's
    // ProbeMatches too, and it works.
    const Result fixed =
        Spawn({Env("KORVANE_CLI"), "scan", "--wait", "1", "--format", "json", "--search-port", "20000"},
              {"KORVANE_LISTEN=off"});
    ASSERT_EQ(fixed.code, 0) << fixed.err;
    const std::string rule =
        "sudo nft insert rule inet korvane_lab input iifname kv0 ip saddr 192.168.1.0/24 udp sport { 8600, "
        "10000, "
        "3702 } udp dport 20000-20014 accept";
    ASSERT_NE(fixed.err.find(rule), std::string::npos) << fixed.err;
    std::vector<std::string> nft = {platform::FindSystemTool("nft").value_or("/usr/sbin/nft")};
    std::istringstream words(rule.substr(rule.find("insert")));
    for (std::string word; words >> word;) nft.push_back(word);
    ASSERT_EQ(Spawn(nft).code, 0);
    const Result admitted =
        Spawn({Env("KORVANE_CLI"), "scan", "--wait", "2", "--format", "json", "--search-port", "20000"},
              {"KORVANE_LISTEN=off"});
    EXPECT_EQ(Ips(admitted),
              (std::set<std::string>{"192.168.1.1", "192.168.1.2", "192.168.1.3", "192.168.1.4"}))
        << admitted.err;
    const Result drawn =
        Spawn({Env("KORVANE_CLI"), "scan", "--wait", "1", "--format", "json"}, {"KORVANE_LISTEN=off"});
    EXPECT_EQ(nlohmann::json::parse(drawn.out), nlohmann::json::array())
        << "the rule admits the fixed ports only";
    // The lab's ruleset as it was: the rule is the first of the chain.
    Spawn({"sh", "-c",
           "nft -a list chain inet korvane_lab input | awk '/iifname \"kv0\"/ {print $NF}' | "
           "xargs -r -n1 nft delete rule inet korvane_lab input handle"});

    const Result doctor = Spawn({Env("KORVANE_CLI"), "doctor", "--wait", "0.5"}, {"KORVANE_LISTEN=off"});
    EXPECT_EQ(doctor.code, 1) << doctor.out;
    EXPECT_NE(doctor.out.find("(no default route)"), std::string::npos) << doctor.out;
    EXPECT_NE(doctor.out.find("policy drop"), std::string::npos) << doctor.out;
}

// The lines of /proc/PID/status of the capture helper that process `parent` started, or "".
std::string HelperOf(pid_t parent) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string status = ReadAll(entry.path() / "status");
        // The name has 14 characters and so fits the 15 that the kernel keeps of a process name.
        // The newline after the parent's number makes the match exact: without it, parent 12 would
        // also match 123.
        if (status.find("Name:\tkorvane-listen\n") != std::string::npos &&
            status.find("PPid:\t" + std::to_string(parent) + "\n") != std::string::npos) {
            return status;
        }
    }
    return {};
}

TEST_F(Desktop, AForgedReplyToTheComputersMacForAForeignAddressIsNotListed) {
    const fs::path out = channeltest::LabDir() + "/forged.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Fixed search ports (20000 on, 15 of them), so that the forger knows them: the test is about the
    // helper's filter for (address, port) pairs, and a spray over every port a drawn one may take
    // would make the control reply's arrival race the scan's wait.
    std::vector<std::string> command = {Env("KORVANE_CLI"), "scan", "--wait",        "5",
                                        "--format",         "json", "--search-port", "20000"};
    std::vector<char*> argv;
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    pid_t cli = -1;
    ASSERT_EQ(posix_spawn(&cli, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // No-new-privileges comes once its packet sockets are open, just before it says it is ready.
    EXPECT_TRUE(
        testsupport::WaitUntil([cli] { return HelperOf(cli).find("NoNewPrivs:\t1") != std::string::npos; }));

    // To every search port: one reply for a foreign address and, as the control that the forger's
    // replies get through, one for the computer's own.
    std::uint8_t mac[6];
    ASSERT_TRUE(listentest::MacOf("kv0", mac));
    std::vector<std::vector<std::uint8_t>> packets;
    for (int port = 20000; port <= 20014; ++port) {
        for (const auto& [destination, camera] :
             {std::pair{"192.168.1.77", "192.168.1.66"}, std::pair{"192.168.1.100", "192.168.1.67"}}) {
            listentest::CraftedPacket forged;
            forged.destination = destination;
            forged.destinationPort = static_cast<std::uint16_t>(port);
            forged.payload = channeltest::DhReplyWithIp(camera);
            packets.push_back(listentest::Ipv4UdpPacket(forged));
        }
    }
    ASSERT_TRUE(listentest::SendPacketsFromSegment0(packets, mac));
    int status = 0;
    while (waitpid(cli, &status, 0) < 0) {
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Result scan;
    scan.out = ReadAll(out);
    const std::set<std::string> ips = Ips(scan);
    EXPECT_EQ(ips.count("192.168.1.67"), 1u) << scan.out;
    EXPECT_EQ(ips.count("192.168.1.66"), 0u) << scan.out;
}

// The bound itself is allowed: 3600.5 shows that a fraction above it is not cut off, and 1e9 that
// exponents are read as numbers. Exit code 2 sets a refused argument apart from the 1 with which
// doctor reports trouble.
TEST(WaitBound, AWaitAboveAnHourIsRefusedBeforeAnythingIsSent) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"scan", "--wait", "3600.5"},
             {"doctor", "--wait", "1e9"},
             {"set", "192.168.1.1", "--port", "81", "--wait", "7200"},
             {"match", "192.168.1.1", "--wait", "3601"},
         }) {
        std::vector<std::string> command{Env("KORVANE_CLI")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const Result result = Spawn(command);
        EXPECT_EQ(result.code, 2) << arguments[0] << ": " << result.err;
        EXPECT_NE(result.err.find("--wait: give a number of seconds from 0 to 3600"), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// Root inside a user namespace also has effective id 0, but its map reads, say, "0 1000 1", so the
// outside id is 1000 and the answer is false. If the map cannot be opened, outside stays -1, which
// is false too.
bool RealRoot() {
    std::ifstream map("/proc/self/uid_map");
    long inside = -1, outside = -1;
    map >> inside >> outside;
    return geteuid() == 0 && outside == 0;
}

// The programs as an installation lays them out, in a folder an ordinary user can reach.
struct Installed {
    Installed() {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/korvane-desktop.XXXXXX";
        root = mkdtemp(pattern);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "libexec/korvane");
        fs::copy_file(Env("KORVANE_CLI"), root / "bin/korvane-cli");
        // The capability is set on and removed from this copy, so the helper that
        // KORVANE_LISTEN_HELPER names keeps its own state.
        fs::copy_file(Env("KORVANE_LISTEN_HELPER"), helper());
        // mkdtemp opens the folder to its owner alone, and the ordinary user must be able to pass
        // through it.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* dir : {"bin", "libexec", "libexec/korvane"}) {
            // Adds to the existing bits, in case the umask withheld these when the folders were
            // made.
            fs::permissions(root / dir, fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add);
        }
    }
    ~Installed() {
        // With an error code remove_all reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path helper() const { return root / "libexec/korvane/korvane-listen"; }
    fs::path root;
};

TEST_F(Desktop, AsAnOrdinaryUserTheFileCapabilityDecides) {
    const std::string user = Env("KORVANE_LAB_USER").empty() ? "korvane-lab" : Env("KORVANE_LAB_USER");
    if (!RealRoot())
        GTEST_SKIP() << "needs the real root, to set a file capability and run as an ordinary user";
    if (Spawn({"id", user}).code != 0) GTEST_SKIP() << "no user " << user << " (useradd -m " << user << ")";
    Installed installed;
    const std::vector<std::string> asUser = {"setpriv", "--reuid=" + user, "--regid=" + user,
                                             "--init-groups"};
    const auto scan = [&] {
        std::vector<std::string> command = asUser;
        for (const char* part : {"scan", "--wait", "2", "--format", "json"}) command.push_back(part);
        command.insert(command.begin() + static_cast<long>(asUser.size()),
                       (installed.root / "bin/korvane-cli").string());
        return Spawn(command);
    };

    const std::string setcap = platform::FindSystemTool("setcap").value_or("setcap");
    ASSERT_EQ(Spawn({setcap, "cap_net_raw=ep", installed.helper().string()}).code, 0);
    const Result capable = scan();
    ASSERT_EQ(capable.code, 0) << capable.err;
    EXPECT_EQ(Ips(capable), kEveryCamera) << capable.out;

    ASSERT_EQ(Spawn({setcap, "-r", installed.helper().string()}).code, 0);
    const Result plain = scan();
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(nlohmann::json::parse(plain.out), nlohmann::json::array());
    EXPECT_NE(plain.err.find("kv0: no reply: a firewall may drop the replies"), std::string::npos)
        << plain.err;
    EXPECT_NE(plain.err.find("kv1: no reply: the reverse-path filter (rp_filter 2"), std::string::npos)
        << plain.err;
    // Below /tmp, which anyone may write, a capability would go to whatever program someone puts there.
    EXPECT_NE(plain.err.find("fix: install Korvane in a root-owned place first"), std::string::npos)
        << plain.err;
    EXPECT_NE(plain.err.find(installed.helper().string() + " is not root's alone (/tmp can be changed"),
              std::string::npos)
        << plain.err;
    EXPECT_EQ(plain.err.find("sudo setcap cap_net_raw=ep " + installed.helper().string()), std::string::npos)
        << plain.err;
}

}  // namespace
}  // namespace korvane::cli
