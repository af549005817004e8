// The drawn search ports, without sockets.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "protocols/builtin/BuiltinProtocols.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "protocols/onvif/WsDiscovery.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

// Random bytes handed out in order, two a draw.
platform::RandomSource Bytes(std::vector<std::uint8_t> bytes) {
    auto queue = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    auto next = std::make_shared<std::size_t>(0);
    return [queue, next](std::span<std::uint8_t> out) {
        for (std::uint8_t& b : out) b = *next < queue->size() ? (*queue)[(*next)++] : 0x55;
    };
}

TEST(PortChooser, TurnsFifteenRandomBitsIntoAPortAndDrawsAgainForADiscoveryPort) {
    // Big-endian 16-bit draws, the top bit dropped: what each gives, 0 where it is drawn again.
    const struct {
        std::uint8_t high, low;
        std::uint16_t port;
    } draws[] = {
        {0x21, 0x98, 0},                          // 8600
        {0x27, 0x10, 0},                          // 10000
        {0x0e, 0x76, 0},                          // 3702
        {0x0a, 0x8e, 2702},  {0x00, 0x00, 1000},  // below 1000: plus 1000
        {0x03, 0xe7, 1999},                       // 999
        {0x03, 0xe8, 1000},                       // 1000
        {0xff, 0xff, 32767},                      // the top bit is not used
        {0x80, 0x00, 1000},                       // 0 after the top bit
        {0xa1, 0x98, 0},                          // 8600 after the top bit
        {0x7f, 0xfe, 32766},
    };
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> expected;
    for (const auto& d : draws) {
        bytes.push_back(d.high);
        bytes.push_back(d.low);
        if (d.port != 0) expected.push_back(d.port);
    }
    PortChooser ports(builtin::Protocols().DiscoveryPorts(), Bytes(bytes));
    std::vector<std::uint16_t> got;
    for (std::size_t i = 0; i < expected.size(); ++i) got.push_back(ports.Next());
    EXPECT_EQ(got, expected);
}

TEST(PortChooser, TwoChoosersMadeAtOnceDrawApart) {
    PortChooser first(builtin::Protocols().DiscoveryPorts());
    PortChooser second(builtin::Protocols().DiscoveryPorts());
    std::vector<std::uint16_t> a, b;
    for (int i = 0; i < 8; ++i) {
        a.push_back(first.Next());
        b.push_back(second.Next());
    }
    // Equal only if the kernel gave both the same 120 bits.
    EXPECT_NE(a, b);
    // And every draw of many, as many as two channels of five slots with retries take, stays in range.
    int discovery = 0, outside = 0;
    for (int draw = 0; draw < 100000; ++draw) {
        const std::uint16_t port = first.Next();
        discovery += builtin::Protocols().IsDiscoveryPort(port) ? 1 : 0;
        outside += port < 1000 || port > 32767 ? 1 : 0;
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
