#pragma once

#include <optional>
#include <string>

#include "faces/win32/Dialog.h"
#include "window/ClockDialog.h"
#include "window/CredentialsDialog.h"
#include "window/PasswordDialog.h"

namespace korvane::win32 {

// Dialog 135 over window::ClockDialog: this computer's clock, or an NTP server.
class SetClockDialog : public Dialog {
public:
    static constexpr int kIdExplanation = 1060;
    static constexpr int kIdUseNtp = 1061;
    static constexpr int kIdServer = 1062;
    static constexpr int kIdOk = 1063;
    static constexpr int kIdCancel = 1064;

    SetClockDialog(window::MaintenanceTarget& target, texts::LanguageIndex language);

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;

private:
    window::ClockDialog m_form;
};

// Dialog 137 over window::PasswordDialog: a user's new password on the selected cameras.
class ChangePasswordDialog : public Dialog {
public:
    static constexpr int kIdUser = 1074;
    static constexpr int kIdCurrent = 1075;
    static constexpr int kIdNew = 1076;
    static constexpr int kIdAgain = 1077;
    static constexpr int kIdOk = 1078;
    static constexpr int kIdCancel = 1079;

    ChangePasswordDialog(window::MaintenanceTarget& target, texts::LanguageIndex language, std::string user);

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    window::PasswordDialog m_form;
    std::string m_user;
};

// Dialog 133 over window::CredentialsDialog: the user name and password to log in with.
class CredentialsPrompt : public Dialog {
public:
    static constexpr int kIdTopLine = 1050;
    static constexpr int kIdUserLabel = 1051;
    static constexpr int kIdUser = 1052;
    static constexpr int kIdPasswordLabel = 1053;
    static constexpr int kIdPassword = 1054;
    static constexpr int kIdForAll = 1055;
    static constexpr int kIdKeptLine = 1056;
    static constexpr int kIdOk = 1057;
    static constexpr int kIdCancel = 1058;

    CredentialsPrompt(window::CredentialsRequest request, texts::LanguageIndex language);
    // What OK gave; nothing after Cancel.
    std::optional<window::CredentialsEntered> TakeEntered();

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    window::CredentialsDialog m_form;
    std::optional<window::CredentialsEntered> m_entered;
};

}  // namespace korvane::win32
