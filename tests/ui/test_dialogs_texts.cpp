#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <array>
#include <memory>
#include <string>

#include "ui/CBaseParamDlg.h"
#include "ui/CNetCfgDlg.h"

namespace korvane::ui {
namespace {

class NoTarget : public NetworkSettingsTarget {
public:
    void ApplyNetworkSettings(const device::DeviceRecord&, int) override {}
};

enum class Dialog { NetCfg, BasicInfo };
constexpr int kTitle = 0;

// The texts of each language 0..3, then what a language outside 0..3 keeps: the resource text.
struct TextRow {
    Dialog dialog;
    int control;
    std::array<const char*, 5> texts;
};

const TextRow kTexts[] = {
    {Dialog::NetCfg,
     1010,
     {"自动获取 IP 设置", "自動獲取 IP 設定", "DHCP", "Automatische IP-Einstellungen erhalten",
      "自动获取 IP 设置"}},
    {Dialog::NetCfg, 1022, {"IP 地址", "IP 地址", "IP Addr", "IP-Adressen", "IP 地址"}},
    {Dialog::NetCfg, 1023, {"子网掩码", "子網掩碼", "Submask", "Subnet Mask", "子网掩码"}},
    {Dialog::NetCfg, 1024, {"网关", "網関", "Gateway", "Tor", "网关"}},
    {Dialog::NetCfg, 1025, {"DNS 服务器", "DNS 伺服器", "DNS ", "DNS Server", "DNS 服务器"}},
    {Dialog::NetCfg, 1026, {"Http 端口", "Http 端口", "Http Port", "Http Port", "Http 端口"}},
    {Dialog::NetCfg, 1027, {"用户名", "用戶名", "User", "Benutzername", "用户"}},
    {Dialog::NetCfg, 1028, {"密码", "密碼", "Password", "Passwort", "密码"}},
    {Dialog::NetCfg, 1013, {"确定", "確定", "OK", "bestimmen", "确定"}},
    {Dialog::NetCfg, 1021, {"取消", "取消", "Cancel", "stornieren", "取消"}},
    {Dialog::NetCfg,
     kTitle,
     {"网络配置", "網絡設定", "Network Setting", "Netzwerkkonfiguration", "网络配置"}},
    {Dialog::BasicInfo,
     1015,
     {"系统固件版本", "系統固件版本", "System Version", "System-Firmware Version", "系统固件版本"}},
    {Dialog::BasicInfo,
     1016,
     {"应用固件版本", "應用固件版本", "App Version", "Anwendungs ??Firmware-Version", "应用固件版本"}},
    {Dialog::BasicInfo, 1007, {"确定", "確定", "OK", "bestimmen", "确定"}},
    {Dialog::BasicInfo,
     kTitle,
     {"基本属性", "基本屬性", "Basic Infomation", "Grundlegende Eigenschaften", "基本属性"}},
};

std::string ShownText(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
    return "<no text control>";
}

TEST(DialogTexts, EveryControlInEveryLanguageAndTheResourceTextsOutsideThem) {
    NoTarget target;
    for (int language : {0, 1, 2, 3, 4, -1}) {
        const std::size_t column = language >= 0 && language <= 3 ? static_cast<std::size_t>(language) : 4;
        CNetCfgDlg netCfg(target, nullptr);
        netCfg.SetNetParams("192.168.1.64", 0, "255.255.255.0", "192.168.1.1", "", 80, 0, language);
        netCfg.show();
        CBaseParamDlg basicInfo;
        basicInfo.SetVersions("1.0", "2.0", language);
        basicInfo.show();

        for (const TextRow& row : kTexts) {
            QDialog* dialog = row.dialog == Dialog::NetCfg ? static_cast<QDialog*>(&netCfg) : &basicInfo;
            const std::string shown = row.control == kTitle ? dialog->windowTitle().toStdString()
                                      : row.dialog == Dialog::NetCfg
                                          ? ShownText(netCfg.Control(row.control))
                                          : ShownText(basicInfo.Control(row.control));
            EXPECT_EQ(shown, row.texts[column]) << "language " << language << ", control " << row.control;
        }
    }
}

}  // namespace
}  // namespace korvane::ui
