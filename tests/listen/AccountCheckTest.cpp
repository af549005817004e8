// The reason check of a silent interface, from an account and the network's facts as they would be
// read on desktops of each kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Diagnosis.h"

namespace korvane::core {
namespace {

using transport::HelperState;

// Two slots, DH and MO_I, share one address on eth0. Both have sent and, unless replies is given,
// received nothing, so the interface counts as silent. The same number of replies goes to both
// slots.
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

// One silent-looking eth0 to match Silent. The filter value is used both as the one in force and
// as the interface's own, and defaultRoute both for the interface and for the network; a test that
// needs them to differ changes the result afterwards.
NetworkFacts Facts(NetworkFacts::Firewall firewall, int rpFilter, bool defaultRoute, bool carrier = true) {
    NetworkFacts facts;
    NetworkFacts::Interface link;
    link.name = "eth0";
    link.carrier = carrier;
    link.rpFilter = link.rpFilterOwn = rpFilter;
    link.defaultRouteHere = defaultRoute;
    link.addresses.push_back({0xC0A80164, 0xFFFFFF00});
    facts.interfaces.push_back(link);
    facts.helperPlace = HelperPlace::RootOwned;
    facts.defaultRoute = defaultRoute;
    facts.firewall = firewall;
    facts.firewallChain = "inet filter input";
    return facts;
}

// Keeps the order of the findings, so a comparison also checks which obstacle comes first.
std::vector<Obstacle> Kinds(const std::vector<Finding>& findings) {
    std::vector<Obstacle> kinds;
    for (const Finding& f : findings) kinds.push_back(f.obstacle);
    return kinds;
}

// A row lists the exact obstacles in order and the fix of the first one. Where a firewall or the
// reverse path filter blocks and the helper is not running, the helper's own state follows as a
// second obstacle, and the fix is about the helper. On an open network the missing helper is not
// mentioned.
TEST(SilenceCheck, NamesTheReasonsOfEachKindOfDesktop) {
    using F = NetworkFacts::Firewall;
    // Takes the facts by value, so a row can change its own copy inside the table.
    const auto missing = [](NetworkFacts f) {
        f.helperPlace = HelperPlace::Missing;
        return f;
    };
    const struct {
        const char* name;
        HelperState helper;
        NetworkFacts facts;
        std::vector<Obstacle> expected;
        Fix fix;
    } cases[] = {
        {"open network, no helper",
         HelperState::Missing,
         missing(Facts(F::None, 0, true)),
         {Obstacle::NothingSeen},
         Fix::CheckCameras},
        {"nft drop policy, helper missing",
         HelperState::Missing,
         missing(Facts(F::InputDrop, 0, true)),
         {Obstacle::Firewall, Obstacle::HelperMissing},
         Fix::InstallHelper},
        {"firewalld, helper without capability",
         HelperState::NoCapability,
         Facts(F::Firewalld, 0, true),
         {Obstacle::Firewall, Obstacle::HelperNoCapability},
         Fix::GrantHelper},
        {"ufw, helper missing",
         HelperState::Missing,
         missing(Facts(F::Ufw, 0, true)),
         {Obstacle::Firewall, Obstacle::HelperMissing},
         Fix::InstallHelper},
        {"ruleset unreadable",
         HelperState::NoCapability,
         Facts(F::Unreadable, 0, true),
         {Obstacle::FirewallUnknown, Obstacle::HelperNoCapability},
         Fix::GrantHelper},
        {"nft hung or flooded",
         HelperState::NoCapability,
         Facts(F::Unknown, 0, true),
         {Obstacle::FirewallUnknown, Obstacle::HelperNoCapability},
         Fix::GrantHelper},
        {"loose rp_filter without default route",
         HelperState::Missing,
         missing(Facts(F::None, 2, false)),
         {Obstacle::ReversePath, Obstacle::HelperMissing},
         Fix::InstallHelper},
        {"loose rp_filter with default route",
         HelperState::Missing,
         missing(Facts(F::None, 2, true)),
         {Obstacle::NothingSeen},
         Fix::CheckCameras},
        {"strict rp_filter, default route elsewhere",
         HelperState::NoCapability,
         [] {
             // The network has a default route, but not through eth0. Strict mode drops a sender
             // whose return path leaves by another interface, so here the route does not help as
             // it does in the loose row above.
             NetworkFacts f = Facts(NetworkFacts::Firewall::None, 1, false);
             f.defaultRoute = true;
             return f;
         }(),
         {Obstacle::ReversePath, Obstacle::HelperNoCapability},
         Fix::GrantHelper},
        {"helper in a folder others can write",
         HelperState::NoCapability,
         [] {
             // The helper's state is the same as in the GrantHelper rows; only the place differs,
             // and it turns the fix into installing first.
             NetworkFacts f = Facts(NetworkFacts::Firewall::InputDrop, 0, true);
             f.helperPlace = HelperPlace::OthersCanWrite;
             return f;
         }(),
         {Obstacle::Firewall, Obstacle::HelperNoCapability},
         Fix::InstallHelperFirst},
        {"helper failed",
         HelperState::Failed,
         Facts(F::InputDrop, 0, true),
         {Obstacle::Firewall, Obstacle::HelperFailed},
         Fix::RunDoctor},
        {"no carrier",
         HelperState::Running,
         Facts(F::None, 0, true, false),
         {Obstacle::NoCarrier},
         Fix::PlugCable},
        {"helper running sees past firewall and rp_filter",
         HelperState::Running,
         Facts(F::InputDrop, 2, false),
         {Obstacle::NothingSeen},
         Fix::CheckCameras},
    };
    for (const auto& c : cases) {
        const std::vector<Finding> findings = CheckSilence(Silent(c.helper), c.facts);
        EXPECT_EQ(Kinds(findings), c.expected) << c.name;
        // Guards front() below; unlike an EXPECT, a failure here ends the whole test and skips the
        // rows that follow.
        ASSERT_FALSE(findings.empty()) << c.name;
        EXPECT_EQ(findings.front().fix, c.fix) << c.name;
        // Both slots are on eth0, yet the expected lists name each obstacle once: findings are
        // made per interface, not per slot.
        for (const Finding& f : findings) EXPECT_EQ(f.interfaceName, "eth0") << c.name;
    }
}

// A firewall rule only with fixed ports, only from the interface's subnet to those ports, and none
// for firewalld; without fixed ports the finding says that a source-port rule would open everything.
TEST(SilenceCheck, OffersANarrowRuleOnlyForFixedPorts) {
    using F = NetworkFacts::Firewall;
    for (const F kind : {F::InputDrop, F::Ufw, F::Firewalld}) {
        // The facts are checked twice, and only searchPortBase changes in between, so the
        // difference between the two findings comes from the fixed ports alone.
        NetworkFacts facts = Facts(kind, 0, true);
        Finding drawn = CheckSilence(Silent(HelperState::NoCapability), facts).front();
        EXPECT_TRUE(drawn.sourcePortRuleWouldOpenAll);
        EXPECT_FALSE(drawn.opening);
        facts.searchPortBase = 20000;
        Finding fixed = CheckSilence(Silent(HelperState::NoCapability), facts).front();
        EXPECT_FALSE(fixed.sourcePortRuleWouldOpenAll);
        // Must hold before the rule is read: firewalld gets none, and the loop goes on to the next
        // kind.
        ASSERT_EQ(fixed.opening.has_value(), kind != F::Firewalld);
        if (!fixed.opening) continue;
        EXPECT_EQ(fixed.opening->interfaceName, "eth0");
        EXPECT_EQ(fixed.opening->subnet, "192.168.1.0/24");
        EXPECT_EQ(fixed.opening->firstPort, 20000);
        // The range includes both ends, so from 20000 it covers 15 ports.
        EXPECT_EQ(fixed.opening->lastPort, 20014);
    }
}

// The value in force is max(all, own): lowering the interface alone helps only when all is no higher.
TEST(SilenceCheck, ReversePathChangeNamesTheOneInterfaceAndAllOnlyWhenItIsHigher) {
    // With all 0 and own 1, setting own to 0 gives max(0, 0) = 0, so all can stay; with all 1 it
    // would still be 1, so all must change too. With a default route elsewhere, loose mode is
    // enough: own 2 gives max(1, 2) = 2 without touching all. In the last row 2 is already in
    // force, so its last two values are not used.
    const struct {
        int all, own;
        bool defaultRoute;
        int value;
        bool allToo;
    } cases[] = {
        {0, 1, false, 0, false}, {1, 1, false, 0, true}, {2, 0, false, 0, true},
        {0, 2, false, 0, false}, {1, 1, true, 2, false}, {2, 1, true, 2, false},
    };
    for (const auto& c : cases) {
        NetworkFacts facts = Facts(NetworkFacts::Firewall::None, std::max(c.all, c.own), false);
        facts.rpFilterAll = c.all;
        // Facts gave the interface the maximum as its own value, so the real one is put back here.
        facts.interfaces[0].rpFilterOwn = c.own;
        facts.defaultRoute = c.defaultRoute;  // elsewhere: strict mode still drops
        const std::vector<Finding> findings = CheckSilence(Silent(HelperState::NoCapability), facts);
        // Loose mode accepts a sender that any route leads back to, and the default route is one,
        // so the filter is no obstacle.
        if (c.defaultRoute && std::max(c.all, c.own) == 2) {
            EXPECT_EQ(Kinds(findings), std::vector<Obstacle>{Obstacle::NothingSeen});
            continue;
        }
        ASSERT_FALSE(findings.empty());
        ASSERT_TRUE(findings.front().reversePath) << c.all << " " << c.own;
        EXPECT_EQ(findings.front().reversePath->interfaceName, "eth0");
        EXPECT_EQ(findings.front().reversePath->value, c.value) << c.all << " " << c.own;
        EXPECT_EQ(findings.front().reversePath->allToo, c.allToo) << c.all << " " << c.own;
    }
}

// The facts hold a dropping firewall and a loose filter without a default route, which would both
// be reported if the interface were silent.
TEST(SilenceCheck, SaysNothingOfAnInterfaceThatGotReplies) {
    EXPECT_TRUE(
        CheckSilence(Silent(HelperState::Missing, 3), Facts(NetworkFacts::Firewall::InputDrop, 2, false))
            .empty());
    SearchAccount byHelper = Silent(HelperState::Running);
    // One reply on one of the two slots, seen only by the helper, is enough to clear the whole
    // interface.
    byHelper.slots[1].counts.fromHelper = 1;
    EXPECT_TRUE(CheckSilence(byHelper, Facts(NetworkFacts::Firewall::InputDrop, 2, false)).empty());
}

TEST(SilenceCheck, NamesTheCallAndErrorOfASlotThatDidNotOpen) {
    SearchAccount account = Silent(HelperState::Running);
    account.slots[1].localPort = 0;
    account.slots[1].counts = {};
    account.slots[1].failure = transport::SlotFailure{"bind", EADDRINUSE};
    const std::vector<Finding> findings = CheckSilence(account, Facts(NetworkFacts::Firewall::None, 0, true));
    ASSERT_EQ(Kinds(findings), std::vector<Obstacle>{Obstacle::SlotFailed});
    EXPECT_EQ(findings[0].protocol, "MO_I");
    EXPECT_EQ(findings[0].address, "192.168.1.100");
    EXPECT_EQ(findings[0].failure.call, "bind");
    EXPECT_EQ(findings[0].failure.error, EADDRINUSE);
}

}  // namespace
}  // namespace korvane::core
