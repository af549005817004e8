#include "window/PasswordDialog.h"

#include "core/LoginPolicy.h"

namespace korvane::window {

namespace {

using Text = texts::PasswordDialogText;

std::optional<PasswordDialog::Refusal> RefusalOf(PasswordDialog::Field field, const core::LoginCheck& check) {
    switch (check.result) {
        case core::LoginFit::Fits:
            return std::nullopt;
        case core::LoginFit::UserTooLong:
        case core::LoginFit::PasswordTooLong:
            return PasswordDialog::Refusal{field, Text::TooLong, check.limit};
        case core::LoginFit::UserNotText:
        case core::LoginFit::PasswordNotText:
            break;
    }
    return PasswordDialog::Refusal{field, Text::NotText, 0};
}

}  // namespace

std::optional<PasswordDialog::Refusal> PasswordDialog::Check(const Form& form) {
    const core::LoginLimits limits = core::AnyProtocolLimits();
    if (form.user.empty()) return Refusal{Field::User, Text::NoUser, 0};
    if (auto refused = RefusalOf(Field::User, core::CheckUser(form.user, limits))) return refused;
    if (auto refused = RefusalOf(Field::Current, core::CheckPassword(form.current, limits))) return refused;
    if (form.newPassword.empty()) return Refusal{Field::New, Text::NewEmpty, 0};
    if (auto refused = RefusalOf(Field::New, core::CheckPassword(form.newPassword, limits))) return refused;
    if (form.again != form.newPassword) return Refusal{Field::Again, Text::Differ, 0};
    return std::nullopt;
}

std::optional<PasswordDialog::Refusal> PasswordDialog::Ok(const Form& form) {
    if (m_sent) return std::nullopt;
    if (auto refused = Check(form)) return refused;
    m_sent = true;
    m_target.ChangePasswords(device::Credentials(std::string(form.user), form.current),
                             util::SecretText(form.newPassword));
    return std::nullopt;
}

}  // namespace korvane::window
