#include "faces/win32/InfoDialog.h"

#include <utility>

#include "texts/AddedTexts.h"
#include "util/NameDisplay.h"

namespace korvane::win32 {

namespace {

// A version text as its record field holds it: up to the first NUL, at most 16 bytes.
std::string FieldText(std::string_view text) {
    text = text.substr(0, 16);
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace

InfoDialog::InfoDialog(texts::LanguageIndex language, bool onvif)
    : Dialog(res::Dialog(onvif ? res::kDlgOnvifInfo : res::kDlgBasicInfo), language), m_onvif(onvif) {}

void InfoDialog::SetVersions(std::string_view systemVersion, std::string_view appVersion) {
    m_systemVersion = FieldText(systemVersion);
    m_appVersion = FieldText(appVersion);
}

void InfoDialog::SetOnvifInformation(const protocols::DeviceInformation& information) {
    m_onvifFields = {information.manufacturer, information.model, information.firmwareVersion,
                     information.serialNumber, information.hardwareId};
}

void InfoDialog::OnInit() {
    using texts::BasicInfoText;
    // Camera-supplied bytes, shown through the same conversion as the list's names.
    if (!m_onvif) {
        SetText(kIdSystemVersion, util::ToDisplayText(m_systemVersion));
        SetText(kIdAppVersion, util::ToDisplayText(m_appVersion));
        static constexpr std::pair<int, BasicInfoText> kPlaces[] = {
            {kIdSystemVersionLabel, BasicInfoText::SystemVersionLabel},
            {kIdAppVersionLabel, BasicInfoText::AppVersionLabel},
        };
        for (const auto& [id, which] : kPlaces) {
            if (const auto text = texts::BasicInfoDialogText(Language(), which)) SetText(id, *text);
            FitText(id);
        }
    } else {
        for (std::size_t i = 0; i < m_onvifFields.size(); ++i) {
            const int id = kIdManufacturer + static_cast<int>(i);
            SetText(id, util::ToShortDisplayText(m_onvifFields[i], kOnvifFieldCharacters));
            if (Language() >= 0 && Language() < texts::kLanguageCount)
                SetText(id + kOnvifLabelOffset,
                        texts::OnvifInfoLabel(Language(), static_cast<texts::OnvifInfoText>(i)));
        }
    }
    if (const auto text = texts::BasicInfoDialogText(Language(), BasicInfoText::OkButton))
        SetText(kIdOk, *text);
    if (const auto title = texts::BasicInfoDialogText(Language(), BasicInfoText::Title)) SetTitle(*title);
}

bool InfoDialog::OnCommand(int id, int code) {
    if ((id == kIdOk || id == IDOK) && code == BN_CLICKED) {
        End(IDOK);
        return true;
    }
    return false;
}

}  // namespace korvane::win32
