#include "core/SearchAccount.h"

#include <algorithm>

namespace korvane::core {

std::vector<std::string> AccountInterfaces(const SearchAccount& account) {
    std::vector<std::string> names;
    for (const SlotAccount& slot : account.slots) {
        if (std::find(names.begin(), names.end(), slot.interfaceName) == names.end()) {
            names.push_back(slot.interfaceName);
        }
    }
    return names;
}

std::uint64_t RepliesOn(const SearchAccount& account, const std::string& interfaceName) {
    std::uint64_t replies = 0;
    for (const SlotAccount& slot : account.slots) {
        if (slot.interfaceName == interfaceName) replies += slot.counts.fromSocket + slot.counts.fromHelper;
    }
    return replies;
}

}  // namespace korvane::core
