#pragma once

#include <QDialog>
#include <memory>

#include "core/SettingsGathering.h"
#include "window/BatchAddressDialog.h"
#include "window/WindowModel.h"

namespace korvane::ui {

class DialogBuilder;
class IpAddressEdit;

// Dialog 134: addresses for the selected cameras from a start address upwards, the face of
// window::BatchAddressDialog. OK hands the checked fields to the window model and closes.
class CBatchAddrDlg : public QDialog {
    Q_OBJECT

public:
    CBatchAddrDlg(window::BatchAddressRequest request, window::WindowModel& window, QWidget* parent);
    ~CBatchAddrDlg() override;

    const DialogBuilder& Builder() const { return *m_builder; }
    QWidget* Control(int id) const;

    // Control numbers of resource 134.
    static constexpr int kIdStart = 1050;
    static constexpr int kIdMask = 1051;
    static constexpr int kIdGateway = 1052;
    static constexpr int kIdDns = 1053;
    static constexpr int kIdUser = 1054;
    static constexpr int kIdPassword = 1055;
    static constexpr int kIdOk = 1056;
    static constexpr int kIdCancel = 1057;
    static constexpr int kIdCameras = 1060;
    static constexpr int kIdHint = 1067;

    // Enter reaches this when no push button has the focus; it neither applies nor closes.
    void accept() override;

private:
    core::NetworkSettingsForm FormOfControls() const;
    void PlaceTexts();
    void OnOkClicked();
    IpAddressEdit* AddressControl(int id) const;

    window::BatchAddressDialog m_form;
    window::WindowModel& m_window;
    std::unique_ptr<DialogBuilder> m_builder;
};

}  // namespace korvane::ui
