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
    // Listed by identity: whether another listed camera has the same address. Printed as one more
    // key or column, "conflict", when the first camera carries it.
    std::optional<bool> conflict;
};

// A camera's value under one key: a camera text made safe to display, or a number, a truth value
// or nothing.
struct CameraField {
    std::string text;
    enum Kind { Text, Number, Boolean, Null } kind = Text;
};

// The keys of every camera, in order ("row", "protocol", … "localAddress", then "conflict"
// when the first camera carries it), and one camera's values under them.
std::vector<std::string> CameraKeys(const std::vector<ListedCamera>& cameras);
std::vector<CameraField> CameraFields(const ListedCamera& camera, bool withConflict);
// Whether the list carries the "conflict" key.
bool WithConflict(const std::vector<ListedCamera>& cameras);
// The index of a key among CameraKeys.
std::size_t CameraKeyIndex(const std::string& key);

// The cameras as a JSON array of objects under CameraKeys, two spaces deep; as CSV (RFC 4180,
// CRLF lines) with the keys as its header. Camera texts go through the name display's
// replacement, so neither invalid UTF-8 nor control characters reach the text.
void WriteCamerasJson(std::ostream& out, const std::vector<ListedCamera>& cameras);
void WriteCamerasCsv(std::ostream& out, const std::vector<ListedCamera>& cameras);

}  // namespace korvane::core
