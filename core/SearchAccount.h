#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocols/Source.h"
#include "transport/CaptureHelper.h"
#include "transport/SearchChannel.h"

namespace korvane::core {

using protocols::SlotAccount;

// The account of the searches since the channels were opened.
struct SearchAccount {
    std::vector<protocols::SlotAccount> slots;
    transport::HelperStatus helper;
    bool channelsOpen = false;
};

// The interfaces of the account, each once, in slot order.
std::vector<std::string> AccountInterfaces(const SearchAccount& account);
// Replies (by socket or helper) that reached the slots of one interface.
std::uint64_t RepliesOn(const SearchAccount& account, const std::string& interfaceName);

}  // namespace korvane::core
