#include "device/DeviceRecord.h"

#include <cstring>

#include "util/SecretText.h"

namespace korvane::device {

DeviceRecord EmptyRecord() {
    DeviceRecord record;
    std::memset(&record, 0, sizeof record);
    return record;
}

DeviceRecord RecordFromBytes(const std::uint8_t* bytes) {
    DeviceRecord record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

void RecordToBytes(const DeviceRecord& record, std::uint8_t* out) {
    std::memcpy(out, &record, sizeof record);
}

std::string_view ReadText(const char* slot, std::size_t width) {
    // A text that fills its slot has no NUL, so the width then bounds the result.
    const void* nul = std::memchr(slot, 0, width);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - slot) : width;
    return {slot, length};
}

void WriteText(char* slot, std::size_t width, std::string_view text) {
    std::memset(slot, 0, width);
    if (width == 0) return;
    // One byte stays free for the NUL: in a 16-byte slot a 20-byte text keeps 15 bytes.
    const std::size_t length = text.size() < width - 1 ? text.size() : width - 1;
    // An empty string_view may carry a null pointer, which memcpy must not be given.
    if (length > 0) std::memcpy(slot, text.data(), length);
}

std::uint16_t GetHttpPort(const DeviceRecord& record) {
    // The low byte comes first: 0x90, 0x1F gives 0x1F90, port 8080.
    return static_cast<std::uint16_t>(record.httpPort[0] | (record.httpPort[1] << 8));
}

void SetHttpPort(DeviceRecord& record, std::uint16_t port) {
    record.httpPort[0] = static_cast<std::uint8_t>(port & 0xFF);
    record.httpPort[1] = static_cast<std::uint8_t>(port >> 8);
}

bool IsDhcp(const DeviceRecord& record) {
    return record.dhcp != 0;
}

void SetDhcp(DeviceRecord& record, bool on) {
    record.dhcp = on ? 1 : 0;
}

void CopyNetworkSettings(const DeviceRecord& from, DeviceRecord& to) {
    CopyAddressing(from, to);
    WriteText(to.user, ReadText(from.user));
    WriteText(to.password, ReadText(from.password));
}

void CopyAddressing(const DeviceRecord& from, DeviceRecord& to) {
    to.dhcp = from.dhcp;
    to.httpPort[0] = from.httpPort[0];
    to.httpPort[1] = from.httpPort[1];
    WriteText(to.ip, ReadText(from.ip));
    WriteText(to.mask, ReadText(from.mask));
    WriteText(to.gateway, ReadText(from.gateway));
    WriteText(to.dns, ReadText(from.dns));
}

void WipePassword(DeviceRecord& record) {
    util::WipeBytes(record.password, sizeof(record.password));
}

}  // namespace korvane::device
