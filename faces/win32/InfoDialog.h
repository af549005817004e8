#pragma once

#include <array>
#include <string>
#include <string_view>

#include "faces/win32/Dialog.h"
#include "protocols/DeviceService.h"

namespace korvane::win32 {

// Dialog 130 (the two firmware versions of a camera's record) or, for an ONVIF camera's answer,
// dialog 132 with its five fields.
class InfoDialog : public Dialog {
public:
    static constexpr int kIdOk = 1007;
    static constexpr int kIdSystemVersion = 1008;
    static constexpr int kIdAppVersion = 1009;
    static constexpr int kIdSystemVersionLabel = 1015;
    static constexpr int kIdAppVersionLabel = 1016;
    static constexpr int kIdManufacturer = 1030;
    static constexpr int kOnvifLabelOffset = 10;
    // Characters of an ONVIF field shown before it is cut.
    static constexpr std::size_t kOnvifFieldCharacters = 64;

    explicit InfoDialog(texts::LanguageIndex language, bool onvif = false);
    void SetVersions(std::string_view systemVersion, std::string_view appVersion);
    void SetOnvifInformation(const protocols::DeviceInformation& information);

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;

private:
    bool m_onvif;
    std::string m_systemVersion, m_appVersion;
    std::array<std::string, 5> m_onvifFields;
};

}  // namespace korvane::win32
