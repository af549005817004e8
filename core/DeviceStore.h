#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "device/DeviceRecord.h"
#include "platform/LocalAddressTable.h"

namespace korvane::core {

// One list row: its four column texts and the entry it owns.
struct DeviceRow {
    std::string kind;     // column 0: "H", "J", "AJ" or "ONVIF"
    std::string name;     // column 1: the name converted for display
    std::string address;  // column 2: "%s:%d" or the subnet-mismatch text
    std::string p2pId;    // column 3: the P2P ID, or an ONVIF camera's endpoint
    device::DeviceEntry entry;
};

// The most rows the list holds: anyone on a segment can answer a search with any number of
// made-up cameras, and the list must not grow without bound.
inline constexpr std::size_t kMaxRows = 10000;
// How many different addresses past kMaxRows are told apart for LeftOutCount.
inline constexpr std::size_t kMaxLeftOutCounted = 100000;
// How many cameras the identity list keeps; later identities are counted, not kept.
inline constexpr std::size_t kMaxIdentities = 10000;

using AddressTable = std::optional<std::vector<platform::AddressRow>>;

// The row of a camera: its columns by the subnet test against `table`. Pure; any thread.
DeviceRow MakeRow(const device::DeviceEntry& entry, const AddressTable& table, std::string_view mismatchText);

// The list of cameras found: one row per address in the order they answered, with the address
// index and the row limit, and beside it every camera by identity. Both name their cameras in one
// list of cameras (every camera that is the first at its address or the first of its identity,
// in the order they answered), which the window shows. It does no I/O and calls nobody; every
// member takes its own lock and may be called from any thread.
class DeviceStore {
public:
    // Keeps the camera in the identity list and, when its address is new and the list has room,
    // appends its row by the subnet test against `*table`; Added when the list of cameras grew.
    // Without a table a new camera is not added but asked for (NeedTable), so that a repeated
    // reply costs no read of the address table.
    enum class AddResult { Added, NotAdded, NeedTable };
    AddResult Add(const device::DeviceEntry& entry, const AddressTable* table);
    // Empties both lists and starts a new generation.
    void Clear();

    // Writes the six network fields of a set request (not its login) into row `row`'s entry;
    // false when there is no such row. The entry as changed is returned through `changed`.
    bool ChangeSettings(std::size_t row, const device::DeviceRecord& settings, device::DeviceEntry* changed);
    // The same for camera `camera` of the list of cameras.
    bool ChangeCameraSettings(std::size_t camera, const device::DeviceRecord& settings,
                              device::DeviceEntry* changed);

    // The text the address column shows for a camera outside every local subnet.
    void SetMismatchText(std::string text);
    std::string MismatchText() const;

    std::size_t RowCount() const;
    std::optional<DeviceRow> Row(std::size_t index) const;
    std::vector<DeviceRow> Rows() const;
    // The rows from `first` on. `generation` counts the clears of the list: when the caller's
    // generation is not the current one, the list was emptied since, and all rows come back.
    struct Snapshot {
        std::uint64_t generation = 0;
        std::size_t first = 0;
        std::vector<DeviceRow> rows;
    };
    Snapshot RowsSince(std::uint64_t generation, std::size_t first) const;
    std::uint64_t Generation() const;
    std::size_t LeftOutCount() const;

    // Every camera that answered since the last clear, once per identity, at most kMaxIdentities.
    std::vector<device::DeviceEntry> Identities() const;
    std::size_t IdentitiesLeftOut() const;

    // Every camera once, as RowsSince gives the rows: the rows and the identities together, each
    // camera at each of its addresses once (at most kMaxRows + kMaxIdentities).
    Snapshot CamerasSince(std::uint64_t generation, std::size_t first) const;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Every row's ip text with the number of rows that carry it (applying settings may make two
    // equal until the list is rebuilt).
    using AddressIndex = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

    void Index(std::string_view ip);
    void Unindex(std::string_view ip);
    // Rows `first` to `count` as `row` gives them, for the caller's generation; under the lock.
    Snapshot SnapshotOf(std::uint64_t generation, std::size_t first, std::size_t count,
                        const std::function<DeviceRow(std::size_t)>& row) const;
    bool IsRow(std::size_t camera) const;
    bool ChangeLocked(std::size_t camera, const device::DeviceRecord& settings, device::DeviceEntry* changed);

    mutable std::mutex m_lock;
    std::vector<DeviceRow> m_cameras;
    // Indices into m_cameras, ascending: the first camera at each address; the first of each identity.
    std::vector<std::uint32_t> m_rows;
    std::uint64_t m_generation = 0;
    AddressIndex m_addressIndex;
    // Addresses that came past the row limit, by hash, so that each is counted once.
    std::unordered_set<std::size_t> m_leftOut;
    std::vector<std::uint32_t> m_identities;
    std::unordered_set<std::string> m_identityKeys;
    std::size_t m_identitiesLeftOut = 0;
    std::string m_mismatchText;
};

}  // namespace korvane::core
