#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device/DeviceRecord.h"

namespace korvane::device {

// The camera's own ID: an ONVIF camera's endpoint (DeviceEntry::identity), else the P2P ID.
std::string_view EntryId(const device::DeviceEntry& entry);

// A camera's identity: its protocol and its ID (EntryId), or its address when the P2P ID is empty. Two
// replies with the same key come from the same camera; the identity list keeps one per key.
std::string IdentityKey(std::int32_t protocol, std::string_view p2pId, std::string_view ip);
std::string IdentityKey(const device::DeviceEntry& entry);
bool SameIdentity(const device::DeviceEntry& a, const device::DeviceEntry& b);

// Whether `now` is the camera of `before` answering after it was sent `sent`: same protocol and
// ID, or, without a P2P ID, at the address it was sent.
bool SameCameraAfterChange(const device::DeviceEntry& before, const device::DeviceRecord& sent,
                           const device::DeviceEntry& now);

// How a camera is named in messages and tables: its P2P ID, or its address when it has none (raw;
// convert it for display).
std::string_view CameraName(const device::DeviceRecord& record);
// The same with an ONVIF camera's endpoint as its ID.
std::string_view CameraName(const device::DeviceEntry& entry);

}  // namespace korvane::device
