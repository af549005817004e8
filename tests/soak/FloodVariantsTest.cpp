// The malformed datagrams of korvane-camsim's flood mode are what its help promises: never empty,
// up to 1500 bytes, and accepted or refused by the receivers' tests as stated there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tools/camsim/Flood.h"
#include "tools/camsim/SimCamera.h"
#include "transport/SearchChannel.h"

namespace korvane::camsim {
namespace {

// As a receiver sees it: at most 1400 bytes in a zero-filled buffer.
bool Accepted(CameraProtocol protocol, const std::vector<std::uint8_t>& datagram) {
    std::array<std::uint8_t, transport::kReceiveBufferSize> buffer{};
    const std::size_t received = std::min(datagram.size(), buffer.size());
    std::memcpy(buffer.data(), datagram.data(), received);
    return protocol == CameraProtocol::Dh ? dh::ValidateDhDatagram(buffer.data(), received).has_value()
                                          : moi::ValidateMoiDatagram(buffer.data(), received).has_value();
}

TEST(FloodVariants, NeverEmptyAtMost1500BytesAndAcceptedOnlyWhereTheHelpSaysSo) {
    std::string error;
    const auto cameras = GenerateCameras(1, 1, CameraDefaults{}, &error);
    ASSERT_TRUE(cameras) << error;
    enum Kind { Cut, Padded, WrongMagic, WrongCommand, Random };
    for (const SimCamera& camera : *cameras) {
        const CameraProtocol protocol = camera.protocol;
        SCOPED_TRACE(protocol == CameraProtocol::Dh ? "DH" : "MO_I");
        const auto reply =
            protocol == CameraProtocol::Dh ? BuildDhSearchReply(camera) : BuildMoiSearchReply(camera);
        ASSERT_TRUE(Accepted(protocol, reply));
        const std::size_t header = protocol == CameraProtocol::Dh ? 4 : 23;
        std::mt19937 random(1);
        bool pastReceiveBuffer = false;
        for (int i = 0; i < 400; ++i) {
            const int kind = i % kFloodVariants;
            SCOPED_TRACE(kind);
            const auto datagram = FloodVariant(protocol, reply, kind, random);
            ASSERT_FALSE(datagram.empty());
            ASSERT_LE(datagram.size(), 1500u);
            bool accepted = false;
            switch (kind) {
                case Cut:
                    ASSERT_LT(datagram.size(), reply.size());
                    accepted = datagram.size() >= header;
                    break;
                case Padded:
                    ASSERT_GT(datagram.size(), reply.size());
                    pastReceiveBuffer = pastReceiveBuffer || datagram.size() > transport::kReceiveBufferSize;
                    accepted = protocol == CameraProtocol::Dh;
                    break;
                default:
                    accepted = false;
                    break;
            }
            EXPECT_EQ(Accepted(protocol, datagram), accepted) << "size " << datagram.size();
        }
        EXPECT_TRUE(pastReceiveBuffer);
    }
}

}  // namespace
}  // namespace korvane::camsim
