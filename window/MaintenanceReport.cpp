#include "window/MaintenanceReport.h"

#include "protocols/builtin/BuiltinProtocols.h"
#include "texts/MaintenanceTexts.h"
#include "util/NameDisplay.h"
#include "window/Message.h"

namespace korvane::window {

namespace {

// How much of an address or a server name a line quotes.
constexpr std::size_t kQuotedCharacters = 80;

texts::MaintenanceJobText TextOf(MaintenanceJob job) {
    return static_cast<texts::MaintenanceJobText>(job);
}

bool NoAnswerOf(const core::MaintenanceOutcome& outcome) {
    if (outcome.result != core::MaintenanceResult::Failed || !outcome.error) return false;
    return outcome.error->kind == protocols::ServiceErrorKind::Unreachable ||
           outcome.error->kind == protocols::ServiceErrorKind::Timeout;
}

std::string Shown(const std::string& text) {
    return util::ToShortDisplayText(text, kQuotedCharacters);
}

}  // namespace

std::optional<MaintenanceJob> JobOf(Command command) {
    switch (command) {
        case Command::Restart:
            return MaintenanceJob::Restart;
        case Command::SetClock:
            return MaintenanceJob::SetClock;
        case Command::ChangePassword:
            return MaintenanceJob::ChangePassword;
        default:
            return std::nullopt;
    }
}

bool CanDo(MaintenanceJob job, std::int32_t protocol) {
    const protocols::Capabilities can = builtin::Protocols().CapabilitiesOf(protocol);
    switch (job) {
        case MaintenanceJob::Restart:
            return can.reboot;
        case MaintenanceJob::SetClock:
            return can.time;
        case MaintenanceJob::ChangePassword:
            break;
    }
    return can.password;
}

std::size_t MaintenanceReport::Done() const {
    std::size_t done = 0;
    for (const CameraMaintenance& camera : cameras) {
        if (camera.outcome.result == core::MaintenanceResult::Done) ++done;
    }
    return done;
}

std::size_t MaintenanceReport::NoAnswer() const {
    std::size_t silent = 0;
    for (const CameraMaintenance& camera : cameras) {
        if (NoAnswerOf(camera.outcome)) ++silent;
    }
    return silent;
}

const CameraMaintenance* MaintenanceReport::LoginRefused() const {
    for (const CameraMaintenance& camera : cameras) {
        const auto& error = camera.outcome.error;
        if (camera.outcome.result == core::MaintenanceResult::Failed && error &&
            (error->kind == protocols::ServiceErrorKind::LoginRefused ||
             error->kind == protocols::ServiceErrorKind::DigestWithoutQop))
            return &camera;
    }
    return nullptr;
}

std::string CameraResultText(MaintenanceJob job, const CameraMaintenance& camera,
                             texts::LanguageIndex language) {
    const core::MaintenanceOutcome& outcome = camera.outcome;
    switch (outcome.result) {
        case core::MaintenanceResult::Done:
            return texts::MaintenanceDoneOne(language, TextOf(job), Shown(camera.address), {},
                                             outcome.offset.count());
        case core::MaintenanceResult::NotConfirmed:
            return texts::MaintenanceNotConfirmed(language, TextOf(job));
        case core::MaintenanceResult::Unsupported:
            return texts::MaintenanceNothingSent(language);
        case core::MaintenanceResult::Failed:
            break;
    }
    Message failure;
    failure.kind = Message::Kind::ServiceFailure;
    if (outcome.error) {
        failure.serviceFailure = outcome.error->kind;
        failure.reason = outcome.error->text;
    }
    return MessageText(failure, language);
}

std::string MaintenanceStatusText(const MaintenanceReport& report, texts::LanguageIndex language) {
    if (report.cameras.size() == 1) {
        const CameraMaintenance& camera = report.cameras.front();
        if (camera.outcome.result == core::MaintenanceResult::Done) {
            return texts::MaintenanceDoneOne(language, TextOf(report.job), Shown(camera.address),
                                             report.ntpServer ? Shown(*report.ntpServer) : std::string(),
                                             camera.outcome.offset.count());
        }
        return texts::MaintenanceCameraLine(language, Shown(camera.address),
                                            CameraResultText(report.job, camera, language));
    }
    return texts::MaintenanceDoneOf(language, TextOf(report.job), report.Done(), report.cameras.size(),
                                    report.NoAnswer(), report.Failed());
}

std::string MaintenanceRunningText(MaintenanceJob job, std::size_t count, const std::string& address,
                                   texts::LanguageIndex language) {
    return texts::MaintenanceRunning(language, TextOf(job), count, Shown(address));
}

std::string MaintenanceFailuresText(const MaintenanceReport& report, texts::LanguageIndex language) {
    std::string text = texts::MaintenanceFailuresHeader(language, report.cameras.size() - report.Done(),
                                                        report.cameras.size());
    for (const CameraMaintenance& camera : report.cameras) {
        if (camera.outcome.result == core::MaintenanceResult::Done) continue;
        text += '\n';
        text += texts::MaintenanceCameraLine(language, Shown(camera.address),
                                             CameraResultText(report.job, camera, language));
    }
    return text;
}

}  // namespace korvane::window
