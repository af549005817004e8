#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/SettingsGathering.h"
#include "texts/AddedTexts.h"
#include "texts/UiTexts.h"
#include "window/BatchAddressing.h"

namespace korvane::window {

// What dialog 134 opens with.
struct BatchAddressRequest {
    std::size_t cameras = 0;
    // The selected cameras' protocols, each once: the login is held to the shortest limits.
    std::vector<std::int32_t> protocols;
    // The first selected camera's settings, and the stored user name.
    std::string start, mask, gateway, dns;
    std::string user;
    texts::LanguageIndex language = 0;
};

// Dialog 134 without its controls: the fields it opens with and the checks of OK, as dialog 131
// checks its own, and the room the start address leaves in its subnet. Window thread only.
class BatchAddressDialog {
public:
    struct Refusal {
        texts::SettingsFieldText field = texts::SettingsFieldText::Ip;
        // None: the start address leaves room for `room` cameras only.
        std::optional<texts::SettingsProblemText> problem;
        std::size_t room = 0;
        std::string start;
    };
    enum class Step {
        Refused,  // `refusal` says why; the dialog stays open
        Close,    // Settings() goes to WindowModel::AssignAddresses; the dialog closes
    };
    struct Outcome {
        Step step = Step::Refused;
        std::optional<Refusal> refusal;
    };

    explicit BatchAddressDialog(BatchAddressRequest request);

    const BatchAddressRequest& Request() const { return m_request; }
    // The first reason, in the dialog's field order, why the form must not be used; none when it may.
    std::optional<Refusal> Check(const core::NetworkSettingsForm& form) const;
    std::string RefusalText(const Refusal& refusal) const;
    // OK with the form as the controls hold it (its DHCP switch and port are not used).
    Outcome Ok(const core::NetworkSettingsForm& form);
    const BatchAddressSettings& Settings() const { return m_settings; }

private:
    BatchAddressRequest m_request;
    BatchAddressSettings m_settings;
};

}  // namespace korvane::window
