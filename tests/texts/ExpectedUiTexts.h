#pragma once

// The four languages' texts as the product shows them, in one table for every test that checks
// them: misspellings kept, the old code page's damage and one typo mended ("Gerätename",
// "Über Korvane", "Anwendungs-Firmware-Version", "Basic Information"). Literal UTF-8 bytes where
// the characters matter: ü is C3 BC, 関 (not 關) is E9 96 A2.

#include <array>

namespace korvane::expectedtexts {

using ExpectedColumn = std::array<const char*, 4>;  // by LanguageIndex

// Main window slots 0..13.
inline constexpr std::array<ExpectedColumn, 14> kExpectedMainWindowTexts = {{
    {"机型", "機型", "Device", "Modell"},
    {"IP 地址", "IP 地址", "IP Address", "IP-Adressen"},
    {"设备名称", "設備名", "Name", "Ger\xC3\xA4tename"},
    {"ID号", "ID編號", "P2P-ID", "P2P-ID"},
    {"Korvane", "Korvane", "Korvane", "Korvane"},
    {"语言", "語言", "Language", "Sprache"},
    {"刷新", "刷新", "Refresh", "Aktualisieren"},
    {"一键匹配", "一鍵匹配", "IP Match", "Ein Schl\xC3\xBCsselspiel"},
    {"子网掩码不匹配", "子網掩碼不匹配", "Submask not match", "Die Teilnetzmaske passt nicht"},
    {"基本属性", "基本資訊", "Basic Information", "Grundlegende Eigenschaften"},
    {"网络配置", "網路設定", "Network Setting", "Netzwerkkonfiguration"},
    {"刷新摄像机列表", "刷新攝影機列表", "Refresh Camera List", "Aktualisieren Kameraliste"},
    {"清除Arp缓存", "清除Arp緩存", "Clear Arp Buffer", "Klar Arp Cache"},
    {"关于Korvane", "關於Korvane", "About Korvane",
     "\xC3\x9C"
     "ber Korvane"},
}};

// Basic information dialog, in BasicInfoText order: labels 1015, 1016, button 1007, title.
inline constexpr std::array<ExpectedColumn, 4> kExpectedBasicInfoTexts = {{
    {"系统固件版本", "系統固件版本", "System Version", "System-Firmware Version"},
    {"应用固件版本", "應用固件版本", "App Version", "Anwendungs-Firmware-Version"},
    {"确定", "確定", "OK", "bestimmen"},
    {"基本属性", "基本屬性", "Basic Information", "Grundlegende Eigenschaften"},
}};

// Network settings dialog, in NetCfgText order: check box 1010, labels 1022..1028, buttons 1013
// and 1021, title.
inline constexpr std::array<ExpectedColumn, 11> kExpectedNetCfgTexts = {{
    {"自动获取 IP 设置", "自動獲取 IP 設定", "DHCP", "Automatische IP-Einstellungen erhalten"},
    {"IP 地址", "IP 地址", "IP Addr", "IP-Adressen"},
    {"子网掩码", "子網掩碼", "Submask", "Subnet Mask"},
    {"网关", "\xE7\xB6\xB2\xE9\x96\xA2", "Gateway", "Tor"},
    {"DNS 服务器", "DNS 伺服器", "DNS ", "DNS Server"},
    {"Http 端口", "Http 端口", "Http Port", "Http Port"},
    {"用户名", "用戶名", "User", "Benutzername"},
    {"密码", "密碼", "Password", "Passwort"},
    {"确定", "確定", "OK", "bestimmen"},
    {"取消", "取消", "Cancel", "stornieren"},
    {"网络配置", "網絡設定", "Network Setting", "Netzwerkkonfiguration"},
}};

}  // namespace korvane::expectedtexts
