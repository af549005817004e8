#include "window/Message.h"

#include "texts/AddedTexts.h"
#include "texts/CredentialTexts.h"
#include "texts/MaintenanceTexts.h"
#include "texts/SharedAddressTexts.h"
#include "transport/SearchChannel.h"
#include "util/NameDisplay.h"

namespace korvane::window {

namespace {

// How much of a camera's or an exception's own words a message quotes.
constexpr std::size_t kReasonCharacters = 120;

texts::OnvifFailureText FailureText(protocols::ServiceErrorKind kind) {
    using OnvifErrorKind = protocols::ServiceErrorKind;
    using texts::OnvifFailureText;
    switch (kind) {
        case OnvifErrorKind::LoginRefused:
        case OnvifErrorKind::DigestWithoutQop:
            return OnvifFailureText::LoginRefused;
        case OnvifErrorKind::BasicOnly:
            return OnvifFailureText::BasicOnly;
        case OnvifErrorKind::Unreachable:
            return OnvifFailureText::Unreachable;
        case OnvifErrorKind::Timeout:
            return OnvifFailureText::Timeout;
        case OnvifErrorKind::Fault:
            return OnvifFailureText::Fault;
        case OnvifErrorKind::TooLarge:
        case OnvifErrorKind::BadAnswer:
            break;
    }
    return OnvifFailureText::BadAnswer;
}

// The main window's own text slots that head a message box.
constexpr int kSlotTitle = 4;
constexpr int kSlotIpMatch = 7;

std::string Slot(texts::LanguageIndex language, int slot) {
    texts::UiTextTable table{};
    texts::FillUiTexts(table, language);
    return std::string(table.Slot(slot));
}

}  // namespace

std::string TitleText(MessageTitle title, texts::LanguageIndex language) {
    switch (title) {
        case MessageTitle::BasicInfo:
            return std::string(
                texts::BasicInfoDialogText(language, texts::BasicInfoText::Title).value_or(""));
        case MessageTitle::NetworkSettings:
            return std::string(texts::NetCfgDialogText(language, texts::NetCfgText::Title).value_or(""));
        case MessageTitle::Restart:
            return texts::RestartTitle(language);
        case MessageTitle::IpMatch:
            return Slot(language, kSlotIpMatch);
        case MessageTitle::SetClock:
            return texts::MaintenanceTitle(language, texts::MaintenanceJobText::SetClock);
        case MessageTitle::ChangePassword:
            return texts::MaintenanceTitle(language, texts::MaintenanceJobText::ChangePassword);
        case MessageTitle::Window:
            break;
    }
    return Slot(language, kSlotTitle);
}

std::string MessageText(const Message& message, texts::LanguageIndex language) {
    const std::string reason = util::ToShortDisplayText(message.reason, kReasonCharacters);
    switch (message.kind) {
        case Message::Kind::ServiceFailure:
            return texts::OnvifFailureMessage(language, FailureText(message.serviceFailure),
                                              message.partlySent, reason);
        case Message::Kind::WaitsForRestart:
            return texts::WaitsForRestartNote(language);
        case Message::Kind::SearchPortBase:
            return texts::SearchPortBaseMessage(language, "sys.ini [SEARCH] PORT", message.searchPortBase,
                                                transport::kSearchPortSpan);
        case Message::Kind::MaintenanceFailures:
            return MaintenanceFailuresText(message.maintenance, language);
        case Message::Kind::TaskFailed:
            break;
    }
    return texts::TaskFailedMessage(language, reason);
}

std::string QuestionTitle(const Question& question, texts::LanguageIndex language) {
    switch (question.kind) {
        case Question::Kind::AddressInUse:
            return texts::AddressInUseTitle(language);
        case Question::Kind::ResendByBroadcast:
            return texts::ResendByBroadcastTitle(language);
        case Question::Kind::MatchAll:
            return texts::MatchAllEntry(language);
        case Question::Kind::RestartCameras:
            return texts::RestartCamerasTitle(language);
        case Question::Kind::NotTakenPassword:
            return texts::CredentialsDialogText(language, texts::CredentialsText::NotTakenTitle);
        case Question::Kind::Restart:
            break;
    }
    return texts::RestartTitle(language);
}

std::string QuestionText(const Question& question, texts::LanguageIndex language) {
    switch (question.kind) {
        case Question::Kind::AddressInUse:
            return texts::AddressInUseQuestion(language, question.address, question.linkAddress);
        case Question::Kind::ResendByBroadcast:
            return texts::ResendByBroadcastQuestion(
                language, util::ToShortDisplayText(question.address, kReasonCharacters));
        case Question::Kind::MatchAll:
            return texts::MatchAllQuestion(language, question.count);
        case Question::Kind::RestartCameras:
            return texts::RestartCamerasQuestion(
                language, question.count, util::ToShortDisplayText(question.address, kReasonCharacters));
        case Question::Kind::NotTakenPassword:
            return texts::NotTakenPasswordQuestion(
                language, util::ToShortDisplayText(question.address, kReasonCharacters));
        case Question::Kind::Restart:
            break;
    }
    return texts::RestartQuestion(language);
}

}  // namespace korvane::window
