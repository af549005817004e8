#pragma once

#include <ostream>

namespace korvane::cli {

// Exit codes of korvane-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // target not found or ambiguous, camera not seen, nothing stored
inline constexpr int kExitUsage = 2;   // bad command line or bad input; nothing was sent
inline constexpr int kExitNoLocalAddress = 3;
inline constexpr int kExitAddressInUse = 4;  // another host answers for the new address; nothing was sent
inline constexpr int kExitLoginRefused = 5;  // an ONVIF camera refused the login (or offers only Basic)

// The whole program: parses the command line and runs one command. Standard input is read only
// for --password-stdin.
int Run(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace korvane::cli
