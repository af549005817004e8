#include "core/Provisioning.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/AddressInUse.h"
#include "core/ServiceCalls.h"
#include "device/Identity.h"
#include "device/LoginRecord.h"
#include "platform/LocalAddressTable.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "util/DottedNumbers.h"

namespace korvane::core {

namespace {

using device::DeviceEntry;
using device::DeviceRecord;
using device::ReadText;

std::string Text(std::string_view text) {
    return std::string(text);
}

const char* Switch(bool on) {
    return on ? "true" : "false";
}

}  // namespace

DeviceRecord ChangedRecord(const DeviceRecord& current, const SettingsOverrides& overrides,
                           const device::Credentials& credentials) {
    DeviceRecord record = device::EmptyRecord();
    device::SetDhcp(record, overrides.dhcp.value_or(device::IsDhcp(current)));
    device::WriteText(record.ip, overrides.ip.value_or(Text(ReadText(current.ip))));
    device::WriteText(record.mask, overrides.mask.value_or(Text(ReadText(current.mask))));
    device::WriteText(record.gateway, overrides.gateway.value_or(Text(ReadText(current.gateway))));
    device::WriteText(record.dns, overrides.dns.value_or(Text(ReadText(current.dns))));
    device::SetHttpPort(record, overrides.port.value_or(device::GetHttpPort(current)));
    device::WriteText(record.user, credentials.user);
    return record;
}

ChangeOutcome ChangeSettings(DeviceList& list, const DeviceEntry& camera, const SettingsOverrides& overrides,
                             const device::Credentials& credentials, bool sendWhenInUse) {
    ChangeOutcome outcome;
    outcome.camera = camera;
    outcome.record = ChangedRecord(outcome.camera.record, overrides, credentials);
    const device::LoginRecord request(outcome.record, credentials);
    outcome.issues = CheckNetworkSettings(request.Record(), outcome.camera.protocol);
    if (!outcome.issues.empty()) {
        outcome.result = ChangeResult::Refused;
        return outcome;
    }
    outcome.holder = HolderOfNewAddress(list, outcome.camera, outcome.record);
    if (outcome.holder && !sendWhenInUse) {
        outcome.result = ChangeResult::AddressInUse;
        return outcome;
    }
    outcome.route = list.SendNetworkSettings(camera, request.Record());
    list.RefreshDevices();
    outcome.result = ChangeResult::Sent;
    return outcome;
}

protocols::SettingsRoute SendAgainByBroadcast(DeviceList& list, const DeviceEntry& camera,
                                              const DeviceRecord& record,
                                              const device::Credentials& credentials) {
    const protocols::SettingsRoute route =
        list.SendNetworkSettings(camera, device::LoginRecord(record, credentials).Record(), true);
    list.RefreshDevices();
    return route;
}

std::vector<NetworkField> Differences(const DeviceRecord& sent, const DeviceEntry& answered) {
    const DeviceRecord& now = answered.record;
    std::vector<NetworkField> differing;
    const auto compare = [&](NetworkField field, std::string_view a, std::string_view b) {
        if (a != b) differing.push_back(field);
    };
    const protocols::Capabilities can = builtin::Protocols().CapabilitiesOf(answered.protocol);
    if (can.replyTellsAddressOnly) {
        if (!device::IsDhcp(sent)) compare(NetworkField::Ip, ReadText(sent.ip), ReadText(now.ip));
        if (device::GetHttpPort(sent) != device::GetHttpPort(now))
            differing.push_back(NetworkField::HttpPort);
        return differing;
    }
    if (!device::IsDhcp(sent)) {
        compare(NetworkField::Ip, ReadText(sent.ip), ReadText(now.ip));
        compare(NetworkField::Mask, ReadText(sent.mask), ReadText(now.mask));
        compare(NetworkField::Gateway, ReadText(sent.gateway), ReadText(now.gateway));
        compare(NetworkField::Dns, ReadText(sent.dns), ReadText(now.dns));
    }
    if (device::GetHttpPort(sent) != device::GetHttpPort(now)) differing.push_back(NetworkField::HttpPort);
    if (can.replyTellsDhcp && device::IsDhcp(sent) != device::IsDhcp(now))
        differing.push_back(NetworkField::Dhcp);
    return differing;
}

ChangeCheck CheckChange(const std::vector<DeviceRow>& answered, const DeviceEntry& before,
                        const DeviceRecord& sent) {
    ChangeCheck check;
    for (std::size_t i = 0; i < answered.size(); ++i) {
        if (device::SameCameraAfterChange(before, sent, answered[i].entry)) check.seen.push_back(i);
    }
    if (check.seen.empty()) return check;
    for (std::size_t i : check.seen) {
        check.differing = Differences(sent, answered[i].entry);
        if (check.differing.empty()) break;
    }
    check.result = check.differing.empty() ? CheckResult::Done : CheckResult::Differs;
    return check;
}

std::vector<WatchedChange> WatchChanges(const LookAtAnswers& look, const std::vector<SentChange>& changes,
                                        std::chrono::milliseconds within, const ClockNow& now,
                                        const std::function<void(std::size_t)>& onDone) {
    using std::chrono::milliseconds;
    const auto deadline = now() + within;
    std::vector<WatchedChange> last(changes.size());
    std::vector<bool> done(changes.size(), false);
    std::size_t left = changes.size();
    bool first = true;
    while (left > 0) {
        const milliseconds wait = std::chrono::ceil<milliseconds>(deadline - now());
        const std::vector<DeviceRow> answered =
            look(std::clamp(wait, milliseconds{0}, kLookAgainAfter), first);
        first = false;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (done[i]) continue;
            ChangeCheck check = CheckChange(answered, changes[i].before, changes[i].sent);
            if (check.result == CheckResult::Done) {
                done[i] = true;
                --left;
                if (onDone) onDone(i);
            } else if (check.result != CheckResult::Differs && last[i].check.result != CheckResult::NotSeen) {
                continue;
            }
            last[i] = {std::move(check), answered};
        }
        if (now() >= deadline) break;
    }
    return last;
}

WatchedChange WatchChange(const LookAtAnswers& look, const DeviceEntry& before, const DeviceRecord& sent,
                          std::chrono::milliseconds within, const ClockNow& now) {
    return WatchChanges(look, {{before, sent}}, within, now).front();
}

namespace {

LookAtAnswers LookAt(DeviceList& list, AnswerList among) {
    return [&list, among](std::chrono::milliseconds wait, bool first) {
        if (!first) list.RefreshDevices();
        std::this_thread::sleep_for(wait);
        return among == AnswerList::Rows ? list.Rows() : list.Identities();
    };
}

}  // namespace

WatchedChange WatchChange(DeviceList& list, const DeviceEntry& before, const DeviceRecord& sent,
                          std::chrono::milliseconds within, AnswerList among) {
    return WatchChange(LookAt(list, among), before, sent, within);
}

std::vector<WatchedChange> WatchChanges(DeviceList& list, const std::vector<SentChange>& changes,
                                        std::chrono::milliseconds within, AnswerList among) {
    return WatchChanges(LookAt(list, among), changes, within);
}

MatchOutcome IpMatch(DeviceList& list, const DeviceEntry& camera, const device::Credentials& credentials,
                     const MatchOptions& options) {
    MatchOutcome outcome;
    outcome.camera = camera;
    const auto heard = [&options](MatchOutcome moved) {
        if (options.onMove) options.onMove(moved);
        return moved;
    };
    if (camera.sameSubnet == 1 && !options.evenInLocalSubnet) {
        outcome.result = MatchResult::AlreadyInSubnet;
        return heard(std::move(outcome));
    }
    const std::optional<transport::InterfaceAddress> local = list.InterfaceOf(camera);
    outcome.localAddress = platform::FormatDottedQuad(local ? local->address : kFallbackLocalAddress);
    const std::optional<DeviceRecord> planned =
        list.PlanMove(camera, credentials, options.alsoUsed, &outcome.passedOver);
    if (!planned) {
        outcome.result = MatchResult::NoFreeHostNumber;
        return heard(std::move(outcome));
    }
    outcome.record = *planned;
    const device::LoginRecord request(outcome.record, credentials);
    outcome.issues = CheckNetworkSettings(request.Record(), camera.protocol);
    if (!options.checkEverySetting) {
        std::erase_if(outcome.issues, [](const SettingsIssue& issue) {
            return issue.field != SettingsField::User && issue.field != SettingsField::Password;
        });
    }
    if (!outcome.issues.empty()) {
        outcome.result = MatchResult::Refused;
        return heard(std::move(outcome));
    }
    if (builtin::Protocols().CapabilitiesOf(camera.protocol).settingsByService) {
        outcome = MoveByService(list, std::move(outcome), credentials);
    } else {
        outcome.route = list.SendNetworkSettings(camera, request.Record());
        list.RefreshDevices();
        outcome.result = MatchResult::Sent;
    }
    outcome = heard(std::move(outcome));
    if (outcome.result == MatchResult::Sent && !outcome.waitsForRestart && options.watch.count() > 0)
        outcome.check = WatchChange(list, camera, outcome.record, options.watch, options.among);
    return outcome;
}

std::vector<bool> SharedAddresses(const std::vector<DeviceRow>& rows) {
    std::map<std::string_view, int> perAddress;
    for (const DeviceRow& row : rows) ++perAddress[ReadText(row.entry.record.ip)];
    std::vector<bool> shared;
    shared.reserve(rows.size());
    for (const DeviceRow& row : rows) shared.push_back(perAddress[ReadText(row.entry.record.ip)] > 1);
    return shared;
}

bool SharesItsAddress(const std::vector<DeviceRow>& cameras, const DeviceEntry& camera) {
    const std::string_view ip = ReadText(camera.record.ip);
    return std::count_if(cameras.begin(), cameras.end(),
                         [ip](const DeviceRow& row) { return ReadText(row.entry.record.ip) == ip; }) > 1;
}

std::vector<DeviceEntry> CamerasToMove(const std::vector<DeviceRow>& identities) {
    std::vector<DeviceEntry> movers;
    std::set<std::string_view> kept;
    for (const DeviceRow& row : identities) {
        const bool local = row.entry.sameSubnet == 1;
        if (!local || !kept.emplace(ReadText(row.entry.record.ip)).second) movers.push_back(row.entry);
    }
    return movers;
}

std::vector<MatchOutcome> MoveEveryCamera(DeviceList& list, const device::Credentials& credentials,
                                          std::chrono::milliseconds watch,
                                          const std::function<void(const MatchOutcome&)>& onMove) {
    std::vector<MatchOutcome> moves;
    MatchOptions options;
    options.evenInLocalSubnet = true;
    options.watch = watch;
    options.among = AnswerList::Identities;
    options.onMove = onMove;
    for (const DeviceEntry& camera : CamerasToMove(list.Identities())) {
        MatchOutcome move = IpMatch(list, camera, credentials, options);
        if (move.result == MatchResult::Sent || move.result == MatchResult::Refused) {
            if (const std::optional<int> n = util::FourthNumber(ReadText(move.record.ip)))
                options.alsoUsed.Add(*n);
        }
        moves.push_back(std::move(move));
    }
    return moves;
}

std::vector<PlannedCamera> MatchPlan(const std::vector<PlanLine>& lines,
                                     const std::vector<DeviceRow>& identities,
                                     const device::Credentials& credentials) {
    std::map<std::string, const DeviceEntry*> byIdentity;
    for (const DeviceRow& row : identities) byIdentity.emplace(device::IdentityKey(row.entry), &row.entry);
    std::vector<PlannedCamera> plan;
    plan.reserve(lines.size());
    for (const PlanLine& line : lines) {
        PlannedCamera planned{line, std::nullopt, {}, credentials, {}};
        const auto found = byIdentity.find(device::IdentityKey(line.protocol, line.p2pId, {}));
        if (found == byIdentity.end()) {
            plan.push_back(std::move(planned));
            continue;
        }
        const DeviceEntry& camera = *found->second;
        planned.camera = camera;
        const DeviceRecord& now = camera.record;
        const bool dhcpSettable = builtin::Protocols().CapabilitiesOf(camera.protocol).dhcp;
        SettingsOverrides overrides{line.dhcp, line.ip, line.mask, line.gateway, line.dns, line.port};
        if (!dhcpSettable) overrides.dhcp = false;
        planned.wanted = ChangedRecord(now, overrides, credentials);
        const DeviceRecord& wanted = planned.wanted;
        const auto change = [&](NetworkField field, std::string from, std::string to) {
            if (from != to) planned.changes.push_back({field, std::move(from), std::move(to)});
        };
        if (dhcpSettable)
            change(NetworkField::Dhcp, Switch(device::IsDhcp(now)), Switch(device::IsDhcp(wanted)));
        if (!device::IsDhcp(wanted)) {
            change(NetworkField::Ip, Text(ReadText(now.ip)), Text(ReadText(wanted.ip)));
            change(NetworkField::Mask, Text(ReadText(now.mask)), Text(ReadText(wanted.mask)));
            change(NetworkField::Gateway, Text(ReadText(now.gateway)), Text(ReadText(wanted.gateway)));
            change(NetworkField::Dns, Text(ReadText(now.dns)), Text(ReadText(wanted.dns)));
        }
        change(NetworkField::HttpPort, std::to_string(device::GetHttpPort(now)),
               std::to_string(device::GetHttpPort(wanted)));
        plan.push_back(std::move(planned));
    }
    return plan;
}

std::vector<PlanReason> CheckPlan(const DeviceList& list, const std::vector<PlannedCamera>& plan) {
    std::vector<PlanReason> reasons;
    const auto reasonFor = [](PlanProblem problem, const PlannedCamera& p) {
        PlanReason reason(problem, p.line.line);
        reason.camera = p.line.p2pId;
        return reason;
    };
    // The address each planned camera ends up with, and who is at an address now.
    std::map<std::string, std::vector<const PlannedCamera*>> finalAddress;
    std::set<std::string> planAddressesNow;
    for (const PlannedCamera& p : plan) {
        if (p.camera) {
            planAddressesNow.emplace(ReadText(p.camera->record.ip));
            if (!device::IsDhcp(p.wanted)) finalAddress[Text(ReadText(p.wanted.ip))].push_back(&p);
        } else if (p.line.ip && !p.line.dhcp.value_or(false)) {
            finalAddress[*p.line.ip].push_back(&p);
        }
    }
    for (const auto& [address, cameras] : finalAddress) {
        if (cameras.size() < 2) continue;
        PlanReason reason(PlanProblem::AddressTwice);
        reason.value = address;
        for (const PlannedCamera* p : cameras) reason.cameras.push_back(p->line.p2pId);
        reasons.push_back(std::move(reason));
    }

    std::set<std::string> inPlan;
    for (const PlannedCamera& p : plan) inPlan.insert(device::IdentityKey(p.line.protocol, p.line.p2pId, {}));
    const std::vector<DeviceRow> everyone = list.Identities();

    std::vector<const PlannedCamera*> probed;
    std::vector<AddressQuestion> questions;
    for (const PlannedCamera& p : plan) {
        if (!p.camera || p.changes.empty()) continue;
        for (const SettingsIssue& issue :
             CheckNetworkSettings(device::LoginRecord(p.wanted, p.login).Record(), p.camera->protocol)) {
            PlanReason reason = reasonFor(PlanProblem::UnsafeSettings, p);
            reason.settings = issue;
            reasons.push_back(std::move(reason));
        }
        if (device::IsDhcp(p.wanted)) continue;
        const std::string ip = Text(ReadText(p.wanted.ip));
        if (ip == ReadText(p.camera->record.ip) || planAddressesNow.contains(ip)) continue;
        const auto holder = std::find_if(everyone.begin(), everyone.end(), [&](const DeviceRow& other) {
            return ReadText(other.entry.record.ip) == ip &&
                   !inPlan.contains(device::IdentityKey(other.entry));
        });
        if (holder != everyone.end()) {
            PlanReason reason = reasonFor(PlanProblem::HeldByCamera, p);
            reason.value = ip;
            reason.holder = Text(device::CameraName(holder->entry.record));
            reasons.push_back(std::move(reason));
        } else if (const auto address = platform::ParseDottedQuad(ip)) {
            probed.push_back(&p);
            questions.push_back({&*p.camera, *address});
        }
    }
    const auto holders = ProbeAtOnce(list, questions, kProbesAtOnce);
    for (std::size_t i = 0; i < holders.size(); ++i) {
        if (!holders[i] || !*holders[i]) continue;
        PlanReason reason = reasonFor(PlanProblem::HeldByHost, *probed[i]);
        reason.value = platform::FormatDottedQuad(questions[i].address);
        reason.holder = (*holders[i])->linkAddress;
        reasons.push_back(std::move(reason));
    }
    return reasons;
}

std::vector<ApplyOutcome> ApplyPlan(DeviceList& list, const std::vector<PlannedCamera>& plan,
                                    std::chrono::milliseconds within,
                                    const std::function<void(const PlannedCamera&)>& onSent) {
    ApplyProgress progress;
    if (onSent) progress.sent = [&](std::size_t i) { onSent(plan[i]); };
    return ApplyPlan(list, plan, within, progress);
}

std::vector<ApplyOutcome> ApplyPlan(DeviceList& list, const std::vector<PlannedCamera>& plan,
                                    std::chrono::milliseconds within, const ApplyProgress& progress) {
    bool sentAny = false;
    std::vector<std::optional<protocols::ServiceChange>> byService(plan.size());
    std::vector<protocols::SettingsRoute> routes(plan.size(), protocols::SettingsRoute::NotSent);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedCamera& p = plan[i];
        if (!p.camera || p.changes.empty()) continue;
        if (builtin::Protocols().CapabilitiesOf(p.camera->protocol).settingsByService) {
            byService[i] = SendByService(list, *p.camera, p.wanted, p.login);
            if (byService[i]->error && !byService[i]->partlySent) continue;
        } else {
            routes[i] = list.SendNetworkSettings(*p.camera, device::LoginRecord(p.wanted, p.login).Record());
        }
        if (progress.sent) progress.sent(i);
        sentAny = true;
    }
    // Each camera sent a change over datagrams is watched; the rest have their outcome already.
    std::vector<SentChange> watched;
    std::vector<std::size_t> watchedAt(plan.size(), plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedCamera& p = plan[i];
        if (!p.camera || p.changes.empty() ||
            (byService[i] && (byService[i]->error || byService[i]->waitsForRestart)))
            continue;
        watchedAt[i] = watched.size();
        watched.push_back({*p.camera, p.wanted});
    }
    std::vector<bool> told(plan.size(), false);
    const auto tell = [&](std::size_t i, const ApplyOutcome& outcome) {
        if (told[i] || !progress.outcome) return;
        told[i] = true;
        progress.outcome(i, outcome);
    };
    std::vector<WatchedChange> checks;
    if (sentAny) {
        list.RefreshDevices();
        std::vector<std::size_t> planIndex(watched.size());
        for (std::size_t i = 0; i < plan.size(); ++i) {
            if (watchedAt[i] < watched.size()) planIndex[watchedAt[i]] = i;
        }
        const auto onDone = [&](std::size_t w) {
            ApplyOutcome done;
            done.result = ApplyResult::Done;
            tell(planIndex[w], done);
        };
        checks = WatchChanges(LookAt(list, AnswerList::Identities), watched, within,
                              std::chrono::steady_clock::now, onDone);
    }
    std::vector<ApplyOutcome> outcomes;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedCamera& p = plan[i];
        ApplyOutcome outcome;
        outcome.route = routes[i];
        if (byService[i] && byService[i]->error) {
            outcome.result = ApplyResult::Failed;
            outcome.serviceError = byService[i]->error;
            outcome.partlySent = byService[i]->partlySent;
        } else if (byService[i] && byService[i]->waitsForRestart) {
            outcome.result = ApplyResult::WaitsForRestart;
        } else if (!p.camera) {
            outcome.result = ApplyResult::NotAnswering;
        } else if (p.changes.empty()) {
            outcome.result = ApplyResult::AlreadyAsPlanned;
        } else {
            const ChangeCheck& check = checks.at(watchedAt[i]).check;
            outcome.differing = check.differing;
            outcome.result = check.result == CheckResult::Done      ? ApplyResult::Done
                             : check.result == CheckResult::Differs ? ApplyResult::Differs
                                                                    : ApplyResult::NotSeen;
        }
        tell(i, outcome);
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

}  // namespace korvane::core
