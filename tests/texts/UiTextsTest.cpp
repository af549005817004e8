#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "texts/UiTexts.h"

namespace korvane::texts {
namespace {

struct SlotCase {
    LanguageIndex language;
    int slot;
    const char* text;
};

class MainWindowTexts : public testing::TestWithParam<SlotCase> {};

TEST_P(MainWindowTexts, SlotHoldsExactBytes) {
    const SlotCase& c = GetParam();
    UiTextTable table;
    std::memset(&table, 0x55, sizeof table);
    FillUiTexts(table, c.language);
    EXPECT_EQ(std::string(table.Slot(c.slot)), std::string(c.text));
}

// Literal UTF-8 bytes where the characters matter: ü is C3 BC, 関 (not 關) is E9 96 A2.
INSTANTIATE_TEST_SUITE_P(
    Languages, MainWindowTexts,
    testing::Values(
        SlotCase{0, 0, "机型"}, SlotCase{0, 2, "设备名称"}, SlotCase{0, 5, "语言"},
        SlotCase{0, 8, "子网掩码不匹配"}, SlotCase{0, 12, "清除Arp缓存"}, SlotCase{0, 13, "关于Korvane"},
        SlotCase{1, 2, "設備名"}, SlotCase{1, 3, "ID編號"}, SlotCase{1, 9, "基本資訊"},
        SlotCase{1, 10, "網路設定"}, SlotCase{1, 11, "刷新攝影機列表"}, SlotCase{2, 1, "IP Address"},
        SlotCase{2, 4, "Korvane"}, SlotCase{2, 7, "IP Match"}, SlotCase{2, 8, "Submask not match"},
        SlotCase{2, 9, "Basic Information"}, SlotCase{2, 12, "Clear Arp Buffer"},
        SlotCase{3, 1, "IP-Adressen"}, SlotCase{3, 2, "Gertename"}, SlotCase{3, 6, "Aktualisieren"},
        SlotCase{3, 7, "Ein Schl\xC3\xBCsselspiel"}, SlotCase{3, 8, "Die Teilnetzmaske passt nicht"},
        SlotCase{3, 9, "Grundlegende Eigenschaften"}, SlotCase{3, 10, "Netzwerkkonfiguration"},
        SlotCase{3, 11, "Aktualisieren Kameraliste"}, SlotCase{3, 12, "Klar Arp Cache"},
        SlotCase{3, 13, "ber Korvane"}));

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80           ? 1
                              : (c >> 5) == 0x6  ? 2
                              : (c >> 4) == 0xE  ? 3
                              : (c >> 3) == 0x1E ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

TEST(UiTextTableFill, EveryLanguageFillsEverySlotWithTerminatedUtf8) {
    for (LanguageIndex language = 0; language < kLanguageCount; ++language) {
        UiTextTable table;
        std::memset(&table, 0x55, sizeof table);
        FillUiTexts(table, language);
        for (int slot = 0; slot < kUiTextSlotCount; ++slot) {
            SCOPED_TRACE(testing::Message() << "language " << language << " slot " << slot);
            EXPECT_FALSE(table.Slot(slot).empty());
            EXPECT_TRUE(IsValidUtf8(table.Slot(slot)));
            const char* raw = table.slots[slot];
            EXPECT_EQ(std::string(raw + table.Slot(slot).size(), raw + kUiTextSlotSize),
                      std::string(kUiTextSlotSize - table.Slot(slot).size(), '\0'));
        }
    }
}

TEST(UiTextTableFill, LanguageOutsideRangeLeavesEverySlotEmpty) {
    for (LanguageIndex language : {5, 4, -1}) {
        UiTextTable table;
        FillUiTexts(table, 2);
        FillUiTexts(table, language);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table.slots), sizeof table.slots),
                  std::string(sizeof table.slots, '\0'))
            << "language " << language;
    }
}

TEST(DialogTexts, DifferFromTheMainWindowWhereTheyShould) {
    UiTextTable english;
    FillUiTexts(english, 2);
    EXPECT_EQ(BasicInfoDialogText(2, BasicInfoText::Title), "Basic Infomation");
    EXPECT_EQ(english.Slot(9), "Basic Information");

    UiTextTable traditional;
    FillUiTexts(traditional, 1);
    EXPECT_EQ(NetCfgDialogText(1, NetCfgText::Title), "網絡設定");
    EXPECT_EQ(traditional.Slot(10), "網路設定");
}

struct NetCfgCase {
    LanguageIndex language;
    NetCfgText which;
    const char* text;
};

TEST(DialogTexts, NetworkSettingsLabels) {
    const NetCfgCase cases[] = {
        {2, NetCfgText::DnsLabel, "DNS "},
        {1, NetCfgText::GatewayLabel, "\xE7\xB6\xB2\xE9\x96\xA2"},
        {0, NetCfgText::UserLabel, "用户名"},
        {0, NetCfgText::DhcpCheckBox, "自动获取 IP 设置"},
        {3, NetCfgText::DhcpCheckBox, "Automatische IP-Einstellungen erhalten"},
        {3, NetCfgText::GatewayLabel, "Tor"},
        {3, NetCfgText::CancelButton, "stornieren"},
        {2, NetCfgText::IpLabel, "IP Addr"},
        {1, NetCfgText::Title, "網絡設定"},
        {0, NetCfgText::Title, "网络配置"},
    };
    for (const NetCfgCase& c : cases) {
        EXPECT_EQ(NetCfgDialogText(c.language, c.which), std::string_view(c.text))
            << "language " << c.language << " text " << static_cast<int>(c.which);
    }
}

TEST(DialogTexts, BasicInformationLabels) {
    EXPECT_EQ(BasicInfoDialogText(3, BasicInfoText::AppVersionLabel), "Anwendungs ??Firmware-Version");
    EXPECT_EQ(BasicInfoDialogText(3, BasicInfoText::SystemVersionLabel), "System-Firmware Version");
    EXPECT_EQ(BasicInfoDialogText(1, BasicInfoText::Title), "基本屬性");
    EXPECT_EQ(BasicInfoDialogText(0, BasicInfoText::OkButton), "确定");
    EXPECT_EQ(BasicInfoDialogText(3, BasicInfoText::OkButton), "bestimmen");
}

TEST(DialogTexts, LanguageOutsideRangeKeepsResourceTexts) {
    for (LanguageIndex language : {-1, 4, 5}) {
        EXPECT_EQ(BasicInfoDialogText(language, BasicInfoText::Title), std::nullopt);
        EXPECT_EQ(NetCfgDialogText(language, NetCfgText::OkButton), std::nullopt);
    }
}

TEST(LanguageSelector, EntriesInLanguageIndexOrder) {
    const auto& names = LanguageNames();
    EXPECT_EQ(names[0], "简体中文");
    EXPECT_EQ(names[1], "繁體中文");
    EXPECT_EQ(names[2], "English");
    EXPECT_EQ(names[3], "Deutsch");
}

}  // namespace
}  // namespace korvane::texts
