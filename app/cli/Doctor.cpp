#include "app/cli/Doctor.h"

#include <nlohmann/json.hpp>
#include <sstream>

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
// The larger charge gives the lower bound on replies a buffer holds, the smaller charge the upper
// one.
constexpr int kLargestCharge = 4096;

void PrintFinding(std::ostream& stream, const Finding& finding) {
    stream << "korvane-cli: " << finding.interfaceName << ": no reply: " << FindingText(finding) << "; fix: ";
    const std::vector<std::string> lines = FixLines(finding);
    // The fix lines are joined with "; " so that a finding stays on a single line.
    for (std::size_t i = 0; i < lines.size(); ++i) stream << (i ? "; " : "") << lines[i];
    stream << '\n';
}

using Json = nlohmann::ordered_json;

const char* ObstacleKey(Obstacle obstacle) {
    switch (obstacle) {
        case Obstacle::SlotFailed:
            return "slotFailed";
        case Obstacle::NoCarrier:
            return "noCarrier";
        case Obstacle::Firewall:
            return "firewall";
        case Obstacle::FirewallUnknown:
            return "firewallUnknown";
        case Obstacle::ReversePath:
            return "reversePath";
        case Obstacle::HelperMissing:
            return "helperMissing";
        case Obstacle::HelperNoCapability:
            return "helperNoCapability";
        case Obstacle::HelperFailed:
            return "helperFailed";
        case Obstacle::NothingSeen:
            return "nothingSeen";
    }
    return "";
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

int Doctor(Session& session, double wait, OutputFormat format, std::ostream& realOut, std::ostream& err) {
    session.StartAnyway(wait);
    const SearchAccount account = session.List().Account();
    core::NetworkFactsOptions options;
    options.searchPortBase = session.SearchPortBase();
    const NetworkFacts facts = core::ReadNetworkFacts(options);
    bool blocked = false;
    // One walk through the facts writes both: the text is dropped when JSON is asked for.
    std::ostringstream out;
    Json document = Json::object();

    out << "Interfaces and addresses:\n";
    Json interfaces = Json::array();
    const auto addresses = platform::SystemAddressSource()->Fetch();
    for (const NetworkFacts::Interface& link : facts.interfaces) {
        Json shown = {{"name", link.name},
                      {"carrier", link.carrier},
                      {"rpFilter", facts.reversePathFilter ? Json(link.rpFilter) : Json(nullptr)},
                      {"addresses", Json::array()}};
        out << "  " << link.name << ": carrier " << (link.carrier ? "yes" : "no");
        if (facts.reversePathFilter) out << ", rp_filter " << link.rpFilter;
        if (addresses) {
            for (const platform::AddressRow& row : *addresses) {
                if (row.interfaceName != link.name) continue;
                int length = 0;
                for (std::uint32_t m = row.mask; m & 0x80000000u; m <<= 1) ++length;
                const std::string address =
                    platform::FormatDottedQuad(row.address) + '/' + std::to_string(length);
                out << ", " << address;
                shown["addresses"].push_back(address);
            }
        }
        out << '\n';
        interfaces.push_back(std::move(shown));
    }
    document["interfaces"] = std::move(interfaces);
    if (account.slots.empty()) {
        out << "  no usable local IPv4 address besides 127.0.0.1: there is no segment to search\n";
        blocked = true;
    }

    out << "Sockets";
    if (facts.receiveBufferCap) out << " (net.core.rmem_max " << facts.rmemMax << ")";
    out << ":\n";
    document["rmemMax"] = facts.receiveBufferCap ? Json(facts.rmemMax) : Json(nullptr);
    Json sockets = Json::array();
    for (const protocols::SlotAccount& slot : account.slots) {
        Json shown = {{"protocol", slot.protocol},       {"slot", slot.slot}, {"address", slot.address},
                      {"interface", slot.interfaceName}, {"port", nullptr},   {"failure", nullptr}};
        for (const char* count : {"receiveBuffer", "sent", "receivedBySocket", "receivedByHelper", "accepted",
                                  "refused", "receiverEnded"})
            shown[count] = nullptr;
        out << "  " << slot.protocol << " slot " << slot.slot << " on " << slot.address << " ("
            << slot.interfaceName << "): ";
        if (slot.failure) {
            const std::string failure = slot.failure->call + " failed with " +
                                        platform::ErrorFromNumber(slot.failure->error).Describe();
            out << "not open, " << failure << "\n";
            shown["failure"] = failure;
            sockets.push_back(std::move(shown));
            blocked = true;
            continue;
        }
        if (slot.localPort == 0) {
            out << "not open (an earlier slot failed)\n";
            shown["failure"] = "not open (an earlier slot failed)";
            sockets.push_back(std::move(shown));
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
        shown["port"] = slot.localPort;
        shown["receiveBuffer"] = slot.receiveBuffer;
        shown["sent"] = slot.counts.sent;
        shown["receivedBySocket"] = slot.counts.fromSocket;
        shown["receivedByHelper"] = slot.counts.fromHelper;
        shown["accepted"] = slot.counts.accepted;
        shown["refused"] = slot.counts.refused;
        shown["receiverEnded"] = slot.receiverEnded;
        sockets.push_back(std::move(shown));
    }
    document["sockets"] = std::move(sockets);

    out << "Routes:\n";
    for (const std::string& route : facts.routes) out << "  " << route << '\n';
    if (!facts.defaultRoute) out << "  (no default route)\n";
    document["routes"] = facts.routes;
    document["defaultRoute"] = facts.defaultRoute;
    out << "Firewall: " << FirewallText(facts) << '\n';
    document["firewall"] = FirewallText(facts);
    if (facts.captureHelper) {
        out << "Capture helper: " << HelperText(account.helper, facts) << '\n';
        document["captureHelper"] = HelperText(account.helper, facts);
    } else {
        out << "Capture helper: none needed here (a socket bound to an address receives the cameras' "
               "broadcast "
               "replies)\n";
        document["captureHelper"] = nullptr;
    }
    Json searchPorts = Json::object();
    if (facts.searchPortBase == 0) {
        out << "Search ports: drawn anew at each start (sys.ini [SEARCH] PORT or --search-port fixes them)\n";
        searchPorts = nullptr;
    } else {
        const int base = facts.searchPortBase;
        out << "Search ports: fixed";
        const char* separator = ", ";
        for (const protocols::ProtocolRow* row : builtin::Protocols().All()) {
            if (!row->portOffset) continue;
            const int first = base + *row->portOffset;
            const int last = first + transport::kMaxSlots - 1;
            out << separator << row->name << ' ' << first << '-' << last;
            searchPorts[row->name] = {{"first", first}, {"last", last}};
        }
        out << '\n';
    }
    document["searchPorts"] = std::move(searchPorts);

    std::vector<Finding> findings;
    for (const std::string& name : core::AccountInterfaces(account)) {
        for (const Finding& finding : core::ObstaclesOn(account, facts, name)) {
            findings.push_back(finding);
            // An unreadable ruleset is a question, not an answer.
            if (finding.obstacle != Obstacle::FirewallUnknown) blocked = true;
        }
    }
    Json shownFindings = Json::array();
    const auto shownFinding = [](const Finding& finding) {
        return Json{{"interface", finding.interfaceName},
                    {"obstacle", ObstacleKey(finding.obstacle)},
                    {"reason", FindingText(finding)},
                    {"advice", FixLines(finding)}};
    };
    out << "In the way:\n";
    if (findings.empty()) out << "  nothing\n";
    for (const Finding& finding : findings) {
        out << "  " << finding.interfaceName << ": " << FindingText(finding) << '\n';
        const std::vector<std::string> lines = FixLines(finding);
        for (std::size_t i = 0; i < lines.size(); ++i) out << (i ? "    " : "    fix: ") << lines[i] << '\n';
        shownFindings.push_back(shownFinding(finding));
    }
    for (const Finding& finding : core::CheckSilence(account, facts)) {
        if (finding.obstacle != Obstacle::NothingSeen) continue;
        PrintFinding(err, finding);
        shownFindings.push_back(shownFinding(finding));
    }
    document["findings"] = std::move(shownFindings);
    document["blocked"] = blocked;
    out << (blocked ? "Something stands in the way of replies (see above).\n"
                    : "Nothing stands in the way.\n");
    if (format == OutputFormat::Json) {
        realOut << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else {
        realOut << out.str();
    }
    return blocked ? 1 : 0;
}

}  // namespace korvane::cli
