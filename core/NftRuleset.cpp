#include "core/NftRuleset.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "protocols/builtin/BuiltinProtocols.h"
#include "transport/SearchChannel.h"

namespace korvane::core {
namespace {

using Json = nlohmann::json;

// What a rule's matches say of one reply. Either: it may or may not match (an address, an
// interface, a match nft names only); EveryPort: a destination-port rule that holds for some of
// the ports that may be drawn, which admits nothing for sure and may drop.
enum class Match { No, Yes, Either, EveryPort };

enum Outcome : unsigned { kAccept = 1, kDrop = 2, kReturn = 4 };

struct Reply {
    std::uint16_t sourcePort = 0;
    std::optional<std::uint16_t> port;  // none: drawn
};

struct Chain {
    std::string family, table, name, hook, type, policy;
    std::vector<const Json*> rules;  // each rule's "expr" array
};

using Intervals = std::vector<std::pair<long, long>>;

// The numbers a right-hand side names; none when it names anything else (a named set, a string).
std::optional<Intervals> Numbers(const Json& right) {
    Intervals out;
    const auto add = [&out](const Json& item) {
        if (item.is_number_integer()) {
            out.emplace_back(item.get<long>(), item.get<long>());
            return true;
        }
        if (item.is_object() && item.contains("range")) {
            const Json& range = item["range"];
            if (range.is_array() && range.size() == 2 && range[0].is_number_integer() &&
                range[1].is_number_integer()) {
                out.emplace_back(range[0].get<long>(), range[1].get<long>());
                return true;
            }
        }
        return false;
    };
    if (right.is_object() && right.contains("set") && right["set"].is_array()) {
        for (const Json& item : right["set"]) {
            if (!add(item)) return std::nullopt;
        }
        return out;
    }
    if (!add(right)) return std::nullopt;
    return out;
}

// Whether the right-hand side names `word` (or `number`, for what nft may print either way).
std::optional<bool> Names(const Json& right, std::string_view word, std::optional<long> number = {}) {
    const auto one = [&](const Json& item) -> std::optional<bool> {
        if (item.is_string()) {
            const std::string& text = item.get_ref<const std::string&>();
            if (!text.empty() && text[0] == '@') return std::nullopt;
            return text == word;
        }
        if (item.is_number_integer()) return number && item.get<long>() == *number;
        return std::nullopt;
    };
    const Json* items = &right;
    if (right.is_object() && right.contains("set")) items = &right["set"];
    if (!items->is_array()) return one(*items);
    bool found = false;
    for (const Json& item : *items) {
        const std::optional<bool> hit = one(item);
        if (!hit) return std::nullopt;
        found = found || *hit;
    }
    return found;
}

Match FromBool(std::optional<bool> hit) {
    if (!hit) return Match::Either;
    return *hit ? Match::Yes : Match::No;
}

Match Ports(const Json& right, std::optional<std::uint16_t> port) {
    const std::optional<Intervals> numbers = Numbers(right);
    if (!numbers) return port ? Match::Either : Match::EveryPort;
    if (port) {
        for (const auto& [first, last] : *numbers) {
            if (first <= *port && *port <= last) return Match::Yes;
        }
        return Match::No;
    }
    // How much of the chooser's range the rule covers.
    long covered = 0;
    for (const auto& [first, last] : *numbers) {
        const long from = std::max(first, long{transport::kDrawnPortFirst});
        const long to = std::min(last, long{transport::kDrawnPortLast});
        if (from <= to) covered += to - from + 1;
    }
    if (covered == 0) return Match::No;
    return covered >= transport::kDrawnPortLast - transport::kDrawnPortFirst + 1 ? Match::Yes
                                                                                 : Match::EveryPort;
}

// One "match" expression, as "==" would take it; `never` when it cannot match an IPv4 UDP reply
// whatever the operator (nft adds the protocol's own check to a payload match).
Match Positive(const Json& left, const Json& right, const Reply& reply, bool& never) {
    if (left.contains("payload")) {
        const Json& payload = left["payload"];
        const std::string protocol = payload.value("protocol", "");
        const std::string field = payload.value("field", "");
        if (protocol == "udp" || protocol == "th") {
            if (field == "sport") return Ports(right, reply.sourcePort);
            if (field == "dport") return Ports(right, reply.port);
            return Match::Either;
        }
        if (protocol == "ip" && field == "protocol") return FromBool(Names(right, "udp", 17));
        if (protocol == "tcp" || protocol == "icmp" || protocol == "ip6" || protocol == "icmpv6" ||
            protocol == "sctp" || protocol == "dccp" || protocol == "udplite" || protocol == "arp") {
            never = true;
            return Match::No;
        }
        return Match::Either;
    }
    if (left.contains("meta")) {
        const std::string key = left["meta"].value("key", "");
        if (key == "l4proto") return FromBool(Names(right, "udp", 17));
        if (key == "nfproto") return FromBool(Names(right, "ipv4", 2));
        if (key == "protocol") return FromBool(Names(right, "ip", 0x0800));
        // Replies never arrive on loopback; any other interface may be the cameras'.
        if ((key == "iifname" || key == "iif") && right.is_string() && right.get<std::string>() == "lo")
            return Match::No;
        return Match::Either;
    }
    if (left.contains("ct")) {
        const std::string key = left["ct"].value("key", "");
        if (key == "state") return FromBool(Names(right, "new"));
        if (key == "status") return Match::No;
        return Match::Either;
    }
    return Match::Either;
}

Match MatchOf(const Json& match, const Reply& reply) {
    if (!match.is_object() || !match.contains("left") || !match.contains("right")) return Match::Either;
    const std::string op = match.value("op", "==");
    bool never = false;
    const Match positive = Positive(match["left"], match["right"], reply, never);
    if (never) return Match::No;
    if (op == "==" || op == "in") return positive;
    if (op == "!=") {
        if (positive == Match::Yes) return Match::No;
        if (positive == Match::No) return Match::Yes;
        return positive;
    }
    return Match::Either;
}

// A rule's matches together: one that fails decides, then one that holds for some drawn ports.
Match Both(Match a, Match b) {
    if (a == Match::No || b == Match::No) return Match::No;
    if (a == Match::EveryPort || b == Match::EveryPort) return Match::EveryPort;
    if (a == Match::Either || b == Match::Either) return Match::Either;
    return Match::Yes;
}

class Walk {
public:
    Walk(const std::vector<Chain>& chains, const std::map<std::string, std::size_t>& byName, Reply reply)
        : m_chains(chains), m_byName(byName), m_reply(reply), m_results(chains.size()) {}

    // What can become of the reply from the chain's first rule on.
    unsigned Enter(std::size_t chain) {
        if (m_results[chain].empty()) {
            // While a chain is being walked, a jump back into it (nft refuses loops) ends there.
            m_results[chain].assign(1, kReturn);
            const std::size_t n = m_chains[chain].rules.size();
            std::vector<unsigned> from(n + 1, kReturn);
            for (std::size_t i = n; i-- > 0;) from[i] = Step(chain, *m_chains[chain].rules[i], from[i + 1]);
            m_results[chain] = std::move(from);
        }
        return m_results[chain][0];
    }

private:
    std::optional<std::size_t> Find(const Chain& from, const Json& target) const {
        if (!target.is_object() || !target.contains("target") || !target["target"].is_string())
            return std::nullopt;
        const auto at =
            m_byName.find(from.family + " " + from.table + " " + target["target"].get<std::string>());
        if (at == m_byName.end()) return std::nullopt;
        return at->second;
    }

    // The outcomes of a verdict statement; nothing for a statement that is not a verdict.
    std::optional<unsigned> Verdict(std::size_t chain, const Json& statement, unsigned next) {
        if (!statement.is_object() || statement.size() != 1) return std::nullopt;
        // The iterator itself, not a structured binding over items(): that proxy is a temporary.
        const auto only = statement.begin();
        const std::string& kind = only.key();
        const Json& value = only.value();
        if (kind == "accept") return kAccept;
        if (kind == "drop" || kind == "reject") return kDrop;
        if (kind == "return") return kReturn;
        if (kind == "jump" || kind == "goto") {
            const std::optional<std::size_t> target = Find(m_chains[chain], value);
            if (!target) return std::nullopt;
            unsigned outcome = Enter(*target);
            if (kind == "jump" && (outcome & kReturn)) outcome = (outcome & ~unsigned{kReturn}) | next;
            return outcome;
        }
        if (kind == "vmap") return VerdictMap(chain, value, next);
        return std::nullopt;
    }

    // A verdict map: exactly for the connection state, every listed verdict for any other key.
    std::optional<unsigned> VerdictMap(std::size_t chain, const Json& map, unsigned next) {
        if (!map.is_object() || !map.contains("data")) return std::nullopt;
        const Json& data = map["data"];
        if (!data.is_object() || !data.contains("set") || !data["set"].is_array())
            return kAccept | kDrop | next;
        const bool byState = map.contains("key") && map["key"].is_object() && map["key"].contains("ct") &&
                             map["key"]["ct"].value("key", "") == "state";
        unsigned outcome = next;  // when no entry is the reply's
        for (const Json& entry : data["set"]) {
            if (!entry.is_array() || entry.size() != 2) continue;
            const std::optional<bool> isNew = byState ? Names(entry[0], "new") : std::nullopt;
            if (isNew && !*isNew) continue;
            const std::optional<unsigned> verdict = Verdict(chain, entry[1], next);
            if (!verdict) continue;
            if (isNew) return *verdict;
            outcome |= *verdict;
        }
        return outcome;
    }

    unsigned Step(std::size_t chain, const Json& expressions, unsigned next) {
        if (!expressions.is_array()) return next;
        Match match = Match::Yes;
        std::optional<unsigned> verdict;
        bool accepts = false, drops = false;
        for (const Json& statement : expressions) {
            if (!statement.is_object()) continue;
            if (statement.contains("match")) {
                match = Both(match, MatchOf(statement["match"], m_reply));
            } else if (statement.contains("limit")) {
                match = Both(match, Match::Either);
            } else if (statement.contains("xt")) {
                match = Both(match, Match::Either);
            } else if (!verdict && match != Match::No) {
                verdict = Verdict(chain, statement, next);
                accepts = statement.contains("accept");
                drops = statement.contains("drop") || statement.contains("reject");
            }
            if (match == Match::No) return next;
        }
        if (!verdict) return next;
        switch (match) {
            case Match::Yes:
                return *verdict;
            case Match::EveryPort:
                if (accepts) return next;
                if (drops) return *verdict;
                return *verdict | next;
            default:
                return *verdict | next;
        }
    }

    const std::vector<Chain>& m_chains;
    const std::map<std::string, std::size_t>& m_byName;
    Reply m_reply;
    std::vector<std::vector<unsigned>> m_results;
};

std::vector<Reply> Replies(std::uint16_t base) {
    std::vector<Reply> replies;
    for (const protocols::ProtocolRow* row : builtin::Protocols().All()) {
        if (base == 0 || !row->portOffset) {
            replies.push_back({row->discoveryPort, std::nullopt});
            continue;
        }
        for (int slot = 0; slot < transport::kMaxSlots; ++slot)
            replies.push_back(
                {row->discoveryPort, static_cast<std::uint16_t>(base + *row->portOffset + slot)});
    }
    return replies;
}

}  // namespace

RulesetVerdict ReadNftRuleset(std::string_view json, std::uint16_t searchPortBase) {
    RulesetVerdict verdict;
    const Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("nftables") ||
        !document["nftables"].is_array()) {
        verdict.firewall = NetworkFacts::Firewall::Unknown;
        verdict.detail = "nft -j list ruleset printed no ruleset";
        return verdict;
    }
    std::vector<Chain> chains;
    std::map<std::string, std::size_t> byName;
    const auto key = [](const Json& object) {
        return object.value("family", "") + " " + object.value("table", "") + " " + object.value("name", "");
    };
    for (const Json& item : document["nftables"]) {
        if (!item.is_object() || !item.contains("chain") || !item["chain"].is_object()) continue;
        const Json& c = item["chain"];
        Chain chain{c.value("family", ""),
                    c.value("table", ""),
                    c.value("name", ""),
                    c.value("hook", ""),
                    c.value("type", ""),
                    c.value("policy", "accept"),
                    {}};
        byName.emplace(key(c), chains.size());
        chains.push_back(std::move(chain));
    }
    for (const Json& item : document["nftables"]) {
        if (!item.is_object() || !item.contains("rule") || !item["rule"].is_object()) continue;
        const Json& r = item["rule"];
        Json named = {{"family", r.value("family", "")},
                      {"table", r.value("table", "")},
                      {"name", r.value("chain", "")}};
        const auto at = byName.find(key(named));
        if (at != byName.end() && r.contains("expr")) chains[at->second].rules.push_back(&r["expr"]);
    }
    const std::vector<Reply> replies = Replies(searchPortBase);
    for (std::size_t c = 0; c < chains.size(); ++c) {
        const Chain& chain = chains[c];
        if (chain.hook != "input" || chain.type != "filter" ||
            (chain.family != "ip" && chain.family != "inet"))
            continue;
        bool kept = false;
        for (const Reply& reply : replies) {
            unsigned outcome = Walk(chains, byName, reply).Enter(c);
            if (outcome & kReturn)
                outcome = (outcome & ~unsigned{kReturn}) | (chain.policy == "drop" ? kDrop : kAccept);
            if (!(outcome & kAccept)) kept = true;
        }
        if (!kept) continue;
        verdict.chain = chain.family + " " + chain.table + " " + chain.name;
        verdict.firewall = NetworkFacts::Firewall::InputDrop;
        if (chain.table == "firewalld") verdict.firewall = NetworkFacts::Firewall::Firewalld;
        for (const Chain& other : chains) {
            if (other.family == chain.family && other.table == chain.table &&
                other.name.rfind("ufw-", 0) == 0)
                verdict.firewall = NetworkFacts::Firewall::Ufw;
        }
        return verdict;
    }
    return verdict;
}

NetworkFacts ReadNetworkFacts(const NetworkFactsOptions& options) {
    NetworkFacts facts = platform::ReadNetworkFacts(options);
    if (facts.rulesetRead) {
        const RulesetVerdict verdict = ReadNftRuleset(facts.ruleset, facts.searchPortBase);
        facts.firewall = verdict.firewall;
        facts.firewallChain = verdict.chain;
        facts.firewallDetail = verdict.detail;
    }
    return facts;
}

}  // namespace korvane::core
