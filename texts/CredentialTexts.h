#pragma once

#include <string>
#include <string_view>

#include "texts/UiTexts.h"

// What the window says about the login it uses: the credentials dialog (menu entry, labels, where
// the login is kept, which camera asked for it), the question after a change a camera did not take,
// and the status lines that follow. English outside 0..3.
namespace korvane::texts {

enum class CredentialsText {
    MenuEntry,
    Title,
    UserLabel,
    PasswordLabel,
    ForAllCameras,
    // What the login is for, when the person opened the dialog from the menu.
    Purpose,
    // Where it is kept: the keyring; only until Korvane closes (no keyring); only for this camera.
    KeptInKeyring,
    KeptForSession,
    KeptForCamera,
    EmptyUser,
    NotText,  // a line break or NUL in the user name or the password
    // The status line after OK from the menu.
    StatusKeptInKeyring,
    StatusKeptForSession,
    // The question's title after a change that a DH or MO_I camera did not take.
    NotTakenTitle,
    OkButton,
    CancelButton,
};
std::string CredentialsDialogText(LanguageIndex language, CredentialsText which);

// The dialog's line naming the camera that refused the login (`address`), or that did not take a
// change (`notTaken`).
std::string CredentialsCameraLine(LanguageIndex language, std::string_view address, bool notTaken);
// The question after a change that `address` did not take: its password is the likely reason.
std::string NotTakenPasswordQuestion(LanguageIndex language, std::string_view address);
// The status line when the person cancelled the login that `address` asked for.
std::string LoginCancelledStatus(LanguageIndex language, std::string_view address);

}  // namespace korvane::texts
