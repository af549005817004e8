// The advice korvane-cli prints for each kind of desktop: the exact commands, and none that opens
// more than the cameras' replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/AdviceText.h"
#include "app/cli/EnglishTexts.h"

namespace korvane::cli {
namespace {

using core::Finding;
using core::HelperPlace;
using core::NetworkFacts;
using transport::HelperState;
using F = NetworkFacts::Firewall;

constexpr const char* kHelper = "/usr/libexec/korvane/korvane-listen";

core::SearchAccount Silent(HelperState helper) {
    core::SearchAccount account;
    account.channelsOpen = true;
    account.helper.state = helper;
    account.helper.path = kHelper;
    protocols::SlotAccount slot;
    slot.protocol = "DH";
    slot.address = "192.168.1.100";
    slot.interfaceName = "eth0";
    slot.localPort = 20000;
    slot.counts.sent = 2;
    account.slots.push_back(slot);
    return account;
}

// A base of 0 stands for ports drawn at each start, any other for fixed ones. rpFilter is eth0's
// own value and all the system-wide one.
NetworkFacts Facts(F firewall, HelperPlace place, std::uint16_t base, int rpFilter = 0, int all = 0) {
    NetworkFacts facts;
    NetworkFacts::Interface link;
    link.name = "eth0";
    // Linux applies the larger of the two values, so the one in force and eth0's own are kept
    // apart: own 0 with all 2 gives 2 in force, and the advice then has to lower both.
    link.rpFilter = std::max(rpFilter, all);
    link.rpFilterOwn = rpFilter;
    link.addresses.push_back({0xC0A80164, 0xFFFFFF00});
    facts.interfaces.push_back(link);
    facts.rpFilterAll = all;
    facts.defaultRoute = false;
    facts.firewall = firewall;
    // Set for every firewall, though only the nft rule names the chain.
    facts.firewallChain = "inet filter input";
    facts.helperPlace = place;
    // Likewise set in every case, but the advice mentions it only when the helper's place is
    // OthersCanWrite.
    facts.helperUnsafePath = "/home/ann/korvane/build/libexec";
    facts.searchPortBase = base;
    return facts;
}

// As the Windows build reads them: no capture helper, the program's path for a rule by program.
NetworkFacts WindowsFacts(F firewall) {
    NetworkFacts facts = Facts(firewall, HelperPlace::Missing, 0);
    facts.captureHelper = false;
    facts.reversePathFilter = false;
    facts.firewallChain = "the Public profile";
    facts.firewallDetail = "netsh advfirewall printed no state";
    facts.programPath = "C:\\Program Files\\Korvane\\korvane-cli.exe";
    return facts;
}

const std::string kInstaller =
    "install Korvane with its installer, which lets the cameras' replies (UDP from ports 8600, 10000, 3702) "
    "in to its programs alone";

std::vector<std::string> Fix(HelperState helper, const NetworkFacts& facts) {
    const std::vector<Finding> findings = core::CheckSilence(Silent(helper), facts);
    return findings.empty() ? std::vector<std::string>{} : FixLines(findings.front());
}

// Offered only for a helper in a root-owned place. Where others can write, or the helper is
// missing, installing comes first and this exact command is not printed.
const std::string kSetcap = "sudo setcap cap_net_raw=ep /usr/libexec/korvane/korvane-listen";
// Expected in each case that has a firewall and a base of 0: with ports drawn anew, a rule could
// name no lasting destination port.
const std::string kNoRule =
    "no firewall rule is offered: Korvane searches from ports drawn anew at each start, and a rule that "
    "admits "
    "by source port alone (8600, 10000) would let anyone on the network reach every UDP service of this "
    "computer by sending from that port; with fixed search ports (sys.ini [SEARCH] PORT=20000, or "
    "--search-port 20000) a rule for the cameras' replies alone is shown";

TEST(CliTexts, HostNumberRangeText) {
    EXPECT_EQ(HostNumberRangeText(), "from 10 to 254");
}

TEST(Advice, HelperFirstThenOnlyARuleThatAdmitsTheCamerasReplies) {
    const struct {
        const char* name;
        HelperState helper;
        NetworkFacts facts;
        std::vector<std::string> lines;
    } cases[] = {
        {"nft, root-owned helper, drawn ports",
         HelperState::NoCapability,
         Facts(F::InputDrop, HelperPlace::RootOwned, 0),
         {kSetcap, kNoRule}},
        {"nft, root-owned helper, fixed ports",
         HelperState::NoCapability,
         Facts(F::InputDrop, HelperPlace::RootOwned, 20000),
         {kSetcap,
          "or admit only the cameras' replies on eth0: sudo nft insert rule inet filter input iifname eth0 "
          "ip "
          "saddr 192.168.1.0/24 udp sport { 8600, 10000, 3702 } udp dport 20000-20014 accept",
          "that rule lets in replies from 192.168.1.0/24 on eth0 to Korvane's fixed search ports only; "
          "cameras "
          "of a foreign subnet stay outside it, the capture helper sees them"}},
        {"ufw, fixed ports",
         HelperState::NoCapability,
         Facts(F::Ufw, HelperPlace::RootOwned, 30000),
         {kSetcap,
          "or admit only the cameras' replies on eth0: sudo ufw allow in on eth0 proto udp from "
          "192.168.1.0/24 "
          "port 8600,10000,3702 to any port 30000:30014",
          "that rule lets in replies from 192.168.1.0/24 on eth0 to Korvane's fixed search ports only; "
          "cameras "
          "of a foreign subnet stay outside it, the capture helper sees them"}},
        {"firewalld, fixed ports",
         HelperState::NoCapability,
         Facts(F::Firewalld, HelperPlace::RootOwned, 20000),
         {kSetcap,
          "no firewalld rule is offered: firewalld cannot admit by source port and destination port at "
          "once"}},
        {"firewalld, drawn ports",
         HelperState::NoCapability,
         Facts(F::Firewalld, HelperPlace::RootOwned, 0),
         {kSetcap, kNoRule}},
        {"helper in a user-writable build tree",
         HelperState::NoCapability,
         Facts(F::InputDrop, HelperPlace::OthersCanWrite, 0),
         {"install Korvane in a root-owned place first (its package does, or sudo cmake --install on the "
          "build "
          "tree), then give the capture helper there its capability with sudo setcap cap_net_raw=ep on it; "
          "/usr/libexec/korvane/korvane-listen is not root's alone (/home/ann/korvane/build/libexec can be "
          "changed by others than root), so a capability on it would go to whatever program they put there",
          kNoRule}},
        {"helper missing",
         HelperState::Missing,
         Facts(F::Ufw, HelperPlace::Missing, 0),
         {"install Korvane with its capture helper (its package does, or sudo cmake --install on the build "
          "tree puts it at libexec/korvane/korvane-listen), then give it its capability with sudo setcap "
          "cap_net_raw=ep on it",
          kNoRule}},
        {"rp_filter strict on eth0 only, no route back",
         HelperState::NoCapability,
         Facts(F::None, HelperPlace::RootOwned, 0, 1, 0),
         {kSetcap,
          "or, for eth0 alone: sudo sysctl -w net.ipv4.conf.eth0.rp_filter=0 (off: eth0 lets in packets from "
          "any sender; there is no route that a loose filter could follow)",
          "the other interfaces keep their filter (all stays 0)"}},
        {"rp_filter from all",
         HelperState::NoCapability,
         Facts(F::None, HelperPlace::RootOwned, 0, 0, 2),
         {kSetcap,
          "or, for eth0 alone: sudo sysctl -w net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.eth0.rp_filter=0 "
          "(off: eth0 lets in packets from any sender; there is no route that a loose filter could follow)",
          "the filter in force is the larger of all (now 2) and eth0's own, so all comes down as well: every "
          "other interface whose own value is lower than 2 gets its own value in force, so raise theirs "
          "first"}},
        // A rule that names the program stays narrow with drawn ports; the segment and the cameras'
        // ports bound it further.
        {"Windows Firewall blocks inbound",
         HelperState::Disabled,
         WindowsFacts(F::WindowsBlocks),
         {kInstaller,
          "or admit only the cameras' replies from 192.168.1.0/24, as administrator: netsh advfirewall "
          "firewall "
          "add rule name=\"Korvane discovery replies\" dir=in action=allow protocol=UDP "
          "remoteip=192.168.1.0/24 "
          "remoteport=8600,10000,3702 program=\"C:\\Program Files\\Korvane\\korvane-cli.exe\"",
          "that rule lets in UDP from the cameras' ports on 192.168.1.0/24 to this program only; a camera of "
          "a "
          "foreign subnet stays outside it, the installer's rule (any sender) lets it in"}},
        {"Windows Firewall unknown", HelperState::Disabled, WindowsFacts(F::Unknown), {kInstaller}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = Fix(c.helper, c.facts);
        EXPECT_EQ(lines, c.lines) << c.name;
        // Nothing printed admits by source port alone.
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("--add-source-port"), std::string::npos) << c.name;
            EXPECT_EQ(line.find("from any port"), std::string::npos) << c.name;
        }
    }
}

// With a default route the filter is loosened to 2 instead of switched off to 0, because a loose
// filter then finds a route back to any sender.
TEST(Advice, LooseFilterWhenADefaultRouteLeadsBack) {
    // Own and all are both 1. Raising eth0's own value to 2 is enough, as the larger of 1 and 2 is
    // in force, so all can stay and the other interfaces keep their filter.
    NetworkFacts facts = Facts(F::None, HelperPlace::RootOwned, 0, 1, 1);
    facts.defaultRoute = true;  // on another interface: strict mode still drops
    EXPECT_EQ(
        Fix(HelperState::NoCapability, facts),
        (std::vector<std::string>{
            kSetcap,
            "or, for eth0 alone: sudo sysctl -w net.ipv4.conf.eth0.rp_filter=2 (loose: a packet arriving "
            "on eth0 is let in when any route, the default one too, leads back to its sender)",
            "the other interfaces keep their filter (all stays 1)"}));
}

TEST(Advice, WindowsFirewallIsNamedWithItsProfileAndNoHelperIsAskedFor) {
    const std::vector<Finding> findings =
        core::CheckSilence(Silent(HelperState::Disabled), WindowsFacts(F::WindowsBlocks));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(
        FindingText(findings.front()),
        "the Windows Firewall (the Public profile) blocks inbound traffic, and no rule lets the cameras' "
        "replies in to Korvane");
    EXPECT_EQ(findings.front().fix, core::Fix::AllowProgram);
}

}  // namespace
}  // namespace korvane::cli
