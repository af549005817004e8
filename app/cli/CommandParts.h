#pragma once

#include <ostream>
#include <string>
#include <variant>

#include "app/cli/CliSession.h"
#include "app/cli/RowOutput.h"
#include "protocols/ServiceError.h"

// What several commands of korvane-cli share.
namespace korvane::cli {

// The camera TARGET names (its address, its P2P ID or endpoint), or an exit code with the
// message written (not found; ambiguous, with the cameras it names).
std::variant<ListedCamera, int> FindTarget(const Session& session, const std::string& target,
                                           std::ostream& err);

// The message and exit code of a failed device-service request to `name`.
int OnvifFailure(const protocols::ServiceError& error, const std::string& name, const std::string& user,
                 bool partlySent, std::ostream& err);

}  // namespace korvane::cli
