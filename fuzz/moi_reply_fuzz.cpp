// A datagram on an MO_I socket, as the receiver handles it: the acceptance test, then the
// conversion of the reply body into a record; and the record back out as a set request.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "device/DeviceRecord.h"
#include "fuzz/FuzzCheck.h"
#include "protocols/moi/MoiProtocol.h"
#include "transport/SearchChannel.h"

using namespace korvane;

namespace {

bool AllZero(const void* bytes, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    return std::all_of(p, p + count, [](std::uint8_t b) { return b == 0; });
}

template <std::size_t N>
bool Terminated(const char (&slot)[N]) {
    return std::memchr(slot, 0, N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, transport::kReceiveBufferSize> buffer{};
    const std::size_t received = std::min(size, buffer.size());
    if (received > 0) std::memcpy(buffer.data(), data, received);

    const auto reply = moi::ValidateMoiDatagram(buffer.data(), received);
    const auto bare = moi::ValidateMoiDatagram(data, received);
    FUZZ_CHECK(reply.has_value() == bare.has_value());
    if (!reply) return 0;

    FUZZ_CHECK(received >= moi::kMoiHeaderSize);
    FUZZ_CHECK(std::memcmp(data, "MO_I", 4) == 0 && data[4] == 1 && data[5] == 0);
    FUZZ_CHECK(reply->command == 1 && reply->length == 65);
    FUZZ_CHECK(reply->payload == buffer.data() + moi::kMoiHeaderSize);

    const std::uint8_t* body = reply->payload;
    const device::DeviceRecord record = moi::MoiReplyToRecord(body);

    // Every text that the conversion writes ends inside its own slot.
    FUZZ_CHECK(Terminated(record.ip) && Terminated(record.mask) && Terminated(record.gateway) &&
               Terminated(record.dns) && Terminated(record.systemVersion) && Terminated(record.appVersion));
    FUZZ_CHECK(device::ReadText(record.extraAddress) == "0.0.0.0");
    FUZZ_CHECK(std::memcmp(record.p2pId, body, 13) == 0 &&
               AllZero(record.p2pId + 13, sizeof record.p2pId - 13));
    FUZZ_CHECK(std::memcmp(record.name, body + 13, 21) == 0 &&
               AllZero(record.name + 21, sizeof record.name - 21));
    FUZZ_CHECK(AllZero(record.user, sizeof record.user) && AllZero(record.password, sizeof record.password));
    FUZZ_CHECK(record.dhcp == 0 && record.reserved296 == 0);
    FUZZ_CHECK(AllZero(record.reserved80, sizeof record.reserved80) &&
               AllZero(record.reserved298, sizeof record.reserved298));

    // Printed and parsed again, the addresses, the port and the identifier come back as they arrived.
    const auto set = moi::BuildMoiSetRequest(record);
    FUZZ_CHECK(std::memcmp(set.data() + 66, body + 34, 16) == 0);
    FUZZ_CHECK(set[82] == body[62] && set[83] == body[63]);
    FUZZ_CHECK(std::memcmp(set.data() + 27, body, 13) == 0);
    FUZZ_CHECK(AllZero(set.data() + 40, 26));
    return 0;
}
