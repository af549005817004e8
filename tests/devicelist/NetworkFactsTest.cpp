// The firewall part of the network facts with a fake nft that hangs, floods or answers, and a
// process that only calls itself firewalld.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "devicelist/SearchAccount.h"
#include "discovery/SearchChannel.h"
#include "tests/support/WaitUntil.h"

namespace korvane::devicelist {
namespace {

namespace fs = std::filesystem;
using Firewall = NetworkFacts::Firewall;

constexpr const char* kDropRuleset =
    "table inet filter {\n"
    "\tchain input {\n"
    "\t\ttype filter hook input priority filter; policy drop;\n"
    "\t\tct state established,related accept\n"
    "\t}\n"
    "}\n";

class NetworkFactsFakes : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/korvane-facts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir / "proc");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Script(const std::string& name, const std::string& body) {
        const fs::path path = dir / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    // Nothing but the fake nft is asked: no bus, an empty /proc, no ufw.
    // The deadline cuts a hang; a fake that finishes must finish inside it even on a loaded 2-core
    // machine under sanitizers, where starting a shell script alone can take most of a second.
    NetworkFactsOptions Options(const std::string& nft,
                                std::chrono::milliseconds deadline = std::chrono::seconds(20)) const {
        NetworkFactsOptions options;
        options.nftProgram = nft;
        options.dbusSendProgram = "-";
        options.procRoot = (dir / "proc").string();
        options.ufwConf = (dir / "no-ufw.conf").string();
        options.deadline = deadline;
        return options;
    }

    fs::path dir;
};

// The narrow rule that the advice prints opens the fixed ports only; a source-port rule opens all.
TEST_F(NetworkFactsFakes, ARuleForTheRepliesCountsOnlyForThePortsItNames) {
    const std::string narrow =
        "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
        "\t\tiifname \"eth0\" ip saddr 192.168.1.0/24 udp sport { 3702, 8600, 10000 } udp dport 20000-20014 "
        "accept\n\t}\n}\n";
    const std::string wide =
        "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
        "\t\tudp sport { 8600, 10000 } accept\n\t}\n}\n";
    std::ofstream(dir / "narrow.txt") << narrow;
    std::ofstream(dir / "wide.txt") << wide;
    const struct {
        const char* file;
        std::uint16_t base;
        Firewall expected;
    } cases[] = {{"narrow.txt", 0, Firewall::InputDrop},
                 {"narrow.txt", 20000, Firewall::None},
                 {"narrow.txt", 30000, Firewall::InputDrop},
                 {"wide.txt", 0, Firewall::None}};
    for (const auto& c : cases) {
        NetworkFactsOptions options = Options(Script("nft", "exec cat " + (dir / c.file).string()));
        options.searchPortBase = c.base;
        EXPECT_EQ(ReadNetworkFacts(options).firewall, c.expected) << c.file << " " << c.base;
    }
}

TEST_F(NetworkFactsFakes, ARulesetIsReadOnlyWhenNftFinishesWithinItsDeadlineAndCap) {
    std::ofstream(dir / "drop.txt") << kDropRuleset;
    {
        std::ofstream big(dir / "big.txt");
        big << kDropRuleset;
        const std::string filler(1023, '#');
        for (int i = 0; i < 1100; ++i) big << filler << '\n';  // past 1 MiB
    }
    const struct {
        const char* name;
        std::string body;
        Firewall expected;
        const char* detail;
    } cases[] = {
        {"answers", "exec cat " + (dir / "drop.txt").string(), Firewall::InputDrop, ""},
        {"hangs", "exec sleep 600", Firewall::Unknown, "did not finish within 500 ms"},
        {"hangs after a drop chain", "cat " + (dir / "drop.txt").string() + "; exec sleep 600",
         Firewall::Unknown, "did not finish within 500 ms"},
        {"floods", "exec cat " + (dir / "big.txt").string(), Firewall::Unknown,
         "printed more than 1048576 bytes"},
        {"fails", "exit 1", Firewall::Unreadable, ""},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        // Only a hang meets the short deadline that the detail names.
        const bool hangs = std::string_view(c.detail).find("did not finish") != std::string_view::npos;
        const NetworkFacts facts =
            ReadNetworkFacts(hangs ? Options(Script("nft", c.body), std::chrono::milliseconds(500))
                                   : Options(Script("nft", c.body)));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(facts.firewall, c.expected) << c.name;
        EXPECT_NE(facts.firewallDetail.find(c.detail), std::string::npos)
            << c.name << ": " << facts.firewallDetail;
        if (c.expected == Firewall::InputDrop) {
            EXPECT_EQ(facts.firewallChain, "inet filter input");
        }
        // A hang is cut at the deadline, not waited out (the fake would sleep ten minutes).
        EXPECT_LT(took, std::chrono::seconds(60)) << c.name;
    }
}

// A process that anyone can name firewalld is not firewalld: only root's process running the
// firewalld program counts.
TEST_F(NetworkFactsFakes, AProcessNamedFirewalldProvesNothing) {
    const fs::path fake = dir / "firewalld";
    fs::copy_file("/bin/sleep", fake);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(fake, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const passwd* user =
        getpwnam(std::getenv("KORVANE_LAB_USER") ? std::getenv("KORVANE_LAB_USER") : "korvane-lab");
    // Switching to another user takes real root, not the root of a user namespace of one user.
    struct stat system {};
    const bool realRoot = geteuid() == 0 && stat("/usr", &system) == 0 && system.st_uid == 0;
    for (const bool asUser : {false, true}) {
        if (asUser && (!realRoot || user == nullptr)) continue;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (asUser && (setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)) _exit(2);
            execl(fake.c_str(), "firewalld", "600", static_cast<char*>(nullptr));
            _exit(3);
        }
        // Until the child runs the fake, /proc names the test binary.
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            std::error_code ec;
            return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fake;
        }));
        std::string comm;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), comm);
        EXPECT_EQ(comm, "firewalld");
        NetworkFactsOptions options = Options(Script("nft", "exit 1"));
        options.procRoot = "/proc";
        EXPECT_EQ(ReadNetworkFacts(options).firewall, Firewall::Unreadable)
            << (asUser ? "as a user" : "as root");
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

TEST(HelperPlace, OnlyAFileThatRootAloneCanReplaceMayGetTheCapability) {
    std::string unsafe;
    // In a user namespace of one user, the system's files belong to no one known here.
    struct stat system {};
    if (stat("/usr/bin/sleep", &system) == 0 && system.st_uid == 0) {
        EXPECT_EQ(PlaceOfHelper("/usr/bin/sleep", &unsafe), HelperPlace::RootOwned) << unsafe;
    }
    EXPECT_EQ(PlaceOfHelper("/nonexistent/korvane-listen"), HelperPlace::Missing);
    // /tmp is writable by everyone.
    char pattern[] = "/tmp/korvane-place-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    fs::copy_file("/bin/sleep", dir / "korvane-listen");
    EXPECT_EQ(PlaceOfHelper((dir / "korvane-listen").string(), &unsafe), HelperPlace::OthersCanWrite);
    EXPECT_EQ(unsafe, "/tmp");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane::devicelist
