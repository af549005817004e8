#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/netnsguard/NetnsGuard.h"

namespace korvane::netnsguard {

// A Windows program cannot see the network namespace it runs in (under Wine the Linux process
// does, not the program). scripts/lab.sh names its namespace in KORVANE_LAB_NETNS only inside the
// lab, and the Windows tests are started only through it; a value of another form counts for nothing.
bool InPrivateNetworkNamespace(std::string* why) {
    const char* lab = std::getenv("KORVANE_LAB_NETNS");
    const std::string value = lab ? lab : "";
    const bool named = value.size() > 6 && value.rfind("net:[", 0) == 0 && value.back() == ']' &&
                       value.find_first_not_of("0123456789", 5) == value.size() - 1;
    if (named) return true;
    if (why) *why = "KORVANE_LAB_NETNS does not name the lab's namespace, so this may be a real network";
    return false;
}

void RequirePrivateNetworkNamespace(const char* program) {
    std::string why;
    if (InPrivateNetworkNamespace(&why)) return;
    std::fprintf(stderr,
                 "%s: refusing to run: %s.\n"
                 "It opens sockets and broadcasts, which must never reach a real network.\n"
                 "Run it inside the lab instead: scripts/windows.sh\n",
                 program, why.c_str());
    std::exit(77);
}

}  // namespace korvane::netnsguard
