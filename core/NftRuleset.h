#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Diagnosis.h"

namespace korvane::core {

struct RulesetVerdict {
    // None, InputDrop (a chain of nftables' own), Firewalld or Ufw (a chain of theirs drops the
    // replies), or Unknown (not the JSON of a ruleset).
    NetworkFacts::Firewall firewall = NetworkFacts::Firewall::None;
    std::string chain;   // "FAMILY TABLE CHAIN" of the input hook's chain that keeps replies out
    std::string detail;  // for Unknown
};

// Decides from `nft -j list ruleset` whether the input hook lets in a reply of every protocol: UDP
// from 8600, 10000 and 3702 to each search port of that protocol (fixed from `searchPortBase`;
// with 0, any port that may be drawn). A reply to a broadcast or a multicast probe is never a
// tracked connection. Addresses, interfaces other than loopback and matches nft shows only by name
// may go either way, and the replies count as let in when some way through the chains accepts them;
// a rule on destination ports must hold for every port that may be drawn.
RulesetVerdict ReadNftRuleset(std::string_view json, std::uint16_t searchPortBase);

}  // namespace korvane::core
