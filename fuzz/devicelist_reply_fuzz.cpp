// Datagrams on the DH and MO_I sockets as the receivers hand them on: the validator, then the
// reply handler into AddDevice, with clears in between. After every datagram the rows are exactly
// those that a scan of the earlier rows for the same address would have let in, in order, so no two
// share an address, and each row shows its own entry. Each step checks the rows it may have added
// and the count (rows never change once added); the end checks every row again.
//
// Input: byte 0 picks the computer's address table (bit 0: unreadable) and the language (bits
// 1-2); then steps of [op][length, 2 bytes little-endian][datagram]. op % 3: 0 DH datagram,
// 1 MO_I datagram, 2 clear the list; (op >> 2) % 5 is the socket slot.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DeviceList.h"
#include "core/SubnetTest.h"
#include "device/DeviceRecord.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzUtf8.h"
#include "platform/LocalAddressTable.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/dh/DhRow.h"
#include "protocols/moi/MoiProtocol.h"
#include "protocols/moi/MoiRow.h"
#include "transport/SearchChannel.h"
#include "util/NameDisplay.h"

using namespace korvane;
using device::ReadText;

namespace {

std::vector<platform::AddressRow> ComputerTable() {
    return {{0x7F000001, 0xFF000000, 1, "lo"},
            {0xC0A80164, 0xFFFFFF00, 2, "kv0"},
            {0x0A010203, 0xFFFF0000, 3, "kv1"},
            {0xC0A807C8, 0xFFFFFF80, 4, "kv2"}};
}

// Built once: the default address sources that the options start from may watch the kernel.
const core::DeviceListOptions& OptionsFor(const std::optional<std::vector<platform::AddressRow>>& table) {
    static const auto make = [](std::optional<std::vector<platform::AddressRow>> rows) {
        core::DeviceListOptions options;
        options.subnetAddresses = std::make_shared<platform::FixedAddressSource>(std::move(rows));
        return options;
    };
    static const core::DeviceListOptions readable = make(ComputerTable());
    static const core::DeviceListOptions unreadable = make(std::nullopt);
    return table ? readable : unreadable;
}

struct Expected {
    device::DeviceRecord record;
    std::int32_t socketIndex;
    std::int32_t protocol;
};

// Rows from `first` on; the list only ever appends, so the rows before it were checked already.
void CheckRows(const core::DeviceList& list, const std::vector<Expected>& expected,
               const std::optional<std::vector<platform::AddressRow>>& table, std::string_view mismatchText,
               std::uint64_t generation, std::size_t first) {
    FUZZ_CHECK(list.RowCount() == expected.size());
    const core::DeviceList::Snapshot snapshot = list.RowsSince(generation, first);
    FUZZ_CHECK(snapshot.generation == generation);
    FUZZ_CHECK(snapshot.first == std::min(first, expected.size()));
    const std::vector<core::DeviceRow>& rows = snapshot.rows;
    FUZZ_CHECK(snapshot.first + rows.size() == expected.size());
    first = snapshot.first;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const core::DeviceRow& row = rows[i];
        const device::DeviceEntry& entry = row.entry;
        const Expected& wanted = expected[first + i];
        FUZZ_CHECK(std::memcmp(&entry.record, &wanted.record, sizeof entry.record) == 0);
        FUZZ_CHECK(entry.socketIndex == wanted.socketIndex);
        FUZZ_CHECK(entry.protocol == wanted.protocol);

        // The row's texts come from its own entry.
        const std::string_view ip = ReadText(entry.record.ip);
        const bool sameSubnet = core::InLocalSubnet(table, ip, ReadText(entry.record.mask));
        FUZZ_CHECK(entry.sameSubnet == (sameSubnet ? 1 : 0));
        if (!table) FUZZ_CHECK(entry.sameSubnet == 1);
        if (sameSubnet) {
            FUZZ_CHECK(row.address ==
                       std::string(ip) + ":" + std::to_string(device::GetHttpPort(entry.record)));
        } else {
            FUZZ_CHECK(row.address == mismatchText);
        }
        FUZZ_CHECK(row.kind ==
                   builtin::Protocols().Kind(entry.protocol, ReadText(entry.record.systemVersion)));
        FUZZ_CHECK(row.name == util::DisplayName(ReadText(entry.record.name)));
        FUZZ_CHECK(fuzz::DecodeUtf8(row.name).has_value());
        FUZZ_CHECK(row.p2pId == ReadText(entry.record.p2pId));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::optional<std::vector<platform::AddressRow>> table =
        (data[0] & 1) != 0 ? std::nullopt : std::optional(ComputerTable());
    texts::UiTextTable texts{};
    texts::FillUiTexts(texts, (data[0] >> 1) & 3);
    const std::string mismatchText(texts.Slot(8));

    core::DeviceList list(texts, OptionsFor(table));
    std::size_t notified = 0;
    list.SetRowsAddedNotifier([&notified] { ++notified; });

    std::vector<Expected> expected;
    std::size_t added = 0;
    // Every camera the list showed, the rows and the new identities at listed addresses.
    std::size_t cameras = 0;
    std::uint64_t generation = 0;
    std::size_t pos = 1;
    while (pos + 3 <= size) {
        const std::uint8_t op = data[pos];
        const std::size_t declared = data[pos + 1] | static_cast<std::size_t>(data[pos + 2]) << 8;
        pos += 3;
        const std::size_t length = std::min(declared, size - pos);
        const std::uint8_t* datagram = data + pos;
        pos += length;
        const std::int32_t socketIndex = (op >> 2) % 5;

        if (op % 3 == 2) {
            cameras += list.CamerasSince(generation, 0).rows.size();
            list.ClearDeviceList();
            expected.clear();
            ++generation;
            CheckRows(list, expected, table, mismatchText, generation, 0);
            continue;
        }
        // The receive buffer: zero-filled, 1400 bytes, a longer datagram cut to it.
        std::array<std::uint8_t, transport::kReceiveBufferSize> buffer{};
        const std::size_t received = std::min(length, buffer.size());
        if (received > 0) std::memcpy(buffer.data(), datagram, received);

        std::optional<device::DeviceRecord> record;
        if (op % 3 == 0) {
            if (const auto reply = dh::ValidateDhDatagram(buffer.data(), received)) {
                protocols::ChannelSource::HandReply(
                    dh::DhFormat(), reply->command, reply->payload, socketIndex,
                    [&](const device::DeviceEntry& e) { (&list)->AddEntry(e); });
                if (reply->command == dh::kDhSearchReply) record = device::RecordFromBytes(reply->payload);
            }
        } else if (const auto reply = moi::ValidateMoiDatagram(buffer.data(), received)) {
            protocols::ChannelSource::HandReply(moi::MoiFormat(), reply->command, reply->payload, socketIndex,
                                                [&](const device::DeviceEntry& e) { (&list)->AddEntry(e); });
            record = moi::MoiReplyToRecord(reply->payload);
        }
        const std::size_t before = expected.size();
        if (record) {
            const std::string_view ip = ReadText(record->ip);
            const bool duplicate = std::any_of(expected.begin(), expected.end(), [&](const Expected& e) {
                return ReadText(e.record.ip) == ip;
            });
            if (!duplicate) {
                expected.push_back({*record, socketIndex, op % 3 == 0 ? dh::kProtocolDh : moi::kProtocolMoi});
                ++added;
            }
        }
        CheckRows(list, expected, table, mismatchText, generation, before);
    }
    // Once more as a whole: no row changed after it was added.
    CheckRows(list, expected, table, mismatchText, generation, 0);
    cameras += list.CamerasSince(generation, 0).rows.size();
    FUZZ_CHECK(added <= cameras);
    FUZZ_CHECK(notified == cameras);
    return 0;
}
