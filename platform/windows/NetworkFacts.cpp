#include "platform/NetworkFacts.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// After ws2tcpip.h: the IP helper's MIB_*2 tables need its ws2ipdef.h.
#include <iphlpapi.h>
#include <netioapi.h>

#include <cctype>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/CommandRunner.h"
#include "platform/windows/Adapters.h"
#include "platform/windows/WideText.h"

namespace korvane::platform {

namespace {

// The name the installer gives its rule for the replies (packaging/windows/installer.nsi).
constexpr const char* kRuleName = "Korvane discovery replies";

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void ReadInterfaces(NetworkFacts& facts, std::map<NET_IFINDEX, std::string>& names) {
    const auto buffer =
        ReadAdapters(GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER);
    if (!buffer) return;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter;
         adapter = adapter->Next) {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
        NetworkFacts::Interface link;
        link.name = adapter->FriendlyName ? Narrow(adapter->FriendlyName) : adapter->AdapterName;
        link.carrier = adapter->OperStatus == IfOperStatusUp;
        for (const IP_ADAPTER_UNICAST_ADDRESS* a = adapter->FirstUnicastAddress; a; a = a->Next) {
            if (!a->Address.lpSockaddr || a->Address.lpSockaddr->sa_family != AF_INET) continue;
            InterfaceAddress own;
            own.address = ntohl(reinterpret_cast<const sockaddr_in*>(a->Address.lpSockaddr)->sin_addr.s_addr);
            ULONG mask = 0;
            if (ConvertLengthToIpv4Mask(a->OnLinkPrefixLength, &mask) == NO_ERROR) own.mask = ntohl(mask);
            link.addresses.push_back(own);
        }
        names[adapter->IfIndex] = link.name;
        facts.interfaces.push_back(std::move(link));
    }
}

void ReadRoutes(NetworkFacts& facts, const std::map<NET_IFINDEX, std::string>& names) {
    MIB_IPFORWARD_TABLE2* table = nullptr;
    if (GetIpForwardTable2(AF_INET, &table) != NO_ERROR || !table) return;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPFORWARD_ROW2& row = table->Table[i];
        const auto name = names.find(row.InterfaceIndex);
        if (name == names.end()) continue;  // loopback and interfaces without IPv4
        const std::uint32_t destination = ntohl(row.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr);
        const std::uint32_t gateway = ntohl(row.NextHop.Ipv4.sin_addr.s_addr);
        const int length = row.DestinationPrefix.PrefixLength;
        // Host and broadcast routes that Windows adds for every address say nothing here.
        if (length == 32 || (length == 4 && destination == 0xE0000000u)) continue;
        std::string text = FormatDottedQuad(destination) + "/" + std::to_string(length);
        if (gateway != 0) text += " via " + FormatDottedQuad(gateway);
        text += " dev " + name->second;
        facts.routes.push_back(text);
        if (destination == 0 && length == 0) {
            facts.defaultRoute = true;
            for (NetworkFacts::Interface& link : facts.interfaces) {
                if (link.name == name->second) link.defaultRouteHere = true;
            }
        }
    }
    FreeMibTable(table);
}

// netsh's listing of rules by name: blocks of "Key: value" lines, each begun by "Rule Name:". One
// that is enabled, inbound and allows is enough.
bool AnyRuleAdmits(const std::string& listing) {
    std::istringstream lines(listing);
    std::string line;
    bool enabled = false, inbound = false, allows = false, any = false;
    const auto value = [](const std::string& lower) {
        const std::size_t colon = lower.find(':');
        const std::size_t start =
            colon == std::string::npos ? lower.size() : lower.find_first_not_of(' ', colon + 1);
        return start == std::string::npos ? std::string() : lower.substr(start);
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string lower = Lower(line);
        if (lower.rfind("rule name:", 0) == 0) {
            any = any || (enabled && inbound && allows);
            enabled = inbound = allows = false;
        } else if (lower.rfind("enabled:", 0) == 0) {
            enabled = value(lower) == "yes";
        } else if (lower.rfind("direction:", 0) == 0) {
            inbound = value(lower) == "in";
        } else if (lower.rfind("action:", 0) == 0) {
            allows = value(lower) == "allow";
        }
    }
    return any || (enabled && inbound && allows);
}

CommandResult Netsh(const NetworkFactsOptions& options, std::vector<std::string> arguments) {
    // nftProgram stands in for netsh here, so that tests can give a fake one.
    CommandSpec command;
    command.program = options.nftProgram.empty() ? FindSystemTool("netsh").value_or("") : options.nftProgram;
    if (command.program.empty()) return {};
    command.arguments = std::move(arguments);
    command.deadline = options.deadline;
    command.outputCap = options.outputCap;
    return RunCommand(command);
}

// The Windows Firewall of the profile in force: off, on with inbound allowed, or on and blocking
// inbound (its default), where the installer's rule for the discovery replies is looked for.
void ReadFirewall(NetworkFacts& facts, const NetworkFactsOptions& options) {
    const CommandResult profile = Netsh(options, {"advfirewall", "show", "currentprofile"});
    if (!profile.Succeeded() || profile.outputCut) {
        facts.firewall = NetworkFacts::Firewall::Unknown;
        facts.firewallDetail = !profile.started   ? "netsh could not be started"
                               : profile.timedOut ? "netsh advfirewall did not finish within " +
                                                        std::to_string(options.deadline.count()) + " ms"
                                                  : "netsh advfirewall gave no profile";
        return;
    }
    std::istringstream lines(profile.output);
    std::string line, name;
    bool on = false, blocksInbound = false, stateSeen = false;
    while (std::getline(lines, line)) {
        const std::string lower = Lower(line);
        if (lower.find("profile settings") != std::string::npos) name = line.substr(0, line.find(' '));
        if (lower.rfind("state", 0) == 0) {
            stateSeen = true;
            on = lower.find("on") != std::string::npos && lower.find("off") == std::string::npos;
        }
        if (lower.rfind("firewall policy", 0) == 0)
            blocksInbound = lower.find("blockinbound") != std::string::npos;
    }
    if (!stateSeen) {
        facts.firewall = NetworkFacts::Firewall::Unknown;
        facts.firewallDetail = "netsh advfirewall printed no state";
        return;
    }
    if (!on || !blocksInbound) return;
    const CommandResult rule =
        Netsh(options, {"advfirewall", "firewall", "show", "rule", std::string("name=") + kRuleName});
    if (rule.Succeeded() && AnyRuleAdmits(rule.output)) return;
    facts.firewall = NetworkFacts::Firewall::WindowsBlocks;
    facts.firewallChain = name.empty() ? "the profile in force" : "the " + name + " profile";
}

}  // namespace

// Windows has no capture helper.
HelperPlace PlaceOfHelper(const std::string&, std::string* unsafePath) {
    if (unsafePath) unsafePath->clear();
    return HelperPlace::Missing;
}

NetworkFacts ReadNetworkFacts(const NetworkFactsOptions& options) {
    NetworkFacts facts;
    std::map<NET_IFINDEX, std::string> names;
    ReadInterfaces(facts, names);
    ReadRoutes(facts, names);
    facts.searchPortBase = options.searchPortBase;
    facts.captureHelper = false;
    facts.reversePathFilter = false;
    facts.receiveBufferCap = false;
    wchar_t program[32768];
    const DWORD length = GetModuleFileNameW(nullptr, program, static_cast<DWORD>(std::size(program)));
    if (length > 0 && length < std::size(program))
        facts.programPath = Narrow(std::wstring_view(program, length));
    ReadFirewall(facts, options);
    return facts;
}

}  // namespace korvane::platform
