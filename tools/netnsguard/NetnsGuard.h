#pragma once

#include <string>

namespace korvane::netnsguard {

// True when this process runs in a private network namespace: not the one of the machine's
// init process, or the one that scripts/lab.sh made and named in KORVANE_LAB_NETNS.
bool InPrivateNetworkNamespace(std::string* why = nullptr);

// Exits with a message that says how to run the program instead, unless the process runs in a
// private network namespace.
void RequirePrivateNetworkNamespace(const char* program);

}  // namespace korvane::netnsguard
