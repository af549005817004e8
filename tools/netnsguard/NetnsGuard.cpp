/*
 * Decides whether the process is kept apart from the machine's network by comparing the link texts
 * of its own namespace and that of process 1, and ends the program if not. Any doubt counts as no:
 * an unreadable link or a missing match is a refusal with a reason.
 */
#include "tools/netnsguard/NetnsGuard.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvane::netnsguard {

namespace {

std::string LinkOf(const char* path) {
    char buffer[256];
    // readlink writes no terminating NUL, so the string is built from the returned length; failure
    // gives an empty string.
    const ssize_t n = readlink(path, buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

bool InPrivateNetworkNamespace(std::string* why) {
    const std::string self = LinkOf("/proc/self/ns/net");
    const std::string init = LinkOf("/proc/1/ns/net");
    if (self.empty()) {
        if (why) *why = "cannot read /proc/self/ns/net";
        return false;
    }
    if (!init.empty()) {
        // Once init's link is readable it settles the matter, and the environment variable is not
        // consulted.
        if (self != init) return true;
        if (why) *why = "this is the machine's own network namespace (" + self + ")";
        return false;
    }
    // An ordinary user cannot read init's namespace; trust only the namespace the lab made.
    const char* lab = std::getenv("KORVANE_LAB_NETNS");
    if (lab && self == lab) return true;
    if (why) *why = "cannot tell this namespace (" + self + ") from the machine's own";
    return false;
}

void RequirePrivateNetworkNamespace(const char* program) {
    std::string why;
    if (InPrivateNetworkNamespace(&why)) return;
    std::fprintf(stderr,
                 "%s: refusing to run: %s.\n"
                 "It opens sockets and broadcasts, which must never reach a real network.\n"
                 "Run it inside the lab instead, for example:\n"
                 "  scripts/lab.sh --seg 192.168.1.100/24 -- %s\n",
                 program, why.c_str(), program);
    std::exit(77);
}

}  // namespace korvane::netnsguard
