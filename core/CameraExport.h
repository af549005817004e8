#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/DeviceStore.h"

namespace korvane::core {

// One listed camera as korvane-cli prints it and the window exports it.
struct ListedCamera {
    std::size_t row = 0;
    DeviceRow columns;
    std::optional<std::string> localAddress;  // the dotted quad of the slot's interface
    // The link-layer address as the neighbour table holds it; none when the computer has not
    // learnt it (nothing is sent to learn it).
    std::optional<std::string> mac;
    // The model as learnt beyond the reply (a login); none: the reply's (DeviceEntry::model), if any.
    std::optional<std::string> model;
    // The identities (device::EntryId) of the other cameras that answered from the same address.
    std::vector<std::string> sharedWith;
};

// A camera's value under one key: a camera text made safe to display, or a number, a truth value
// or nothing.
struct CameraField {
    std::string text;
    enum Kind { Text, Number, Boolean, Null, TextList } kind = Text;
    std::vector<std::string> list{};  // TextList; `text` holds them joined by spaces
};

// The keys of every camera, in order ("row", "protocol", … "localAddress", "mac", "model",
// "conflict"), and one camera's values under them. Unknown values are null (an empty CSV cell);
// "conflict" is null when no other camera answered from the address, else the other cameras'
// identities (a JSON array; in CSV and the table joined by spaces).
const std::vector<std::string>& CameraKeys();
std::vector<CameraField> CameraFields(const ListedCamera& camera);
// The index of a key among CameraKeys.
std::size_t CameraKeyIndex(const std::string& key);

// For each of `cameras`, the identities of the others among `identities` (every camera that
// answered) with the same address, as ListedCamera::sharedWith.
std::vector<std::vector<std::string>> SharedWith(const std::vector<DeviceRow>& cameras,
                                                 const std::vector<DeviceRow>& identities);

// The cameras as a JSON array of objects under CameraKeys, two spaces deep; as CSV (RFC 4180,
// CRLF lines) with the keys as its header. Camera texts go through the name display's
// replacement, so neither invalid UTF-8 nor control characters reach the text.
void WriteCamerasJson(std::ostream& out, const std::vector<ListedCamera>& cameras);
void WriteCamerasCsv(std::ostream& out, const std::vector<ListedCamera>& cameras);

}  // namespace korvane::core
