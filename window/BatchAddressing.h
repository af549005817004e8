#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Plan.h"
#include "core/Provisioning.h"
#include "device/Credentials.h"
#include "protocols/ServiceError.h"
#include "texts/UiTexts.h"

namespace korvane::window {

// What dialog 134 hands to the window model: the start address, the mask, gateway and DNS
// server every camera gets (dotted quads), and the login; none: the stored one.
struct BatchAddressSettings {
    std::string start, mask, gateway, dns;
    std::optional<device::Credentials> login;
};

// Where one camera of a batch stands, for the list's status column.
struct BatchCameraStatus {
    enum class State { Waiting, Sent, Seen, WaitsForRestart, Failed };
    // Why it failed.
    enum class Why {
        None,
        Gone,           // no longer listed
        NoFreeAddress,  // the subnet ran out of free addresses
        Refused,        // the plan's check refused its line: `reason`
        OtherRefused,   // the check refused another camera's line; nothing was sent
        NotAnswering,
        NotSeen,
        Differs,
        Service,  // its device service failed: `serviceError`
        Task,     // the work threw: `detail`
    };
    State state = State::Waiting;
    Why why = Why::None;
    std::string address;  // the address handed out
    std::optional<core::PlanReason> reason;
    std::optional<protocols::ServiceError> serviceError;
    std::string detail;

    bool Taken() const { return state == State::Seen; }
    bool Ended() const { return state != State::Waiting && state != State::Sent; }
};

// The cell of the status column.
std::string BatchCameraText(const BatchCameraStatus& status, texts::LanguageIndex language);

// A camera's status after the plan's check refused the batch: its own first reason, or that
// another line was refused.
BatchCameraStatus StatusOfRefusal(const std::vector<core::PlanReason>& reasons, const std::string& p2pId,
                                  const std::string& address);
// A camera's status from its outcome.
BatchCameraStatus StatusOfOutcome(const core::ApplyOutcome& outcome, const std::string& address);

// The statuses of the last batch by camera (its identity key), kept until the next batch begins.
class BatchStatuses {
public:
    // A batch of the cameras with these keys begins: every one is waiting.
    void Begin(std::vector<std::string> keys);
    // The camera at `index` of the batch has moved on; false when that is no camera of it, or
    // when `unlessEnded` and it has ended already (seen, failed or waiting for its restart).
    bool Update(std::size_t index, BatchCameraStatus status, bool unlessEnded = false);
    // Null when the camera is in no batch since the window opened.
    const BatchCameraStatus* Of(const std::string& key) const;
    std::size_t Cameras() const { return m_keys.size(); }
    std::size_t Taken() const;

private:
    std::vector<std::string> m_keys;
    std::map<std::string, BatchCameraStatus> m_status;
};

}  // namespace korvane::window
