#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/DeviceRecord.h"
#include "protocols/DeviceService.h"
#include "window/BatchAddressDialog.h"
#include "window/CredentialsDialog.h"
#include "window/Message.h"

namespace korvane::window {

// What the network settings dialog opens with.
struct NetworkSettingsRequest {
    std::int32_t protocol = 0;
    device::DeviceRecord record{};
    int row = -1;
    // The user name the dialog opens with; none: its own default.
    std::optional<std::string> user;
};

// What the clock (135) and password (137) dialogs open with.
struct MaintenanceDialogRequest {
    std::size_t count = 0;  // the cameras it is for
    std::string address;    // the first of them
    // Dialog 137: the user name it opens with (the stored login's).
    std::string user;
};

// What a face does for the window model; every call comes on the window thread. A face may keep a
// dialog open (modal) inside a call; the model does not rely on it either way.
class WindowView {
public:
    virtual ~WindowView() = default;

    // A search was asked for: the rows go until it has started.
    virtual void SearchRequested() {}
    // The search started: its rows come now.
    virtual void SearchStarted() {}
    // Rows were drawn.
    virtual void RowsArrived() {}
    // The language changed: every text is to be shown anew.
    virtual void TextsChanged() {}
    // A busy state changed (State of a command, OnvifReadPending).
    virtual void BusyChanged() {}
    // The status line's content changed (WindowModel::CurrentStatus).
    virtual void StatusChanged() {}
    // What the window knows of the listed cameras changed (a column's cells), or the filter or
    // the sort: the rows are to be shown anew in ArrangedRows' order.
    virtual void ArrangementChanged() {}

    virtual void ShowMessage(const Message& message) = 0;
    // `answer` is called once, on the window thread, with yes (true) or no.
    virtual void Ask(const Question& question, std::function<void(bool)> answer) = 0;
    // Dialog 130: the two firmware versions a camera's record holds (a protocol without information).
    virtual void ShowVersions(std::string_view systemVersion, std::string_view appVersion) = 0;
    // Dialog 132: an ONVIF camera's answer.
    virtual void ShowOnvifInformation(const protocols::DeviceInformation& information) = 0;
    // Dialog 131; the face calls the model's NetworkSettingsClosed when it has closed.
    virtual void OpenNetworkSettings(const NetworkSettingsRequest& request) = 0;
    virtual void ShowAbout() = 0;
    // Dialogs 135 and 137 (window::ClockDialog, window::PasswordDialog), whose OK goes to the
    // model as their MaintenanceTarget.
    virtual void OpenClockDialog(const MaintenanceDialogRequest& /*request*/) {}
    virtual void OpenPasswordDialog(const MaintenanceDialogRequest& /*request*/) {}
    // Dialog 133; `answer` is called once, on the window thread, with what OK gave or nothing
    // (Cancel). A face without the dialog cancels.
    virtual void AskCredentials(const CredentialsRequest& request,
                                std::function<void(std::optional<CredentialsEntered>)> answer) {
        (void)request;
        answer(std::nullopt);
    }
    // Dialog 134; on OK the face hands the dialog's Settings() to WindowModel::AssignAddresses.
    virtual void OpenBatchAddressing(const BatchAddressRequest& /*request*/) {}
};

}  // namespace korvane::window
