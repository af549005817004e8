#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "texts/UiTexts.h"
#include "window/CoreWork.h"
#include "window/Message.h"

namespace korvane::window {

// What the window's status line says: what is happening, and what the last command did. The face
// draws StatusText; `Busy` says whether it shows a progress indication beside it.
struct Status {
    enum class Kind {
        None,
        Searching,        // count: the cameras listed so far
        Found,            // count
        Matching,         // address
        Moved,            // address to newAddress
        NotTaken,         // address was sent newAddress and still answers with its old settings
        NotSeen,          // address was sent newAddress and has not answered since
        AlreadyInSubnet,  // address
        NoFreeAddress,    // address
        MatchRefused,     // address
        NoRoute,          // address
        CameraGone,
        SettingsSent,      // address
        SettingsTaken,     // address: the camera's before the change
        SettingsNotTaken,  // address: it still answers with its old settings
        SentByBroadcast,   // address: the change sent again, by broadcast
        OpeningPage,       // address: the URL
        PageOpened,        // address
        NoBrowser,         // address
        PageFailed,        // address
        ArpCleared,
        ArpNotCleared,
        Copied,         // count: rows
        Exported,       // count: cameras, address: the file
        ExportFailed,   // address: the file
        Failed,         // message: what the window showed
        MatchingAll,    // count: the cameras Match all moves
        NothingToMove,  // Match all found every camera in a local subnet at an address of its own
        MovedAll,       // count moved, failed not; firstFailure: the first that was not
        Maintaining,    // count: cameras (one: address), maintenance.job
        Maintained,     // maintenance: what each camera's job came to
        CredentialsInKeyring,
        CredentialsForSession,
        LoginCancelled,  // address: the camera that asked for a login
        Assigning,       // count: the cameras of a batch
        Assigned,        // count of total took their addresses
    };
    Status() = default;
    // A status that needs nothing more than its kind.
    Status(Kind what) : kind(what) {}  // NOLINT(google-explicit-constructor)

    Kind kind = Kind::None;
    std::size_t count = 0;
    std::string address;
    std::string newAddress;
    Message message;
    std::size_t failed = 0;
    std::optional<MatchDone> firstFailure;
    MaintenanceReport maintenance;
    std::size_t total = 0;

    bool Busy() const {
        return kind == Kind::Searching || kind == Kind::Matching || kind == Kind::OpeningPage ||
               kind == Kind::MatchingAll || kind == Kind::Maintaining || kind == Kind::Assigning;
    }
    // A failure or a change not taken, which the face may mark as such.
    bool Bad() const;
};

std::string StatusText(const Status& status, texts::LanguageIndex language);

// What the status line says after an IP match (a failed ONVIF request is shown as its message).
Status StatusOfMatch(const MatchDone& done);
// After Match all: how many moved, how many did not and the first one's words.
Status StatusOfMatchAll(const MatchAllDone& done);

}  // namespace korvane::window
