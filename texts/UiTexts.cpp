/*
 * Holds the interface texts in four languages as compile-time tables, one row per text and one
 * column per language. They leave in two ways: FillUiTexts copies one column of the main window
 * table into a caller's fixed-size character slots, which Slot reads back, while the dialog
 * functions return views straight into the constant tables through Lookup. An unknown language
 * gives empty slots in the first case and nullopt in the second.
 */
#include "texts/UiTexts.h"

#include <cstring>

namespace korvane::texts {

namespace {

using LanguageColumn = std::array<std::string_view, kLanguageCount>;

// Indexed [slot][language]. Four texts are mended where an old code page had damaged them
// ("Gerätename", "Über Korvane", "Anwendungs-Firmware-Version") and one typo ("Basic Information").
constexpr std::array<LanguageColumn, kUiTextSlotCount> kMainWindowTexts = {{
    {"机型", "機型", "Device", "Modell"},
    {"IP 地址", "IP 地址", "IP Address", "IP-Adressen"},
    {"设备名称", "設備名", "Name", "Gerätename"},
    {"ID号", "ID編號", "P2P-ID", "P2P-ID"},
    {"Korvane", "Korvane", "Korvane", "Korvane"},
    {"语言", "語言", "Language", "Sprache"},
    {"刷新", "刷新", "Refresh", "Aktualisieren"},
    {"一键匹配", "一鍵匹配", "IP Match", "Ein Schlüsselspiel"},
    {"子网掩码不匹配", "子網掩碼不匹配", "Submask not match", "Die Teilnetzmaske passt nicht"},
    {"基本属性", "基本資訊", "Basic Information", "Grundlegende Eigenschaften"},
    {"网络配置", "網路設定", "Network Setting", "Netzwerkkonfiguration"},
    {"刷新摄像机列表", "刷新攝影機列表", "Refresh Camera List", "Aktualisieren Kameraliste"},
    {"清除Arp缓存", "清除Arp緩存", "Clear Arp Buffer", "Klar Arp Cache"},
    {"关于Korvane", "關於Korvane", "About Korvane", "Über Korvane"},
}};

// Indexed by BasicInfoText.
constexpr std::array<LanguageColumn, 4> kBasicInfoTexts = {{
    {"系统固件版本", "系統固件版本", "System Version", "System-Firmware Version"},
    {"应用固件版本", "應用固件版本", "App Version", "Anwendungs-Firmware-Version"},
    {"确定", "確定", "OK", "bestimmen"},
    {"基本属性", "基本屬性", "Basic Information", "Grundlegende Eigenschaften"},
}};

// Indexed by NetCfgText.
constexpr std::array<LanguageColumn, 11> kNetCfgTexts = {{
    {"自动获取 IP 设置", "自動獲取 IP 設定", "DHCP", "Automatische IP-Einstellungen erhalten"},
    {"IP 地址", "IP 地址", "IP Addr", "IP-Adressen"},
    {"子网掩码", "子網掩碼", "Submask", "Subnet Mask"},
    {"网关", "網関", "Gateway", "Tor"},
    {"DNS 服务器", "DNS 伺服器", "DNS ", "DNS Server"},
    {"Http 端口", "Http 端口", "Http Port", "Http Port"},
    {"用户名", "用戶名", "User", "Benutzername"},
    {"密码", "密碼", "Password", "Passwort"},
    {"确定", "確定", "OK", "bestimmen"},
    {"取消", "取消", "Cancel", "stornieren"},
    {"网络配置", "網絡設定", "Network Setting", "Netzwerkkonfiguration"},
}};

// Same order as the columns of the tables above, so a position here is also the LanguageIndex: 2
// is English in both.
constexpr std::array<std::string_view, kLanguageCount> kLanguageNames = {"简体中文", "繁體中文", "English",
                                                                         "Deutsch"};

// Has to come before an index is cast to size_t, where a negative one would turn into a huge
// column number.
constexpr bool IsLanguage(LanguageIndex language) {
    return language >= 0 && language < kLanguageCount;
}

// Sizes count bytes, not characters, so a Chinese text takes more room than its length suggests. A
// text exactly as long as the slot fails too, as no byte would be left for the terminator.
constexpr bool AllFit() {
    for (const auto& row : kMainWindowTexts) {
        for (std::string_view text : row) {
            if (text.size() >= kUiTextSlotSize) return false;
        }
    }
    return true;
}
// FillUiTexts copies without a length check and relies on this; a text that is too long stops the
// build instead of overrunning its slot.
static_assert(AllFit(), "every main window text must leave room for its terminator");

// A template because the dialog tables differ in row count; the row is checked against the table
// passed in. Row 2 with language 3 in kBasicInfoTexts gives "bestimmen", while row 4 is past its
// end and gives nullopt.
template <typename Table, typename Which>
std::optional<std::string_view> Lookup(const Table& table, LanguageIndex language, Which which) {
    const auto row = static_cast<std::size_t>(which);
    if (!IsLanguage(language) || row >= table.size()) return std::nullopt;
    return table[row][static_cast<std::size_t>(language)];
}

}  // namespace

// The length search stops at the slot size, so a slot filled to its last byte without a terminator
// is still read within bounds. The view points into this table and shows new contents after a
// refill.
std::string_view UiTextTable::Slot(int index) const {
    if (index < 0 || index >= kUiTextSlotCount) return {};
    return std::string_view(slots[index], ::strnlen(slots[index], kUiTextSlotSize));
}

void FillUiTexts(UiTextTable& table, LanguageIndex language) {
    // Clearing first supplies the terminators, which the copy below leaves out, and removes longer
    // old texts: "Refresh" written over "Aktualisieren" would otherwise read "Refreshsieren".
    std::memset(table.slots, 0, sizeof table.slots);
    if (!IsLanguage(language)) return;
    for (int slot = 0; slot < kUiTextSlotCount; ++slot) {
        const std::string_view text =
            kMainWindowTexts[static_cast<std::size_t>(slot)][static_cast<std::size_t>(language)];
        std::memcpy(table.slots[slot], text.data(), text.size());
    }
}

// The view refers to a string literal, so it stays valid for the whole run and needs no copy.
std::optional<std::string_view> BasicInfoDialogText(LanguageIndex language, BasicInfoText which) {
    return Lookup(kBasicInfoTexts, language, which);
}

std::optional<std::string_view> NetCfgDialogText(LanguageIndex language, NetCfgText which) {
    return Lookup(kNetCfgTexts, language, which);
}

const std::array<std::string_view, 4>& LanguageNames() {
    return kLanguageNames;
}

}  // namespace korvane::texts
