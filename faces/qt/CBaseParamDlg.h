#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "protocols/DeviceService.h"
#include "texts/UiTexts.h"

namespace korvane::ui {

class DialogBuilder;

// Dialog 130: a camera's two firmware versions, shown exactly as the camera reported them. For an
// ONVIF camera dialog 132 in its place: the five fields of its device information.
class CBaseParamDlg : public QDialog {
    Q_OBJECT

public:
    enum class Layout { Versions, Onvif };

    explicit CBaseParamDlg(QWidget* parent = nullptr, Layout layout = Layout::Versions);
    ~CBaseParamDlg() override;

    // Keeps copies of the texts, each up to its first NUL and at most the 16 bytes of its record
    // field, so the dialog shows what it was given even if the list is rebuilt meanwhile.
    void SetVersions(std::string_view systemVersion, std::string_view appVersion,
                     texts::LanguageIndex language);
    // Layout::Onvif: keeps copies of the camera's answer; each field is shown made safe to display
    // and cut after kOnvifFieldCharacters characters.
    void SetOnvifInformation(const protocols::DeviceInformation& information, texts::LanguageIndex language);

    const DialogBuilder& Builder() const { return *m_builder; }
    QWidget* Control(int id) const;

    static constexpr int kIdOk = 1007;
    static constexpr int kIdSystemVersion = 1008;
    static constexpr int kIdAppVersion = 1009;
    static constexpr int kIdSystemVersionLabel = 1015;
    static constexpr int kIdAppVersionLabel = 1016;
    // Dialog 132: manufacturer, model, firmware, serial number, hardware id; each label's id is
    // its field's plus kOnvifLabelOffset.
    static constexpr int kIdManufacturer = 1030;
    static constexpr int kIdModel = 1031;
    static constexpr int kIdFirmware = 1032;
    static constexpr int kIdSerialNumber = 1033;
    static constexpr int kIdHardwareId = 1034;
    static constexpr int kOnvifLabelOffset = 10;
    static constexpr std::size_t kOnvifFieldCharacters = 64;

    // Enter reaches this only when no push button has the focus; it does nothing.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void DoDataExchange();
    void OnOkClicked();

    Layout m_layout;
    std::unique_ptr<DialogBuilder> m_builder;
    bool m_initialised = false;
    std::array<std::string, 5> m_onvifFields;
    std::string m_systemVersionBuffer;
    std::string m_appVersionBuffer;
    texts::LanguageIndex m_language = -1;
    QString m_systemVersion;
    QString m_appVersion;
};

}  // namespace korvane::ui
