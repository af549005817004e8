#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/RowOutput.h"
#include "core/DeviceList.h"
#include "core/LoginPolicy.h"
#include "core/Provisioning.h"
#include "core/SearchPortBase.h"
#include "core/SettingsCheck.h"
#include "device/DeviceRecord.h"
#include "texts/UiTexts.h"

namespace korvane::cli {

// "korvane-cli: MESSAGE" on `err`.
void Fail(std::ostream& err, const std::string& message);

// A camera-supplied text as a message may carry it: through the display conversion, so no
// escape sequence from the network reaches a terminal.
std::string Shown(std::string_view cameraText);
// A cell of a file as a message quotes it: converted as Shown, and cut when it is long.
std::string ShownCell(std::string_view cell);

// Reasons for a refusal, "korvane-cli: refused: REASON" each: the first kShownReasons, then how
// many more there are.
inline constexpr std::size_t kShownReasons = 20;
void PrintRefusals(std::ostream& err, const std::vector<std::string>& reasons);

// Where korvane-cli keeps sys.ini.
std::filesystem::path IniPath();

// A command's login: `given`, the rest from `fallback` (core::ChooseLogin). Nullopt, with the
// message written, when a stored password it needs cannot be sent.
std::optional<device::Credentials> CommandLogin(core::GivenLogin given, core::LoginFallback fallback,
                                                std::ostream& err);

// What the settings check found, as "subnet mask: is not a run of ones followed by zeros".
std::string SettingsReason(const core::SettingsIssue& issue);
std::vector<std::string> SettingsReasons(const std::vector<core::SettingsIssue>& issues);
// Every reason written, then that nothing was sent.
void RefuseUnsafeSettings(const std::vector<core::SettingsIssue>& issues, std::ostream& err);

// "korvane-cli: passed over A, in use by LINK" for each host whose number IP match passed over.
void PrintPassedOver(std::ostream& err, const std::vector<platform::AddressHolder>& holders);

// A search-port base that does not fit, in English.
std::string SearchPortBaseMessage(const core::SearchPortBase& choice);

// "ip, mask": the fields a camera answered with other values than those sent.
std::string FieldNames(const std::vector<core::NetworkField>& fields);

// The neighbour probe of every later session instead of the kernel's table. Only a test build's
// main calls it (tests/cli/FixedProbeMain.cpp, never installed): korvane-cli itself always asks the
// segment.
void UseNeighbourProbe(std::shared_ptr<const platform::NeighbourProbe> probe);

// The session every command that talks to cameras runs: every protocol's source (or those
// chosen), one search each, a wait.
class Session {
public:
    // `searchPortBase`: the fixed search ports' base, 0 to draw them; `protocols`: those searched.
    explicit Session(std::uint16_t searchPortBase = 0,
                     protocols::ProtocolSet protocols = builtin::Protocols().All());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False, with the message written, when there is no address to search on.
    bool Start(double wait, std::ostream& err);
    // The channels opened, one search and the wait, whether or not there is an address (doctor).
    void StartAnyway(double wait);
    static void Wait(double seconds);
    static std::chrono::milliseconds Milliseconds(double seconds);

    core::DeviceList& List() { return m_list; }
    std::uint16_t SearchPortBase() const { return m_searchPortBase; }
    const core::DeviceList& List() const { return m_list; }

    // The rows (one per address), as korvane-cli prints them.
    std::vector<ListedCamera> Cameras() const;
    // Every camera by identity. Both lists carry what the neighbour table knows of each camera's
    // link-layer address, and the other cameras that answered from its address.
    std::vector<ListedCamera> AllCameras() const;
    // One camera as korvane-cli prints it, numbered `index`.
    ListedCamera Listed(std::size_t index, const core::DeviceRow& row) const;

private:
    std::vector<ListedCamera> Listed(std::vector<core::DeviceRow> rows, bool identities) const;
    std::optional<std::string> LocalAddressOf(const device::DeviceEntry& entry) const;

    texts::UiTextTable m_texts{};
    std::uint16_t m_searchPortBase = 0;
    core::DeviceList m_list;
};

}  // namespace korvane::cli
