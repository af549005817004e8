#pragma once

#include <optional>
#include <string>
#include <vector>

#include "window/Command.h"

namespace korvane::window {

class WindowModel;

// The context menu's entries beyond menu 129 (whose commands are res/'s).
inline constexpr int kCmdCopy = 40001;
inline constexpr int kCmdExportCsv = 40002;
inline constexpr int kCmdExportJson = 40003;
inline constexpr int kCmdMatchAll = 40004;
inline constexpr int kCmdCredentials = 40040;
inline constexpr int kCmdRestart = 40101;
inline constexpr int kCmdSetClock = 40102;
inline constexpr int kCmdChangePassword = 40103;
inline constexpr int kCmdAssignAddresses = 40134;

// One entry of the list's context menu as it opens now: a command, a separator (command 0, no
// submenu) or a submenu. An entry that is listed but unavailable says why.
struct MenuItem {
    int command = 0;
    std::string text;
    bool enabled = true;
    std::string why;
    std::vector<MenuItem> submenu;
};

// Menu 129's entries the selection allows, then the added ones: copy (with a selection), export as
// CSV and JSON, Match all (when it applies), batch addressing (when it applies), the Maintenance submenu
// (with a selection; its entries greyed and saying why where the cameras cannot do it), the credentials.
std::vector<MenuItem> ContextMenuItems(const WindowModel& model);

// The window's command behind a menu entry; none for the face's own (copy, export).
std::optional<Command> CommandOfMenuItem(int command);

}  // namespace korvane::window
