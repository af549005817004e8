// DuplicateFilter: a reply that reaches a slot by socket and by helper is handed on once; a camera
// that answers twice is still heard twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/DuplicateFilter.h"

namespace korvane::transport {
namespace {

using namespace std::chrono_literals;

TEST(DuplicateFilter, PassesTheNthCopyOnceWhicheverPathBringsItFirst) {
    const ReplyPath S = ReplyPath::Socket, H = ReplyPath::Helper;
    const struct {
        const char* name;
        std::vector<ReplyPath> arrivals;
        std::vector<bool> admitted;
    } cases[] = {
        {"one copy by socket", {S}, {true}},
        {"one copy by helper", {H}, {true}},
        {"socket then helper", {S, H}, {true, false}},
        {"helper then socket", {H, S}, {true, false}},
        {"two replies, socket only", {S, S}, {true, true}},
        {"two replies, helper only", {H, H}, {true, true}},
        {"two replies, both paths interleaved", {S, H, H, S}, {true, false, true, false}},
        {"socket ahead by two", {S, S, H, H, H}, {true, true, false, false, true}},
    };
    const std::vector<std::uint8_t> reply(324, 0x44);
    for (const auto& c : cases) {
        DuplicateFilter filter;
        const auto now = DuplicateFilter::Clock::now();
        std::vector<bool> admitted;
        for (const ReplyPath path : c.arrivals)
            admitted.push_back(filter.Admit(path, reply.data(), reply.size(), now));
        EXPECT_EQ(admitted, c.admitted) << c.name;
    }
}

TEST(DuplicateFilter, KeepsDifferentBytesApartAndForgetsOldCopies) {
    DuplicateFilter filter(10s);
    const auto t0 = DuplicateFilter::Clock::now();
    std::vector<std::uint8_t> a(324, 1), b(324, 1);
    b[323] = 2;
    EXPECT_TRUE(filter.Admit(ReplyPath::Socket, a.data(), a.size(), t0));
    EXPECT_TRUE(filter.Admit(ReplyPath::Helper, b.data(), b.size(), t0));
    EXPECT_FALSE(filter.Admit(ReplyPath::Helper, a.data(), a.size(), t0 + 1s));
    // A shorter datagram with the same leading bytes is another reply.
    EXPECT_TRUE(filter.Admit(ReplyPath::Helper, a.data(), a.size() - 1, t0 + 1s));
    // Long after, the same bytes are a new answer to a new search.
    EXPECT_TRUE(filter.Admit(ReplyPath::Helper, b.data(), b.size(), t0 + 30s));
}

TEST(DuplicateFilter, StaysBoundedUnderAFlood) {
    DuplicateFilter filter(10s, 64);
    const auto now = DuplicateFilter::Clock::now();
    std::vector<std::uint8_t> reply(8, 0);
    for (std::uint32_t i = 0; i < 10000; ++i) {
        reply[0] = static_cast<std::uint8_t>(i);
        reply[1] = static_cast<std::uint8_t>(i >> 8);
        EXPECT_TRUE(filter.Admit(ReplyPath::Socket, reply.data(), reply.size(), now));
    }
}

}  // namespace
}  // namespace korvane::transport
