#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceList.h"
#include "core/HostNumber.h"
#include "core/Plan.h"
#include "core/SettingsCheck.h"
#include "device/DeviceRecord.h"
#include "platform/NeighbourProbe.h"
#include "protocols/ServiceError.h"

// What is done to cameras, as data: a change of settings, IP match of one camera, moving every
// camera, a plan checked and applied, and the check after each change. Nothing here prints; the
// window and korvane-cli turn the results into their texts. Every function runs on the list
// owner's thread (or a thread the owner waits for) and may take seconds: the address probe waits
// about 3 s for a free address, and `waitForReplies` is the caller's wait after a search.
namespace korvane::core {

// The fields a set request carries that a person changes, in the order of the plan's columns.
enum class NetworkField { Ip, Mask, Gateway, Dns, HttpPort, Dhcp };

// ---- One camera's settings (set) ----

// The values given for a change; the rest stays as the camera reported it.
struct SettingsOverrides {
    std::optional<bool> dhcp;
    std::optional<std::string> ip, mask, gateway, dns;  // dotted quads
    std::optional<std::uint16_t> port;
};

// The record of a change: the camera's DHCP switch, addresses and port with `overrides` in their
// place, and the user name; every other field empty. The password is written in only for the
// request and its checks (device::LoginRecord), so that the record may be kept.
device::DeviceRecord ChangedRecord(const device::DeviceRecord& current, const SettingsOverrides& overrides,
                                   const device::Credentials& credentials);

enum class ChangeResult {
    Refused,       // the settings check refused the record; nothing sent
    AddressInUse,  // a host answers for the new address; nothing sent
    Sent,          // sent to the row, and the list searched again
};
struct ChangeOutcome {
    ChangeResult result = ChangeResult::Refused;
    device::DeviceEntry camera{};   // the row's entry before the change
    device::DeviceRecord record{};  // what was (or would have been) sent, without the password
    std::vector<SettingsIssue> issues;
    // Who answers for the new address (AddressInUse; or Sent when sendWhenInUse let it through).
    std::optional<platform::AddressHolder> holder;
    // Sent: to the camera's address, or by broadcast to a camera outside every local subnet.
    protocols::SettingsRoute route = protocols::SettingsRoute::NotSent;
};
// A change of `camera`'s settings (a row's or an identity's entry): ChangedRecord, the settings
// check, the address probe (unless the address stays or DHCP is on), then the set request on the
// socket its reply came on and a new search.
ChangeOutcome ChangeSettings(DeviceList& list, const device::DeviceEntry& camera,
                             const SettingsOverrides& overrides, const device::Credentials& credentials,
                             bool sendWhenInUse);

// Only when the person asks, after a change sent to the camera's address that the check after it
// did not see taken: the same record again by the protocol's broadcast, which every host on the
// segment receives with the password in it, then a new search.
protocols::SettingsRoute SendAgainByBroadcast(DeviceList& list, const device::DeviceEntry& camera,
                                              const device::DeviceRecord& record,
                                              const device::Credentials& credentials);

// ---- The check after a change ----

// The fields `answered` differs in from `sent`, in NetworkField order. With DHCP on only the
// switch and the port are compared; an MO_I reply does not carry the switch; of an ONVIF
// camera only the address and the port are known from its answer.
std::vector<NetworkField> Differences(const device::DeviceRecord& sent, const device::DeviceEntry& answered);

enum class CheckResult { NotSeen, Differs, Done };
struct ChangeCheck {
    CheckResult result = CheckResult::NotSeen;
    std::vector<NetworkField> differing;  // Differs: of the last camera seen
    std::vector<std::size_t> seen;        // indices into `answered` of the camera's replies
};
// The camera of `before`, sent `sent`, among `answered` (rows or identities after a new search):
// found by SameCameraAfterChange. Done when any of its replies carries what was sent (another
// camera may have the same P2P ID).
ChangeCheck CheckChange(const std::vector<DeviceRow>& answered, const device::DeviceEntry& before,
                        const device::DeviceRecord& sent);

// The list the check after a change looks among.
enum class AnswerList { Rows, Identities };
// The longest wait of one look: a camera still answering with its old settings is asked again.
inline constexpr std::chrono::milliseconds kLookAgainAfter{1000};

struct WatchedChange {
    ChangeCheck check;
    std::vector<DeviceRow> answered;  // the look `check.seen` indexes
};
// One look: `wait` for replies (after a new search unless `first`), then the cameras that answered.
using LookAtAnswers = std::function<std::vector<DeviceRow>(std::chrono::milliseconds wait, bool first)>;
using ClockNow = std::function<std::chrono::steady_clock::time_point()>;
// The check after a change, looking again until `within` has passed: Done at the first look that
// shows the camera with what was sent (a camera answers with its old settings for a while as it
// reconfigures); otherwise the last look that saw the camera (Differs), or NotSeen.
WatchedChange WatchChange(const LookAtAnswers& look, const device::DeviceEntry& before,
                          const device::DeviceRecord& sent, std::chrono::milliseconds within,
                          const ClockNow& now = std::chrono::steady_clock::now);
// A change sent to one camera: the camera as it answered before, and what it was sent.
struct SentChange {
    device::DeviceEntry before;
    device::DeviceRecord sent;
};
// The check after several changes sent at once (apply): WatchChange of each on the same looks,
// until each is Done or `within` has passed. One result per change, in order; `onDone` hears of
// each change (its index) at the look that shows it taken.
std::vector<WatchedChange> WatchChanges(const LookAtAnswers& look, const std::vector<SentChange>& changes,
                                        std::chrono::milliseconds within,
                                        const ClockNow& now = std::chrono::steady_clock::now,
                                        const std::function<void(std::size_t)>& onDone = {});
// The same on `list` right after the change's own search: each further look searches again.
WatchedChange WatchChange(DeviceList& list, const device::DeviceEntry& before,
                          const device::DeviceRecord& sent, std::chrono::milliseconds within,
                          AnswerList among);
std::vector<WatchedChange> WatchChanges(DeviceList& list, const std::vector<SentChange>& changes,
                                        std::chrono::milliseconds within, AnswerList among);

// ---- IP match ----

// IP match of one camera, for korvane-cli's match and match --all and the window's IP match.
// NoRow: no camera (a default outcome). Refused: the settings check refused the planned record,
// the login among them (longer than the protocol carries). NoRoute: a camera whose settings go by
// device service that named no device service this computer may contact (it answered from outside every local
// subnet, where nothing routes); nothing sent. Failed: its device service failed
// (`serviceError`).
enum class MatchResult { NoRow, AlreadyInSubnet, NoFreeHostNumber, Refused, NoRoute, Failed, Sent };
struct MatchOutcome {
    MatchResult result = MatchResult::NoRow;
    std::optional<protocols::ServiceError> serviceError;
    bool partlySent = false;       // Failed after a request that changes something went out
    bool waitsForRestart = false;  // Sent by device service to a camera that takes it when it restarts
    device::DeviceEntry camera{};
    device::DeviceRecord record{};  // planned (Refused) or sent (Sent), without the password
    std::vector<SettingsIssue> issues;
    std::vector<platform::AddressHolder> passedOver;  // hosts on the numbers passed over
    std::string localAddress;  // the interface the camera answered on (or the fallback), dotted
    // The check after the move (MatchOptions::watch), when it was sent and holds now.
    std::optional<WatchedChange> check;
    // Sent by the protocol's set request: to the camera's address, or by broadcast.
    protocols::SettingsRoute route = protocols::SettingsRoute::NotSent;
    bool Done() const { return check && check->check.result == CheckResult::Done; }
};

struct MatchOptions {
    // Numbers passed over besides the list's (match --all: those earlier moves handed out).
    UsedHostNumbers alsoUsed;
    // A camera in a local subnet is moved too (match --all: one that shares its address).
    bool evenInLocalSubnet = false;
    // The settings check of the planned record; the window's IP match holds only the login to the
    // protocol's limits and sends the rest as planned (the gateway .1 also outside a /25, the
    // camera's own port), as it always has.
    bool checkEverySetting = true;
    // How long the check after the move keeps looking (WatchChange), and among which list;
    // zero: no check.
    std::chrono::milliseconds watch{0};
    AnswerList among = AnswerList::Rows;
    // Hears of the move (whatever its result) before the check waits.
    std::function<void(const MatchOutcome&)> onMove;
};

// IP match of `camera` (a row's or an identity's entry): the plan (DeviceList::PlanMove with its
// probe), the settings check of the planned record with `credentials`, the send (the source's
// set request, or the camera's device service where the protocol changes settings by service),
// a new search once it was sent, then the check after the move. A camera of a local subnet is
// left alone (AlreadyInSubnet) unless `options.evenInLocalSubnet`.
MatchOutcome IpMatch(DeviceList& list, const device::DeviceEntry& camera,
                     const device::Credentials& credentials, const MatchOptions& options = {});

// ---- Every camera (scan --all, match --all) ----

// For each of `rows`: whether another one of them has the same address.
std::vector<bool> SharedAddresses(const std::vector<DeviceRow>& rows);
// Whether another of `cameras` (among which `camera` is listed) answers at `camera`'s address. IP
// match of one camera moves such a camera even in a local subnet, as match --all does.
bool SharesItsAddress(const std::vector<DeviceRow>& cameras, const device::DeviceEntry& camera);
// The cameras match --all moves: those of a foreign subnet, and all but the first of those in a
// local subnet that share an address.
std::vector<device::DeviceEntry> CamerasToMove(const std::vector<DeviceRow>& identities);

// match --all: CamerasToMove of the identity list, each through IpMatch to a number no earlier
// one got, each checked among the identities for up to `watch`. `onMove` hears of each move
// before its check. Empty when nothing needs to move.
std::vector<MatchOutcome> MoveEveryCamera(DeviceList& list, const device::Credentials& credentials,
                                          std::chrono::milliseconds watch,
                                          const std::function<void(const MatchOutcome&)>& onMove = {});

// ---- A plan (apply) ----

struct FieldChange {
    NetworkField field;
    std::string from, to;  // raw; dhcp as "true" or "false"
};
struct PlannedCamera {
    PlanLine line;
    std::optional<device::DeviceEntry> camera;  // as it answered; none: it did not answer
    device::DeviceRecord wanted{};              // what it should have, with the user name
    device::Credentials login;                  // sent with it; the password is in wiped memory
    std::vector<FieldChange> changes;           // empty: already as planned
};
// Each plan line with the camera of that protocol and P2P ID among `identities`.
std::vector<PlannedCamera> MatchPlan(const std::vector<PlanLine>& lines,
                                     const std::vector<DeviceRow>& identities,
                                     const device::Credentials& credentials);

// Addresses asked about at once while a plan is checked: each free one costs the probe's wait.
inline constexpr std::size_t kProbesAtOnce = 16;
// The whole plan against the cameras: the settings check of each change, no address planned
// twice, none held by a camera outside the plan or by another host (probed, kProbesAtOnce at a
// time). Empty: it may be sent.
std::vector<PlanReason> CheckPlan(const DeviceList& list, const std::vector<PlannedCamera>& plan);

// Failed: a camera's device service failed (`serviceError`). WaitsForRestart: a camera took the
// change by device service for its next restart.
enum class ApplyResult { NotAnswering, AlreadyAsPlanned, NotSeen, Differs, Done, Failed, WaitsForRestart };
struct ApplyOutcome {
    ApplyResult result = ApplyResult::NotAnswering;
    std::vector<NetworkField> differing;
    std::optional<protocols::ServiceError> serviceError;
    bool partlySent = false;
    // Sent by the protocol's set request: to the camera's address, or by broadcast.
    protocols::SettingsRoute route = protocols::SettingsRoute::NotSent;
    bool Done() const { return result == ApplyResult::Done || result == ApplyResult::AlreadyAsPlanned; }
};
// Sends every change of a checked plan (by device service where the protocol has one, with the
// plan's credentials as the login: SendByService), then (when anything was sent) one search and
// the check after the changes among the identities (WatchChanges for up to `within`). One outcome
// per planned camera.
std::vector<ApplyOutcome> ApplyPlan(DeviceList& list, const std::vector<PlannedCamera>& plan,
                                    std::chrono::milliseconds within,
                                    const std::function<void(const PlannedCamera&)>& onSent = {});
// The work of ApplyPlan as it goes, camera by camera (the index into the plan), on the thread
// that applies: each change sent, and each outcome as soon as it is known (a camera seen with
// its new settings before the others, the rest when the check ends).
struct ApplyProgress {
    std::function<void(std::size_t)> sent;
    std::function<void(std::size_t, const ApplyOutcome&)> outcome;
};
std::vector<ApplyOutcome> ApplyPlan(DeviceList& list, const std::vector<PlannedCamera>& plan,
                                    std::chrono::milliseconds within, const ApplyProgress& progress);

}  // namespace korvane::core
