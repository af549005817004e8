#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devicelist/SearchAccount.h"
#include "discovery/LocalAddressTable.h"

extern char** environ;

namespace korvane::devicelist {

namespace {

long ReadNumber(const std::string& path, long fallback) {
    std::ifstream in(path);
    long value = fallback;
    // A failed extraction can overwrite `value` (text that is no number makes it 0), so the
    // fallback is returned by name. A file that cannot be opened ends here too.
    if (!(in >> value)) return fallback;
    return value;
}

std::optional<std::string> RunQuietly(const std::vector<std::string>& command) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::vector<std::string> copy = command;
    for (std::string& part : copy) argv.push_back(part.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(output[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (text.size() < (1u << 20)) text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(output[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// The first input chain with policy drop that does not let the discovery replies in.
std::optional<std::string> InputDropChain(const std::string& ruleset) {
    std::istringstream lines(ruleset);
    std::string line, table, chain, found;
    bool dropping = false, opened = false;
    const auto finish = [&] {
        if (dropping && !opened && found.empty()) found = table + " " + chain;
        dropping = opened = false;
    };
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        if (first == "table") {
            finish();
            table = second + " " + third;
        } else if (first == "chain") {
            finish();
            chain = second;
        } else if (line.find("hook input") != std::string::npos &&
                   line.find("policy drop") != std::string::npos) {
            dropping = true;
        } else if (line.find("8600") != std::string::npos && line.find("accept") != std::string::npos) {
            opened = true;
        }
    }
    finish();
    if (found.empty()) return std::nullopt;
    return found;
}

bool FirewalldRuns() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (comm && std::getline(comm, name) && name == "firewalld") return true;
    }
    return false;
}

bool UfwEnabled() {
    std::ifstream conf("/etc/ufw/ufw.conf");
    std::string line;
    while (std::getline(conf, line)) {
        if (line.rfind("ENABLED=yes", 0) == 0) return true;
    }
    return false;
}

std::string FindProgram(std::initializer_list<const char*> places) {
    for (const char* place : places) {
        if (access(place, X_OK) == 0) return place;
    }
    return {};
}

}  // namespace

NetworkFacts ReadNetworkFacts() {
    NetworkFacts facts;
    const long all = ReadNumber("/proc/sys/net/ipv4/conf/all/rp_filter", 0);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_name || (a->ifa_flags & IFF_LOOPBACK) || facts.Find(a->ifa_name)) continue;
            NetworkFacts::Interface link;
            link.name = a->ifa_name;
            link.carrier = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
            const long own = ReadNumber("/proc/sys/net/ipv4/conf/" + link.name + "/rp_filter", 0);
            link.rpFilter = static_cast<int>(std::max(all, own));
            facts.interfaces.push_back(std::move(link));
        }
        freeifaddrs(list);
    }

    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refs, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
        const auto address = [](const std::string& hex) {
            return ntohl(static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
        };
        const std::uint32_t bits = address(mask);
        int length = 0;
        for (std::uint32_t m = bits; m & 0x80000000u; m <<= 1) ++length;
        std::string text = discovery::FormatDottedQuad(address(destination)) + "/" + std::to_string(length);
        if (address(gateway) != 0) text += " via " + discovery::FormatDottedQuad(address(gateway));
        text += " dev " + name;
        facts.routes.push_back(text);
        if (address(destination) == 0 && bits == 0) {
            facts.defaultRoute = true;
            for (NetworkFacts::Interface& link : facts.interfaces) {
                if (link.name == name) link.defaultRouteHere = true;
            }
        }
    }
    facts.rmemMax = ReadNumber("/proc/sys/net/core/rmem_max", 0);

    const std::string nft = FindProgram({"/usr/sbin/nft", "/sbin/nft"});
    const std::optional<std::string> ruleset =
        nft.empty() ? std::nullopt : RunQuietly({nft, "list", "ruleset"});
    if (ruleset) {
        if (const auto chain = InputDropChain(*ruleset)) {
            facts.firewall = NetworkFacts::Firewall::InputDrop;
            facts.firewallChain = *chain;
        }
    } else if (FirewalldRuns()) {
        facts.firewall = NetworkFacts::Firewall::Firewalld;
    } else if (UfwEnabled()) {
        facts.firewall = NetworkFacts::Firewall::Ufw;
    } else if (!nft.empty()) {
        facts.firewall = NetworkFacts::Firewall::Unreadable;
    }
    return facts;
}

}  // namespace korvane::devicelist
