#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "texts/MaintenanceTexts.h"
#include "window/MaintenanceTarget.h"

namespace korvane::window {

// Dialog 137 without its controls: the user whose password changes, its current password (the
// login) and the new one twice. Window thread only.
class PasswordDialog {
public:
    enum class Field { User, Current, New, Again };
    // Why OK was refused: the field the focus goes to and the words.
    struct Refusal {
        Field field = Field::User;
        texts::PasswordDialogText problem = texts::PasswordDialogText::NoUser;
        std::size_t limit = 0;  // TooLong
    };
    struct Form {
        std::string_view user, current, newPassword, again;
    };

    explicit PasswordDialog(MaintenanceTarget& target) : m_target(target) {}

    // The first reason, in the dialog's field order, why the form must not be sent.
    static std::optional<Refusal> Check(const Form& form);
    // OK: none when the form went to the target and the dialog closes.
    std::optional<Refusal> Ok(const Form& form);

private:
    MaintenanceTarget& m_target;
    bool m_sent = false;
};

}  // namespace korvane::window
