#include "platform/NetworkFacts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/CaptureHelperPath.h"
#include "platform/CommandRunner.h"
#include "platform/LocalAddressTable.h"
#include "platform/linux/RouteTable.h"

namespace korvane::platform {

namespace {

long ReadNumber(const std::string& path, long fallback) {
    std::ifstream in(path);
    long value = fallback;
    if (!(in >> value)) return fallback;
    return value;
}

// Owned by root and writable by nobody else: a file or folder no ordinary user can have made or changed.
bool RootsAlone(const struct stat& st) {
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// firewalld holds its name on the system bus, which the bus's policy lets only root take.
std::optional<bool> FirewalldOnBus(const NetworkFactsOptions& options) {
    if (options.dbusSendProgram == "-") return std::nullopt;
    std::string program = options.dbusSendProgram;
    if (program.empty()) program = FindSystemTool("dbus-send").value_or("");
    if (program.empty()) return std::nullopt;
    CommandSpec command;
    command.program = program;
    command.arguments = {"--system",
                         "--print-reply",
                         "--reply-timeout=1000",
                         "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.NameHasOwner",
                         "string:org.fedoraproject.FirewallD1"};
    command.deadline = options.deadline;
    command.outputCap = 4096;
    const CommandResult result = RunCommand(command);
    if (!result.Succeeded() || result.outputCut) return std::nullopt;
    if (result.output.find("boolean true") != std::string::npos) return true;
    if (result.output.find("boolean false") != std::string::npos) return false;
    return std::nullopt;
}

// Without the bus: a process of root's that runs the firewalld program itself (its exe, or the
// script its interpreter was started with). A name any user can give a process counts for nothing.
bool FirewalldProcess(const std::string& procRoot) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != 0) continue;
        std::error_code linkError;
        const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        if (linkError) continue;
        if (exe == "/usr/sbin/firewalld" || exe == "/usr/bin/firewalld") return true;
        if (exe.filename().string().rfind("python3", 0) != 0 || exe.parent_path() != "/usr/bin") continue;
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string argument;
        std::getline(cmdline, argument, '\0');  // the interpreter
        std::getline(cmdline, argument, '\0');
        if (argument == "-s") std::getline(cmdline, argument, '\0');
        if (argument == "/usr/sbin/firewalld" || argument == "/usr/bin/firewalld") return true;
    }
    return false;
}

bool UfwEnabled(const std::string& confPath) {
    // Only a configuration that root alone could have written says anything.
    const int fd = ::open(confPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && RootsAlone(st) && st.st_size < 65536;
    struct stat folder {};
    const bool folderTrusted =
        ::stat(std::filesystem::path(confPath).parent_path().c_str(), &folder) == 0 && RootsAlone(folder);
    std::string text;
    if (trusted && folderTrusted) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("ENABLED=yes", 0) == 0) return true;
    }
    return false;
}

}  // namespace

HelperPlace PlaceOfHelper(const std::string& path, std::string* unsafePath) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec) return HelperPlace::Missing;
    // The file, then each folder up to "/": whoever may write one of them may swap the program.
    for (std::filesystem::path at = real;; at = at.parent_path()) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !RootsAlone(st)) {
            if (unsafePath) *unsafePath = at.string();
            return HelperPlace::OthersCanWrite;
        }
        if (at == at.root_path()) break;
    }
    return HelperPlace::RootOwned;
}

NetworkFacts ReadNetworkFacts(const NetworkFactsOptions& options) {
    NetworkFacts facts;
    const long all = ReadNumber("/proc/sys/net/ipv4/conf/all/rp_filter", 0);
    facts.rpFilterAll = static_cast<int>(all);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_name || (a->ifa_flags & IFF_LOOPBACK) || facts.Find(a->ifa_name)) continue;
            NetworkFacts::Interface link;
            link.name = a->ifa_name;
            link.carrier = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
            const long own = ReadNumber("/proc/sys/net/ipv4/conf/" + link.name + "/rp_filter", 0);
            link.rpFilterOwn = static_cast<int>(own);
            link.rpFilter = static_cast<int>(std::max(all, own));
            facts.interfaces.push_back(std::move(link));
        }
        for (const ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_name || !a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask)
                continue;
            for (NetworkFacts::Interface& link : facts.interfaces) {
                if (link.name != a->ifa_name) continue;
                InterfaceAddress own;
                own.address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
                own.mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
                link.addresses.push_back(own);
            }
        }
        freeifaddrs(list);
    }

    for (const linux_routes::RouteRow& route : linux_routes::ReadRouteTable()) {
        int length = 0;
        for (std::uint32_t m = route.mask; m & 0x80000000u; m <<= 1) ++length;
        std::string text = FormatDottedQuad(route.destination) + "/" + std::to_string(length);
        if (route.gateway != 0) text += " via " + FormatDottedQuad(route.gateway);
        text += " dev " + route.interfaceName;
        facts.routes.push_back(text);
        if (route.destination == 0 && route.mask == 0) {
            facts.defaultRoute = true;
            for (NetworkFacts::Interface& link : facts.interfaces) {
                if (link.name == route.interfaceName) link.defaultRouteHere = true;
            }
        }
    }
    facts.rmemMax = ReadNumber("/proc/sys/net/core/rmem_max", 0);

    facts.searchPortBase = options.searchPortBase;
    facts.helperPath = options.helperPath.empty() ? CaptureHelperPath() : options.helperPath;
    facts.helperPlace = PlaceOfHelper(facts.helperPath, &facts.helperUnsafePath);

    CommandSpec nft;
    nft.program = options.nftProgram.empty() ? FindSystemTool("nft").value_or("") : options.nftProgram;
    nft.arguments = {"-j", "list", "ruleset"};
    nft.deadline = options.deadline;
    nft.outputCap = options.outputCap;
    const CommandResult ruleset = nft.program.empty() ? CommandResult{} : RunCommand(nft);
    if (ruleset.Succeeded() && !ruleset.outputCut) {
        facts.ruleset = ruleset.output;
        facts.rulesetRead = true;
        return facts;
    }
    const std::optional<bool> onBus = FirewalldOnBus(options);
    if (onBus ? *onBus : FirewalldProcess(options.procRoot.empty() ? "/proc" : options.procRoot)) {
        facts.firewall = NetworkFacts::Firewall::Firewalld;
    } else if (UfwEnabled(options.ufwConf.empty() ? "/etc/ufw/ufw.conf" : options.ufwConf)) {
        facts.firewall = NetworkFacts::Firewall::Ufw;
    } else if (ruleset.timedOut) {
        facts.firewall = NetworkFacts::Firewall::Unknown;
        facts.firewallDetail =
            "nft -j list ruleset did not finish within " + std::to_string(options.deadline.count()) + " ms";
    } else if (ruleset.outputCut) {
        facts.firewall = NetworkFacts::Firewall::Unknown;
        facts.firewallDetail =
            "nft -j list ruleset printed more than " + std::to_string(options.outputCap) + " bytes";
    } else if (!nft.program.empty()) {
        facts.firewall = NetworkFacts::Firewall::Unreadable;
    }
    return facts;
}

}  // namespace korvane::platform
