#include "window/ContextMenu.h"

#include <array>
#include <utility>

#include "res/Resources.h"
#include "texts/AddedTexts.h"
#include "texts/BatchTexts.h"
#include "texts/CredentialTexts.h"
#include "texts/MaintenanceTexts.h"
#include "texts/SharedAddressTexts.h"
#include "window/MaintenanceReport.h"
#include "window/WindowModel.h"

namespace korvane::window {

namespace {

constexpr int kSlotFirstMenuEntry = 9;

MenuItem Item(int command, std::string text) {
    MenuItem item;
    item.command = command;
    item.text = std::move(text);
    return item;
}

}  // namespace

std::vector<MenuItem> ContextMenuItems(const WindowModel& model) {
    std::vector<MenuItem> items;
    const auto& menu = res::ContextMenu129();
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const auto command = CommandOfMenuItem(menu[i].command);
        if (command && model.State(*command) == CommandState::Unavailable) continue;
        items.push_back(Item(menu[i].command,
                             std::string(model.Texts().Slot(kSlotFirstMenuEntry + static_cast<int>(i)))));
    }
    items.push_back(MenuItem{});
    const texts::LanguageIndex language = model.Language();
    if (!model.Selection().empty())
        items.push_back(Item(kCmdCopy, texts::ListMenuEntry(language, texts::ListMenuText::Copy)));
    items.push_back(Item(kCmdExportCsv, texts::ListMenuEntry(language, texts::ListMenuText::ExportCsv)));
    items.push_back(Item(kCmdExportJson, texts::ListMenuEntry(language, texts::ListMenuText::ExportJson)));
    if (model.State(Command::MatchAll) != CommandState::Unavailable)
        items.push_back(Item(kCmdMatchAll, texts::MatchAllEntry(language)));
    if (model.State(Command::AssignAddresses) != CommandState::Unavailable)
        items.push_back(Item(kCmdAssignAddresses, texts::BatchMenuEntry(language)));
    if (!model.Selection().empty()) {
        MenuItem maintenance = Item(0, texts::MaintenanceMenuTitle(language));
        static constexpr std::array<std::pair<Command, int>, 3> kJobs{{
            {Command::Restart, kCmdRestart},
            {Command::SetClock, kCmdSetClock},
            {Command::ChangePassword, kCmdChangePassword},
        }};
        for (const auto& [command, id] : kJobs) {
            const auto job = static_cast<texts::MaintenanceJobText>(*JobOf(command));
            MenuItem entry = Item(id, texts::MaintenanceMenuEntry(language, job));
            entry.why = model.WhyUnavailable(command);
            if (!entry.why.empty()) entry.text += " (" + entry.why + ")";
            entry.enabled = model.State(command) == CommandState::Ready;
            maintenance.submenu.push_back(std::move(entry));
        }
        items.push_back(std::move(maintenance));
    }
    items.push_back(
        Item(kCmdCredentials, texts::CredentialsDialogText(language, texts::CredentialsText::MenuEntry)));
    return items;
}

std::optional<Command> CommandOfMenuItem(int command) {
    switch (command) {
        case res::kCmdBasicInfo:
            return Command::BasicInfo;
        case res::kCmdNetworkSettings:
            return Command::NetworkSettings;
        case res::kCmdRefresh:
            return Command::Refresh;
        case res::kCmdClearArpCache:
            return Command::ClearArpCache;
        case res::kCmdAbout:
            return Command::About;
        case kCmdMatchAll:
            return Command::MatchAll;
        case kCmdCredentials:
            return Command::Credentials;
        case kCmdRestart:
            return Command::Restart;
        case kCmdSetClock:
            return Command::SetClock;
        case kCmdChangePassword:
            return Command::ChangePassword;
        case kCmdAssignAddresses:
            return Command::AssignAddresses;
        default:
            return std::nullopt;
    }
}

}  // namespace korvane::window
