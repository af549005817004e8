#include "app/cli/Doctor.h"

#include "app/cli/AdviceText.h"
#include "app/cli/CliSession.h"
#include "core/DeviceList.h"
#include "platform/LocalAddressTable.h"
#include "platform/SystemError.h"
#include "protocols/builtin/BuiltinProtocols.h"

namespace korvane::cli {

namespace {

using core::Finding;
using core::NetworkFacts;
using core::Obstacle;
using core::SearchAccount;

// What the kernel charges a reply of 324 bytes against the receive buffer: its whole buffer, from
// 1280 bytes on veth and loopback to about 4 KiB behind network cards.
constexpr int kSmallestCharge = 1280;
constexpr int kLargestCharge = 4096;

void PrintFinding(std::ostream& stream, const Finding& finding) {
    stream << "korvane-cli: " << finding.interfaceName << ": no reply: " << FindingText(finding) << "; fix: ";
    const std::vector<std::string> lines = FixLines(finding);
    for (std::size_t i = 0; i < lines.size(); ++i) stream << (i ? "; " : "") << lines[i];
    stream << '\n';
}

std::string FirewallText(const NetworkFacts& facts) {
    switch (facts.firewall) {
        case NetworkFacts::Firewall::None:
            return facts.captureHelper ? "no input chain with policy drop that keeps the replies out"
                                       : "lets the replies in (off, inbound allowed, or Korvane's rule)";
        case NetworkFacts::Firewall::InputDrop:
            return "nftables input chain \"" + facts.firewallChain +
                   "\" has policy drop and no rule for the replies";
        case NetworkFacts::Firewall::Unreadable:
            return "the ruleset cannot be read as this user (sudo nft list ruleset shows it)";
        case NetworkFacts::Firewall::Firewalld:
            return "firewalld runs";
        case NetworkFacts::Firewall::Ufw:
            return "ufw is enabled";
        case NetworkFacts::Firewall::Unknown:
            return "unknown: " + facts.firewallDetail;
        case NetworkFacts::Firewall::WindowsBlocks:
            return "Windows Firewall, " + facts.firewallChain +
                   ": blocks inbound traffic, and no rule \"Korvane discovery replies\" lets the replies in";
    }
    return {};
}

}  // namespace

void PrintSilence(std::ostream& err, const SearchAccount& account, const NetworkFacts& facts) {
    for (const Finding& finding : core::CheckSilence(account, facts)) PrintFinding(err, finding);
}

int Doctor(Session& session, double wait, std::ostream& out, std::ostream& err) {
    session.StartAnyway(wait);
    const SearchAccount account = session.List().Account();
    core::NetworkFactsOptions options;
    options.searchPortBase = session.SearchPortBase();
    const NetworkFacts facts = core::ReadNetworkFacts(options);
    bool blocked = false;

    out << "Interfaces and addresses:\n";
    const auto addresses = platform::SystemAddressSource()->Fetch();
    for (const NetworkFacts::Interface& link : facts.interfaces) {
        out << "  " << link.name << ": carrier " << (link.carrier ? "yes" : "no");
        if (facts.reversePathFilter) out << ", rp_filter " << link.rpFilter;
        if (addresses) {
            for (const platform::AddressRow& row : *addresses) {
                if (row.interfaceName != link.name) continue;
                int length = 0;
                for (std::uint32_t m = row.mask; m & 0x80000000u; m <<= 1) ++length;
                out << ", " << platform::FormatDottedQuad(row.address) << '/' << length;
            }
        }
        out << '\n';
    }
    if (account.slots.empty()) {
        out << "  no usable local IPv4 address besides 127.0.0.1: there is no segment to search\n";
        blocked = true;
    }

    out << "Sockets";
    if (facts.receiveBufferCap) out << " (net.core.rmem_max " << facts.rmemMax << ")";
    out << ":\n";
    for (const protocols::SlotAccount& slot : account.slots) {
        out << "  " << slot.protocol << " slot " << slot.slot << " on " << slot.address << " ("
            << slot.interfaceName << "): ";
        if (slot.failure) {
            out << "not open, " << slot.failure->call << " failed with "
                << platform::ErrorFromNumber(slot.failure->error).Describe() << "\n";
            blocked = true;
            continue;
        }
        if (slot.localPort == 0) {
            out << "not open (an earlier slot failed)\n";
            continue;
        }
        out << "port " << slot.localPort << ", receive buffer " << slot.receiveBuffer << " bytes";
        // A ProbeMatch takes 1 to 60 KB, so no count of replies says much there.
        const protocols::ProtocolRow* row = builtin::Protocols().ByName(slot.protocol);
        if (row && row->capabilities.fixedSizeReplies) {
            out << " (holds " << slot.receiveBuffer / kLargestCharge << " to "
                << slot.receiveBuffer / kSmallestCharge << " replies)";
        }
        out << ", sent " << slot.counts.sent << ", received " << slot.counts.fromSocket << " by socket and "
            << slot.counts.fromHelper << " by helper, accepted " << slot.counts.accepted << ", refused "
            << slot.counts.refused << (slot.receiverEnded ? ", receiver ended on a socket error" : "")
            << '\n';
    }

    out << "Routes:\n";
    for (const std::string& route : facts.routes) out << "  " << route << '\n';
    if (!facts.defaultRoute) out << "  (no default route)\n";
    out << "Firewall: " << FirewallText(facts) << '\n';
    if (facts.captureHelper) {
        out << "Capture helper: " << HelperText(account.helper, facts) << '\n';
    } else {
        out << "Capture helper: none needed here (a socket bound to an address receives the cameras' "
               "broadcast "
               "replies)\n";
    }
    if (facts.searchPortBase == 0) {
        out << "Search ports: drawn anew at each start (sys.ini [SEARCH] PORT or --search-port fixes them)\n";
    } else {
        const int base = facts.searchPortBase;
        out << "Search ports: fixed";
        const char* separator = ", ";
        for (const protocols::ProtocolRow* row : builtin::Protocols().All()) {
            if (!row->portOffset) continue;
            const int first = base + *row->portOffset;
            out << separator << row->name << ' ' << first << '-' << first + transport::kMaxSlots - 1;
        }
        out << '\n';
    }

    std::vector<Finding> findings;
    for (const std::string& name : core::AccountInterfaces(account)) {
        for (const Finding& finding : core::ObstaclesOn(account, facts, name)) {
            findings.push_back(finding);
            // An unreadable ruleset is a question, not an answer.
            if (finding.obstacle != Obstacle::FirewallUnknown) blocked = true;
        }
    }
    out << "In the way:\n";
    if (findings.empty()) out << "  nothing\n";
    for (const Finding& finding : findings) {
        out << "  " << finding.interfaceName << ": " << FindingText(finding) << '\n';
        const std::vector<std::string> lines = FixLines(finding);
        for (std::size_t i = 0; i < lines.size(); ++i) out << (i ? "    " : "    fix: ") << lines[i] << '\n';
    }
    for (const Finding& finding : core::CheckSilence(account, facts)) {
        if (finding.obstacle == Obstacle::NothingSeen) PrintFinding(err, finding);
    }
    out << (blocked ? "Something stands in the way of replies (see above).\n"
                    : "Nothing stands in the way.\n");
    return blocked ? 1 : 0;
}

}  // namespace korvane::cli
