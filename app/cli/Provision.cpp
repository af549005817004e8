#include "app/cli/Provision.h"

#include <algorithm>

#include "app/cli/CliCommands.h"
#include "app/cli/CliSession.h"
#include "app/cli/EnglishTexts.h"
#include "app/cli/InputChecks.h"
#include "core/Provisioning.h"
#include "device/DeviceRecord.h"
#include "device/Identity.h"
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

struct Outcome {
    std::string camera, protocol, oldAddress, newAddress, result;
    bool good = false;
};

int PrintOutcomes(std::ostream& out, const std::vector<Outcome>& outcomes) {
    std::vector<std::vector<std::string>> lines = {{"CAMERA", "PROTOCOL", "OLD", "NEW", "RESULT"}};
    for (const Outcome& o : outcomes)
        lines.push_back({o.camera, o.protocol, o.oldAddress, o.newAddress, o.result});
    PrintAligned(out, lines);
    const bool allDone =
        std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.good; });
    return allDone ? kExitOk : kExitFailed;
}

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

int MatchAll(const device::Credentials& credentials, double wait, std::uint16_t searchPortBase,
             std::ostream& out, std::ostream& err) {
    Session session(searchPortBase);
    if (!session.Start(wait, err)) return kExitNoLocalAddress;

    const auto onMove = [&err](const core::MatchOutcome& move) {
        PrintPassedOver(err, move.passedOver);
        if (move.result == core::MatchResult::Sent) {
            err << "korvane-cli: sent " << ReadText(move.record.ip) << " to "
                << Shown(device::CameraName(move.camera)) << "; waiting for it to answer\n";
        }
    };
    const std::vector<core::MatchOutcome> moves =
        core::MoveEveryCamera(session.List(), credentials, Session::Milliseconds(wait), onMove);
    if (moves.empty()) {
        out << "Nothing to move: every camera that answered is in a local subnet at an address of its own.\n";
        return kExitOk;
    }

    std::vector<Outcome> outcomes;
    for (const core::MatchOutcome& move : moves) {
        const device::DeviceEntry& camera = move.camera;
        Outcome outcome{Shown(device::CameraName(camera)),
                        ProtocolName(camera.protocol),
                        Shown(ReadText(camera.record.ip)),
                        "-",
                        "",
                        move.Done()};
        switch (move.result) {
            case core::MatchResult::NoFreeHostNumber:
                outcome.result = "failed (no host number " + HostNumberRangeText() + " is free)";
                break;
            case core::MatchResult::Refused:
                outcome.newAddress = std::string(ReadText(move.record.ip));
                outcome.result =
                    "failed (refused, nothing sent: " + Joined(SettingsReasons(move.issues), "; ") + ")";
                break;
            case core::MatchResult::Sent:
                outcome.newAddress = std::string(ReadText(move.record.ip));
                if (move.waitsForRestart) {
                    outcome.result = "sent (takes effect when the camera restarts)";
                } else if (!move.check || move.check->check.result == core::CheckResult::NotSeen) {
                    outcome.result = "not seen again";
                } else if (move.check->check.result == core::CheckResult::Differs) {
                    outcome.result =
                        "failed (answers with other " + FieldNames(move.check->check.differing) + ")";
                } else {
                    outcome.result = "done";
                }
                break;
            case core::MatchResult::NoRoute:
                outcome.result =
                    "failed (ONVIF: no device-service address this computer can reach, nothing sent)";
                break;
            case core::MatchResult::Failed:
                outcome.result = "failed (ONVIF: " + Shown(move.serviceError->text) +
                                 (move.partlySent ? ", part may have been taken)" : ", nothing changed)");
                break;
            case core::MatchResult::NoRow:
            case core::MatchResult::AlreadyInSubnet:
                outcome.result = "failed";
                break;
        }
        outcomes.push_back(std::move(outcome));
    }
    return PrintOutcomes(out, outcomes);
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

    if (!options.yes) {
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
        out << "Nothing was sent; run again with --yes to send these changes.\n";
        return kExitOk;
    }

    const auto onSent = [&err](const PlannedCamera& p) {
        err << "korvane-cli: sent " << ChangesText(p) << " to " << Shown(p.line.p2pId) << '\n';
    };
    const std::vector<core::ApplyOutcome> results =
        core::ApplyPlan(session.List(), plan, Session::Milliseconds(options.wait), onSent);

    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedCamera& p = plan[i];
        const core::ApplyOutcome& result = results[i];
        Outcome outcome{Shown(p.line.p2pId), ProtocolName(p.line.protocol), "-", "-", "", result.Done()};
        if (p.camera) {
            outcome.oldAddress = Shown(ReadText(p.camera->record.ip));
            outcome.newAddress = device::IsDhcp(p.wanted) ? "dhcp" : std::string(ReadText(p.wanted.ip));
        }
        switch (result.result) {
            case core::ApplyResult::NotAnswering:
                outcome.result = "did not answer the search";
                break;
            case core::ApplyResult::AlreadyAsPlanned:
                outcome.result = "already as planned";
                break;
            case core::ApplyResult::NotSeen:
                outcome.result = "not seen again";
                break;
            case core::ApplyResult::Differs:
                outcome.result = "failed (answers with other " + FieldNames(result.differing) + ")";
                break;
            case core::ApplyResult::Done:
                outcome.result = "done";
                break;
            case core::ApplyResult::Failed:
                outcome.result = "failed (ONVIF: " + Shown(result.serviceError->text) +
                                 (result.partlySent ? ", part may have been taken)" : ", nothing changed)");
                break;
            case core::ApplyResult::WaitsForRestart:
                outcome.result = "sent (takes effect when the camera restarts)";
                break;
        }
        outcomes.push_back(std::move(outcome));
    }
    return PrintOutcomes(out, outcomes);
}

}  // namespace korvane::cli
