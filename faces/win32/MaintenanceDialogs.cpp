#include "faces/win32/MaintenanceDialogs.h"

#include <array>
#include <utility>

#include "faces/win32/Wide.h"
#include "settings/Settings.h"
#include "texts/CredentialTexts.h"
#include "texts/MaintenanceTexts.h"

namespace korvane::win32 {

namespace {

void Warn(HWND dialog, const std::string& text) {
    MessageBoxW(dialog, Widen(text).c_str(), TextOf(dialog).c_str(), MB_OK | MB_ICONWARNING);
}

void FocusAndSelect(HWND control) {
    SetFocus(control);
    SendMessageW(control, EM_SETSEL, 0, -1);
}

std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

SetClockDialog::SetClockDialog(window::MaintenanceTarget& target, texts::LanguageIndex language)
    : Dialog(res::Dialog(res::kDlgSetClock), language), m_form(target) {}

void SetClockDialog::OnInit() {
    using texts::ClockDialogText;
    SetTitle(texts::ClockDialog(Language(), ClockDialogText::Title));
    SetText(kIdExplanation, texts::ClockDialog(Language(), ClockDialogText::Explanation));
    SetText(kIdUseNtp, texts::ClockDialog(Language(), ClockDialogText::UseNtp));
    SetText(kIdOk, texts::ClockDialog(Language(), ClockDialogText::Ok));
    SetText(kIdCancel, texts::ClockDialog(Language(), ClockDialogText::Cancel));
    FitText(kIdExplanation);
    FitText(kIdUseNtp);
}

bool SetClockDialog::OnCommand(int id, int code) {
    switch (id) {
        case kIdUseNtp:
            if (code == BN_CLICKED) {
                const bool on = IsDlgButtonChecked(Handle(), kIdUseNtp) == BST_CHECKED;
                EnableWindow(Control(kIdServer), on ? TRUE : FALSE);
                if (on) SetFocus(Control(kIdServer));
            }
            return true;
        case kIdOk:
        case IDOK: {
            if (code != BN_CLICKED) return true;
            const bool useNtp = IsDlgButtonChecked(Handle(), kIdUseNtp) == BST_CHECKED;
            if (m_form.Ok(useNtp, Trimmed(Narrow(TextOf(Control(kIdServer)))))) {
                End(IDOK);
            } else {
                Warn(Handle(), texts::ClockDialog(Language(), texts::ClockDialogText::BadServer));
                FocusAndSelect(Control(kIdServer));
            }
            return true;
        }
        case kIdCancel:
            if (code == BN_CLICKED) End(IDCANCEL);
            return true;
        default:
            return false;
    }
}

ChangePasswordDialog::ChangePasswordDialog(window::MaintenanceTarget& target, texts::LanguageIndex language,
                                           std::string user)
    : Dialog(res::Dialog(res::kDlgChangePassword), language), m_form(target), m_user(std::move(user)) {}

void ChangePasswordDialog::OnInit() {
    using texts::PasswordDialogText;
    SetTitle(texts::PasswordDialog(Language(), PasswordDialogText::Title));
    static constexpr std::array<std::pair<int, PasswordDialogText>, 4> kTexts{{
        {1070, PasswordDialogText::User},
        {1071, PasswordDialogText::Current},
        {1072, PasswordDialogText::New},
        {1073, PasswordDialogText::Again},
    }};
    for (const auto& [id, which] : kTexts) {
        SetText(id, texts::PasswordDialog(Language(), which));
        FitText(id);
    }
    SetText(kIdOk, texts::PasswordDialog(Language(), PasswordDialogText::Ok));
    SetText(kIdCancel, texts::PasswordDialog(Language(), PasswordDialogText::Cancel));
    SetText(kIdUser, m_user);
    // The user is usually the stored one: the current password is what is typed first.
    PostMessageW(Handle(), WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(Control(m_user.empty() ? kIdUser : kIdCurrent)), TRUE);
}

bool ChangePasswordDialog::OnCommand(int id, int code) {
    if ((id == kIdCancel) && code == BN_CLICKED) {
        End(IDCANCEL);
        return true;
    }
    if ((id != kIdOk && id != IDOK) || code != BN_CLICKED) return false;
    const std::string user = Narrow(TextOf(Control(kIdUser)));
    const util::SecretText current = SecretOf(kIdCurrent);
    const util::SecretText next = SecretOf(kIdNew);
    const util::SecretText again = SecretOf(kIdAgain);
    const auto refusal = m_form.Ok({user, current.View(), next.View(), again.View()});
    if (!refusal) {
        End(IDOK);
        return true;
    }
    static constexpr std::array<int, 4> kFieldControls{kIdUser, kIdCurrent, kIdNew, kIdAgain};
    Warn(Handle(), texts::PasswordDialog(Language(), refusal->problem, refusal->limit));
    FocusAndSelect(Control(kFieldControls[static_cast<std::size_t>(refusal->field)]));
    return true;
}

bool ChangePasswordDialog::OnMessage(UINT message, WPARAM, LPARAM, INT_PTR&) {
    if (message == WM_DESTROY) {
        for (const int id : {kIdCurrent, kIdNew, kIdAgain}) ClearSecret(id);
    }
    return false;
}

CredentialsPrompt::CredentialsPrompt(window::CredentialsRequest request, texts::LanguageIndex language)
    : Dialog(res::Dialog(res::kDlgCredentials), language), m_form(std::move(request), language) {}

std::optional<window::CredentialsEntered> CredentialsPrompt::TakeEntered() {
    return std::exchange(m_entered, std::nullopt);
}

void CredentialsPrompt::OnInit() {
    using texts::CredentialsText;
    static constexpr std::pair<int, CredentialsText> kPlaces[] = {
        {kIdUserLabel, CredentialsText::UserLabel},  {kIdPasswordLabel, CredentialsText::PasswordLabel},
        {kIdForAll, CredentialsText::ForAllCameras}, {kIdOk, CredentialsText::OkButton},
        {kIdCancel, CredentialsText::CancelButton},
    };
    for (const auto& [id, which] : kPlaces) SetText(id, m_form.Text(which));
    SetText(kIdTopLine, m_form.TopLine());
    SetText(kIdKeptLine, m_form.KeptLine(false));
    SetTitle(m_form.Text(CredentialsText::Title));
    FitText(kIdForAll);
    SendMessageW(Control(kIdUser), EM_SETLIMITTEXT, settings::kMaxCredentialBytes, 0);
    SendMessageW(Control(kIdPassword), EM_SETLIMITTEXT, settings::kMaxCredentialBytes, 0);
    SetText(kIdUser, m_form.Request().user);
    ShowWindow(Control(kIdForAll), m_form.HasForAllBox() ? SW_SHOW : SW_HIDE);
    // A camera's own request asks for the password first: the user name is usually known.
    PostMessageW(Handle(), WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(Control(m_form.Request().user.empty() ? kIdUser : kIdPassword)),
                 TRUE);
}

bool CredentialsPrompt::OnCommand(int id, int code) {
    switch (id) {
        case kIdForAll:
            if (code == BN_CLICKED)
                SetText(kIdKeptLine, m_form.KeptLine(IsDlgButtonChecked(Handle(), kIdForAll) == BST_CHECKED));
            return true;
        case kIdOk:
        case IDOK: {
            if (code != BN_CLICKED) return true;
            auto outcome = m_form.Ok(Narrow(TextOf(Control(kIdUser))), SecretOf(kIdPassword),
                                     IsDlgButtonChecked(Handle(), kIdForAll) == BST_CHECKED);
            if (outcome.refusal) {
                Warn(Handle(), *outcome.refusal);
                return true;
            }
            ClearSecret(kIdPassword);
            m_entered = std::move(outcome.entered);
            End(IDOK);
            return true;
        }
        case kIdCancel:
            if (code == BN_CLICKED) End(IDCANCEL);
            return true;
        default:
            return false;
    }
}

bool CredentialsPrompt::OnMessage(UINT message, WPARAM, LPARAM, INT_PTR&) {
    if (message == WM_DESTROY) ClearSecret(kIdPassword);
    return false;
}

}  // namespace korvane::win32
