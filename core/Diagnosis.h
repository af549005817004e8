#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/SearchAccount.h"
#include "platform/NetworkFacts.h"
#include "transport/SearchChannel.h"

// Why the cameras on an interface stay silent: the platform's network facts read against the
// account of the searches (korvane-cli doctor, the window's hint in its empty list).
namespace korvane::core {

using platform::HelperPlace;
using platform::NetworkFacts;
using platform::NetworkFactsOptions;
using platform::PlaceOfHelper;

// The platform's facts (platform::ReadNetworkFacts) with the firewall's verdict read from its
// ruleset when there is one (ReadNftRuleset).
NetworkFacts ReadNetworkFacts(const NetworkFactsOptions& options = {});

enum class Obstacle {
    SlotFailed,
    NoCarrier,
    Firewall,
    FirewallUnknown,
    ReversePath,
    HelperMissing,
    HelperNoCapability,
    HelperFailed,
    NothingSeen,
};

// What to do about it; the facts to say it with are in the Finding.
enum class Fix {
    SeeDoctor,  // a slot did not open
    PlugCable,
    CheckCameras,
    GrantHelper,         // sudo setcap cap_net_raw=ep helperPath
    InstallHelperFirst,  // the helper lies where others can write: install it root-owned, then grant
    InstallHelper,       // no helper at helperPath
    RunDoctor,           // the helper did not start
    EnableHelper,        // KORVANE_LISTEN=off switched it off
    AllowProgram,        // no capture helper on this platform: a firewall rule for the program (Windows)
};

// A firewall rule that admits only replies from the discovery ports of the interface's subnet to
// Korvane's fixed ports, or (Windows) to the Korvane program at any of its ports.
struct FirewallOpening {
    NetworkFacts::Firewall kind = NetworkFacts::Firewall::InputDrop;
    std::string chain;  // nft: "FAMILY TABLE CHAIN"
    std::string interfaceName;
    std::string subnet;
    std::uint16_t firstPort = 0;
    std::uint16_t lastPort = 0;
    std::string programPath;  // Windows
};

// The reverse-path filter of one interface lowered: `value` for it alone, unless "all" is higher,
// when "all" must come down as well (then every interface whose own value is lower drops with it).
struct ReversePathChange {
    std::string interfaceName;
    int value = 2;
    int allNow = 0;
    bool allToo = false;
};

// One likely reason why an interface stays silent, with its facts.
struct Finding {
    std::string interfaceName;
    Obstacle obstacle = Obstacle::NothingSeen;
    Fix fix = Fix::CheckCameras;

    // SlotFailed
    std::string protocol;
    std::string address;
    transport::SlotFailure failure;
    // NothingSeen
    std::uint64_t sent = 0;
    // Firewall, FirewallUnknown
    NetworkFacts::Firewall firewall = NetworkFacts::Firewall::None;
    std::string firewallChain;
    std::string firewallDetail;
    // With fixed ports and a firewall that can say it: the narrow rule, offered after the helper.
    std::optional<FirewallOpening> opening;
    // A firewall in the way without fixed ports: a rule by source port alone would open every UDP
    // service of this computer to anyone who sends from that port, so none is offered.
    bool sourcePortRuleWouldOpenAll = false;
    // ReversePath
    int rpFilter = 0;
    std::optional<ReversePathChange> reversePath;
    // The helper's facts, for every fix that names it.
    std::string helperPath;
    std::string helperDetail;
    std::string helperUnsafePath;
};

// The reasons that stand between the cameras on `interfaceName` and Korvane. With the helper running,
// a firewall and the reverse-path filter no longer do. Empty when nothing is in the way.
std::vector<Finding> ObstaclesOn(const SearchAccount& account, const NetworkFacts& facts,
                                 const std::string& interfaceName);
// After a search: for each interface whose slots sent but got no reply, its obstacles, or a
// NothingSeen finding when none is known.
std::vector<Finding> CheckSilence(const SearchAccount& account, const NetworkFacts& facts);

// The one reason the window tells inside its empty list.
enum class SilenceReason { NoAddress, NoCarrier, Firewall, ReversePath, SocketFailed, NothingAnswered };
struct SilenceHint {
    SilenceReason reason = SilenceReason::NothingAnswered;
    // For Firewall and ReversePath: the helper's fix (GrantHelper, InstallHelperFirst, InstallHelper,
    // RunDoctor) and its path.
    std::optional<Fix> helperFix;
    std::string helperPath;
};
// The hint for these findings of CheckSilence; nullopt when there is nothing to say.
std::optional<SilenceHint> HintFor(const SearchAccount& account, const std::vector<Finding>& findings);

}  // namespace korvane::core
