#include "core/CameraExport.h"

#include <array>
#include <nlohmann/json.hpp>

#include "device/DeviceRecord.h"
#include "device/Identity.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "util/Csv.h"
#include "util/NameDisplay.h"

namespace korvane::core {

namespace {

using device::ReadText;

constexpr std::array<const char*, 17> kKeys = {
    "row",        "protocol",    "kind",        "name",     "address", "p2pId",         "ip",
    "mask",       "gateway",     "dns",         "httpPort", "dhcp",    "systemVersion", "appVersion",
    "sameSubnet", "socketIndex", "localAddress"};

constexpr const char* kConflictKey = "conflict";

std::string Printable(std::string_view text) {
    return util::ToDisplayText(text);
}

}  // namespace

bool WithConflict(const std::vector<ListedCamera>& cameras) {
    return !cameras.empty() && cameras.front().conflict.has_value();
}

std::vector<std::string> CameraKeys(const std::vector<ListedCamera>& cameras) {
    std::vector<std::string> keys(kKeys.begin(), kKeys.end());
    if (WithConflict(cameras)) keys.emplace_back(kConflictKey);
    return keys;
}

std::size_t CameraKeyIndex(const std::string& key) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (key == kKeys[i]) return i;
    }
    return kKeys.size();
}

std::vector<CameraField> CameraFields(const ListedCamera& camera, bool withConflict) {
    const device::DeviceEntry& entry = camera.columns.entry;
    const device::DeviceRecord& record = entry.record;
    const auto boolean = [](bool on) { return CameraField{on ? "true" : "false", CameraField::Boolean}; };
    std::vector<CameraField> fields{{
        {std::to_string(camera.row), CameraField::Number},
        {std::string(builtin::Protocols().Name(entry.protocol))},
        {camera.columns.kind},
        {Printable(camera.columns.name)},
        {Printable(camera.columns.address)},
        {Printable(device::EntryId(entry))},
        {Printable(ReadText(record.ip))},
        {Printable(ReadText(record.mask))},
        {Printable(ReadText(record.gateway))},
        {Printable(ReadText(record.dns))},
        {std::to_string(device::GetHttpPort(record)), CameraField::Number},
        boolean(device::IsDhcp(record)),
        {Printable(ReadText(record.systemVersion))},
        {Printable(ReadText(record.appVersion))},
        boolean(entry.sameSubnet == 1),
        {std::to_string(entry.socketIndex), CameraField::Number},
        camera.localAddress ? CameraField{*camera.localAddress} : CameraField{"", CameraField::Null},
    }};
    if (withConflict) fields.push_back(boolean(camera.conflict.value_or(false)));
    return fields;
}

// One row's object at a time, as the array's dump(2) would print it: at the list's row cap a
// document of every row and its text at once took more memory than the whole list.
void WriteCamerasJson(std::ostream& out, const std::vector<ListedCamera>& cameras) {
    if (cameras.empty()) {
        out << "[]\n";
        return;
    }
    out << '[';
    const bool withConflict = WithConflict(cameras);
    const std::vector<std::string> keys = CameraKeys(cameras);
    for (const ListedCamera& camera : cameras) {
        const auto fields = CameraFields(camera, withConflict);
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const CameraField& f = fields[i];
            switch (f.kind) {
                case CameraField::Text:
                    object[keys[i]] = f.text;
                    break;
                case CameraField::Number:
                    object[keys[i]] = std::stoll(f.text);
                    break;
                case CameraField::Boolean:
                    object[keys[i]] = f.text == "true";
                    break;
                case CameraField::Null:
                    object[keys[i]] = nullptr;
                    break;
            }
        }
        const std::string text = object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        out << (&camera == &cameras.front() ? "\n  " : ",\n  ");
        // Escaped strings hold no line break, so every one is the layout's own.
        for (const char c : text) {
            out << c;
            if (c == '\n') out << "  ";
        }
    }
    out << "\n]\n";
}

void WriteCamerasCsv(std::ostream& out, const std::vector<ListedCamera>& cameras) {
    const bool withConflict = WithConflict(cameras);
    const std::vector<std::string> keys = CameraKeys(cameras);
    for (std::size_t i = 0; i < keys.size(); ++i) out << (i ? "," : "") << keys[i];
    out << "\r\n";
    for (const ListedCamera& camera : cameras) {
        const auto fields = CameraFields(camera, withConflict);
        for (std::size_t i = 0; i < fields.size(); ++i)
            out << (i ? "," : "") << util::CsvField(fields[i].text);
        out << "\r\n";
    }
}

}  // namespace korvane::core
