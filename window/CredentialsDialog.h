#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/Credentials.h"
#include "texts/CredentialTexts.h"
#include "texts/UiTexts.h"

namespace korvane::window {

// Where the login the window is given is kept.
enum class CredentialsKeeper {
    Keyring,  // the platform's secret store answers: the password there, the user name in sys.ini
    Session,  // no store: in the window model's memory (wiped) until the window closes
};

// What the credentials dialog (133) opens for.
struct CredentialsRequest {
    enum class Reason {
        Menu,          // the person chose the menu entry: the login for every camera
        LoginRefused,  // `camera` refused the login it was sent
        NotTaken,      // `camera` did not take a change; its password is the likely reason
    };
    Reason reason = Reason::Menu;
    std::string camera;  // its address
    std::string user;    // the user name the dialog opens with
    CredentialsKeeper keeper = CredentialsKeeper::Session;
};

// What OK hands back: the login, and whether it is the login for every camera (kept as
// `keeper` says) or for the camera that asked only.
struct CredentialsEntered {
    device::Credentials login;
    bool forAllCameras = true;
};

// Dialog 133 without its controls: its texts, the checks of OK. Window thread only.
class CredentialsDialog {
public:
    CredentialsDialog(CredentialsRequest request, texts::LanguageIndex language);

    const CredentialsRequest& Request() const { return m_request; }
    texts::LanguageIndex Language() const { return m_language; }
    // The "use for all cameras" box: only a camera's own request has it, unticked.
    bool HasForAllBox() const { return m_request.reason != CredentialsRequest::Reason::Menu; }

    std::string Text(texts::CredentialsText which) const;
    // The line over the fields: what the login is for, or which camera asked for it.
    std::string TopLine() const;
    // The line under them: where OK keeps the login, given the box's state.
    std::string KeptLine(bool forAllTicked) const;

    // OK with the fields as typed; the refusal's words when the login cannot be sent, else what
    // the model is handed (the password moved out of `password`).
    struct Outcome {
        std::optional<std::string> refusal;
        std::optional<CredentialsEntered> entered;
    };
    Outcome Ok(std::string_view user, util::SecretText password, bool forAllTicked) const;

private:
    CredentialsRequest m_request;
    texts::LanguageIndex m_language;
};

}  // namespace korvane::window
