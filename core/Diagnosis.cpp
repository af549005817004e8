#include "core/Diagnosis.h"

#include <algorithm>

#include "platform/LocalAddressTable.h"

namespace korvane::core {

namespace {

using transport::HelperState;
using Firewall = NetworkFacts::Firewall;

Finding Make(const std::string& interfaceName, Obstacle obstacle, Fix fix) {
    Finding finding;
    finding.interfaceName = interfaceName;
    finding.obstacle = obstacle;
    finding.fix = fix;
    return finding;
}

int PrefixLength(std::uint32_t mask) {
    int length = 0;
    for (std::uint32_t m = mask; m & 0x80000000u; m <<= 1) ++length;
    return length;
}

// The subnet of the first slot on the interface, as "NETWORK/LEN"; empty when unknown.
std::string SubnetOf(const SearchAccount& account, const NetworkFacts::Interface* link,
                     const std::string& interfaceName) {
    if (!link) return {};
    for (const SlotAccount& slot : account.slots) {
        if (slot.interfaceName != interfaceName) continue;
        const auto address = platform::ParseDottedQuad(slot.address);
        if (!address) continue;
        for (const transport::InterfaceAddress& own : link->addresses) {
            if (own.address != *address) continue;
            return platform::FormatDottedQuad(own.address & own.mask) + "/" +
                   std::to_string(PrefixLength(own.mask));
        }
    }
    return {};
}

// The helper is the first fix of a firewall and of the reverse-path filter: it sees the replies
// before either and opens nothing to anyone.
Fix HelperFix(const SearchAccount& account, const NetworkFacts& facts) {
    if (!facts.captureHelper) return Fix::AllowProgram;
    if (account.helper.state == HelperState::Failed) return Fix::RunDoctor;
    if (account.helper.state == HelperState::Disabled && account.helper.path.empty())
        return Fix::EnableHelper;
    switch (facts.helperPlace) {
        case HelperPlace::Missing:
            return Fix::InstallHelper;
        case HelperPlace::OthersCanWrite:
            return Fix::InstallHelperFirst;
        case HelperPlace::RootOwned:
            break;
    }
    return account.helper.state == HelperState::Missing ? Fix::InstallHelper : Fix::GrantHelper;
}

void AddHelperFacts(Finding& finding, const SearchAccount& account, const NetworkFacts& facts) {
    // Switched off (KORVANE_LISTEN=off), the account names no path; the one checked stands in.
    finding.helperPath = account.helper.path.empty() ? facts.helperPath : account.helper.path;
    finding.helperDetail = account.helper.detail;
    finding.helperUnsafePath = facts.helperUnsafePath;
}

}  // namespace

std::vector<Finding> ObstaclesOn(const SearchAccount& account, const NetworkFacts& facts,
                                 const std::string& interfaceName) {
    std::vector<Finding> found;
    for (const SlotAccount& slot : account.slots) {
        if (slot.interfaceName != interfaceName || !slot.failure) continue;
        Finding finding = Make(interfaceName, Obstacle::SlotFailed, Fix::SeeDoctor);
        finding.protocol = slot.protocol;
        finding.address = slot.address;
        finding.failure = *slot.failure;
        found.push_back(std::move(finding));
    }
    const NetworkFacts::Interface* link = facts.Find(interfaceName);
    if (link && !link->carrier) found.push_back(Make(interfaceName, Obstacle::NoCarrier, Fix::PlugCable));
    const HelperState helper = account.helper.state;
    if (helper == HelperState::Running) return found;

    const Fix helperFix = HelperFix(account, facts);
    const std::size_t before = found.size();
    switch (facts.firewall) {
        case Firewall::None:
            break;
        case Firewall::InputDrop:
        case Firewall::Firewalld:
        case Firewall::Ufw:
        case Firewall::WindowsBlocks: {
            Finding finding = Make(interfaceName, Obstacle::Firewall, helperFix);
            finding.firewall = facts.firewall;
            finding.firewallChain = facts.firewallChain.empty() ? "inet filter input" : facts.firewallChain;
            // A Windows rule names the program, so it stays narrow with drawn ports too.
            const bool byProgram = facts.firewall == Firewall::WindowsBlocks && !facts.programPath.empty();
            finding.sourcePortRuleWouldOpenAll = facts.searchPortBase == 0 && !byProgram;
            const std::string subnet = SubnetOf(account, link, interfaceName);
            // firewalld's rich rules match a source port or a destination port, never both.
            if ((facts.searchPortBase != 0 || byProgram) && facts.firewall != Firewall::Firewalld &&
                !subnet.empty()) {
                finding.opening = FirewallOpening{
                    facts.firewall,
                    finding.firewallChain,
                    interfaceName,
                    subnet,
                    facts.searchPortBase,
                    static_cast<std::uint16_t>(facts.searchPortBase + transport::kSearchPortSpan - 1),
                    byProgram ? facts.programPath : std::string()};
            }
            AddHelperFacts(finding, account, facts);
            found.push_back(std::move(finding));
            break;
        }
        case Firewall::Unreadable:
        case Firewall::Unknown: {
            Finding finding = Make(interfaceName, Obstacle::FirewallUnknown, helperFix);
            finding.firewall = facts.firewall;
            finding.firewallDetail = facts.firewallDetail;
            AddHelperFacts(finding, account, facts);
            found.push_back(std::move(finding));
            break;
        }
    }
    if (link && link->rpFilter != 0) {
        const bool routeBack = link->rpFilter == 1 ? link->defaultRouteHere : facts.defaultRoute;
        if (!routeBack) {
            Finding finding = Make(interfaceName, Obstacle::ReversePath, helperFix);
            finding.rpFilter = link->rpFilter;
            // Loose (2) lets a reply in when any route leads back to its sender, which the default
            // route does; without one only 0 does.
            ReversePathChange change;
            change.interfaceName = interfaceName;
            change.value = facts.defaultRoute ? 2 : 0;
            change.allNow = facts.rpFilterAll;
            change.allToo = facts.rpFilterAll > change.value;
            finding.reversePath = change;
            AddHelperFacts(finding, account, facts);
            found.push_back(std::move(finding));
        }
    }
    if (found.size() > before) {
        std::optional<Finding> about;
        if (helper == HelperState::Missing) {
            about = Make(interfaceName, Obstacle::HelperMissing, helperFix);
        } else if (helper == HelperState::NoCapability) {
            about = Make(interfaceName, Obstacle::HelperNoCapability, helperFix);
        } else if (helper == HelperState::Failed) {
            about = Make(interfaceName, Obstacle::HelperFailed, Fix::RunDoctor);
        }
        if (about) {
            AddHelperFacts(*about, account, facts);
            found.push_back(std::move(*about));
        }
    }
    return found;
}

std::vector<Finding> CheckSilence(const SearchAccount& account, const NetworkFacts& facts) {
    std::vector<Finding> findings;
    for (const std::string& name : AccountInterfaces(account)) {
        std::uint64_t sent = 0;
        bool failed = false;
        for (const SlotAccount& slot : account.slots) {
            if (slot.interfaceName != name) continue;
            sent += slot.counts.sent;
            failed = failed || slot.failure.has_value();
        }
        if ((sent == 0 && !failed) || RepliesOn(account, name) != 0) continue;
        std::vector<Finding> here = ObstaclesOn(account, facts, name);
        if (here.empty()) {
            Finding finding = Make(name, Obstacle::NothingSeen, Fix::CheckCameras);
            finding.sent = sent;
            here.push_back(std::move(finding));
        }
        findings.insert(findings.end(), here.begin(), here.end());
    }
    return findings;
}

std::optional<SilenceHint> HintFor(const SearchAccount& account, const std::vector<Finding>& findings) {
    if (account.slots.empty()) return SilenceHint{SilenceReason::NoAddress, std::nullopt, {}};
    // The most certain reason first.
    const std::pair<Obstacle, SilenceReason> order[] = {
        {Obstacle::SlotFailed, SilenceReason::SocketFailed},
        {Obstacle::NoCarrier, SilenceReason::NoCarrier},
        {Obstacle::Firewall, SilenceReason::Firewall},
        {Obstacle::ReversePath, SilenceReason::ReversePath},
        {Obstacle::FirewallUnknown, SilenceReason::NothingAnswered},
        {Obstacle::NothingSeen, SilenceReason::NothingAnswered},
    };
    for (const auto& [obstacle, reason] : order) {
        for (const Finding& finding : findings) {
            if (finding.obstacle != obstacle) continue;
            SilenceHint hint{reason, std::nullopt, {}};
            if (reason == SilenceReason::Firewall || reason == SilenceReason::ReversePath) {
                hint.helperFix = finding.fix;
                hint.helperPath = finding.helperPath;
            }
            return hint;
        }
    }
    return std::nullopt;
}

}  // namespace korvane::core
