#include "platform/DesktopActions.h"

#include <optional>

namespace korvane::platform {

UrlOpening OpenUrl(const std::string& url, const CommandStarter& start) {
    // A URL that xdg-open could take for an option or a file is no web page of ours.
    if (url.rfind("http://", 0) != 0) return UrlOpening::Failed;
    const std::optional<std::string> opener = FindSystemTool("xdg-open");
    if (!opener) return UrlOpening::NoBrowser;
    CommandSpec command;
    command.program = *opener;
    command.arguments = {url};
    command.deadline = std::chrono::milliseconds(15000);
    command.outputCap = 4096;
    const CommandResult result = start(command);
    if (result.Succeeded()) return UrlOpening::Opened;
    // xdg-open's own code for "no application found to open it".
    return result.started && !result.timedOut && result.exitStatus == 3 ? UrlOpening::NoBrowser
                                                                        : UrlOpening::Failed;
}

bool ClearArpCache(const CommandStarter& start) {
    const std::optional<std::string> ip = FindSystemTool("ip");
    if (!ip) return false;
    CommandSpec command;
    command.program = *ip;
    command.arguments = {"-s", "-s", "neigh", "flush", "all"};
    command.deadline = std::chrono::milliseconds(15000);
    command.outputCap = 4096;
    return start(command).Succeeded();
}

}  // namespace korvane::platform
