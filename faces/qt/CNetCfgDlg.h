#pragma once

#include <QDialog>
#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/SettingsGathering.h"
#include "device/DeviceRecord.h"
#include "faces/qt/NetworkSettingsTarget.h"
#include "texts/UiTexts.h"
#include "window/NetworkSettingsDialog.h"

namespace korvane::ui {

class DialogBuilder;
class IpAddressEdit;

// Dialog 131: one camera's network settings, the face of window::NetworkSettingsDialog. Primed
// with SetNetParams before its modal run; OK gathers the controls into the form, which the model
// checks and hands to the owner; then it closes.
class CNetCfgDlg : public QDialog {
    Q_OBJECT

public:
    // The owner receives the gathered settings; `parent` is the window the dialog is modal over.
    CNetCfgDlg(NetworkSettingsTarget& owner, QWidget* parent);
    // For a main window that is both: CNetCfgDlg dlg(this).
    template <class Owner>
    requires std::derived_from<Owner, NetworkSettingsTarget> && std::derived_from<Owner, QWidget>
    explicit CNetCfgDlg(Owner* owner) : CNetCfgDlg(*owner, owner) {}
    ~CNetCfgDlg() override;

    // Address texts are taken up to their first NUL and at most 16 bytes, as a record field holds them.
    void SetNetParams(std::string_view ip, std::uint8_t dhcp, std::string_view mask, std::string_view gateway,
                      std::string_view dns, std::uint16_t httpPort, int row, texts::LanguageIndex language);

    // The camera's protocol: an MO_I camera takes shorter credentials.
    void SetProtocol(std::int32_t protocol) { m_form.SetProtocol(protocol); }
    // The user name the dialog opens with ("admin" unless set).
    void SetUser(std::string_view user) { m_form.SetUser(user); }

    const DialogBuilder& Builder() const { return *m_builder; }
    QWidget* Control(int id) const;

    // Control numbers of resource 131.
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
    static constexpr int kIdLabelIp =
        1022;  // labels 1022..1028: ip, mask, gateway, dns, port, user, password

    // Longest user name or password in bytes: their record fields hold 31 bytes and a terminator.
    static constexpr int kMaxCredentialBytes = 31;

    // Enter reaches this when no push button has the focus; it neither applies nor closes.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void ShowSettings();
    core::NetworkSettingsForm FormOfControls() const;
    void PlaceTexts();
    void OnDhcpClicked();
    void OnOkClicked();
    void OnHolderAnswered(const NetworkSettingsTarget::HolderReply& reply);
    // What the model said after OK, an answer or a question.
    void Follow(const window::NetworkSettingsDialog::Outcome& outcome);
    void StopAsking();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A message box names the field and the reason, and the focus goes to that field.
    void ShowRefusal(const window::NetworkSettingsDialog::Refusal& refusal);
    void OnCancelClicked();
    void EnableAddressControls(bool enable);
    IpAddressEdit* AddressControl(int id) const;

    window::NetworkSettingsDialog m_form;
    std::unique_ptr<DialogBuilder> m_builder;
    bool m_initialised = false;
    // The application's input is held while the model waits for the answer whether another host
    // holds the new address.
    bool m_filtering = false;
};

}  // namespace korvane::ui
