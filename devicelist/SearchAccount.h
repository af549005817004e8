#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/CaptureHelper.h"
#include "discovery/SearchChannel.h"
#include "texts/SearchHintTexts.h"

namespace korvane::devicelist {

// One slot of one channel: where it listens and what it did.
struct SlotAccount {
    std::string protocol;  // "DH" or "MO_I"
    int slot = 0;
    std::string address;
    std::string interfaceName;
    std::uint16_t localPort = 0;  // 0: the slot has no socket
    int receiveBuffer = 0;        // bytes granted
    bool receiverEnded = false;
    discovery::SlotCounts counts;
    std::optional<discovery::SlotFailure> failure;
};

// The account of the searches since the channels were opened.
struct SearchAccount {
    std::vector<SlotAccount> slots;
    discovery::HelperStatus helper;
    bool channelsOpen = false;
};

// What the computer's network set-up says about replies reaching Korvane.
struct NetworkFacts {
    struct Interface {
        std::string name;
        bool carrier = true;
        int rpFilter = 0;  // the value in force: the larger of "all" and the interface's own
        bool defaultRouteHere = false;
    };
    std::vector<Interface> interfaces;
    bool defaultRoute = false;
    std::vector<std::string> routes;  // "DEST/LEN via GW dev IF" lines
    long rmemMax = 0;

    enum class Firewall { None, InputDrop, Unreadable, Firewalld, Ufw };
    Firewall firewall = Firewall::None;
    // For InputDrop: "FAMILY TABLE CHAIN" of the input chain with the drop policy.
    std::string firewallChain;

    const Interface* Find(const std::string& name) const {
        for (const Interface& i : interfaces) {
            if (i.name == name) return &i;
        }
        return nullptr;
    }
};

// Reads the facts of the namespace this process runs in. The firewall ruleset is read with
// `nft list ruleset` (which needs root); without it, a running firewalld or an enabled ufw is looked for.
NetworkFacts ReadNetworkFacts();

enum class Obstacle {
    SlotFailed,
    NoCarrier,
    Firewall,
    FirewallUnknown,
    ReversePath,
    HelperMissing,
    HelperNoCapability,
    NothingSeen,
};

// One likely reason why an interface stays silent, with the command that fixes it.
struct Finding {
    std::string interfaceName;
    Obstacle obstacle = Obstacle::NothingSeen;
    std::string text;
    std::string fix;
};

// The interfaces of the account, each once, in slot order.
std::vector<std::string> AccountInterfaces(const SearchAccount& account);
// Replies (by socket or helper) that reached the slots of one interface.
std::uint64_t RepliesOn(const SearchAccount& account, const std::string& interfaceName);

// The reasons that stand between the cameras on `interfaceName` and Korvane. With the helper running,
// a firewall and the reverse-path filter no longer do. Empty when nothing is in the way.
std::vector<Finding> ObstaclesOn(const SearchAccount& account, const NetworkFacts& facts,
                                 const std::string& interfaceName);
// After a search: for each interface whose slots sent but got no reply, its obstacles, or a
// NothingSeen finding when none is known.
std::vector<Finding> CheckSilence(const SearchAccount& account, const NetworkFacts& facts);

// The one hint the window shows in its empty list for these findings of CheckSilence; nullopt
// when there is nothing to say.
std::optional<texts::SearchHint> HintFor(const SearchAccount& account, const std::vector<Finding>& findings);

}  // namespace korvane::devicelist
