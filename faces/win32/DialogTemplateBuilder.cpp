#include "faces/win32/DialogTemplateBuilder.h"

#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "faces/win32/Wide.h"

namespace korvane::win32 {

namespace {

using res::ControlKind;

// The dialog manager's own numbers for the predefined classes.
constexpr std::uint16_t kButtonAtom = 0x0080;
constexpr std::uint16_t kEditAtom = 0x0081;
constexpr std::uint16_t kStaticAtom = 0x0082;
constexpr std::uint16_t kComboBoxAtom = 0x0085;

class Writer {
public:
    void Word(std::uint16_t value) { m_words.push_back(value); }
    void Dword(std::uint32_t value) {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    void Short(int value) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
    void Text(std::wstring_view text) {
        for (const wchar_t c : text) Word(static_cast<std::uint16_t>(c));
        Word(0);
    }
    void Atom(std::uint16_t atom) {
        Word(0xFFFF);
        Word(atom);
    }
    void AlignDword() {
        if (m_words.size() % 2 != 0) Word(0);
    }
    std::vector<std::uint16_t> Take() { return std::move(m_words); }

private:
    std::vector<std::uint16_t> m_words;
};

struct ControlClass {
    std::uint16_t atom = 0;  // 0: named
    std::wstring_view name;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
};

ControlClass ClassOf(const res::ControlTemplate& control) {
    const bool sunken = (control.styles & res::Sunken) != 0;
    switch (control.kind) {
        case ControlKind::ListView:
            return {0, WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS, sunken ? DWORD{WS_EX_CLIENTEDGE} : 0};
        case ControlKind::ComboBox:
            return {kComboBoxAtom, {}, CBS_DROPDOWNLIST | WS_VSCROLL, 0};
        case ControlKind::Static: {
            std::uint32_t style = (control.styles & res::AlignRight) != 0 ? SS_RIGHT : SS_LEFT;
            if ((control.styles & res::NoPrefix) != 0) style |= SS_NOPREFIX;
            if (sunken) style |= SS_SUNKEN;
            return {kStaticAtom, {}, style, 0};
        }
        case ControlKind::PushButton:
            return {kButtonAtom, {}, BS_PUSHBUTTON, 0};
        case ControlKind::DefPushButton:
            return {kButtonAtom, {}, BS_DEFPUSHBUTTON, 0};
        case ControlKind::CheckBox:
            return {kButtonAtom, {}, BS_AUTOCHECKBOX, 0};
        case ControlKind::GroupBox:
            return {kButtonAtom, {}, BS_GROUPBOX, 0};
        case ControlKind::Edit: {
            std::uint32_t style = ES_LEFT | WS_BORDER;
            if ((control.styles & res::Number) != 0) style |= ES_NUMBER;
            if ((control.styles & res::Password) != 0) style |= ES_PASSWORD;
            if ((control.styles & res::AutoHScroll) != 0) style |= ES_AUTOHSCROLL;
            return {kEditAtom, {}, style, 0};
        }
        case ControlKind::IpAddress:
            return {0, WC_IPADDRESSW, 0, 0};
        case ControlKind::Bitmap:
        case ControlKind::Icon:
            // The face draws the picture from its PNG, with its alpha.
            return {kStaticAtom, {}, SS_OWNERDRAW, 0};
    }
    return {kStaticAtom, {}, SS_LEFT, 0};
}

std::uint32_t WindowStyles(unsigned styles) {
    std::uint32_t style = WS_CHILD;
    if ((styles & res::Visible) != 0) style |= WS_VISIBLE;
    if ((styles & res::TabStop) != 0) style |= WS_TABSTOP;
    if ((styles & res::Disabled) != 0) style |= WS_DISABLED;
    if ((styles & res::Group) != 0) style |= WS_GROUP;
    return style;
}

}  // namespace

std::wstring DialogFace(const res::DialogTemplate& dialog, texts::LanguageIndex language) {
    switch (language) {
        case 0:
            return L"Microsoft YaHei UI";
        case 1:
            return L"Microsoft JhengHei UI";
        default:
            return Widen(dialog.fontName);
    }
}

DialogTemplateBuilder::DialogTemplateBuilder(const res::DialogTemplate& dialog, texts::LanguageIndex language)
    : m_dialog(dialog), m_language(language) {}

DialogTemplateBuilder& DialogTemplateBuilder::Resizable() {
    m_resizable = true;
    return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::AddStyle(int id, std::uint32_t style) {
    m_addedStyles[id] |= style;
    return *this;
}

std::vector<std::uint16_t> DialogTemplateBuilder::Build() const {
    Writer out;
    std::uint32_t style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    if (m_dialog.minimizeBox) style |= WS_MINIMIZEBOX;
    if (m_resizable) style = (style & ~DWORD{DS_MODALFRAME}) | WS_THICKFRAME | WS_MAXIMIZEBOX;
    out.Word(1);
    out.Word(0xFFFF);
    out.Dword(0);  // help id
    out.Dword(0);  // extended style
    out.Dword(style);
    out.Word(static_cast<std::uint16_t>(m_dialog.controls.size()));
    out.Short(0);
    out.Short(0);
    out.Short(m_dialog.width);
    out.Short(m_dialog.height);
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    out.Text(Widen(m_dialog.caption));
    out.Word(static_cast<std::uint16_t>(m_dialog.pointSize));
    out.Word(FW_NORMAL);
    out.Word(DEFAULT_CHARSET << 8);  // not italic, then the character set
    out.Text(DialogFace(m_dialog, m_language));

    for (const res::ControlTemplate& control : m_dialog.controls) {
        out.AlignDword();
        const ControlClass kind = ClassOf(control);
        std::uint32_t controlStyle = WindowStyles(control.styles) | kind.style;
        if (const auto added = m_addedStyles.find(control.id); added != m_addedStyles.end())
            controlStyle |= added->second;
        out.Dword(0);  // help id
        out.Dword(kind.exStyle);
        out.Dword(controlStyle);
        out.Short(control.x);
        out.Short(control.y);
        out.Short(control.w);
        out.Short(control.h);
        out.Dword(static_cast<std::uint32_t>(control.id));
        if (kind.atom != 0) {
            out.Atom(kind.atom);
        } else {
            out.Text(kind.name);
        }
        const bool picture = control.kind == ControlKind::Bitmap || control.kind == ControlKind::Icon;
        out.Text(picture ? std::wstring() : Widen(control.text));
        out.Word(0);  // no creation data
    }
    return out.Take();
}

}  // namespace korvane::win32
