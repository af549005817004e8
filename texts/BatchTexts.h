#pragma once

#include <string>
#include <string_view>

#include "texts/UiTexts.h"

// The words of batch addressing: the list's menu entry, dialog 134, the list's status column and
// the status line. `%1` and `%2` of each text are filled from `first` and `second`.
namespace korvane::texts {

std::string BatchMenuEntry(LanguageIndex language);

enum class BatchDialogText {
    Title,
    Cameras,  // %1: how many cameras are selected
    StartLabel,
    MaskLabel,
    GatewayLabel,
    DnsLabel,
    UserLabel,
    PasswordLabel,
    PasswordHint,
    OkButton,
    CancelButton,
    InUseHint,
};
std::string BatchDialog(LanguageIndex language, BatchDialogText which, std::string_view first = {});

// The start address leaves too few addresses in its subnet: %1 the start, %2 the room, %3 the
// cameras selected.
std::string BatchNoRoomMessage(LanguageIndex language, std::string_view start, std::size_t room,
                               std::size_t cameras);

std::string BatchColumnHeader(LanguageIndex language);

// A camera's cell in the status column.
enum class BatchCameraText {
    Waiting,
    Sent,             // %1: its new address
    Seen,             // %1
    WaitsForRestart,  // %1
    Gone,
    NoFreeAddress,
    HeldByHost,    // %1: the address, %2: the host's link-layer address
    HeldByCamera,  // %1: the address, %2: the camera
    AddressTwice,  // %1
    Refused,       // %1: why the settings check refused them
    OtherRefused,
    NotAnswering,
    NotSeen,  // %1
    Differs,
    LoginRefused,
    Unreachable,
    ServiceFailed,  // %1: the camera's own words, if any
    TaskFailed,     // %1
};
std::string BatchCamera(LanguageIndex language, BatchCameraText which, std::string_view first = {},
                        std::string_view second = {});

enum class BatchStatusLineText {
    Running,  // %1: cameras
    Done,     // %1 of %2
};
std::string BatchStatusLine(LanguageIndex language, BatchStatusLineText which, std::string_view first,
                            std::string_view second = {});

}  // namespace korvane::texts
