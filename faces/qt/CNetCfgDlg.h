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

namespace korvane::ui {

class DialogBuilder;
class IpAddressEdit;

// Dialog 131: one camera's network settings. Primed with SetNetParams before its modal run; OK
// gathers the controls into a record, hands it to the owner, then closes.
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
    void SetProtocol(std::int32_t protocol) { m_protocol = protocol; }
    // The user name the dialog opens with ("admin" unless set).
    void SetUser(std::string_view user);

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
    void DoDataExchange(bool fromControls);
    void PlaceTexts();
    void OnDhcpClicked();
    void OnOkClicked();
    void OnHolderAnswered(const device::DeviceRecord& record, const std::optional<std::string>& holder);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // True when the settings may be sent; otherwise a message box has named the field and the
    // reason, and the focus is on that field.
    bool CheckSettings(const device::DeviceRecord& record, const core::NetworkSettingsForm& form);
    void OnCancelClicked();
    void EnableAddressControls(bool enable);
    IpAddressEdit* AddressControl(int id) const;

    NetworkSettingsTarget& m_owner;
    std::unique_ptr<DialogBuilder> m_builder;
    bool m_initialised = false;
    bool m_applied = false;
    // OK waits for the answer whether another host holds the new address.
    bool m_asking = false;

    int m_dhcp = 0;
    std::string m_portText = "99";
    std::string m_user = "admin";
    std::string m_password;
    std::string m_ipText;
    std::string m_maskText;
    std::string m_gatewayText;
    std::string m_dnsText;
    int m_row = -1;
    std::int32_t m_protocol = 1;
    texts::LanguageIndex m_language = -1;
};

}  // namespace korvane::ui
