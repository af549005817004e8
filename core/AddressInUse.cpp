#include "core/AddressInUse.h"

#include "platform/LocalAddressTable.h"

namespace korvane::core {

std::optional<platform::AddressHolder> HolderOfNewAddress(const DeviceList& list,
                                                          const device::DeviceEntry& entry,
                                                          const device::DeviceRecord& record) {
    const std::string_view wanted = device::ReadText(record.ip);
    if (device::IsDhcp(record) || wanted == device::ReadText(entry.record.ip)) return std::nullopt;
    const std::optional<std::uint32_t> address = platform::ParseDottedQuad(wanted);
    if (!address) return std::nullopt;
    const auto holder = list.HolderOf(entry, *address);
    if (!holder) return std::nullopt;
    return *holder;
}

}  // namespace korvane::core
