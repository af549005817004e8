#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "texts/UiTexts.h"

// What the window says about a camera's restart, clock and password: the context menu's
// maintenance entries, why one is unavailable, the status line, the failures' list and the two
// dialogs (135: the clock, 137: the password).
namespace korvane::texts {

// The order of window::MaintenanceJob.
enum class MaintenanceJobText { Restart, SetClock, ChangePassword };

// The submenu ("Maintenance") and its three entries.
std::string MaintenanceMenuTitle(LanguageIndex language);
std::string MaintenanceMenuEntry(LanguageIndex language, MaintenanceJobText job);
// Why an entry is unavailable: "DH cameras have no restart request"; `protocol` is the row's name.
std::string MaintenanceUnavailable(LanguageIndex language, MaintenanceJobText job, std::string_view protocol);

// The restart's question: its title, and its text for one camera (`address`) or for `count`.
std::string RestartCamerasTitle(LanguageIndex language);
std::string RestartCamerasQuestion(LanguageIndex language, std::size_t count, std::string_view address);
// The title of a message about the clock or the password (the restart's is RestartCamerasTitle).
std::string MaintenanceTitle(LanguageIndex language, MaintenanceJobText job);

// The status line while the work runs on `count` cameras (one: `address`).
std::string MaintenanceRunning(LanguageIndex language, MaintenanceJobText job, std::size_t count,
                               std::string_view address);
// One camera done: its address; `ntpServer` empty for a clock set by hand, `offsetSeconds` the
// camera's clock minus ours as read back.
std::string MaintenanceDoneOne(LanguageIndex language, MaintenanceJobText job, std::string_view address,
                               std::string_view ntpServer, long long offsetSeconds);
// Several: "Restarted 2 of 3 cameras", then "; 1 did not answer", "; 1 failed", and the end.
std::string MaintenanceDoneOf(LanguageIndex language, MaintenanceJobText job, std::size_t done,
                              std::size_t total, std::size_t noAnswer, std::size_t failed);
// Sent, but the check afterwards did not see it.
std::string MaintenanceNotConfirmed(LanguageIndex language, MaintenanceJobText job);
// A camera that is no longer listed, or whose protocol cannot do it: nothing was sent.
std::string MaintenanceNothingSent(LanguageIndex language);
// "192.168.1.22: <what happened>".
std::string MaintenanceCameraLine(LanguageIndex language, std::string_view address, std::string_view what);
// The failures' message: its first line.
std::string MaintenanceFailuresHeader(LanguageIndex language, std::size_t failed, std::size_t total);

// Dialog 135.
enum class ClockDialogText { Title, Explanation, UseNtp, Ok, Cancel, BadServer };
std::string ClockDialog(LanguageIndex language, ClockDialogText which);
// Dialog 137.
enum class PasswordDialogText {
    Title,
    User,
    Current,
    New,
    Again,
    Ok,
    Cancel,
    NoUser,
    NewEmpty,
    Differ,
    NotText,  // a NUL byte or a line break
    TooLong,  // %1: the limit in bytes
};
std::string PasswordDialog(LanguageIndex language, PasswordDialogText which, std::size_t limit = 0);

}  // namespace korvane::texts
