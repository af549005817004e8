#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/SettingsCheck.h"
#include "core/SettingsGathering.h"
#include "device/DeviceRecord.h"
#include "texts/AddedTexts.h"
#include "texts/UiTexts.h"
#include "window/Message.h"
#include "window/NetworkSettingsTarget.h"

namespace korvane::window {

// The field a settings check's issue names, as the dialogs' words name it.
texts::SettingsFieldText FieldOfIssue(core::SettingsField field);

// Dialog 131 without its controls: the settings it opens with, the checks of OK, the question
// whether another host holds the new address, and the hand-over to its target. One OK at a time:
// while the question is out, and once the settings went, OK does nothing. Window thread only.
class NetworkSettingsDialog {
public:
    // Why OK was refused: the field the focus goes to and the reason.
    struct Refusal {
        texts::SettingsFieldText field = texts::SettingsFieldText::Ip;
        texts::SettingsProblemText problem = texts::SettingsProblemText::NotAnAddress;
    };
    enum class Step {
        Nothing,  // OK is not taken now, or the answer came too late
        Refused,  // `refusal` says why; the dialog stays open
        Asking,   // the target was asked; the dialog takes no input until HolderAnswered
        Confirm,  // `question` is to be asked; its answer goes to Confirmed
        Close,    // the settings went to the target; the dialog closes
    };
    struct Outcome {
        Step step = Step::Nothing;
        std::optional<Refusal> refusal;
        std::optional<Question> question;
    };

    explicit NetworkSettingsDialog(NetworkSettingsTarget& target);

    // Address texts are taken up to their first NUL and at most 16 bytes, as a record field holds them.
    void SetNetParams(std::string_view ip, std::uint8_t dhcp, std::string_view mask, std::string_view gateway,
                      std::string_view dns, std::uint16_t httpPort, int row, texts::LanguageIndex language);
    // The camera's protocol: an MO_I camera takes shorter credentials.
    void SetProtocol(std::int32_t protocol) { m_protocol = protocol; }
    void SetUser(std::string_view user) { m_user = std::string(user); }

    bool Dhcp() const { return m_dhcp; }
    const std::string& Ip() const { return m_ip; }
    const std::string& Mask() const { return m_mask; }
    const std::string& Gateway() const { return m_gateway; }
    const std::string& Dns() const { return m_dns; }
    const std::string& Port() const { return m_port; }
    const std::string& User() const { return m_user; }
    int Row() const { return m_row; }
    texts::LanguageIndex Language() const { return m_language; }
    bool Asking() const { return m_asking; }

    // The first reason, in the dialog's field order, why the form must not be sent; none when it may.
    std::optional<Refusal> Check(const core::NetworkSettingsForm& form) const;
    std::string RefusalText(const Refusal& refusal) const;

    // OK with the form as the controls hold it. Asking: `answered` is handed to the target and
    // should lead to HolderAnswered (the face guards its own lifetime in it).
    Outcome Ok(const core::NetworkSettingsForm& form, NetworkSettingsTarget::HolderAnswer answered);
    // The target's answer; `stillOpen` false when the dialog was closed meanwhile (nothing is sent).
    // A question that failed sends nothing and leaves the dialog open.
    Outcome HolderAnswered(const NetworkSettingsTarget::HolderReply& reply, bool stillOpen);
    // The answer to the address-in-use question: yes sends, no returns to the dialog.
    Outcome Confirmed(bool send);

private:
    Outcome Apply();

    NetworkSettingsTarget& m_target;
    bool m_dhcp = false;
    std::string m_ip, m_mask, m_gateway, m_dns;
    std::string m_port = "99";
    std::string m_user = "admin";
    int m_row = -1;
    std::int32_t m_protocol = 1;
    texts::LanguageIndex m_language = -1;

    bool m_asking = false;
    bool m_confirming = false;
    bool m_applied = false;
    device::DeviceRecord m_record{};
};

}  // namespace korvane::window
