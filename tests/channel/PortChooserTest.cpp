// The drawn search ports, without sockets.
#include <gtest/gtest.h>

#include "protocols/builtin/BuiltinProtocols.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "protocols/onvif/WsDiscovery.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

// Seeds (current times, as the window and korvane-cli seed it) whose draws gave a discovery port
// among a channel's five slots before such draws were refused: the draw number and what it gave.
TEST(PortChooser, NeverGivesADiscoveryPort) {
    const struct {
        std::uint32_t seed;
        int draw;
        std::uint16_t formerly;
    } hits[] = {
        {2765, 3, 10000}, {2779, 1, 10000},  {5027, 0, 3702},  {6288, 2, 10000},
        {11676, 0, 8600}, {13577, 0, 10000}, {14868, 1, 8600}, {16469, 4, 8600},
    };
    for (const auto& hit : hits) {
        PortChooser ports(hit.seed, builtin::Protocols().DiscoveryPorts());
        for (int draw = 0; draw < 5; ++draw) {
            const std::uint16_t port = ports.Next();
            EXPECT_FALSE(builtin::Protocols().IsDiscoveryPort(port))
                << "seed " << hit.seed << " draw " << draw;
            EXPECT_TRUE(port >= 1000 && port <= 32767) << port;
        }
    }
    // And a sweep: every draw of many seeds, as many as two channels of five slots with retries take.
    int discovery = 0, outside = 0;
    for (std::uint32_t seed = 0; seed < 40000; ++seed) {
        PortChooser ports(seed, builtin::Protocols().DiscoveryPorts());
        for (int draw = 0; draw < 12; ++draw) {
            const std::uint16_t port = ports.Next();
            discovery += builtin::Protocols().IsDiscoveryPort(port) ? 1 : 0;
            outside += port < 1000 || port > 32767 ? 1 : 0;
        }
    }
    EXPECT_EQ(discovery, 0);
    EXPECT_EQ(outside, 0);
}

TEST(SearchPorts, FixedBaseLaysOutDhThenMoiThenOnvifAndKeepsClearOfDiscoveryPorts) {
    EXPECT_EQ(FixedSearchPort(20000, dh::kDhPortOffset, 0), 20000);
    EXPECT_EQ(FixedSearchPort(20000, dh::kDhPortOffset, 4), 20004);
    EXPECT_EQ(FixedSearchPort(20000, moi::kMoiPortOffset, 0), 20005);
    EXPECT_EQ(FixedSearchPort(20000, moi::kMoiPortOffset, 4), 20009);
    EXPECT_EQ(FixedSearchPort(20000, onvif::kOnvifPortOffset, 0), 20010);
    EXPECT_EQ(FixedSearchPort(20000, onvif::kOnvifPortOffset, 4), 20014);
    EXPECT_EQ(kSearchPortSpan, 15);
    const struct {
        long base;
        bool fits;
    } bases[] = {{20000, true}, {1024, true},  {1023, false}, {65521, true}, {65522, false},
                 {8585, true},  {8586, false}, {8600, false}, {9986, false}, {10001, true},
                 {3687, true},  {3688, false}, {0, false},    {-5, false},   {70000, false}};
    for (const auto& b : bases) EXPECT_EQ(builtin::Protocols().SearchPortBaseFits(b.base), b.fits) << b.base;
}

}  // namespace
}  // namespace korvane::transport
