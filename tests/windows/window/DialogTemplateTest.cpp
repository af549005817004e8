#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "faces/win32/DialogTemplateBuilder.h"
#include "faces/win32/Wide.h"

namespace korvane::win32 {
namespace {

TEST(DialogTemplateBuilder, WritesTheDialogManagersLayoutWordForWord) {
    const res::DialogTemplate dialog{
        900,
        "Ab",
        100,
        50,
        "MS Shell Dlg",
        8,
        false,
        {{1, res::ControlKind::PushButton, 2, 3, 40, 14, res::Visible | res::TabStop, "OK"}}};
    // DLGTEMPLATEEX then one DLGITEMTEMPLATEEX, as laid out in winuser's documentation.
    const std::vector<std::uint16_t> expected{
        0x0001, 0xFFFF,                  // version 1, extended
        0x0000, 0x0000, 0x0000, 0x0000,  // help id, extended style
        0x00C0, 0x80C8,                  // DS_SETFONT DS_MODALFRAME WS_POPUP WS_CAPTION WS_SYSMENU
        0x0001,                          // one control
        0x0000, 0x0000, 0x0064, 0x0032,  // 0, 0, 100 x 50
        0x0000, 0x0000,                  // no menu, the dialog class
        0x0041, 0x0062, 0x0000,          // "Ab"
        0x0008, 0x0190, 0x0100,          // 8 points, FW_NORMAL, not italic, DEFAULT_CHARSET
        0x004D, 0x0053, 0x0020, 0x0053, 0x0068, 0x0065, 0x006C, 0x006C, 0x0020, 0x0044, 0x006C, 0x0067,
        0x0000,                          // "MS Shell Dlg"; 68 bytes: the control starts DWORD-aligned
        0x0000, 0x0000, 0x0000, 0x0000,  // help id, extended style
        0x0000, 0x5001,                  // WS_CHILD WS_VISIBLE WS_TABSTOP BS_PUSHBUTTON
        0x0002, 0x0003, 0x0028, 0x000E,  // 2, 3, 40 x 14
        0x0001, 0x0000,                  // id 1
        0xFFFF, 0x0080,                  // the Button class by its atom
        0x004F, 0x004B, 0x0000,          // "OK"
        0x0000,                          // no creation data
    };
    EXPECT_EQ(DialogTemplateBuilder(dialog, 2).Build(), expected);
}

TEST(DialogTemplateBuilder, ChineseGetsAFaceOfItsScript) {
    const res::DialogTemplate& main = res::Dialog(res::kDlgMain);
    EXPECT_EQ(DialogFace(main, 0), L"Microsoft YaHei UI");
    EXPECT_EQ(DialogFace(main, 1), L"Microsoft JhengHei UI");
    EXPECT_EQ(DialogFace(main, 2), L"MS Shell Dlg");
    EXPECT_EQ(DialogFace(main, 3), L"MS Shell Dlg");
}

std::wstring ClassName(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Made by the dialog manager: each control of its class, where its dialog units put it.
TEST(DialogTemplateBuilder, TheDialogManagerMakesEveryControlAtItsPlace) {
    struct Case {
        int dialog;
        int control;
        const wchar_t* className;
    };
    const Case cases[] = {
        {res::kDlgMain, 1001, L"SysListView32"}, {res::kDlgMain, 1004, L"ComboBox"},
        {res::kDlgMain, 1005, L"Button"},        {res::kDlgNetCfg, 1012, L"SysIPAddress32"},
        {res::kDlgNetCfg, 1017, L"Edit"},        {res::kDlgNetCfg, 1010, L"Button"},
        {res::kDlgBasicInfo, 1008, L"Static"},
    };
    for (const Case& test : cases) {
        const res::DialogTemplate& dialog = res::Dialog(test.dialog);
        const std::vector<std::uint16_t> bytes = DialogTemplateBuilder(dialog, 0).Build();
        HWND window = CreateDialogIndirectParamW(
            GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        ASSERT_NE(window, nullptr) << test.dialog;
        HWND control = GetDlgItem(window, test.control);
        ASSERT_NE(control, nullptr) << test.dialog << " " << test.control;
        EXPECT_EQ(ClassName(control), test.className) << test.control;
        for (const res::ControlTemplate& item : dialog.controls) {
            if (item.id != test.control) continue;
            // The dialog manager turns the position and the size into pixels each on its own.
            RECT place{item.x, item.y, item.w, item.h};
            MapDialogRect(window, &place);
            const RECT expected{place.left, place.top, place.left + place.right, place.top + place.bottom};
            RECT actual;
            GetWindowRect(control, &actual);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&actual), 2);
            EXPECT_EQ(actual.left, expected.left) << test.control;
            EXPECT_EQ(actual.top, expected.top) << test.control;
            EXPECT_EQ(actual.right - actual.left, expected.right - expected.left) << test.control;
            // A drop-down list's height is its list's; the dialog manager keeps the rest as given.
            if (item.kind != res::ControlKind::ComboBox) {
                EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top) << test.control;
            }
        }
        DestroyWindow(window);
    }
}

}  // namespace
}  // namespace korvane::win32
