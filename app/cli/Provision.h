#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli/CliSession.h"
#include "app/cli/RowOutput.h"
#include "core/DeviceList.h"
#include "core/Plan.h"
#include "core/Provisioning.h"

namespace korvane::cli {

// What a change did to one camera: a line of the table, an object of the JSON.
struct Outcome {
    std::string camera;  // the table's: its name, or its ID where it has none
    std::string p2pId, protocol;
    std::string oldAddress, newAddress;  // empty: none ("-" in the table, null in JSON)
    std::string result;                  // a camelCase word: done, notSeen, differs, failed, ...
    std::string reason;                  // empty: none
    bool resentByBroadcast = false;
    bool good = false;
    bool planned = false;                    // apply: the JSON carries the plan's changes
    std::vector<core::FieldChange> changes;  // what the plan changes
};

// The outcome of IP match of one camera, without its camera columns' display.
Outcome MoveOutcome(const core::MatchOutcome& move);

// The outcomes as a table with a RESULT column, or as one JSON object {"sent": …, "cameras": […]};
// kExitOk when every camera is done (or needs nothing), else kExitFailed.
int PrintOutcomes(std::ostream& out, const std::vector<Outcome>& outcomes, OutputFormat format,
                  bool sent = true);

// After changes by the protocols' set requests that went to the cameras' own addresses and were
// not seen taken: the same again by broadcast (`resend`), then one check of them all; else only
// the hint that --resend-by-broadcast would. `changes[i]` is sent with `logins[i]`.
struct UntakenChange {
    core::SentChange change;
    const device::Credentials* login = nullptr;
};
std::vector<core::WatchedChange> ResendUntaken(Session& session, const std::vector<UntakenChange>& changes,
                                               bool resend, double wait, std::ostream& err);

// match --all: every camera of a foreign subnet, and all but the first of the cameras that share
// an address, moved one after another to a free address of its own, each checked by a search.
int MatchAll(const device::Credentials& credentials, double wait, std::uint16_t searchPortBase,
             OutputFormat format, bool resendByBroadcast, std::ostream& out, std::ostream& err);

struct ApplyOptions {
    std::string plan;
    bool yes = false;
    bool resendByBroadcast = false;
    OutputFormat format = OutputFormat::Table;
    double wait = 3.0;
    std::optional<std::string> user;   // default: the stored IP-match user name
    bool passwordStdin = false;        // default: the stored IP-match password
    std::uint16_t searchPortBase = 0;  // fixed search ports (0: drawn)
};

// apply PLAN.csv: the plan checked whole, then shown (dry run) or sent and checked by a search.
int Apply(const ApplyOptions& options, std::ostream& out, std::ostream& err);

// A reason why a plan is refused, as korvane-cli says it.
std::string PlanReasonText(const core::PlanReason& reason);

}  // namespace korvane::cli
