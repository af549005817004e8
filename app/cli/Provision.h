#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/DeviceList.h"
#include "core/Plan.h"

namespace korvane::cli {

// match --all: every camera of a foreign subnet, and all but the first of the cameras that share
// an address, moved one after another to a free address of its own, each checked by a search.
int MatchAll(const device::Credentials& credentials, double wait, std::uint16_t searchPortBase,
             std::ostream& out, std::ostream& err);

struct ApplyOptions {
    std::string plan;
    bool yes = false;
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
