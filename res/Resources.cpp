#include "res/Resources.h"

#include <stdexcept>

namespace korvane::res {

namespace {

using enum ControlKind;

// The icon control's text "128" is the number that ImagePath turns into a resource path. All three
// controls share kIdcStatic, so none of them can be found by its id.
const DialogTemplate kAbout{
    kDlgAbout, "Korvane", 141, 35, "MS Shell Dlg", 9, false,
    {
        {kIdcStatic, Icon, 14, 4, 18, 18, Visible, "128"},
        {kIdcStatic, Static, 39, 5, 82, 8, Visible | NoPrefix | Group, "Version 13.0.0.1"},
        {kIdcStatic, Static, 39, 17, 98, 8, Visible | NoPrefix | Group, "Copyright (C) 2013 The Korvane developers"},
    }};

// The combo box height of 147 runs past the dialog (178 + 147 = 325, against 195) because a dialog
// template counts the dropped-down list in it. Button 1006 has no Visible bit and starts disabled,
// so it stays hidden until other code shows it.
const DialogTemplate kMain{
    kDlgMain, "Korvane", 351, 195, "MS Shell Dlg", 9, true,
    {
        {1001, ListView, 7, 29, 337, 144, Visible | TabStop | Sunken, ""},
        {1004, ComboBox, 41, 178, 84, 147, Visible | TabStop, ""},
        {1014, Static, 7, 182, 31, 8, Visible | Group, "语言"},
        {1005, DefPushButton, 268, 177, 76, 14, Visible | TabStop, "一键匹配"},
        {136, Bitmap, 7, 5, 111, 19, Visible | Disabled, "136"},
        {1006, PushButton, 201, 177, 57, 14, Disabled | TabStop, "刷新"},
    }};

// Control ids are unique only within one dialog: 1015 and 1016 are labels here but edit fields in
// kNetCfg.
const DialogTemplate kBasicInfo{
    kDlgBasicInfo, "基本属性", 149, 66, "MS Shell Dlg", 8, false,
    {
        {1015, Static, 15, 14, 49, 8, Visible | Group, "系统固件版本"},
        {1008, Static, 73, 12, 61, 12, Visible | Group | Sunken, "  1.0.0.1"},
        {1016, Static, 15, 27, 49, 8, Visible | Group, "应用固件版本"},
        {1009, Static, 73, 26, 61, 12, Visible | Group | Sunken, "  1.0.0.1"},
        {1007, PushButton, 73, 42, 54, 14, Visible | TabStop, "确定"},
    }};

// Rows are 14 units apart, and a value field's id is its label's id minus 10, as with 1040 and
// 1030. A new row must also push the button down and raise the dialog height.
const DialogTemplate kOnvifInfo{
    kDlgOnvifInfo, "基本属性", 190, 102, "MS Shell Dlg", 8, false,
    {
        {1040, Static, 10, 12, 60, 8, Visible | Group, "制造商"},
        {1030, Static, 74, 10, 106, 12, Visible | Group | Sunken | NoPrefix, ""},
        {1041, Static, 10, 26, 60, 8, Visible | Group, "型号"},
        {1031, Static, 74, 24, 106, 12, Visible | Group | Sunken | NoPrefix, ""},
        {1042, Static, 10, 40, 60, 8, Visible | Group, "固件版本"},
        {1032, Static, 74, 38, 106, 12, Visible | Group | Sunken | NoPrefix, ""},
        {1043, Static, 10, 54, 60, 8, Visible | Group, "序列号"},
        {1033, Static, 74, 52, 106, 12, Visible | Group | Sunken | NoPrefix, ""},
        {1044, Static, 10, 68, 60, 8, Visible | Group, "硬件 ID"},
        {1034, Static, 74, 66, 106, 12, Visible | Group | Sunken | NoPrefix, ""},
        {1007, PushButton, 68, 84, 54, 14, Visible | TabStop, "确定"},
    }};

// Moving a line here changes the tab order: port, user and password come before the four address
// fields, although they sit below them.
const DialogTemplate kNetCfg{
    kDlgNetCfg, "网络配置", 185, 138, "MS Shell Dlg", 8, false,
    {
        {1010, CheckBox, 11, 0, 137, 14, Visible | TabStop, "自动获取 IP 设置"},
        {1022, Static, 13, 19, 51, 8, Visible | AlignRight | Group, "IP 地址"},
        {1023, Static, 13, 32, 52, 8, Visible | AlignRight | Group, "子网掩码"},
        {1024, Static, 13, 44, 51, 8, Visible | AlignRight | Group, "网关"},
        {1025, Static, 13, 58, 51, 8, Visible | AlignRight | Group, "DNS 服务器"},
        {1026, Static, 21, 79, 45, 8, Visible | AlignRight | Group, "Http 端口"},
        {1027, Static, 23, 94, 42, 8, Visible | AlignRight | Group, "用户"},
        {1028, Static, 32, 108, 33, 8, Visible | AlignRight | Group, "密码"},
        {1015, Edit, 69, 76, 43, 12, Visible | TabStop | Number | AutoHScroll, ""},
        {1016, Edit, 69, 91, 100, 12, Visible | TabStop | AutoHScroll, ""},
        {1017, Edit, 69, 105, 100, 12, Visible | TabStop | Password | AutoHScroll, ""},
        {1012, IpAddress, 69, 18, 100, 10, Visible | TabStop, ""},
        {1018, IpAddress, 69, 30, 100, 11, Visible | TabStop, ""},
        {1019, IpAddress, 69, 43, 100, 11, Visible | TabStop, ""},
        {1020, IpAddress, 69, 56, 100, 11, Visible | TabStop, ""},
        {kIdcStatic, GroupBox, 9, 11, 168, 63, Visible, ""},
        {1013, PushButton, 69, 120, 45, 13, Visible | TabStop, "确定"},
        {1021, PushButton, 121, 120, 42, 13, Visible | TabStop, "取消"},
    }};

const DialogTemplate kSetClock{
    kDlgSetClock, "设置时钟", 220, 70, "MS Shell Dlg", 8, false,
    {
        {1060, Static, 10, 9, 200, 8, Visible | Group | NoPrefix, "将摄像机的时钟设为本机时间（UTC），"},
        {1061, CheckBox, 10, 24, 104, 12, Visible | TabStop, "或改由 NTP 服务器校准："},
        {1062, Edit, 118, 24, 92, 12, Visible | TabStop | AutoHScroll | Disabled, ""},
        {1063, DefPushButton, 56, 48, 50, 14, Visible | TabStop, "确定"},
        {1064, PushButton, 114, 48, 50, 14, Visible | TabStop, "取消"},
    }};

const DialogTemplate kChangePassword{
    kDlgChangePassword, "更改密码", 220, 100, "MS Shell Dlg", 8, false,
    {
        {1070, Static, 6, 10, 84, 8, Visible | AlignRight | Group, "用户名"},
        {1074, Edit, 96, 8, 108, 12, Visible | TabStop | AutoHScroll, ""},
        {1071, Static, 6, 26, 84, 8, Visible | AlignRight | Group, "当前密码"},
        {1075, Edit, 96, 24, 108, 12, Visible | TabStop | Password | AutoHScroll, ""},
        {1072, Static, 6, 42, 84, 8, Visible | AlignRight | Group, "新密码"},
        {1076, Edit, 96, 40, 108, 12, Visible | TabStop | Password | AutoHScroll, ""},
        {1073, Static, 6, 58, 84, 8, Visible | AlignRight | Group, "再次输入新密码"},
        {1077, Edit, 96, 56, 108, 12, Visible | TabStop | Password | AutoHScroll, ""},
        {1078, DefPushButton, 56, 78, 50, 14, Visible | TabStop, "确定"},
        {1079, PushButton, 114, 78, 50, 14, Visible | TabStop, "取消"},
    }};

const DialogTemplate kCredentials{
    kDlgCredentials, "登录凭据", 210, 124, "MS Shell Dlg", 8, false,
    {
        {1050, Static, 7, 6, 196, 26, Visible | Group | NoPrefix, ""},
        {1051, Static, 7, 38, 52, 8, Visible | Group, "用户名"},
        {1052, Edit, 62, 36, 141, 12, Visible | TabStop | AutoHScroll, ""},
        {1053, Static, 7, 54, 52, 8, Visible | Group, "密码"},
        {1054, Edit, 62, 52, 141, 12, Visible | TabStop | Password | AutoHScroll, ""},
        {1055, CheckBox, 62, 67, 141, 12, Visible | TabStop, "用于所有摄像机"},
        {1056, Static, 7, 82, 196, 17, Visible | Group | NoPrefix, ""},
        {1057, DefPushButton, 98, 104, 50, 14, Visible | TabStop, "确定"},
        {1058, PushButton, 153, 104, 50, 14, Visible | TabStop, "取消"},
    }};

const DialogTemplate kBatchAddresses{
    kDlgBatchAddresses, "批量分配地址", 220, 160, "MS Shell Dlg", 8, false,
    {
        {1060, Static, 9, 5, 204, 8, Visible | Group | NoPrefix, ""},
        {1061, Static, 13, 24, 60, 8, Visible | AlignRight | Group, "起始地址"},
        {1062, Static, 13, 37, 60, 8, Visible | AlignRight | Group, "子网掩码"},
        {1063, Static, 13, 50, 60, 8, Visible | AlignRight | Group, "网关"},
        {1064, Static, 13, 63, 60, 8, Visible | AlignRight | Group, "DNS 服务器"},
        {1065, Static, 13, 85, 60, 8, Visible | AlignRight | Group, "用户"},
        {1066, Static, 13, 100, 60, 8, Visible | AlignRight | Group, "密码"},
        {1050, IpAddress, 77, 23, 100, 11, Visible | TabStop, ""},
        {1051, IpAddress, 77, 36, 100, 11, Visible | TabStop, ""},
        {1052, IpAddress, 77, 49, 100, 11, Visible | TabStop, ""},
        {1053, IpAddress, 77, 62, 100, 11, Visible | TabStop, ""},
        {1054, Edit, 77, 83, 100, 12, Visible | TabStop | AutoHScroll, ""},
        {1055, Edit, 77, 98, 100, 12, Visible | TabStop | Password | AutoHScroll, ""},
        {1067, Static, 13, 115, 200, 8, Visible | Group | NoPrefix, ""},
        {1068, Static, 13, 126, 200, 8, Visible | Group | NoPrefix, ""},
        {kIdcStatic, GroupBox, 9, 16, 202, 62, Visible, ""},
        {1056, PushButton, 77, 141, 45, 13, Visible | TabStop, "确定"},
        {1057, PushButton, 129, 141, 45, 13, Visible | TabStop, "取消"},
    }};

}  // namespace

const DialogTemplate& Dialog(int id) {
    switch (id) {
        case kDlgAbout: return kAbout;
        case kDlgMain: return kMain;
        case kDlgBasicInfo: return kBasicInfo;
        case kDlgNetCfg: return kNetCfg;
        case kDlgOnvifInfo: return kOnvifInfo;
        case kDlgSetClock: return kSetClock;
        case kDlgChangePassword: return kChangePassword;
        case kDlgCredentials: return kCredentials;
        case kDlgBatchAddresses: return kBatchAddresses;
        default: throw std::out_of_range("no dialog template with this id");
    }
}

const std::vector<MenuEntry>& ContextMenu129() {
    // Built once, at the first call, so the returned reference stays valid for later calls.
    static const std::vector<MenuEntry> entries{
        {kCmdBasicInfo, "基本属性"},
        {kCmdNetworkSettings, "网络配置"},
        {kCmdRefresh, "刷新摄像机列表"},
        {kCmdClearArpCache, "清除Arp缓存"},
        {kCmdAbout, "关于Korvane"},
    };
    return entries;
}

std::string_view String(int id) {
    switch (id) {
        case kStringAbout: return "关于 Korvane(&A)...";
        case kStringSocketsFailed: return "Windows 套接字初始化失败。";
        // The empty view has a null data() pointer, so test it with empty() before treating it as
        // a C string.
        default: return {};
    }
}

std::string_view ImagePath(int id) {
    switch (id) {
        case kIconMain: return ":/res/icon128.png";
        case kBitmapLogo: return ":/res/bitmap136.png";
        default: return {};
    }
}

}  // namespace korvane::res
