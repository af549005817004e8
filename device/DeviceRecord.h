#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvane::device {

// One camera as the DH protocol carries it: 320 bytes, the same in memory and on the wire.
// Numbers are little-endian whatever the host; texts are NUL-terminated and zero-padded.
// Every member is a byte array, so the compiler adds no padding.
struct DeviceRecord {
    char ip[16];
    char mask[16];
    char gateway[16];
    char extraAddress[16];
    char dns[16];
    std::uint8_t reserved80[6];
    std::uint8_t httpPort[2];
    char p2pId[32];
    char name[80];
    char systemVersion[16];
    char appVersion[16];
    char user[32];
    char password[32];
    std::uint8_t reserved296;
    std::uint8_t dhcp;
    std::uint8_t reserved298[22];
};

static_assert(sizeof(DeviceRecord) == 320);
static_assert(std::is_trivially_copyable_v<DeviceRecord>);
static_assert(std::is_standard_layout_v<DeviceRecord>);
static_assert(offsetof(DeviceRecord, mask) == 16);
static_assert(offsetof(DeviceRecord, gateway) == 32);
static_assert(offsetof(DeviceRecord, extraAddress) == 48);
static_assert(offsetof(DeviceRecord, dns) == 64);
static_assert(offsetof(DeviceRecord, reserved80) == 80);
static_assert(offsetof(DeviceRecord, httpPort) == 86);
static_assert(offsetof(DeviceRecord, p2pId) == 88);
static_assert(offsetof(DeviceRecord, name) == 120);
static_assert(offsetof(DeviceRecord, systemVersion) == 200);
static_assert(offsetof(DeviceRecord, appVersion) == 216);
static_assert(offsetof(DeviceRecord, user) == 232);
static_assert(offsetof(DeviceRecord, password) == 264);
static_assert(offsetof(DeviceRecord, reserved296) == 296);
static_assert(offsetof(DeviceRecord, dhcp) == 297);
static_assert(offsetof(DeviceRecord, reserved298) == 298);

inline constexpr std::size_t kDeviceRecordSize = sizeof(DeviceRecord);

// One device-list row's bookkeeping: the record as it arrived plus where and how it arrived.
// An ONVIF camera fills the record's address, mask (of the interface it answered on), HTTP port
// and name; what does not fit the record stands beside it.
struct DeviceEntry {
    DeviceRecord record;
    std::int32_t socketIndex;
    std::int32_t sameSubnet;
    std::int32_t protocol;  // the protocol's registry id (protocols::ProtocolRow::id)
    // ONVIF: the EndpointReference address ("urn:uuid:…"), the camera's identity.
    std::string identity{};
    // ONVIF: the device service's URL as chosen from the XAddrs; empty when none may be contacted,
    // and then why in serviceRefusal.
    std::string serviceUrl{};
    std::string serviceRefusal{};
    // The model where the reply tells it (an ONVIF camera's hardware scope); empty otherwise.
    std::string model{};
};

// A zero-filled record.
DeviceRecord EmptyRecord();
// The record from 320 bytes as they are.
DeviceRecord RecordFromBytes(const std::uint8_t* bytes);
void RecordToBytes(const DeviceRecord& record, std::uint8_t* out);

// Text slots: a reader stops at the first NUL or at the end of the slot, never running into the
// next field. A writer clears the whole slot first and stores at most width - 1 bytes, so the slot
// is always terminated; a longer text is cut to width - 1 bytes. Callers that take user input
// refuse over-long input before it gets here.
std::string_view ReadText(const char* slot, std::size_t width);
void WriteText(char* slot, std::size_t width, std::string_view text);

template <std::size_t N>
std::string_view ReadText(const char (&slot)[N]) {
    return ReadText(slot, N);
}
template <std::size_t N>
void WriteText(char (&slot)[N], std::string_view text) {
    WriteText(slot, N, text);
}

std::uint16_t GetHttpPort(const DeviceRecord& record);
void SetHttpPort(DeviceRecord& record, std::uint16_t port);
bool IsDhcp(const DeviceRecord& record);
void SetDhcp(DeviceRecord& record, bool on);

// The eight fields a set request carries, copied from one record into another.
void CopyNetworkSettings(const DeviceRecord& from, DeviceRecord& to);
// The six of them a camera tells of itself (DHCP switch, addresses, port): no login.
void CopyAddressing(const DeviceRecord& from, DeviceRecord& to);
// Wipes the password slot (util::WipeBytes), so that no copy of a record keeps the password once
// the request that carried it is sent.
void WipePassword(DeviceRecord& record);

}  // namespace korvane::device
