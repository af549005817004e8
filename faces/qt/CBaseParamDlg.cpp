#include "faces/qt/CBaseParamDlg.h"

#include <QLabel>
#include <QPushButton>
#include <utility>

#include "faces/qt/DialogBuilder.h"
#include "texts/AddedTexts.h"
#include "util/NameDisplay.h"

namespace korvane::ui {

namespace {

// A version text as its record field holds it: up to the first NUL, at most 16 bytes.
std::string FieldText(std::string_view text) {
    text = text.substr(0, 16);
    return std::string(text.substr(0, text.find('\0')));
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CBaseParamDlg::CBaseParamDlg(QWidget* parent, Layout layout)
    : QDialog(parent),
      m_layout(layout),
      m_builder(std::make_unique<DialogBuilder>(
          this, res::Dialog(layout == Layout::Onvif ? res::kDlgOnvifInfo : res::kDlgBasicInfo))) {
    DoDataExchange();
    BindHandlers(*m_builder, {{kIdOk, ControlEvent::Clicked, [this] { OnOkClicked(); }}});
}

CBaseParamDlg::~CBaseParamDlg() = default;

QWidget* CBaseParamDlg::Control(int id) const {
    return m_builder->Control(id);
}

void CBaseParamDlg::SetVersions(std::string_view systemVersion, std::string_view appVersion,
                                texts::LanguageIndex language) {
    m_systemVersionBuffer = FieldText(systemVersion);
    m_appVersionBuffer = FieldText(appVersion);
    m_language = language;
}

void CBaseParamDlg::SetOnvifInformation(const protocols::DeviceInformation& information,
                                        texts::LanguageIndex language) {
    m_onvifFields = {information.manufacturer, information.model, information.firmwareVersion,
                     information.serialNumber, information.hardwareId};
    m_language = language;
}

void CBaseParamDlg::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CBaseParamDlg::OnInitDialog() {
    // Camera-supplied bytes, shown through the same conversion as the list's names.
    m_systemVersion = FromUtf8(util::ToDisplayText(m_systemVersionBuffer));
    m_appVersion = FromUtf8(util::ToDisplayText(m_appVersionBuffer));
    DoDataExchange();

    using texts::BasicInfoText;
    static constexpr std::pair<int, BasicInfoText> kPlaces[] = {
        {kIdSystemVersionLabel, BasicInfoText::SystemVersionLabel},
        {kIdAppVersionLabel, BasicInfoText::AppVersionLabel},
    };
    for (const auto& [id, which] : kPlaces) {
        auto* label = m_builder->ControlAs<QLabel>(id);
        const auto text = texts::BasicInfoDialogText(m_language, which);
        if (label != nullptr && text) label->setText(FromUtf8(*text));
    }
    if (m_layout == Layout::Onvif) {
        for (std::size_t i = 0; i < m_onvifFields.size(); ++i) {
            const int id = kIdManufacturer + static_cast<int>(i);
            if (auto* value = m_builder->ControlAs<QLabel>(id)) {
                value->setText(FromUtf8(util::ToShortDisplayText(m_onvifFields[i], kOnvifFieldCharacters)));
            }
            auto* label = m_builder->ControlAs<QLabel>(id + kOnvifLabelOffset);
            if (label != nullptr && m_language >= 0 && m_language < texts::kLanguageCount) {
                label->setText(
                    FromUtf8(texts::OnvifInfoLabel(m_language, static_cast<texts::OnvifInfoText>(i))));
            }
        }
    }
    auto* ok = m_builder->ControlAs<QPushButton>(kIdOk);
    if (const auto text = texts::BasicInfoDialogText(m_language, BasicInfoText::OkButton);
        ok != nullptr && text) {
        ok->setText(FromUtf8(*text));
    }
    if (const auto title = texts::BasicInfoDialogText(m_language, BasicInfoText::Title)) {
        setWindowTitle(FromUtf8(*title));
    }
    if (ok != nullptr) ok->setFocus(Qt::TabFocusReason);
}

void CBaseParamDlg::DoDataExchange() {
    if (auto* label = m_builder->ControlAs<QLabel>(kIdSystemVersion)) label->setText(m_systemVersion);
    if (auto* label = m_builder->ControlAs<QLabel>(kIdAppVersion)) label->setText(m_appVersion);
}

void CBaseParamDlg::OnOkClicked() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CBaseParamDlg::accept() {}

}  // namespace korvane::ui
