#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/RowOutput.h"
#include "device/DeviceRecord.h"
#include "devicelist/DeviceList.h"
#include "texts/UiTexts.h"

namespace korvane::cli {

// "korvane-cli: MESSAGE" on `err`.
void Fail(std::ostream& err, const std::string& message);

// A camera-supplied text as a message may carry it: through the display conversion, so no
// escape sequence from the network reaches a terminal.
std::string Shown(std::string_view cameraText);

// Where korvane-cli keeps sys.ini.
std::filesystem::path IniPath();

// The user name and password that IP match sends, as stored; nullopt, with the message written,
// when the stored password cannot be sent.
std::optional<devicelist::Credentials> StoredCredentials(std::ostream& err);

// Every reason why `record` must not go to a camera of `protocol`: "mask: the mask is ...".
std::vector<std::string> SettingsReasons(const device::DeviceRecord& record, std::int32_t protocol);
// False, with every reason written, when the settings check refuses `record`; nothing was sent.
bool RefuseUnsafeSettings(const device::DeviceRecord& record, std::int32_t protocol, std::ostream& err);

// The session every command that talks to cameras runs: both channels, one search each, a wait.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False, with the message written, when there is no address to search on.
    bool Start(double wait, std::ostream& err);
    // A new search into an emptied list, then the wait.
    void SearchAgain(double wait);
    static void Wait(double seconds);

    devicelist::DeviceList& List() { return m_list; }
    const devicelist::DeviceList& List() const { return m_list; }

    // The rows (one per address), as korvane-cli prints them.
    std::vector<ListedCamera> Cameras() const;
    // Every camera by identity, each marked whether another one has the same address.
    std::vector<ListedCamera> AllCameras() const;

private:
    std::optional<std::string> LocalAddressOf(const device::DeviceEntry& entry) const;

    texts::UiTextTable m_texts{};
    devicelist::DeviceList m_list;
};

// The settings a camera answers with that differ from those sent to it ("ip, mask"); empty when
// it took them. With DHCP on, only the switch and the port are compared.
std::string Differences(const device::DeviceRecord& sent, const device::DeviceEntry& answered);

// Same protocol and P2P ID (the address when the P2P ID is empty): the identity list's key.
bool SameIdentity(const device::DeviceEntry& a, const device::DeviceEntry& b);

}  // namespace korvane::cli
