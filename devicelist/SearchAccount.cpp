#include "devicelist/SearchAccount.h"

#include <algorithm>
#include <cstring>

namespace korvane::devicelist {

namespace {

using discovery::HelperState;

std::string ErrorName(int error) {
    const char* name = strerrorname_np(error);
    return std::string(name ? name : "errno " + std::to_string(error)) + " (" + std::strerror(error) + ")";
}

Finding Make(const std::string& interfaceName, Obstacle obstacle, std::string text, std::string fix) {
    return Finding{interfaceName, obstacle, std::move(text), std::move(fix)};
}

std::string SetcapLine(const std::string& path) {
    return "sudo setcap cap_net_raw=ep " + path;
}

}  // namespace

// Keeps the order in which the slots first name an interface, and CheckSilence lists its findings
// in that order. Slots on eth0, wlan0, eth0 give eth0, wlan0.
std::vector<std::string> AccountInterfaces(const SearchAccount& account) {
    std::vector<std::string> names;
    for (const SlotAccount& slot : account.slots) {
        if (std::find(names.begin(), names.end(), slot.interfaceName) == names.end()) {
            names.push_back(slot.interfaceName);
        }
    }
    return names;
}

// Adds up all slots of the interface, because one protocol being answered is enough for
// CheckSilence not to call it silent. A name without slots gives 0.
std::uint64_t RepliesOn(const SearchAccount& account, const std::string& interfaceName) {
    std::uint64_t replies = 0;
    for (const SlotAccount& slot : account.slots) {
        if (slot.interfaceName == interfaceName) replies += slot.counts.fromSocket + slot.counts.fromHelper;
    }
    return replies;
}

std::vector<Finding> ObstaclesOn(const SearchAccount& account, const NetworkFacts& facts,
                                 const std::string& interfaceName) {
    std::vector<Finding> found;
    for (const SlotAccount& slot : account.slots) {
        if (slot.interfaceName != interfaceName || !slot.failure) continue;
        found.push_back(Make(interfaceName, Obstacle::SlotFailed,
                             "the " + slot.protocol + " socket on " + slot.address + " did not open: " +
                                 slot.failure->call + " failed with " + ErrorName(slot.failure->error),
                             "see korvane-cli doctor"));
    }
    const NetworkFacts::Interface* link = facts.Find(interfaceName);
    if (link && !link->carrier) {
        found.push_back(
            Make(interfaceName, Obstacle::NoCarrier,
                 interfaceName + " has no carrier: no cable, or nothing switched on at its other end",
                 "plug in the network cable"));
    }
    const HelperState helper = account.helper.state;
    if (helper == HelperState::Running) return found;

    // With the helper these two stand in the way no longer, so the helper is the first fix.
    const bool canFixByHelper = helper == HelperState::NoCapability && !account.helper.path.empty();
    const std::size_t before = found.size();
    switch (facts.firewall) {
        case NetworkFacts::Firewall::None:
            break;
        case NetworkFacts::Firewall::InputDrop: {
            std::string chain = facts.firewallChain.empty() ? "inet filter input" : facts.firewallChain;
            found.push_back(
                Make(interfaceName, Obstacle::Firewall,
                     "the firewall drops the replies: the nftables input chain \"" + chain +
                         "\" has policy drop, and a reply to a broadcast never matches a tracked "
                         "connection",
                     canFixByHelper ? SetcapLine(account.helper.path)
                                    : "sudo nft insert rule " + chain + " udp sport { 8600, 10000 } accept"));
            break;
        }
        case NetworkFacts::Firewall::Firewalld:
            found.push_back(Make(interfaceName, Obstacle::Firewall,
                                 "firewalld runs and drops the replies to broadcasts (they never match a "
                                 "tracked connection)",
                                 canFixByHelper ? SetcapLine(account.helper.path)
                                                : "sudo firewall-cmd --add-source-port=8600/udp "
                                                  "--add-source-port=10000/udp"));
            break;
        case NetworkFacts::Firewall::Ufw:
            found.push_back(Make(interfaceName, Obstacle::Firewall,
                                 "ufw is enabled and drops the replies to broadcasts (they never match a "
                                 "tracked connection)",
                                 canFixByHelper ? SetcapLine(account.helper.path)
                                                : "sudo ufw allow proto udp from any port 8600,10000"));
            break;
        case NetworkFacts::Firewall::Unreadable:
            found.push_back(
                Make(interfaceName, Obstacle::FirewallUnknown,
                     "a firewall may drop the replies (an input policy of drop does: a reply to a "
                     "broadcast never matches a tracked connection); its ruleset needs root to read",
                     canFixByHelper ? SetcapLine(account.helper.path) : "sudo nft list ruleset"));
            break;
    }
    if (link && link->rpFilter != 0) {
        const bool routeBack = link->rpFilter == 1 ? link->defaultRouteHere : facts.defaultRoute;
        if (!routeBack) {
            const std::string value = std::to_string(link->rpFilter);
            found.push_back(
                Make(interfaceName, Obstacle::ReversePath,
                     "the reverse-path filter (rp_filter " + value + " on " + interfaceName +
                         ") drops replies from cameras of a foreign subnet: there is no route back to "
                         "them",
                     canFixByHelper ? SetcapLine(account.helper.path)
                                    : "sudo sysctl -w net.ipv4.conf.all.rp_filter=0 net.ipv4.conf." +
                                          interfaceName + ".rp_filter=0"));
        }
    }
    if (found.size() > before) {
        if (helper == HelperState::Missing) {
            found.push_back(
                Make(interfaceName, Obstacle::HelperMissing,
                     "the capture helper, which sees replies before the firewall and the reverse-path "
                     "filter, is not installed at " +
                         account.helper.path,
                     "install Korvane with its helper (libexec/korvane/korvane-listen)"));
        } else if (helper == HelperState::NoCapability) {
            found.push_back(
                Make(interfaceName, Obstacle::HelperNoCapability,
                     "the capture helper, which sees replies before the firewall and the reverse-path "
                     "filter, lacks its capability",
                     SetcapLine(account.helper.path)));
        } else if (helper == HelperState::Failed) {
            found.push_back(Make(interfaceName, Obstacle::HelperMissing,
                                 "the capture helper did not start: " + account.helper.detail,
                                 "run korvane-cli doctor"));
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
            here.push_back(Make(name, Obstacle::NothingSeen,
                                "no camera answered " + std::to_string(sent) +
                                    " searches, and nothing that Korvane can see stands in the way",
                                "check that a camera is connected to this segment and switched on"));
        }
        findings.insert(findings.end(), here.begin(), here.end());
    }
    return findings;
}

std::optional<texts::SearchHint> HintFor(const SearchAccount& account, const std::vector<Finding>& findings) {
    using texts::SearchHint;
    if (account.slots.empty()) return SearchHint::NoAddress;
    // The most certain reason first.
    const std::pair<Obstacle, SearchHint> order[] = {
        {Obstacle::SlotFailed, SearchHint::SocketFailed},
        {Obstacle::NoCarrier, SearchHint::NoCarrier},
        {Obstacle::Firewall, SearchHint::Firewall},
        {Obstacle::ReversePath, SearchHint::ReversePath},
        {Obstacle::FirewallUnknown, SearchHint::NothingAnswered},
        {Obstacle::NothingSeen, SearchHint::NothingAnswered},
    };
    for (const auto& [obstacle, hint] : order) {
        for (const Finding& finding : findings) {
            if (finding.obstacle == obstacle) return hint;
        }
    }
    return std::nullopt;
}

}  // namespace korvane::devicelist
