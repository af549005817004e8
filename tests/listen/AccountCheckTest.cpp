// The reason check of a silent interface, from an account and the network's facts as they would be
// read on desktops of each kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelist/SearchAccount.h"

namespace korvane::devicelist {
namespace {

using discovery::HelperState;

SearchAccount Silent(HelperState helper, std::uint64_t replies = 0) {
    SearchAccount account;
    account.channelsOpen = true;
    account.helper.state = helper;
    account.helper.path = "/usr/libexec/korvane/korvane-listen";
    for (const char* protocol : {"DH", "MO_I"}) {
        SlotAccount slot;
        slot.protocol = protocol;
        slot.address = "192.168.1.100";
        slot.interfaceName = "eth0";
        slot.localPort = 30000;
        slot.counts.sent = 2;
        slot.counts.fromSocket = replies;
        account.slots.push_back(slot);
    }
    return account;
}

NetworkFacts Facts(NetworkFacts::Firewall firewall, int rpFilter, bool defaultRoute, bool carrier = true) {
    NetworkFacts facts;
    facts.interfaces.push_back({"eth0", carrier, rpFilter, defaultRoute});
    facts.defaultRoute = defaultRoute;
    facts.firewall = firewall;
    facts.firewallChain = "inet filter input";
    return facts;
}

std::vector<Obstacle> Kinds(const std::vector<Finding>& findings) {
    std::vector<Obstacle> kinds;
    for (const Finding& f : findings) kinds.push_back(f.obstacle);
    return kinds;
}

TEST(SilenceCheck, NamesTheReasonsOfEachKindOfDesktop) {
    using F = NetworkFacts::Firewall;
    const struct {
        const char* name;
        HelperState helper;
        NetworkFacts facts;
        std::vector<Obstacle> expected;
        const char* fixHas;
    } cases[] = {
        {"open network, no helper",
         HelperState::Missing,
         Facts(F::None, 0, true),
         {Obstacle::NothingSeen},
         "camera is connected"},
        {"nft drop policy, helper missing",
         HelperState::Missing,
         Facts(F::InputDrop, 0, true),
         {Obstacle::Firewall, Obstacle::HelperMissing},
         "nft insert rule inet filter input udp sport { 8600, 10000 }"},
        {"firewalld, helper without capability",
         HelperState::NoCapability,
         Facts(F::Firewalld, 0, true),
         {Obstacle::Firewall, Obstacle::HelperNoCapability},
         "setcap cap_net_raw=ep /usr/libexec/korvane/korvane-listen"},
        {"ufw, helper missing",
         HelperState::Missing,
         Facts(F::Ufw, 0, true),
         {Obstacle::Firewall, Obstacle::HelperMissing},
         "ufw allow proto udp from any port 8600,10000"},
        {"ruleset unreadable",
         HelperState::Missing,
         Facts(F::Unreadable, 0, true),
         {Obstacle::FirewallUnknown, Obstacle::HelperMissing},
         "nft list ruleset"},
        {"loose rp_filter without default route",
         HelperState::Missing,
         Facts(F::None, 2, false),
         {Obstacle::ReversePath, Obstacle::HelperMissing},
         "net.ipv4.conf.eth0.rp_filter=0"},
        {"loose rp_filter with default route",
         HelperState::Missing,
         Facts(F::None, 2, true),
         {Obstacle::NothingSeen},
         ""},
        {"strict rp_filter, default route elsewhere",
         HelperState::Missing,
         [] {
             NetworkFacts f = Facts(NetworkFacts::Firewall::None, 1, false);
             f.defaultRoute = true;
             return f;
         }(),
         {Obstacle::ReversePath, Obstacle::HelperMissing},
         "rp_filter=0"},
        {"no carrier", HelperState::Running, Facts(F::None, 0, true, false), {Obstacle::NoCarrier}, "cable"},
        {"helper running sees past firewall and rp_filter",
         HelperState::Running,
         Facts(F::InputDrop, 2, false),
         {Obstacle::NothingSeen},
         ""},
    };
    for (const auto& c : cases) {
        const std::vector<Finding> findings = CheckSilence(Silent(c.helper), c.facts);
        EXPECT_EQ(Kinds(findings), c.expected) << c.name;
        ASSERT_FALSE(findings.empty()) << c.name;
        EXPECT_NE(findings.front().fix.find(c.fixHas), std::string::npos)
            << c.name << ": " << findings.front().fix;
        for (const Finding& f : findings) EXPECT_EQ(f.interfaceName, "eth0") << c.name;
    }
}

TEST(SilenceCheck, SaysNothingOfAnInterfaceThatGotReplies) {
    EXPECT_TRUE(
        CheckSilence(Silent(HelperState::Missing, 3), Facts(NetworkFacts::Firewall::InputDrop, 2, false))
            .empty());
    SearchAccount byHelper = Silent(HelperState::Running);
    byHelper.slots[1].counts.fromHelper = 1;
    EXPECT_TRUE(CheckSilence(byHelper, Facts(NetworkFacts::Firewall::InputDrop, 2, false)).empty());
}

TEST(SilenceCheck, NamesTheCallAndErrorOfASlotThatDidNotOpen) {
    SearchAccount account = Silent(HelperState::Running);
    account.slots[1].localPort = 0;
    account.slots[1].counts = {};
    account.slots[1].failure = discovery::SlotFailure{"bind", EADDRINUSE};
    const std::vector<Finding> findings = CheckSilence(account, Facts(NetworkFacts::Firewall::None, 0, true));
    ASSERT_EQ(Kinds(findings), std::vector<Obstacle>{Obstacle::SlotFailed});
    EXPECT_NE(findings[0].text.find("MO_I socket on 192.168.1.100 did not open: bind failed with EADDRINUSE"),
              std::string::npos)
        << findings[0].text;
}

}  // namespace
}  // namespace korvane::devicelist
