#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::texts {

// 0 Simplified Chinese, 1 Traditional Chinese, 2 English, 3 German.
using LanguageIndex = std::int32_t;
inline constexpr LanguageIndex kLanguageCount = 4;

inline constexpr int kUiTextSlotCount = 14;
inline constexpr std::size_t kUiTextSlotSize = 128;

// The main window's texts for one language, fourteen NUL-terminated UTF-8 slots.
// 0..3 list headers (kind, address, name, id), 4 title, 5 language label, 6 refresh button,
// 7 IP-match button, 8 subnet-mismatch text, 9..13 context menu entries 32776..32780.
struct UiTextTable {
    char slots[kUiTextSlotCount][kUiTextSlotSize];
    std::string_view Slot(int index) const;
};

// Clears every slot, then fills the table for a language 0..3; any other value leaves it empty.
void FillUiTexts(UiTextTable& table, LanguageIndex language);

enum class BasicInfoText { SystemVersionLabel, AppVersionLabel, OkButton, Title };
enum class NetCfgText {
    DhcpCheckBox,
    IpLabel,
    MaskLabel,
    GatewayLabel,
    DnsLabel,
    PortLabel,
    UserLabel,
    PasswordLabel,
    OkButton,
    CancelButton,
    Title
};

// The secondary dialogs' texts; nullopt for a language outside 0..3 (the dialog keeps its
// resource texts).
std::optional<std::string_view> BasicInfoDialogText(LanguageIndex language, BasicInfoText which);
std::optional<std::string_view> NetCfgDialogText(LanguageIndex language, NetCfgText which);

// The language selector's entries, in LanguageIndex order; the same in every language.
const std::array<std::string_view, 4>& LanguageNames();

}  // namespace korvane::texts
