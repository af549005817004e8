#pragma once

#include <functional>
#include <string>

#include "platform/CommandRunner.h"

namespace korvane::platform {

// How the calls below start a command, when the platform does it with one; tests give one that
// records what it is asked to run.
using CommandStarter = std::function<CommandResult(const CommandSpec&)>;

enum class UrlOpening { Opened, NoBrowser, Failed };

// Opens an http URL in the desktop's browser (Linux: xdg-open from the system folders, started
// without a shell). Waits for the opener, so it belongs on a worker thread.
UrlOpening OpenUrl(const std::string& url, const CommandStarter& start = RunCommand);

// Empties the system's ARP cache (Linux: ip -s -s neigh flush all, which needs administrator rights).
// False when it could not be done; callers ignore that, as nothing is shown for it. Waits for the
// system, so it belongs on a worker thread.
bool ClearArpCache(const CommandStarter& start = RunCommand);

}  // namespace korvane::platform
