// A datagram on a DH socket, as the receiver handles it: the validator, then the record that the
// reply handler reads from the payload.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "device/DeviceRecord.h"
#include "fuzz/FuzzCheck.h"
#include "protocols/dh/DhProtocol.h"
#include "transport/SearchChannel.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // recvfrom cuts a longer datagram to the 1400-byte buffer, which is zero-filled before each receive.
    std::array<std::uint8_t, transport::kReceiveBufferSize> buffer{};
    const std::size_t received = std::min(size, buffer.size());
    if (received > 0) std::memcpy(buffer.data(), data, received);

    const auto reply = dh::ValidateDhDatagram(buffer.data(), received);
    // The same datagram in a buffer exactly its size: the sanitizer sees any read past its end,
    // and the zeros behind it in the receive buffer must not change the verdict.
    const auto bare = dh::ValidateDhDatagram(data, received);
    FUZZ_CHECK(reply.has_value() == bare.has_value());
    if (!reply) return 0;

    FUZZ_CHECK(received >= 4);
    FUZZ_CHECK(data[0] == 0x44 && data[1] == 0x48 && data[2] == 0x01 && data[3] == 0x08);
    FUZZ_CHECK(reply->command == dh::kDhSearchReply);
    FUZZ_CHECK(reply->length == static_cast<std::int32_t>(received - 4));
    FUZZ_CHECK(reply->payload == buffer.data() + 4);

    const device::DeviceRecord record = device::RecordFromBytes(reply->payload);
    std::array<std::uint8_t, device::kDeviceRecordSize> bytes{};
    device::RecordToBytes(record, bytes.data());
    FUZZ_CHECK(std::memcmp(bytes.data(), buffer.data() + 4, bytes.size()) == 0);

    std::size_t total = 0;
    for (const auto text : {device::ReadText(record.ip), device::ReadText(record.mask),
                            device::ReadText(record.p2pId), device::ReadText(record.name),
                            device::ReadText(record.systemVersion), device::ReadText(record.appVersion)}) {
        total += text.size();
    }
    FUZZ_CHECK(total <= device::kDeviceRecordSize);
    (void)device::GetHttpPort(record);
    return 0;
}
