#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "core/SettingsGathering.h"
#include "faces/win32/DialogTemplateBuilder.h"
#include "faces/win32/Picture.h"
#include "res/Resources.h"
#include "texts/UiTexts.h"
#include "util/SecretText.h"

namespace korvane::win32 {

// A dialog made at run time from a res/ template: modal (RunModal) or the program's main window
// (CreateModeless). It draws the template's pictures and hands every message to OnMessage.
class Dialog {
public:
    Dialog(const res::DialogTemplate& dialog, texts::LanguageIndex language);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog until End; its result.
    INT_PTR RunModal(HWND owner);
    HWND Handle() const { return m_handle; }
    // The control of that id; null when the template has none.
    HWND Control(int id) const;
    const res::DialogTemplate& Template() const { return m_template; }
    texts::LanguageIndex Language() const { return m_language; }
    // An address control's four fields, a blank one empty.
    core::NetworkSettingsForm::AddressFields AddressFields(int id) const;
    // The dialog open at the moment on this thread that was opened last (tests find it so).
    static Dialog* Topmost();

protected:
    // Before the window is made: the extra styles of the template's controls.
    virtual void Prepare(DialogTemplateBuilder& builder) { (void)builder; }
    virtual void OnInit() {}
    // A WM_COMMAND of a control; true when handled.
    virtual bool OnCommand(int id, int code) {
        (void)id;
        (void)code;
        return false;
    }
    // Any message before the base's own handling; true when handled, with `result` for the caller.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
        (void)message;
        (void)wParam;
        (void)lParam;
        (void)result;
        return false;
    }
    // The language the template is built in (its face); before the window is made.
    void SetLanguage(texts::LanguageIndex language) { m_language = language; }
    void CreateModeless(HWND owner);
    void End(INT_PTR result);
    void SetText(int id, std::string_view text);
    void SetTitle(std::string_view text);
    // An edit's text as typed, in wiped memory; the control keeps it.
    util::SecretText SecretOf(int id) const;
    // Empties a password edit.
    void ClearSecret(int id);
    // An address control's address, from a dotted text.
    void SetAddress(int id, std::string_view text);
    // Grows a static or a check box to the width of its text in another language: a right-aligned
    // one to the left, any other to the right, within the dialog.
    void FitText(int id);
    // The width its text needs in its font, in pixels.
    static int TextWidth(HWND control);
    // Dialog units to pixels, by the dialog's font.
    RECT DluToPixels(RECT units) const;
    int DluToPixelsX(int units) const;
    int DluToPixelsY(int units) const;
    double DpiScale() const;
    // The template's controls in creation order, as made.
    const std::vector<HWND>& Controls() const { return m_controls; }

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void Attach(HWND window);

    const res::DialogTemplate& m_template;
    texts::LanguageIndex m_language;
    HWND m_handle = nullptr;
    bool m_modal = false;
    std::vector<HWND> m_controls;
    std::map<HWND, std::unique_ptr<Picture>> m_pictures;
    Dialog* m_below = nullptr;
};

}  // namespace korvane::win32
