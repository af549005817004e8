// 32 address probes at once, as a plan check of 32 cameras starts them, against a neighbour table
// of many entries: the process's CPU time (the kernel's dumps count as system time) with the whole
// table read every 50 ms by every probe, and with each probe asking for its own addresses only.
// Runs inside the lab: korvane-lab.sh --seg 192.168.1.100/24 -- korvane-neighbourbench [ENTRIES]
#include <arpa/inet.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/CommandRunner.h"
#include "platform/LocalAddressTable.h"
#include "platform/NeighbourProbe.h"
#include "tools/netnsguard/NetnsGuard.h"

using namespace korvane::platform;

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Run(const char* name, NeighbourLookup lookup, std::uint32_t local) {
    const auto probe = SystemNeighbourProbe(SystemAddressSource(), std::chrono::milliseconds(1000), lookup);
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    int answered = 0;
    std::vector<int> ran(32, 0);
    for (int i = 0; i < 32; ++i) {
        threads.emplace_back([&, i] {
            // Addresses nobody holds: each probe waits out its bound, reading the table meanwhile.
            const std::uint32_t address =
                (192u << 24) | (168u << 16) | (1u << 8) | static_cast<std::uint32_t>(200 + i);
            ran[static_cast<std::size_t>(i)] = probe->FirstFree(local, {address}).has_value() ? 1 : 0;
        });
    }
    for (std::thread& t : threads) t.join();
    for (int r : ran) answered += r;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-12s probes answered %d/32, wall %.2f s, cpu %.3f s\n", name, answered, wall,
                CpuSeconds() - cpu);
}

}  // namespace

int main(int argc, char** argv) {
    korvane::netnsguard::RequirePrivateNetworkNamespace(argv[0]);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 2000;
    const auto ip = FindSystemTool("ip");
    if (!ip) return 1;
    // Permanent entries fill the table as a busy segment (or a router's) would.
    for (int i = 0; i < entries; ++i) {
        CommandSpec add;
        add.program = *ip;
        const std::string address = "10.9." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
        add.arguments = {"neigh", "add",       address, "lladdr", "02:00:00:00:00:01",
                         "nud",   "permanent", "dev",   "kv0"};
        RunCommand(add);
    }
    const std::uint32_t local = ParseDottedQuad("192.168.1.100").value_or(0);
    std::printf("neighbour table: %d extra entries\n", entries);
    Run("whole table", NeighbourLookup::WholeTable, local);
    Run("per address", NeighbourLookup::PerAddress, local);
    return 0;
}
