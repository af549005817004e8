#include "app/cli/Provision.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/cli/CliCommands.h"
#include "app/cli/CliSession.h"
#include "app/cli/EnglishTexts.h"
#include "app/cli/InputChecks.h"
#include "core/Provisioning.h"
#include "device/DeviceRecord.h"
#include "device/Identity.h"
#include "device/LoginRecord.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "util/Utf8Path.h"

namespace korvane::cli {

namespace {

using core::PlannedCamera;
using core::PlanProblem;
using core::PlanReason;
using device::ReadText;

const char* ProtocolName(std::int32_t protocol) {
    return builtin::Protocols().Name(protocol).data();
}

std::string ServiceFailure(const protocols::ServiceError& error, bool partlySent) {
    return "ONVIF: " + Shown(error.text) + (partlySent ? ", part may have been taken" : ", nothing changed");
}

// The separator is added once text holds something, so empty parts at the front leave none behind:
// "", "a" and "b" joined by ", " give "a, b".
std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string ChangesText(const PlannedCamera& p) {
    std::vector<std::string> changes;
    for (const core::FieldChange& c : p.changes) {
        changes.push_back(std::string(NetworkFieldName(c.field)) + " " + Shown(c.from) + " -> " +
                          Shown(c.to));
    }
    return Joined(changes, ", ");
}

// The plan's file read and its lines checked; the exit code with every reason written when it is
// refused.
std::optional<int> RefusedPlan(const std::string& path, const core::PlanRead& read, std::ostream& err) {
    if (read.reasons.empty()) return std::nullopt;
    const PlanReason& first = read.reasons.front();
    switch (first.problem) {
        case PlanProblem::Unreadable:
            Fail(err, "cannot read the plan " + path + (first.detail.empty() ? "" : ": " + first.detail));
            return kExitUsage;
        case PlanProblem::TooLarge:
            Fail(err, "cannot read the plan " + path + ": it is larger than " +
                          std::to_string(core::kMaxPlanBytes >> 20) + " MiB, the most a plan may be");
            return kExitUsage;
        case PlanProblem::QuoteNotClosed:
            Fail(err, "the plan " + path + " is not CSV: a quote opened on line " +
                          std::to_string(first.line) + " is never closed; nothing was sent");
            return kExitUsage;
        default:
            break;
    }
    std::vector<std::string> reasons;
    for (const PlanReason& reason : read.reasons) reasons.push_back(PlanReasonText(reason));
    PrintRefusals(err, reasons);
    Fail(err, "the plan was refused; nothing was sent");
    return kExitUsage;
}

}  // namespace

std::string PlanReasonText(const PlanReason& reason) {
    const std::string line = "line " + std::to_string(reason.line) + ": ";
    const std::string where = "line " + std::to_string(reason.line) + " (" + ShownCell(reason.camera) + "): ";
    const std::string value = ShownCell(reason.value);
    const auto& limits = core::kPlanCsvLimits;
    switch (reason.problem) {
        case PlanProblem::Unreadable:
            return "the plan cannot be read" + (reason.detail.empty() ? "" : ": " + reason.detail);
        case PlanProblem::TooLarge:
            return "the plan is larger than " + std::to_string(core::kMaxPlanBytes >> 20) + " MiB";
        case PlanProblem::QuoteNotClosed:
            return "a quote opened on line " + std::to_string(reason.line) + " is never closed";
        case PlanProblem::TooManyLines:
            return "line " + std::to_string(reason.line) + ": the plan has more than " +
                   std::to_string(limits.maxRecords - 1) +
                   " lines besides its header, more cameras than a list holds";
        case PlanProblem::TooManyCells:
            return line + "more than " + std::to_string(limits.maxCells) + " cells";
        case PlanProblem::CellTooLong:
            return line + "a cell is longer than " + std::to_string(limits.maxCellBytes) + " bytes";
        case PlanProblem::Empty:
            return "the plan is empty (it needs the header line of scan --all --format csv)";
        case PlanProblem::MissingColumn:
            return "the header has no column \"" + reason.column + "\"";
        case PlanProblem::NoCamera:
            return "the plan names no camera";
        case PlanProblem::BadProtocol:
            return line + "protocol \"" + value + "\" is not DH, MO_I or ONVIF";
        case PlanProblem::NoP2pId:
            return line + "no P2P ID; a plan finds its cameras by their P2P IDs";
        case PlanProblem::CameraTwice:
            return line + "the camera " + ShownCell(reason.camera) + " is planned twice";
        case PlanProblem::BadAddress:
            return line + reason.column + ": \"" + value +
                   "\" is not an IPv4 address (four numbers 0..255 joined by \".\")";
        case PlanProblem::BadPort:
            return line + reason.column + ": \"" + value + "\" is not a port number 0..65535";
        case PlanProblem::BadDhcp:
            return line + "dhcp \"" + value + "\" is neither true nor false";
        case PlanProblem::DhcpForMoi:
            return line + "an MO_I camera cannot be switched to DHCP from here";
        case PlanProblem::UnsafeSettings:
            return where +
                   (reason.settings ? SettingsReason(*reason.settings) : "refused by the settings check");
        case PlanProblem::AddressTwice: {
            std::vector<std::string> names;
            for (const std::string& camera : reason.cameras) names.push_back(ShownCell(camera));
            return reason.value + " is planned for " + std::to_string(reason.cameras.size()) +
                   " cameras: " + Joined(names, ", ");
        }
        case PlanProblem::HeldByCamera:
            return where + reason.value + " is in use by the camera " + Shown(reason.holder) +
                   ", which is not in the plan";
        case PlanProblem::HeldByHost:
            return where + reason.value + " is in use by " + reason.holder + ", a host outside the plan";
    }
    return where + "refused";
}

Outcome MoveOutcome(const core::MatchOutcome& move) {
    const device::DeviceEntry& camera = move.camera;
    Outcome o;
    o.camera = Shown(device::CameraName(camera));
    o.p2pId = Shown(device::EntryId(camera));
    o.protocol = ProtocolName(camera.protocol);
    o.oldAddress = Shown(ReadText(camera.record.ip));
    o.good = move.Done();
    switch (move.result) {
        case core::MatchResult::NoFreeHostNumber:
            o.result = "noFreeHostNumber";
            o.reason = "no host number " + HostNumberRangeText() + " is free";
            break;
        case core::MatchResult::Refused:
            o.newAddress = std::string(ReadText(move.record.ip));
            o.result = "refused";
            o.reason = "refused, nothing sent: " + Joined(SettingsReasons(move.issues), "; ");
            break;
        case core::MatchResult::Sent:
            o.newAddress = std::string(ReadText(move.record.ip));
            if (move.waitsForRestart) {
                o.result = "waitsForRestart";
                o.reason = "takes effect when the camera restarts";
            } else if (!move.check || move.check->check.result == core::CheckResult::NotSeen) {
                o.result = "notSeen";
            } else if (move.check->check.result == core::CheckResult::Differs) {
                o.result = "differs";
                o.reason = "answers with other " + FieldNames(move.check->check.differing);
            } else {
                o.result = "done";
            }
            break;
        case core::MatchResult::NoRoute:
            o.result = "noRoute";
            o.reason = "ONVIF: no device-service address this computer can reach, nothing sent";
            break;
        case core::MatchResult::Failed:
            o.result = "failed";
            o.reason = ServiceFailure(*move.serviceError, move.partlySent);
            break;
        case core::MatchResult::NoRow:
        case core::MatchResult::AlreadyInSubnet:
            o.result = "alreadyInSubnet";
            o.reason = "already in a local subnet";
            break;
    }
    return o;
}

namespace {

// The RESULT column as the table has always said it.
std::string ResultText(const Outcome& o) {
    const std::string reason = o.reason.empty() ? "" : " (" + o.reason + ")";
    std::string text;
    if (o.result == "done" || o.result == "alreadyAsPlanned") {
        text = o.result == "done" ? "done" : "already as planned";
    } else if (o.result == "notSeen") {
        text = "not seen again";
    } else if (o.result == "notAnswering") {
        text = "did not answer the search";
    } else if (o.result == "waitsForRestart") {
        text = "sent" + reason;
    } else if (o.result == "alreadyInSubnet") {
        text = "failed";
    } else if (o.result == "wouldChange") {
        text = "would change";
    } else {
        text = "failed" + reason;
    }
    return text + (o.resentByBroadcast ? ", resent by broadcast" : "");
}

nlohmann::ordered_json Nullable(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace

int PrintOutcomes(std::ostream& out, const std::vector<Outcome>& outcomes, OutputFormat format, bool sent) {
    const bool allDone =
        std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.good; });
    if (format == OutputFormat::Json) {
        nlohmann::ordered_json cameras = nlohmann::ordered_json::array();
        for (const Outcome& o : outcomes) {
            nlohmann::ordered_json camera = {{"p2pId", o.p2pId},
                                             {"protocol", o.protocol},
                                             {"oldAddress", Nullable(o.oldAddress)},
                                             {"newAddress", Nullable(o.newAddress)},
                                             {"result", o.result},
                                             {"reason", Nullable(o.reason)},
                                             {"resentByBroadcast", o.resentByBroadcast}};
            if (o.planned) {
                nlohmann::ordered_json changes = nlohmann::ordered_json::array();
                for (const core::FieldChange& c : o.changes) {
                    changes.push_back(
                        {{"field", NetworkFieldName(c.field)}, {"from", Shown(c.from)}, {"to", Shown(c.to)}});
                }
                camera["changes"] = std::move(changes);
            }
            cameras.push_back(std::move(camera));
        }
        const nlohmann::ordered_json document = {{"sent", sent}, {"cameras", std::move(cameras)}};
        out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        return allDone ? kExitOk : kExitFailed;
    }
    std::vector<std::vector<std::string>> lines = {{"CAMERA", "PROTOCOL", "OLD", "NEW", "RESULT"}};
    for (const Outcome& o : outcomes) {
        lines.push_back({o.camera, o.protocol, o.oldAddress.empty() ? "-" : o.oldAddress,
                         o.newAddress.empty() ? "-" : o.newAddress, ResultText(o)});
    }
    PrintAligned(out, lines);
    return allDone ? kExitOk : kExitFailed;
}

std::vector<core::WatchedChange> ResendUntaken(Session& session, const std::vector<UntakenChange>& changes,
                                               bool resend, double wait, std::ostream& err) {
    if (changes.empty()) return {};
    if (!resend) {
        err << "korvane-cli: " << changes.size() << (changes.size() == 1 ? " camera" : " cameras")
            << " did not take the change sent only to its own address; --resend-by-broadcast sends it "
               "again by broadcast, where every host on the segment can read the user name and password "
               "in it\n";
        return {};
    }
    std::vector<core::SentChange> sent;
    for (const UntakenChange& c : changes) {
        session.List().SendNetworkSettings(c.change.before,
                                           device::LoginRecord(c.change.sent, *c.login).Record(), true);
        err << "korvane-cli: sent the change to " << Shown(device::EntryId(c.change.before))
            << " again by broadcast (--resend-by-broadcast)\n";
        sent.push_back(c.change);
    }
    session.List().RefreshDevices();
    return core::WatchChanges(session.List(), sent, Session::Milliseconds(wait),
                              core::AnswerList::Identities);
}

int MatchAll(const device::Credentials& credentials, double wait, std::uint16_t searchPortBase,
             OutputFormat format, bool resendByBroadcast, std::ostream& out, std::ostream& err) {
    Session session(searchPortBase);
    if (!session.Start(wait, err)) return kExitNoLocalAddress;

    const auto onMove = [&err](const core::MatchOutcome& move) {
        PrintPassedOver(err, move.passedOver);
        if (move.result == core::MatchResult::Sent) {
            err << "korvane-cli: sent " << ReadText(move.record.ip) << " to "
                << Shown(device::CameraName(move.camera)) << "; waiting for it to answer\n";
        }
    };
    std::vector<core::MatchOutcome> moves =
        core::MoveEveryCamera(session.List(), credentials, Session::Milliseconds(wait), onMove);
    if (moves.empty()) {
        if (format == OutputFormat::Json) return PrintOutcomes(out, {}, format);
        out << "Nothing to move: every camera that answered is in a local subnet at an address of its own.\n";
        return kExitOk;
    }

    std::vector<UntakenChange> untaken;
    std::vector<std::size_t> untakenAt;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const core::MatchOutcome& move = moves[i];
        if (move.result == core::MatchResult::Sent && move.check && !move.Done() &&
            move.route == protocols::SettingsRoute::ToCamera) {
            untaken.push_back({{move.camera, move.record}, &credentials});
            untakenAt.push_back(i);
        }
    }
    const std::vector<core::WatchedChange> resent =
        ResendUntaken(session, untaken, resendByBroadcast, wait, err);

    std::vector<Outcome> outcomes;
    for (core::MatchOutcome& move : moves) outcomes.push_back(MoveOutcome(move));
    for (std::size_t k = 0; k < resent.size(); ++k) {
        moves[untakenAt[k]].check = resent[k];
        outcomes[untakenAt[k]] = MoveOutcome(moves[untakenAt[k]]);
        outcomes[untakenAt[k]].resentByBroadcast = true;
    }
    return PrintOutcomes(out, outcomes, format);
}

int Apply(const ApplyOptions& options, std::ostream& out, std::ostream& err) {
    std::string error;
    if (!CheckWait(options.wait, error)) {
        Fail(err, error);
        return kExitUsage;
    }
    const core::PlanRead read = core::ReadPlanFile(util::PathFromUtf8(options.plan));
    if (const std::optional<int> refused = RefusedPlan(options.plan, read, err)) return *refused;

    core::GivenLogin given;
    if (options.user) {
        if (!CheckCredential("--user", *options.user, error)) {
            Fail(err, error + "; nothing was sent");
            return kExitUsage;
        }
        given.user = *options.user;
    }
    if (options.passwordStdin) {
        given.password = ReadPasswordFromStdin(error);
        if (!given.password || !CheckCredential("the password", given.password->View(), error)) {
            Fail(err, error + "; nothing was sent");
            return kExitUsage;
        }
    }
    const std::optional<device::Credentials> credentials =
        CommandLogin(std::move(given), core::LoginFallback::Stored, err);
    if (!credentials) return kExitFailed;

    Session session(options.searchPortBase);
    if (!session.Start(options.wait, err)) return kExitNoLocalAddress;
    const std::vector<PlannedCamera> plan =
        core::MatchPlan(read.lines, session.List().Identities(), *credentials);

    const auto outcomeOf = [](const PlannedCamera& p) {
        Outcome o;
        o.planned = true;
        o.camera = o.p2pId = Shown(p.line.p2pId);
        o.protocol = ProtocolName(p.line.protocol);
        if (p.camera) {
            o.oldAddress = Shown(ReadText(p.camera->record.ip));
            o.newAddress = device::IsDhcp(p.wanted) ? "dhcp" : std::string(ReadText(p.wanted.ip));
        }
        return o;
    };
    if (!options.yes && options.format == OutputFormat::Table) {
        for (const PlannedCamera& p : plan) {
            out << Shown(p.line.p2pId) << " (" << ProtocolName(p.line.protocol) << ")";
            if (!p.camera) {
                out << ": did not answer the search\n";
            } else if (p.changes.empty()) {
                out << " at " << Shown(ReadText(p.camera->record.ip)) << ": already as planned\n";
            } else {
                out << " at " << Shown(ReadText(p.camera->record.ip)) << ": " << ChangesText(p) << '\n';
            }
        }
    }
    const std::vector<PlanReason> reasons = core::CheckPlan(session.List(), plan);
    if (!reasons.empty()) {
        std::vector<std::string> texts;
        for (const PlanReason& reason : reasons) texts.push_back(PlanReasonText(reason));
        PrintRefusals(err, texts);
        Fail(err, "the plan was refused; nothing was sent");
        return kExitUsage;
    }
    if (!options.yes) {
        if (options.format == OutputFormat::Json) {
            std::vector<Outcome> planned;
            for (const PlannedCamera& p : plan) {
                Outcome o = outcomeOf(p);
                o.result = !p.camera           ? "notAnswering"
                           : p.changes.empty() ? "alreadyAsPlanned"
                                               : "wouldChange";
                o.changes = p.changes;
                o.good = true;
                planned.push_back(std::move(o));
            }
            PrintOutcomes(out, planned, options.format, false);
        } else {
            out << "Nothing was sent; run again with --yes to send these changes.\n";
        }
        return kExitOk;
    }

    const auto onSent = [&err](const PlannedCamera& p) {
        err << "korvane-cli: sent " << ChangesText(p) << " to " << Shown(p.line.p2pId) << '\n';
    };
    std::vector<core::ApplyOutcome> results =
        core::ApplyPlan(session.List(), plan, Session::Milliseconds(options.wait), onSent);

    std::vector<UntakenChange> untaken;
    std::vector<std::size_t> untakenAt;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const core::ApplyResult r = results[i].result;
        if ((r == core::ApplyResult::NotSeen || r == core::ApplyResult::Differs) &&
            results[i].route == protocols::SettingsRoute::ToCamera) {
            untaken.push_back({{*plan[i].camera, plan[i].wanted}, &plan[i].login});
            untakenAt.push_back(i);
        }
    }
    const std::vector<core::WatchedChange> resent =
        ResendUntaken(session, untaken, options.resendByBroadcast, options.wait, err);
    for (std::size_t k = 0; k < resent.size(); ++k) {
        core::ApplyOutcome& result = results[untakenAt[k]];
        const core::ChangeCheck& check = resent[k].check;
        result.differing = check.differing;
        result.result = check.result == core::CheckResult::Done      ? core::ApplyResult::Done
                        : check.result == core::CheckResult::Differs ? core::ApplyResult::Differs
                                                                     : core::ApplyResult::NotSeen;
    }

    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const core::ApplyOutcome& result = results[i];
        Outcome outcome = outcomeOf(plan[i]);
        outcome.good = result.Done();
        outcome.changes = plan[i].changes;
        outcome.resentByBroadcast =
            std::find(untakenAt.begin(), untakenAt.end(), i) != untakenAt.end() && !resent.empty();
        switch (result.result) {
            case core::ApplyResult::NotAnswering:
                outcome.result = "notAnswering";
                break;
            case core::ApplyResult::AlreadyAsPlanned:
                outcome.result = "alreadyAsPlanned";
                break;
            case core::ApplyResult::NotSeen:
                outcome.result = "notSeen";
                break;
            case core::ApplyResult::Differs:
                outcome.result = "differs";
                outcome.reason = "answers with other " + FieldNames(result.differing);
                break;
            case core::ApplyResult::Done:
                outcome.result = "done";
                break;
            case core::ApplyResult::Failed:
                outcome.result = "failed";
                outcome.reason = ServiceFailure(*result.serviceError, result.partlySent);
                break;
            case core::ApplyResult::WaitsForRestart:
                outcome.result = "waitsForRestart";
                outcome.reason = "takes effect when the camera restarts";
                break;
        }
        outcomes.push_back(std::move(outcome));
    }
    return PrintOutcomes(out, outcomes, options.format);
}

}  // namespace korvane::cli
