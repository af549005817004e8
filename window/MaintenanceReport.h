#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Maintenance.h"
#include "texts/UiTexts.h"
#include "window/Command.h"

namespace korvane::window {

enum class MaintenanceJob { Restart, SetClock, ChangePassword };

// The job of a maintenance command; none for any other command.
std::optional<MaintenanceJob> JobOf(Command command);
// Whether a camera of `protocol` can have `job` done (its registry row's capability).
bool CanDo(MaintenanceJob job, std::int32_t protocol);

// What one camera's job came to.
struct CameraMaintenance {
    std::string address;  // as the list showed it
    core::MaintenanceOutcome outcome;
};

// What a maintenance command did to the cameras it was given, in the order they were selected.
struct MaintenanceReport {
    MaintenanceJob job = MaintenanceJob::Restart;
    std::optional<std::string> ntpServer;
    std::vector<CameraMaintenance> cameras;

    std::size_t Done() const;
    // Failed because the camera could not be reached or did not answer in time.
    std::size_t NoAnswer() const;
    std::size_t Failed() const { return cameras.size() - Done() - NoAnswer(); }
    // The first camera whose login was refused; null when none was.
    const CameraMaintenance* LoginRefused() const;
};

// The status line after the work: one camera's result, or the counts of several.
std::string MaintenanceStatusText(const MaintenanceReport& report, texts::LanguageIndex language);
// The status line while it runs.
std::string MaintenanceRunningText(MaintenanceJob job, std::size_t count, const std::string& address,
                                   texts::LanguageIndex language);
// The message listing each camera that was not done, with its reason.
std::string MaintenanceFailuresText(const MaintenanceReport& report, texts::LanguageIndex language);
// What happened to one camera, in a few words.
std::string CameraResultText(MaintenanceJob job, const CameraMaintenance& camera,
                             texts::LanguageIndex language);

}  // namespace korvane::window
