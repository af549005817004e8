#include "window/Status.h"

#include "texts/AddedTexts.h"
#include "texts/BatchTexts.h"
#include "texts/CredentialTexts.h"
#include "texts/SharedAddressTexts.h"
#include "util/NameDisplay.h"

namespace korvane::window {

namespace {

// How much of a file name or a reason the status line quotes.
constexpr std::size_t kQuotedCharacters = 80;

}  // namespace

bool Status::Bad() const {
    switch (kind) {
        case Kind::NotTaken:
        case Kind::NotSeen:
        case Kind::SettingsNotTaken:
        case Kind::NoFreeAddress:
        case Kind::MatchRefused:
        case Kind::NoRoute:
        case Kind::CameraGone:
        case Kind::NoBrowser:
        case Kind::PageFailed:
        case Kind::ArpNotCleared:
        case Kind::ExportFailed:
        case Kind::Failed:
        case Kind::LoginCancelled:
            return true;
        case Kind::MovedAll:
            return failed > 0;
        case Kind::Maintained:
            return maintenance.Done() < maintenance.cameras.size();
        case Kind::Assigned:
            return count < total;
        default:
            return false;
    }
}

std::string StatusText(const Status& status, texts::LanguageIndex language) {
    using texts::StatusLineText;
    const auto line = [language](StatusLineText which, std::string_view first = {},
                                 std::string_view second = {}) {
        return texts::StatusLine(language, which, first, second);
    };
    const std::string count = std::to_string(status.count);
    const std::string address = util::ToShortDisplayText(status.address, kQuotedCharacters);
    const std::string& to = status.newAddress;
    switch (status.kind) {
        case Status::Kind::None:
            return {};
        case Status::Kind::Searching:
            return line(StatusLineText::Searching, count);
        case Status::Kind::Found:
            return line(StatusLineText::Found, count);
        case Status::Kind::Matching:
            return line(StatusLineText::Matching, address);
        case Status::Kind::Moved:
            return line(StatusLineText::Moved, address, to);
        case Status::Kind::NotTaken:
            return line(StatusLineText::NotTaken, address, to);
        case Status::Kind::NotSeen:
            return line(StatusLineText::NotSeen, address, to);
        case Status::Kind::AlreadyInSubnet:
            return line(StatusLineText::AlreadyInSubnet, address);
        case Status::Kind::NoFreeAddress:
            return line(StatusLineText::NoFreeAddress, address);
        case Status::Kind::MatchRefused:
            return line(StatusLineText::MatchRefused, address);
        case Status::Kind::NoRoute:
            return line(StatusLineText::NoRoute, address);
        case Status::Kind::CameraGone:
            return line(StatusLineText::CameraGone);
        case Status::Kind::SettingsSent:
            return line(StatusLineText::SettingsSent, address);
        case Status::Kind::SettingsTaken:
            return line(StatusLineText::SettingsTaken, address);
        case Status::Kind::SettingsNotTaken:
            return line(StatusLineText::SettingsNotTaken, address);
        case Status::Kind::SentByBroadcast:
            return line(StatusLineText::SentByBroadcast, address);
        case Status::Kind::OpeningPage:
            return line(StatusLineText::OpeningPage, address);
        case Status::Kind::PageOpened:
            return line(StatusLineText::PageOpened, address);
        case Status::Kind::NoBrowser:
            return line(StatusLineText::NoBrowser, address);
        case Status::Kind::PageFailed:
            return line(StatusLineText::PageFailed, address);
        case Status::Kind::ArpCleared:
            return line(StatusLineText::ArpCleared);
        case Status::Kind::ArpNotCleared:
            return line(StatusLineText::ArpNotCleared);
        case Status::Kind::Copied:
            return line(StatusLineText::Copied, count);
        case Status::Kind::Exported:
            return line(StatusLineText::Exported, count, address);
        case Status::Kind::ExportFailed:
            return line(StatusLineText::ExportFailed, address);
        case Status::Kind::MatchingAll:
            return texts::MatchAllStatus(language, texts::MatchAllText::Moving, count);
        case Status::Kind::NothingToMove:
            return texts::MatchAllStatus(language, texts::MatchAllText::Nothing);
        case Status::Kind::MovedAll: {
            const std::string failed = std::to_string(status.failed);
            if (!status.firstFailure)
                return texts::MatchAllStatus(language, texts::MatchAllText::Done, count, failed);
            return texts::MatchAllStatus(language, texts::MatchAllText::Failures, count, failed,
                                         StatusText(StatusOfMatch(*status.firstFailure), language));
        }
        case Status::Kind::Maintaining:
            return MaintenanceRunningText(status.maintenance.job, status.count, status.address, language);
        case Status::Kind::Maintained:
            return MaintenanceStatusText(status.maintenance, language);
        case Status::Kind::CredentialsInKeyring:
            return texts::CredentialsDialogText(language, texts::CredentialsText::StatusKeptInKeyring);
        case Status::Kind::CredentialsForSession:
            return texts::CredentialsDialogText(language, texts::CredentialsText::StatusKeptForSession);
        case Status::Kind::LoginCancelled:
            return texts::LoginCancelledStatus(language, address);
        case Status::Kind::Assigning:
            return texts::BatchStatusLine(language, texts::BatchStatusLineText::Running, count);
        case Status::Kind::Assigned:
            return texts::BatchStatusLine(language, texts::BatchStatusLineText::Done, count,
                                          std::to_string(status.total));
        case Status::Kind::Failed:
            break;
    }
    // One line: the message box's text may hold line breaks.
    std::string text = MessageText(status.message, language);
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line(StatusLineText::Failed, text);
}

Status StatusOfMatch(const MatchDone& done) {
    Status status;
    if (done.result == core::MatchResult::Failed && done.serviceError) {
        status.kind = Status::Kind::Failed;
        status.message.kind = Message::Kind::ServiceFailure;
        status.message.title = MessageTitle::IpMatch;
        status.message.serviceFailure = done.serviceError->kind;
        status.message.partlySent = done.partlySent;
        status.message.reason = done.serviceError->text;
        return status;
    }
    status.address = done.from;
    status.newAddress = done.to;
    switch (done.result) {
        case core::MatchResult::NoRow:
        case core::MatchResult::Failed:
            status.kind = Status::Kind::CameraGone;
            break;
        case core::MatchResult::AlreadyInSubnet:
            status.kind = Status::Kind::AlreadyInSubnet;
            break;
        case core::MatchResult::NoFreeHostNumber:
            status.kind = Status::Kind::NoFreeAddress;
            break;
        case core::MatchResult::Refused:
            status.kind = Status::Kind::MatchRefused;
            break;
        case core::MatchResult::NoRoute:
            status.kind = Status::Kind::NoRoute;
            break;
        case core::MatchResult::Sent:
            status.kind = done.check == core::CheckResult::Done      ? Status::Kind::Moved
                          : done.check == core::CheckResult::Differs ? Status::Kind::NotTaken
                                                                     : Status::Kind::NotSeen;
            break;
    }
    if (!done.found) status.kind = Status::Kind::CameraGone;
    return status;
}

Status StatusOfMatchAll(const MatchAllDone& done) {
    Status status{Status::Kind::MovedAll};
    for (const MatchDone& move : done.moves) {
        if (StatusOfMatch(move).kind == Status::Kind::Moved) {
            ++status.count;
            continue;
        }
        ++status.failed;
        if (!status.firstFailure) status.firstFailure = move;
    }
    return status;
}

}  // namespace korvane::window
