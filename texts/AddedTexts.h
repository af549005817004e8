#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "texts/UiTexts.h"

// Texts that this program adds to the window beyond the four languages' original tables: the
// balloons on refused input, the messages of the settings check, and what the dialogs of an ONVIF
// camera say. Kept apart from UiTexts so the
// original tables stay exactly as they were.
namespace korvane::texts {

// The fields that the network settings dialog can name, in the dialog's order.
enum class SettingsFieldText { Ip, Mask, Gateway, Dns, Port, User, Password };

// Why a change of settings is refused; the same order as core::SettingsProblem.
enum class SettingsProblemText {
    NotAnAddress,
    MaskNotContiguous,
    MaskEmpty,
    AddressUnusable,
    AddressIsNetwork,
    AddressIsBroadcast,
    GatewayOutsideSubnet,
    GatewayIsAddress,
    PortZero,
    TooLongForProtocol,
};

// "300 is not a valid entry. Specify a value between 0 and 255." in `language` (English outside
// 0..3).
std::string OutOfRangeBalloon(LanguageIndex language, long long value, int low, int high);
// "At most 31 bytes fit here."
std::string TooManyBytesBalloon(LanguageIndex language, int maxBytes);
// One line naming the field and the reason: "Subnet mask: not a run of ones followed by zeros ...".
std::string SettingsMessage(LanguageIndex language, SettingsFieldText field, SettingsProblemText problem);
// The question before an address that another host holds is sent: its title and its text.
std::string AddressInUseTitle(LanguageIndex language);
std::string AddressInUseQuestion(LanguageIndex language, std::string_view address,
                                 std::string_view linkAddress);
// The note in a full list: "The list holds at most 10000 cameras; 523 more answered and are not listed."
std::string ListLimitNote(LanguageIndex language, std::size_t limit, std::size_t leftOut);

// A fixed search-port base that does not fit, as the window and korvane-cli say it: `where` names
// the setting ("--search-port", "sys.ini [SEARCH] PORT"), `span` how many ports follow from it.
std::string SearchPortBaseMessage(LanguageIndex language, std::string_view where, long long base, int span);

// The labels of an ONVIF camera's basic information, in the dialog's order.
enum class OnvifInfoText { Manufacturer, Model, Firmware, SerialNumber, HardwareId };
std::string OnvifInfoLabel(LanguageIndex language, OnvifInfoText which);

// Why a request to an ONVIF camera's device service failed.
enum class OnvifFailureText { LoginRefused, BasicOnly, Unreachable, Timeout, Fault, BadAnswer };
// The failure, then what it left: nothing changed, or part of a change perhaps taken. `reason`
// is the camera's own reason, quoted after a Fault only.
std::string OnvifFailureMessage(LanguageIndex language, OnvifFailureText failure, bool partlySent,
                                std::string_view reason);
// The question after settings that a camera takes only when it restarts: its title and its text;
// and what the window says when the answer is no.
std::string RestartTitle(LanguageIndex language);
std::string RestartQuestion(LanguageIndex language);
std::string WaitsForRestartNote(LanguageIndex language);
// The question after a change sent to a camera's own address that it did not take: send it again
// by broadcast, which every host on the segment reads, password and all?
std::string ResendByBroadcastTitle(LanguageIndex language);
std::string ResendByBroadcastQuestion(LanguageIndex language, std::string_view address);

// A piece of the window's own work that ended in an error, with its reason (empty: not known);
// nothing further was done and the command may be given again.
std::string TaskFailedMessage(LanguageIndex language, std::string_view reason);

// The main window's status line: what is happening and what the last command did. `%1` and `%2`
// of each text are filled from `first` and `second`.
enum class StatusLineText {
    Searching,        // %1: cameras so far
    Found,            // %1: cameras
    Matching,         // %1: the camera's address
    Moved,            // %1 to %2
    NotTaken,         // %1, %2: the address it was sent
    NotSeen,          // %1, %2: the address it was sent
    AlreadyInSubnet,  // %1
    NoFreeAddress,    // %1
    MatchRefused,     // %1
    NoRoute,          // %1
    CameraGone,
    SettingsSent,      // %1
    SettingsTaken,     // %1: the camera's address before the change
    SettingsNotTaken,  // %1
    SentByBroadcast,   // %1
    OpeningPage,       // %1: the URL
    PageOpened,        // %1
    NoBrowser,         // %1
    PageFailed,        // %1
    ArpCleared,
    ArpNotCleared,
    Copied,        // %1: rows
    Exported,      // %1: cameras, %2: the file
    ExportFailed,  // %1: the file
    Failed,        // %1: the message the window showed
};
std::string StatusLine(LanguageIndex language, StatusLineText which, std::string_view first = {},
                       std::string_view second = {});

// The headers of the columns the list has beyond the original four, in the list's order.
enum class AddedColumnText { Protocol, Mac, Model, SerialNumber, Firmware };
std::string AddedColumnHeader(LanguageIndex language, AddedColumnText which);

// The entries the list's context menu has beyond menu 129, and the filter box's placeholder.
enum class ListMenuText { Copy, ExportCsv, ExportJson };
std::string ListMenuEntry(LanguageIndex language, ListMenuText which);
std::string FilterPlaceholder(LanguageIndex language);

}  // namespace korvane::texts
