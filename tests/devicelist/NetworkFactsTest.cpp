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
#include <iterator>
#include <string>

#include "core/Diagnosis.h"
#include "core/NftRuleset.h"
#include "tests/support/WaitUntil.h"
#include "transport/SearchChannel.h"

namespace korvane::core {
namespace {

namespace fs = std::filesystem;
using Firewall = NetworkFacts::Firewall;

// Each ruleset's .nft beside it was loaded into a lab namespace and listed with `nft -j list ruleset`.
std::string Ruleset(const std::string& name) {
    std::ifstream in(std::string(KORVANE_RULESETS) + "/" + name + ".json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

// Whether the input hook admits the replies of all three protocols (UDP from 8600, 10000, 3702 to
// our search ports). A destination-port rule counts only for the fixed ports it covers entirely.
TEST(NftRuleset, RealRulesetsGetTheirVerdict) {
    const struct {
        const char* file;
        std::uint16_t base;
        Firewall expected;
        const char* chain;
    } cases[] = {
        {"lab-firewall", 0, Firewall::InputDrop, "inet korvane_lab input"},
        {"lab-firewall", 20000, Firewall::InputDrop, "inet korvane_lab input"},
        {"narrow-rule", 0, Firewall::InputDrop, "inet filter input"},
        {"narrow-rule", 20000, Firewall::None, ""},
        {"narrow-rule", 20005, Firewall::InputDrop, "inet filter input"},  // ONVIF's ports outside it
        {"narrow-rule", 30000, Firewall::InputDrop, "inet filter input"},
        {"source-ports", 0, Firewall::None, ""},
        {"source-ports", 20000, Firewall::None, ""},
        {"dh-only", 0, Firewall::InputDrop, "inet filter input"},
        {"comments-counters", 0, Firewall::InputDrop, "inet filter input"},
        {"comments-counters", 20000, Firewall::InputDrop, "inet filter input"},
        {"ufw-like", 0, Firewall::Ufw, "ip filter INPUT"},
        {"ufw-like", 20000, Firewall::Ufw, "ip filter INPUT"},
        {"ufw-allowed", 20000, Firewall::None, ""},
        {"ufw-allowed", 0, Firewall::Ufw, "ip filter INPUT"},
        {"firewalld-like", 0, Firewall::Firewalld, "inet firewalld filter_INPUT"},
        {"firewalld-like", 20000, Firewall::Firewalld, "inet firewalld filter_INPUT"},
        {"firewalld-allowed", 0, Firewall::None, ""},
    };
    for (const auto& c : cases) {
        const std::string json = Ruleset(c.file);
        ASSERT_FALSE(json.empty()) << c.file;
        const RulesetVerdict verdict = ReadNftRuleset(json, c.base);
        EXPECT_EQ(verdict.firewall, c.expected) << c.file << " " << c.base;
        EXPECT_EQ(verdict.chain, c.chain) << c.file << " " << c.base;
    }
}

TEST(NftRuleset, WhatIsNoRulesetSaysSo) {
    const struct {
        const char* text;
        Firewall expected;
    } cases[] = {
        {R"({"nftables": [{"metainfo": {"version": "1.0.6", "json_schema_version": 1}}]})", Firewall::None},
        {"table inet filter {\n}\n", Firewall::Unknown},
        {R"({"nftables": {}})", Firewall::Unknown},
        {"", Firewall::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadNftRuleset(c.text, 0).firewall, c.expected) << c.text;
}

TEST_F(NetworkFactsFakes, ARulesetIsReadOnlyWhenNftFinishesWithinItsDeadlineAndCap) {
    std::ofstream(dir / "drop.txt") << Ruleset("lab-firewall");
    {
        std::ofstream big(dir / "big.txt");
        big << Ruleset("lab-firewall");
        const std::string filler(1023, '#');
        for (int i = 0; i < 1100; ++i) big << filler << '\n';  // past 1 MiB
    }
    const struct {
        const char* name;
        std::string body;
        Firewall expected;
        const char* detail;
    } cases[] = {
        {"answers", "[ \"$*\" = \"-j list ruleset\" ] || exit 1; exec cat " + (dir / "drop.txt").string(),
         Firewall::InputDrop, ""},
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
            core::ReadNetworkFacts(hangs ? Options(Script("nft", c.body), std::chrono::milliseconds(500))
                                         : Options(Script("nft", c.body)));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(facts.firewall, c.expected) << c.name;
        EXPECT_NE(facts.firewallDetail.find(c.detail), std::string::npos)
            << c.name << ": " << facts.firewallDetail;
        if (c.expected == Firewall::InputDrop) {
            EXPECT_EQ(facts.firewallChain, "inet korvane_lab input");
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
        EXPECT_EQ(core::ReadNetworkFacts(options).firewall, Firewall::Unreadable)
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
}  // namespace korvane::core
