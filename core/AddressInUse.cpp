#include "core/AddressInUse.h"

#include <algorithm>
#include <atomic>
#include <thread>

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

std::vector<std::optional<std::optional<platform::AddressHolder>>> ProbeAtOnce(
    const DeviceList& list, const std::vector<AddressQuestion>& questions, std::size_t atOnce) {
    std::vector<std::optional<std::optional<platform::AddressHolder>>> answers(questions.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    for (std::size_t w = 0; w < std::min(atOnce, questions.size()); ++w) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < questions.size();)
                answers[i] = list.HolderOf(*questions[i].camera, questions[i].address);
        });
    }
    workers.clear();
    return answers;
}

}  // namespace korvane::core
