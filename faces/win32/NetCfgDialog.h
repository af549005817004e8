#pragma once

#include <string>

#include "core/SettingsGathering.h"
#include "faces/win32/Dialog.h"
#include "window/NetworkSettingsDialog.h"
#include "window/WindowView.h"

namespace korvane::win32 {

// Dialog 131 over window::NetworkSettingsDialog, with the platform's address controls: it fills
// the controls, hands OK's form to the dialog's logic and follows its outcome.
class NetCfgDialog : public Dialog {
public:
    static constexpr int kIdDhcp = 1010;
    static constexpr int kIdIp = 1012;
    static constexpr int kIdOk = 1013;
    static constexpr int kIdPort = 1015;
    static constexpr int kIdUser = 1016;
    static constexpr int kIdPassword = 1017;
    static constexpr int kIdMask = 1018;
    static constexpr int kIdGateway = 1019;
    static constexpr int kIdDns = 1020;
    static constexpr int kIdCancel = 1021;
    // A record field holds 32 bytes with the terminator.
    static constexpr int kMaxCredentialBytes = 31;

    NetCfgDialog(window::NetworkSettingsTarget& target, texts::LanguageIndex language);
    ~NetCfgDialog() override;
    void Open(const window::NetworkSettingsRequest& request);

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    core::NetworkSettingsForm FormOfControls() const;
    void Follow(const window::NetworkSettingsDialog::Outcome& outcome);
    void ShowRefusal(const window::NetworkSettingsDialog::Refusal& refusal);
    void OnHolderAnswered(const window::NetworkSettingsTarget::HolderReply& reply);
    void EnableAddressControls(bool enable);
    void CheckPort();
    void CheckCredential(int id);
    void Balloon(int id, const std::string& text);

    window::NetworkSettingsDialog m_form;
    // Set while the holder question is out; the dialog then takes no input.
    bool m_asking = false;
    // Lives as long as this object, so that an answer after the close is dropped.
    std::shared_ptr<NetCfgDialog*> m_alive;
    std::wstring m_lastUser, m_lastPassword;
};

}  // namespace korvane::win32
