// The system's neighbour probe on a segment whose other side (192.168.1.250) answers for its
// address: found held with its link address, a silent address free; by the per-address lookup and
// by whole-table reads, also when the table holds thousands of entries (many netlink messages).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/CommandRunner.h"
#include "platform/LocalAddressTable.h"
#include "platform/NeighbourProbe.h"

namespace korvane::transport {
namespace {

void FillTable(int entries) {
    const auto ip = platform::FindSystemTool("ip");
    ASSERT_TRUE(ip);
    const std::string batch = "/tmp/korvane-neigh-" + std::to_string(::getpid());
    {
        std::ofstream out(batch);
        for (int i = 0; i < entries; ++i) {
            out << "neigh replace 10.9." << i / 250 << '.' << 1 + i % 250
                << " lladdr 02:00:00:00:00:01 nud permanent dev kv0\n";
        }
    }
    platform::CommandSpec add;
    add.program = *ip;
    add.arguments = {"-batch", batch};
    add.deadline = std::chrono::seconds(60);
    EXPECT_TRUE(platform::RunCommand(add).Succeeded());
    std::remove(batch.c_str());
}

TEST(SystemNeighbourProbe, FindsTheHolderAndTheFreeAddressWhateverTheTableSize) {
    const std::uint32_t local = *platform::ParseDottedQuad("192.168.1.100");
    const std::uint32_t held = *platform::ParseDottedQuad("192.168.1.250");
    const std::uint32_t silent = *platform::ParseDottedQuad("192.168.1.240");
    for (const int entries : {0, 3000}) {
        if (entries > 0) FillTable(entries);
        for (const platform::NeighbourLookup lookup :
             {platform::NeighbourLookup::PerAddress, platform::NeighbourLookup::WholeTable}) {
            const auto probe = platform::SystemNeighbourProbe(platform::SystemAddressSource(),
                                                              std::chrono::milliseconds(1500), lookup);
            const auto outcome = probe->FirstFree(local, {held, silent});
            ASSERT_TRUE(outcome) << entries;
            ASSERT_EQ(outcome->held.size(), 1u) << entries;
            EXPECT_EQ(outcome->held[0].address, held);
            EXPECT_EQ(outcome->held[0].linkAddress.size(), 17u) << outcome->held[0].linkAddress;
            EXPECT_EQ(outcome->firstFree, std::optional<std::size_t>(1)) << entries;
        }
    }
}

TEST(SystemNeighbourProbe, KnownLinkAddressesAreWhatTheTableHoldsForTheAddressesAsked) {
    const std::uint32_t local = *platform::ParseDottedQuad("192.168.1.100");
    const std::uint32_t held = *platform::ParseDottedQuad("192.168.1.250");
    const std::uint32_t silent = *platform::ParseDottedQuad("192.168.1.240");
    const std::uint32_t permanent = *platform::ParseDottedQuad("10.9.0.1");
    for (const platform::NeighbourLookup lookup :
         {platform::NeighbourLookup::PerAddress, platform::NeighbourLookup::WholeTable}) {
        const auto probe = platform::SystemNeighbourProbe(platform::SystemAddressSource(),
                                                          std::chrono::milliseconds(1500), lookup);
        ASSERT_TRUE(probe->FirstFree(local, {held}));  // the kernel learns the other side
        FillTable(1);
        const auto known = probe->KnownLinkAddresses(local, {held, silent, permanent});
        ASSERT_EQ(known.size(), 2u);
        EXPECT_EQ(known.at(held).size(), 17u) << known.at(held);
        EXPECT_EQ(known.at(permanent), "02:00:00:00:00:01");
        // No interface of this computer holds that address: no table to read.
        EXPECT_TRUE(probe->KnownLinkAddresses(*platform::ParseDottedQuad("10.99.0.1"), {held}).empty());
    }
}

}  // namespace
}  // namespace korvane::transport
