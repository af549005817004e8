#include "app/cli/AdviceText.h"

#include <cstdio>
#include <string>

#include "platform/SystemError.h"
#include "protocols/builtin/BuiltinProtocols.h"

namespace korvane::cli {

namespace {

using core::Finding;
using core::Fix;
using core::NetworkFacts;
using core::Obstacle;
using transport::HelperState;

// The cameras' source ports, in the registry's order: "8600,10000,3702".
std::string DiscoveryPortList(const char* separator) {
    std::string list;
    for (const std::uint16_t port : builtin::Protocols().DiscoveryPorts()) {
        if (!list.empty()) list += separator;
        list += std::to_string(port);
    }
    return list;
}

std::string ErrorName(int error) {
    return platform::ErrorFromNumber(error).Describe();
}

std::string Setcap(const std::string& path) {
    return "sudo setcap cap_net_raw=ep " + path;
}

std::string HelperFixLine(const Finding& finding) {
    switch (finding.fix) {
        case Fix::GrantHelper:
            return Setcap(finding.helperPath);
        case Fix::InstallHelperFirst:
            return "install Korvane in a root-owned place first (its package does, or sudo cmake --install "
                   "on the build tree), then give the capture helper there its capability with sudo setcap "
                   "cap_net_raw=ep on it; " +
                   finding.helperPath + " is not root's alone (" + finding.helperUnsafePath +
                   " can be changed by others than root), so a capability on it would go to whatever "
                   "program they put there";
        case Fix::InstallHelper:
            return "install Korvane with its capture helper (its package does, or sudo cmake --install on "
                   "the build tree puts it at libexec/korvane/korvane-listen), then give it its capability "
                   "with sudo setcap cap_net_raw=ep on it";
        case Fix::RunDoctor:
            return "run korvane-cli doctor";
        case Fix::EnableHelper:
            return "let Korvane start its capture helper, which sees the replies before the firewall and the "
                   "reverse-path filter (unset KORVANE_LISTEN=off)";
        case Fix::SeeDoctor:
            return "see korvane-cli doctor";
        case Fix::PlugCable:
            return "plug in the network cable";
        case Fix::CheckCameras:
            return "check that a camera is connected to this segment and switched on";
        case Fix::AllowProgram:
            return "install Korvane with its installer, which lets the cameras' replies (UDP from ports " +
                   DiscoveryPortList(", ") + ") in to its programs alone";
    }
    return {};
}

std::string PortRange(const core::FirewallOpening& opening, const char* dash) {
    return std::to_string(opening.firstPort) + dash + std::to_string(opening.lastPort);
}

std::vector<std::string> FirewallLines(const Finding& finding) {
    std::vector<std::string> lines;
    if (finding.opening) {
        const core::FirewallOpening& o = *finding.opening;
        if (o.kind == NetworkFacts::Firewall::WindowsBlocks) {
            lines.push_back(
                "or admit only the cameras' replies from " + o.subnet +
                ", as administrator: netsh advfirewall firewall add rule name=\"Korvane discovery "
                "replies\" dir=in action=allow protocol=UDP remoteip=" +
                o.subnet + " remoteport=" + DiscoveryPortList(",") + " program=\"" + o.programPath + "\"");
            lines.push_back("that rule lets in UDP from the cameras' ports on " + o.subnet +
                            " to this program only; a camera of a foreign subnet stays outside it, the "
                            "installer's rule (any sender) lets it in");
            return lines;
        }
        if (o.kind == NetworkFacts::Firewall::Ufw) {
            lines.push_back("or admit only the cameras' replies on " + o.interfaceName +
                            ": sudo ufw allow in on " + o.interfaceName + " proto udp from " + o.subnet +
                            " port " + DiscoveryPortList(",") + " to any port " + PortRange(o, ":"));
        } else {
            lines.push_back("or admit only the cameras' replies on " + o.interfaceName +
                            ": sudo nft insert rule " + o.chain + " iifname " + o.interfaceName +
                            " ip saddr " + o.subnet + " udp sport { " + DiscoveryPortList(", ") +
                            " } udp dport " + PortRange(o, "-") + " accept");
        }
        lines.push_back("that rule lets in replies from " + o.subnet + " on " + o.interfaceName +
                        " to Korvane's fixed search ports only; cameras of a foreign subnet stay outside it, "
                        "the capture helper sees them");
    } else if (finding.firewall == NetworkFacts::Firewall::Firewalld && !finding.sourcePortRuleWouldOpenAll) {
        lines.push_back(
            "no firewalld rule is offered: firewalld cannot admit by source port and "
            "destination port at once");
    } else if (finding.sourcePortRuleWouldOpenAll) {
        lines.push_back(
            "no firewall rule is offered: Korvane searches from ports drawn anew at each start, and "
            "a rule that admits by source port alone (8600, 10000) would let anyone on the network "
            "reach every UDP service of this computer by sending from that port; with fixed search "
            "ports (sys.ini [SEARCH] PORT=20000, or --search-port 20000) a rule for the cameras' "
            "replies alone is shown");
    }
    return lines;
}

std::vector<std::string> ReversePathLines(const Finding& finding) {
    std::vector<std::string> lines;
    if (!finding.reversePath) return lines;
    const core::ReversePathChange& c = *finding.reversePath;
    const std::string value = std::to_string(c.value);
    std::string command = "sudo sysctl -w";
    if (c.allToo) command += " net.ipv4.conf.all.rp_filter=" + value;
    command += " net.ipv4.conf." + c.interfaceName + ".rp_filter=" + value;
    std::string line =
        "or, for " + c.interfaceName + " alone: " + command + " (" +
        (c.value == 2 ? "loose: a packet arriving on " + c.interfaceName +
                            " is let in when any route, the default one too, leads back to its "
                            "sender"
                      : "off: " + c.interfaceName +
                            " lets in packets from any sender; there is no route that a loose "
                            "filter could follow");
    line += ")";
    lines.push_back(line);
    if (c.allToo) {
        lines.push_back("the filter in force is the larger of all (now " + std::to_string(c.allNow) +
                        ") and " + c.interfaceName +
                        "'s own, so all comes down as well: every other interface whose own "
                        "value is lower than " +
                        std::to_string(c.allNow) + " gets its own value in force, so raise theirs first");
    } else {
        lines.push_back("the other interfaces keep their filter (all stays " + std::to_string(c.allNow) +
                        ")");
    }
    return lines;
}

}  // namespace

std::string FindingText(const Finding& finding) {
    switch (finding.obstacle) {
        case Obstacle::SlotFailed:
            return "the " + finding.protocol + " socket on " + finding.address +
                   " did not open: " + finding.failure.call + " failed with " +
                   ErrorName(finding.failure.error);
        case Obstacle::NoCarrier:
            return finding.interfaceName +
                   " has no carrier: no cable, or nothing switched on at its other end";
        case Obstacle::Firewall:
            switch (finding.firewall) {
                case NetworkFacts::Firewall::Firewalld:
                    return "firewalld runs and drops the replies to broadcasts (they never match a tracked "
                           "connection)";
                case NetworkFacts::Firewall::Ufw:
                    return "ufw is enabled and drops the replies to broadcasts (they never match a tracked "
                           "connection)";
                case NetworkFacts::Firewall::WindowsBlocks:
                    return "the Windows Firewall (" + finding.firewallChain +
                           ") blocks inbound traffic, and no rule lets the cameras' replies in to Korvane";
                default:
                    return "the firewall drops the replies: the nftables input chain \"" +
                           finding.firewallChain +
                           "\" has policy drop, and a reply to a broadcast never matches a tracked "
                           "connection";
            }
        case Obstacle::FirewallUnknown:
            if (finding.firewall == NetworkFacts::Firewall::Unknown) {
                return "whether a firewall drops the replies is unknown: " + finding.firewallDetail;
            }
            return "a firewall may drop the replies (an input policy of drop does: a reply to a broadcast "
                   "never "
                   "matches a tracked connection); its ruleset needs root to read (sudo nft list ruleset)";
        case Obstacle::ReversePath:
            return "the reverse-path filter (rp_filter " + std::to_string(finding.rpFilter) + " on " +
                   finding.interfaceName +
                   ") drops replies from cameras of a foreign subnet: there is no route back to them";
        case Obstacle::HelperMissing:
            return "the capture helper, which sees replies before the firewall and the reverse-path filter, "
                   "is "
                   "not installed at " +
                   finding.helperPath;
        case Obstacle::HelperNoCapability:
            return "the capture helper, which sees replies before the firewall and the reverse-path filter, "
                   "lacks its capability";
        case Obstacle::HelperFailed:
            return "the capture helper did not start: " + finding.helperDetail;
        case Obstacle::NothingSeen:
            return "no camera answered " + std::to_string(finding.sent) +
                   " searches, and nothing that Korvane can see stands in the way";
    }
    return {};
}

// The list is never empty: the helper line goes in first whatever the obstacle, even as an empty
// string for a fix without text. Only Firewall and ReversePath bring further lines;
// FirewallUnknown gets none.
std::vector<std::string> FixLines(const Finding& finding) {
    std::vector<std::string> lines{HelperFixLine(finding)};
    if (finding.obstacle == Obstacle::Firewall) {
        for (std::string& line : FirewallLines(finding)) lines.push_back(std::move(line));
    } else if (finding.obstacle == Obstacle::ReversePath) {
        for (std::string& line : ReversePathLines(finding)) lines.push_back(std::move(line));
    }
    return lines;
}

std::string HelperText(const transport::HelperStatus& helper, const NetworkFacts& facts) {
    switch (helper.state) {
        case HelperState::Disabled:
            return helper.path.empty() ? "switched off (KORVANE_LISTEN=off)" : "not started";
        case HelperState::Missing:
            return "not installed at " + helper.path;
        case HelperState::NoCapability: {
            std::string text = "installed at " + helper.path + " without its capability";
            if (facts.helperPlace == core::HelperPlace::RootOwned) {
                text += " (fix: " + Setcap(helper.path) + ")";
            } else {
                text += "; it lies where others than root can write (" + facts.helperUnsafePath +
                        "), so install it in a root-owned place first";
            }
            return text + (helper.detail.empty() ? "" : ": " + helper.detail);
        }
        case HelperState::Failed:
            // At its start, or later when its output broke off.
            return "failed (" + helper.path + "): " + helper.detail;
        case HelperState::Running: {
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.1f", helper.startMilliseconds);
            return "running (" + helper.path + ", ready after " + ms +
                   " ms): replies are seen before the firewall and the reverse-path filter";
        }
    }
    return {};
}

}  // namespace korvane::cli
