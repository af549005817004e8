#include "window/CredentialsDialog.h"

#include <utility>

#include "core/LoginPolicy.h"
#include "texts/AddedTexts.h"
#include "util/NameDisplay.h"

namespace korvane::window {

namespace {

// How much of a camera's address the dialog quotes.
constexpr std::size_t kQuotedCharacters = 40;

}  // namespace

CredentialsDialog::CredentialsDialog(CredentialsRequest request, texts::LanguageIndex language)
    : m_request(std::move(request)), m_language(language) {}

std::string CredentialsDialog::Text(texts::CredentialsText which) const {
    return texts::CredentialsDialogText(m_language, which);
}

std::string CredentialsDialog::TopLine() const {
    using Reason = CredentialsRequest::Reason;
    if (m_request.reason == Reason::Menu) return Text(texts::CredentialsText::Purpose);
    return texts::CredentialsCameraLine(m_language,
                                        util::ToShortDisplayText(m_request.camera, kQuotedCharacters),
                                        m_request.reason == Reason::NotTaken);
}

std::string CredentialsDialog::KeptLine(bool forAllTicked) const {
    if (HasForAllBox() && !forAllTicked) return Text(texts::CredentialsText::KeptForCamera);
    return Text(m_request.keeper == CredentialsKeeper::Keyring ? texts::CredentialsText::KeptInKeyring
                                                               : texts::CredentialsText::KeptForSession);
}

CredentialsDialog::Outcome CredentialsDialog::Ok(std::string_view user, util::SecretText password,
                                                 bool forAllTicked) const {
    Outcome outcome;
    if (user.empty()) {
        outcome.refusal = Text(texts::CredentialsText::EmptyUser);
        return outcome;
    }
    device::Credentials login(std::string(user), std::move(password));
    // Any camera may be sent this login: it has to fit a record's slots.
    const core::LoginCheck check = core::CheckLogin(login, core::AnyProtocolLimits());
    switch (check.result) {
        case core::LoginFit::Fits:
            break;
        case core::LoginFit::UserTooLong:
        case core::LoginFit::PasswordTooLong:
            outcome.refusal = texts::TooManyBytesBalloon(m_language, static_cast<int>(check.limit));
            return outcome;
        case core::LoginFit::UserNotText:
        case core::LoginFit::PasswordNotText:
            outcome.refusal = Text(texts::CredentialsText::NotText);
            return outcome;
    }
    outcome.entered = CredentialsEntered{std::move(login), !HasForAllBox() || forAllTicked};
    return outcome;
}

}  // namespace korvane::window
