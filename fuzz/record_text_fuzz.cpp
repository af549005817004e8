// The record's text accessors on a record as any camera may send it, and on any text written into it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "device/DeviceRecord.h"
#include "fuzz/FuzzCheck.h"

using namespace korvane;

namespace {

// Splits the input into a record and a text, then tries reading and writing on the text slots one
// at a time. Writes are compared as bytes against the original input, which shows both the slot's
// new content and that its neighbours kept theirs. The port and DHCP accessors follow on a
// separate copy. Offsets in the struct double as offsets in the byte form, so the two layouts must
// agree.
struct Slot {
    std::size_t offset;
    std::size_t width;
};

// The offsets follow the struct, but the widths are typed by hand: resizing a text field means
// changing its entry here too.
constexpr Slot kTextSlots[] = {
    {offsetof(device::DeviceRecord, ip), 16},         {offsetof(device::DeviceRecord, mask), 16},
    {offsetof(device::DeviceRecord, gateway), 16},    {offsetof(device::DeviceRecord, extraAddress), 16},
    {offsetof(device::DeviceRecord, dns), 16},        {offsetof(device::DeviceRecord, p2pId), 32},
    {offsetof(device::DeviceRecord, name), 80},       {offsetof(device::DeviceRecord, systemVersion), 16},
    {offsetof(device::DeviceRecord, appVersion), 16}, {offsetof(device::DeviceRecord, user), 32},
    {offsetof(device::DeviceRecord, password), 32},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first 320 bytes are the record (zero past a short input), the rest a text to store.
    std::array<std::uint8_t, device::kDeviceRecordSize> in{};
    const std::size_t recordBytes = std::min(size, in.size());
    if (recordBytes > 0) std::memcpy(in.data(), data, recordBytes);
    // Cannot wrap, since recordBytes is at most size: 500 bytes leave a text of 180, and 100 bytes
    // leave an empty one.
    const std::string_view text(reinterpret_cast<const char*>(data) + recordBytes, size - recordBytes);

    const device::DeviceRecord record = device::RecordFromBytes(in.data());
    const auto* base = reinterpret_cast<const char*>(&record);
    for (const Slot& slot : kTextSlots) {
        const char* start = base + slot.offset;
        const std::string_view read = device::ReadText(start, slot.width);
        // The result is a view into the record, not a copy, so it must not outlive the record.
        FUZZ_CHECK(read.data() == start);
        FUZZ_CHECK(read.size() <= slot.width);
        FUZZ_CHECK(std::memchr(read.data(), 0, read.size()) == nullptr);
        // A text may fill its slot without a NUL. The width test comes first so that start[width],
        // which belongs to the next field, is not read.
        FUZZ_CHECK(read.size() == slot.width || start[read.size()] == 0);

        // A fresh copy for each slot; otherwise an earlier slot's write would show up as a change
        // outside this one.
        device::DeviceRecord written = record;
        auto* writtenBase = reinterpret_cast<char*>(&written);
        device::WriteText(writtenBase + slot.offset, slot.width, text);
        // The last byte is kept for the NUL: in a 16-byte slot a 20-byte text stores 15 bytes, a
        // 5-byte text stores 5 and leaves 11 zeros. A NUL inside the text counts as an ordinary
        // byte here.
        const std::size_t stored = std::min(text.size(), slot.width - 1);
        std::array<std::uint8_t, device::kDeviceRecordSize> out{};
        device::RecordToBytes(written, out.data());
        // Only the slot changes: the text's first width - 1 bytes, then zeros to the slot's end.
        FUZZ_CHECK(std::memcmp(out.data(), in.data(), slot.offset) == 0);
        FUZZ_CHECK(std::memcmp(out.data() + slot.offset + slot.width, in.data() + slot.offset + slot.width,
                               in.size() - slot.offset - slot.width) == 0);
        FUZZ_CHECK(stored == 0 || std::memcmp(out.data() + slot.offset, text.data(), stored) == 0);
        FUZZ_CHECK(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(slot.offset + stored),
                               out.begin() + static_cast<std::ptrdiff_t>(slot.offset + slot.width),
                               [](std::uint8_t b) { return b == 0; }));
    }

    device::DeviceRecord numbers = record;
    const std::uint16_t port = device::GetHttpPort(record);
    device::SetHttpPort(numbers, port);
    // Writing back the port just read must leave the record identical, so both accessors have to
    // agree on its byte order.
    FUZZ_CHECK(std::memcmp(&numbers, &record, sizeof record) == 0);
    // Comes after the whole-record comparison because it may change the field: a dhcp value of 7
    // reads as true and is written back as 1.
    device::SetDhcp(numbers, device::IsDhcp(record));
    FUZZ_CHECK(numbers.dhcp == (record.dhcp != 0 ? 1 : 0));
    return 0;
}
