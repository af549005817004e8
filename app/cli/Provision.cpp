#include "app/cli/Provision.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>

#include "app/cli/CliCommands.h"
#include "app/cli/CliSession.h"
#include "app/cli/InputChecks.h"
#include "device/DeviceRecord.h"
#include "devicelist/DottedNumbers.h"
#include "devicelist/HostNumber.h"
#include "discovery/LocalAddressTable.h"
#include "texts/Settings.h"

namespace korvane::cli {

namespace {

using device::DeviceEntry;
using device::DeviceRecord;
using device::ReadText;

// A plan larger than this is not a plan of cameras.
constexpr std::uintmax_t kMaxPlanBytes = 16u << 20;
// Addresses probed at once while a plan is checked.
constexpr std::size_t kProbesAtOnce = 32;

const char* ProtocolName(std::int32_t protocol) {
    return protocol == device::kProtocolDh ? "DH" : "MO_I";
}

// How a camera is named in messages and tables: its P2P ID, or its address when it has none.
std::string CameraName(const DeviceRecord& record) {
    const std::string_view id = ReadText(record.p2pId);
    return Shown(id.empty() ? ReadText(record.ip) : id);
}

struct Outcome {
    std::string camera, protocol, oldAddress, newAddress, result;
    bool good = false;
};

void PrintOutcomes(std::ostream& out, const std::vector<Outcome>& outcomes) {
    std::vector<std::vector<std::string>> lines = {{"CAMERA", "PROTOCOL", "OLD", "NEW", "RESULT"}};
    for (const Outcome& o : outcomes)
        lines.push_back({o.camera, o.protocol, o.oldAddress, o.newAddress, o.result});
    PrintAligned(out, lines);
}

// The camera as it answers now: same protocol and P2P ID, or, without a P2P ID, at the address
// it was sent.
std::vector<DeviceEntry> AnsweringNow(const Session& session, const DeviceEntry& camera,
                                      const DeviceRecord& sent) {
    std::vector<DeviceEntry> seen;
    const std::string_view id = ReadText(camera.record.p2pId);
    for (const devicelist::DeviceRow& row : session.List().Identities()) {
        const DeviceEntry& now = row.entry;
        if (now.protocol != camera.protocol || ReadText(now.record.p2pId) != id) continue;
        if (id.empty() && ReadText(now.record.ip) != ReadText(sent.ip)) continue;
        seen.push_back(now);
    }
    return seen;
}

// "done", or what went wrong, for a camera sent `sent`.
Outcome Verify(const Session& session, const DeviceEntry& camera, const DeviceRecord& sent, Outcome outcome) {
    const std::vector<DeviceEntry> seen = AnsweringNow(session, camera, sent);
    if (seen.empty()) {
        outcome.result = "not seen again";
        return outcome;
    }
    std::string differing;
    for (const DeviceEntry& now : seen) {
        differing = Differences(sent, now);
        if (differing.empty()) break;
    }
    outcome.good = differing.empty();
    outcome.result = outcome.good ? "done" : "failed (answers with other " + differing + ")";
    return outcome;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// ---- the plan ----

struct PlanLine {
    std::size_t line = 0;  // in the file, from 1
    std::int32_t protocol = device::kProtocolDh;
    std::string p2pId;
    std::optional<std::string> ip, mask, gateway, dns;
    std::optional<std::uint16_t> port;
    std::optional<bool> dhcp;
};

struct PlannedCamera {
    PlanLine plan;
    std::optional<DeviceEntry> camera;  // as it answered the search
    DeviceRecord wanted{};              // what it should have (with the credentials)
    std::vector<std::string> changes;   // "ip 192.168.1.20 -> 192.168.1.31"
};

std::optional<bool> ParseSwitch(std::string_view text) {
    if (text == "true" || text == "on" || text == "TRUE" || text == "True") return true;
    if (text == "false" || text == "off" || text == "FALSE" || text == "False") return false;
    return std::nullopt;
}

std::string Trimmed(std::string text) {
    const auto space = [](unsigned char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

// The plan's lines, or every reason why it cannot be read.
std::vector<PlanLine> ReadPlan(const std::vector<std::vector<std::string>>& records,
                               std::vector<std::string>& reasons) {
    std::vector<PlanLine> plan;
    if (records.empty()) {
        reasons.push_back("the plan is empty (it needs the header line of scan --all --format csv)");
        return plan;
    }
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < records[0].size(); ++i) column.emplace(Trimmed(records[0][i]), i);
    for (const char* needed : {"protocol", "p2pId"}) {
        if (!column.contains(needed))
            reasons.push_back(std::string("the header has no column \"") + needed + "\"");
    }
    if (!reasons.empty()) return plan;

    std::set<std::pair<std::int32_t, std::string>> seen;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& cells = records[r];
        if (cells.size() == 1 && Trimmed(cells[0]).empty()) continue;  // a blank line
        const std::string where = "line " + std::to_string(r + 1) + ": ";
        const auto cell = [&](const char* name) -> std::string {
            const auto at = column.find(name);
            if (at == column.end() || at->second >= cells.size()) return "";
            return Trimmed(CsvCellText(cells[at->second]));
        };
        PlanLine line;
        line.line = r + 1;
        const std::string protocol = cell("protocol");
        if (protocol == "DH") {
            line.protocol = device::kProtocolDh;
        } else if (protocol == "MO_I") {
            line.protocol = device::kProtocolMoi;
        } else {
            reasons.push_back(where + "protocol \"" + Shown(protocol) + "\" is neither DH nor MO_I");
            continue;
        }
        line.p2pId = cell("p2pId");
        if (line.p2pId.empty()) {
            reasons.push_back(where + "no P2P ID; a plan finds its cameras by their P2P IDs");
            continue;
        }
        if (!seen.emplace(line.protocol, line.p2pId).second) {
            reasons.push_back(where + "the camera " + Shown(line.p2pId) + " is planned twice");
            continue;
        }
        std::string error;
        const auto address = [&](const char* name, std::optional<std::string>& into) {
            const std::string text = cell(name);
            if (text.empty()) return;
            into = CheckAddress(name, text, error);
            if (!into) reasons.push_back(where + error);
        };
        address("ip", line.ip);
        address("mask", line.mask);
        address("gateway", line.gateway);
        address("dns", line.dns);
        if (const std::string port = cell("httpPort"); !port.empty()) {
            line.port = CheckPort(port, error);
            if (!line.port) reasons.push_back(where + "httpPort" + error.substr(error.find(':')));
        }
        if (const std::string dhcp = cell("dhcp"); !dhcp.empty()) {
            line.dhcp = ParseSwitch(dhcp);
            if (!line.dhcp) {
                reasons.push_back(where + "dhcp \"" + Shown(dhcp) + "\" is neither true nor false");
            } else if (*line.dhcp && line.protocol == device::kProtocolMoi) {
                reasons.push_back(where + "an MO_I camera cannot be switched to DHCP from here");
            }
        }
        plan.push_back(std::move(line));
    }
    if (plan.empty() && reasons.empty()) reasons.push_back("the plan names no camera");
    return plan;
}

// The wanted settings of a camera that answered, and what would change.
void Prepare(PlannedCamera& planned, const devicelist::Credentials& credentials) {
    const DeviceRecord& now = planned.camera->record;
    const PlanLine& p = planned.plan;
    DeviceRecord& wanted = planned.wanted;
    wanted = device::EmptyRecord();
    const bool moi = planned.camera->protocol == device::kProtocolMoi;
    device::SetDhcp(wanted, moi ? false : p.dhcp.value_or(device::IsDhcp(now)));
    device::WriteText(wanted.ip, p.ip.value_or(std::string(ReadText(now.ip))));
    device::WriteText(wanted.mask, p.mask.value_or(std::string(ReadText(now.mask))));
    device::WriteText(wanted.gateway, p.gateway.value_or(std::string(ReadText(now.gateway))));
    device::WriteText(wanted.dns, p.dns.value_or(std::string(ReadText(now.dns))));
    device::SetHttpPort(wanted, p.port.value_or(device::GetHttpPort(now)));
    device::WriteText(wanted.user, credentials.user);
    device::WriteText(wanted.password, credentials.password);

    const auto change = [&](const char* field, const std::string& from, const std::string& to) {
        if (from != to)
            planned.changes.push_back(std::string(field) + " " + Shown(from) + " -> " + Shown(to));
    };
    if (!moi)
        change("dhcp", device::IsDhcp(now) ? "true" : "false", device::IsDhcp(wanted) ? "true" : "false");
    if (!device::IsDhcp(wanted)) {
        change("ip", std::string(ReadText(now.ip)), std::string(ReadText(wanted.ip)));
        change("mask", std::string(ReadText(now.mask)), std::string(ReadText(wanted.mask)));
        change("gateway", std::string(ReadText(now.gateway)), std::string(ReadText(wanted.gateway)));
        change("dns", std::string(ReadText(now.dns)), std::string(ReadText(wanted.dns)));
    }
    change("httpPort", std::to_string(device::GetHttpPort(now)), std::to_string(device::GetHttpPort(wanted)));
}

// The whole-plan check: every reason why nothing of it may be sent.
std::vector<std::string> CheckPlan(Session& session, const std::vector<PlannedCamera>& plan) {
    std::vector<std::string> reasons;
    const auto where = [](const PlannedCamera& p) {
        return "line " + std::to_string(p.plan.line) + " (" + Shown(p.plan.p2pId) + "): ";
    };
    // The address each planned camera ends up with, and who is at an address now.
    std::map<std::string, std::vector<const PlannedCamera*>> finalAddress;
    std::set<std::string> planAddressesNow;
    for (const PlannedCamera& p : plan) {
        if (p.camera) {
            planAddressesNow.emplace(ReadText(p.camera->record.ip));
            if (!device::IsDhcp(p.wanted)) finalAddress[std::string(ReadText(p.wanted.ip))].push_back(&p);
        } else if (p.plan.ip && !p.plan.dhcp.value_or(false)) {
            finalAddress[*p.plan.ip].push_back(&p);
        }
    }
    for (const auto& [address, cameras] : finalAddress) {
        if (cameras.size() < 2) continue;
        std::vector<std::string> names;
        for (const PlannedCamera* p : cameras) names.push_back(Shown(p->plan.p2pId));
        reasons.push_back(address + " is planned for " + std::to_string(cameras.size()) +
                          " cameras: " + Joined(names, ", "));
    }

    std::set<std::pair<std::int32_t, std::string>> inPlan;
    for (const PlannedCamera& p : plan) inPlan.emplace(p.plan.protocol, p.plan.p2pId);
    const std::vector<devicelist::DeviceRow> everyone = session.List().Identities();

    std::vector<std::pair<const PlannedCamera*, std::uint32_t>> toProbe;
    for (const PlannedCamera& p : plan) {
        if (!p.camera || p.changes.empty()) continue;
        for (const std::string& reason : SettingsReasons(p.wanted, p.camera->protocol)) {
            reasons.push_back(where(p) + reason);
        }
        if (device::IsDhcp(p.wanted)) continue;
        const std::string ip(ReadText(p.wanted.ip));
        if (ip == ReadText(p.camera->record.ip) || planAddressesNow.contains(ip)) continue;
        bool heldByCamera = false;
        for (const devicelist::DeviceRow& other : everyone) {
            const DeviceRecord& r = other.entry.record;
            if (ReadText(r.ip) != ip ||
                inPlan.contains({other.entry.protocol, std::string(ReadText(r.p2pId))})) {
                continue;
            }
            reasons.push_back(where(p) + ip + " is in use by the camera " + CameraName(r) +
                              ", which is not in the plan");
            heldByCamera = true;
            break;
        }
        if (!heldByCamera) toProbe.emplace_back(&p, discovery::InetAddr(ip));
    }
    // Each free address costs the probe's whole wait, so they are asked about together.
    for (std::size_t first = 0; first < toProbe.size(); first += kProbesAtOnce) {
        const std::size_t end = std::min(toProbe.size(), first + kProbesAtOnce);
        std::vector<std::future<std::optional<std::optional<discovery::AddressHolder>>>> answers;
        for (std::size_t i = first; i < end; ++i) {
            answers.push_back(std::async(std::launch::async, [&session, item = toProbe[i]] {
                return session.List().HolderOf(*item.first->camera, item.second);
            }));
        }
        for (std::size_t i = first; i < end; ++i) {
            const auto holder = answers[i - first].get();
            if (holder && *holder) {
                reasons.push_back(where(*toProbe[i].first) + discovery::FormatDottedQuad(toProbe[i].second) +
                                  " is in use by " + (*holder)->linkAddress + ", a host outside the plan");
            }
        }
    }
    return reasons;
}

}  // namespace

std::optional<std::vector<std::vector<std::string>>> ParseCsv(std::string_view text, std::string& error) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string cell;
    bool quoted = false;
    std::size_t line = 1;
    std::size_t quoteLine = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++line;
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
            quoteLine = line;
        } else if (c == ',') {
            record.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n') {
            record.push_back(std::move(cell));
            cell.clear();
            records.push_back(std::move(record));
            record.clear();
            ++line;
        } else {
            cell += c;
        }
    }
    if (quoted) {
        error = "a quote opened on line " + std::to_string(quoteLine) + " is never closed";
        return std::nullopt;
    }
    if (!cell.empty() || !record.empty()) {
        record.push_back(std::move(cell));
        records.push_back(std::move(record));
    }
    return records;
}

int MatchAll(const devicelist::Credentials& credentials, double wait, std::ostream& out, std::ostream& err) {
    Session session;
    if (!session.Start(wait, err)) return kExitNoLocalAddress;

    std::vector<DeviceEntry> movers;
    std::set<std::string> kept;
    for (const devicelist::DeviceRow& row : session.List().Identities()) {
        const bool local = row.entry.sameSubnet == 1;
        if (!local || !kept.emplace(ReadText(row.entry.record.ip)).second) movers.push_back(row.entry);
    }
    if (movers.empty()) {
        out << "Nothing to move: every camera that answered is in a local subnet at an address of its own.\n";
        return kExitOk;
    }

    std::vector<Outcome> outcomes;
    devicelist::UsedHostNumbers handedOut;
    for (const DeviceEntry& camera : movers) {
        Outcome outcome{CameraName(camera.record),
                        ProtocolName(camera.protocol),
                        Shown(ReadText(camera.record.ip)),
                        "-",
                        "",
                        false};
        std::vector<discovery::AddressHolder> passedOver;
        const std::optional<DeviceRecord> planned =
            session.List().PlanMove(camera, credentials, handedOut, &passedOver);
        for (const discovery::AddressHolder& holder : passedOver) {
            err << "korvane-cli: passed over " << discovery::FormatDottedQuad(holder.address)
                << ", in use by " << holder.linkAddress << '\n';
        }
        if (!planned) {
            outcome.result = "failed (no host number from 10 to 254 is free)";
            outcomes.push_back(std::move(outcome));
            continue;
        }
        outcome.newAddress = std::string(ReadText(planned->ip));
        if (const std::optional<int> n = devicelist::FourthNumber(ReadText(planned->ip))) handedOut.Add(*n);
        if (const auto reasons = SettingsReasons(*planned, camera.protocol); !reasons.empty()) {
            outcome.result = "failed (refused, nothing sent: " + Joined(reasons, "; ") + ")";
            outcomes.push_back(std::move(outcome));
            continue;
        }
        session.List().SendNetworkSettings(camera, *planned);
        err << "korvane-cli: sent " << outcome.newAddress << " to " << outcome.camera
            << "; waiting for it to answer\n";
        session.SearchAgain(wait);
        outcomes.push_back(Verify(session, camera, *planned, std::move(outcome)));
    }
    PrintOutcomes(out, outcomes);
    const bool allDone =
        std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.good; });
    return allDone ? kExitOk : kExitFailed;
}

int Apply(const ApplyOptions& options, std::ostream& out, std::ostream& err) {
    std::string error;
    if (!CheckWait(options.wait, error)) {
        Fail(err, error);
        return kExitUsage;
    }
    std::error_code failure;
    const std::uintmax_t size = std::filesystem::file_size(options.plan, failure);
    if (failure || size > kMaxPlanBytes) {
        Fail(err, "cannot read the plan " + options.plan +
                      (failure ? ": " + failure.message() : ": it is too large"));
        return kExitUsage;
    }
    std::ifstream file(options.plan, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    if (!file) {
        Fail(err, "cannot read the plan " + options.plan);
        return kExitUsage;
    }
    const auto records = ParseCsv(content.str(), error);
    if (!records) {
        Fail(err, "the plan " + options.plan + " is not CSV: " + error + "; nothing was sent");
        return kExitUsage;
    }
    std::vector<std::string> reasons;
    const std::vector<PlanLine> lines = ReadPlan(*records, reasons);
    if (!reasons.empty()) {
        for (const std::string& reason : reasons) Fail(err, "refused: " + reason);
        Fail(err, "the plan was refused; nothing was sent");
        return kExitUsage;
    }

    devicelist::Credentials credentials;
    if (options.user) {
        if (!CheckCredential("--user", *options.user, error)) {
            Fail(err, error + "; nothing was sent");
            return kExitUsage;
        }
        credentials.user = *options.user;
    } else {
        credentials.user = texts::LoadIpMatchUser(IniPath());
    }
    if (options.passwordStdin) {
        const std::optional<std::string> password = ReadPasswordFromStdin(error);
        if (!password || !CheckCredential("the password", *password, error)) {
            Fail(err, error + "; nothing was sent");
            return kExitUsage;
        }
        credentials.password = *password;
    } else {
        const std::optional<devicelist::Credentials> stored = StoredCredentials(err);
        if (!stored) return kExitFailed;
        credentials.password = stored->password;
    }

    Session session;
    if (!session.Start(options.wait, err)) return kExitNoLocalAddress;
    std::vector<PlannedCamera> plan;
    const std::vector<devicelist::DeviceRow> answered = session.List().Identities();
    for (const PlanLine& line : lines) {
        PlannedCamera planned{line, std::nullopt, {}, {}};
        for (const devicelist::DeviceRow& row : answered) {
            if (row.entry.protocol == line.protocol && ReadText(row.entry.record.p2pId) == line.p2pId) {
                planned.camera = row.entry;
                break;
            }
        }
        if (planned.camera) Prepare(planned, credentials);
        plan.push_back(std::move(planned));
    }

    if (!options.yes) {
        for (const PlannedCamera& p : plan) {
            out << Shown(p.plan.p2pId) << " (" << ProtocolName(p.plan.protocol) << ")";
            if (!p.camera) {
                out << ": did not answer the search\n";
            } else if (p.changes.empty()) {
                out << " at " << Shown(ReadText(p.camera->record.ip)) << ": already as planned\n";
            } else {
                out << " at " << Shown(ReadText(p.camera->record.ip)) << ": " << Joined(p.changes, ", ")
                    << '\n';
            }
        }
    }
    reasons = CheckPlan(session, plan);
    if (!reasons.empty()) {
        for (const std::string& reason : reasons) Fail(err, "refused: " + reason);
        Fail(err, "the plan was refused; nothing was sent");
        return kExitUsage;
    }
    if (!options.yes) {
        out << "Nothing was sent; run again with --yes to send these changes.\n";
        return kExitOk;
    }

    bool sentAny = false;
    for (const PlannedCamera& p : plan) {
        if (!p.camera || p.changes.empty()) continue;
        session.List().SendNetworkSettings(*p.camera, p.wanted);
        err << "korvane-cli: sent " << Joined(p.changes, ", ") << " to " << Shown(p.plan.p2pId) << '\n';
        sentAny = true;
    }
    if (sentAny) session.SearchAgain(options.wait);

    std::vector<Outcome> outcomes;
    for (const PlannedCamera& p : plan) {
        Outcome outcome{Shown(p.plan.p2pId), ProtocolName(p.plan.protocol), "-", "-", "", false};
        if (!p.camera) {
            outcome.result = "did not answer the search";
        } else {
            outcome.oldAddress = Shown(ReadText(p.camera->record.ip));
            outcome.newAddress = device::IsDhcp(p.wanted) ? "dhcp" : std::string(ReadText(p.wanted.ip));
            if (p.changes.empty()) {
                outcome.result = "already as planned";
                outcome.good = true;
            } else {
                outcome = Verify(session, *p.camera, p.wanted, std::move(outcome));
            }
        }
        outcomes.push_back(std::move(outcome));
    }
    PrintOutcomes(out, outcomes);
    const bool allDone =
        std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.good; });
    return allDone ? kExitOk : kExitFailed;
}

}  // namespace korvane::cli
