#pragma once

#include <cstddef>
#include <string>

#include "protocols/ServiceError.h"
#include "texts/UiTexts.h"
#include "window/MaintenanceReport.h"
#include "window/TaskRunner.h"

namespace korvane::window {

// Which dialog or command a message belongs to; it gives the message box its title.
enum class MessageTitle { BasicInfo, NetworkSettings, Restart, IpMatch, Window, SetClock, ChangePassword };

// What the window tells the person; the face turns it into words with MessageText.
struct Message {
    enum class Kind {
        ServiceFailure,       // a request to a camera's device service failed
        WaitsForRestart,      // settings sent that the camera takes only when it restarts
        TaskFailed,           // the window's own work ended in an error
        SearchPortBase,       // sys.ini's search-port base does not fit; the ports are drawn
        MaintenanceFailures,  // the cameras of `maintenance` that were not done, each with its reason
    };
    Kind kind = Kind::TaskFailed;
    MessageTitle title = MessageTitle::Window;
    protocols::ServiceErrorKind serviceFailure = protocols::ServiceErrorKind::BadAnswer;
    // Part of a change may have been taken.
    bool partlySent = false;
    // The camera's or the task's own words, shown cut and made safe to display.
    std::string reason;
    TaskFailure::Kind taskFailure = TaskFailure::Kind::UnknownException;
    // SearchPortBase: the base that does not fit.
    long long searchPortBase = 0;
    MaintenanceReport maintenance;
};

// A yes-or-no question; its answer goes back to the model.
struct Question {
    enum class Kind {
        AddressInUse,  // another host answers for the address about to be sent
        Restart,       // restart the camera so that it takes the settings now
        // a change sent to the camera's address was not taken: send it again by broadcast
        ResendByBroadcast,
        MatchAll,        // move `count` cameras (Match all)
        RestartCameras,  // restart the `count` selected cameras (one: `address`)
        // a DH or MO_I camera did not take a change: enter its password and try again
        NotTakenPassword,
    };
    Kind kind = Kind::Restart;
    std::string address;
    std::string linkAddress;
    std::size_t count = 0;
};

std::string TitleText(MessageTitle title, texts::LanguageIndex language);
std::string MessageText(const Message& message, texts::LanguageIndex language);
std::string QuestionTitle(const Question& question, texts::LanguageIndex language);
std::string QuestionText(const Question& question, texts::LanguageIndex language);

}  // namespace korvane::window
