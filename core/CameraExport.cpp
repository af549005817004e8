#include "core/CameraExport.h"

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "device/DeviceRecord.h"
#include "device/Identity.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "util/Csv.h"
#include "util/NameDisplay.h"

namespace korvane::core {

namespace {

using device::ReadText;

constexpr std::array<const char*, 20> kKeys = {
    "row",        "protocol",    "kind",         "name",     "address", "p2pId",         "ip",
    "mask",       "gateway",     "dns",          "httpPort", "dhcp",    "systemVersion", "appVersion",
    "sameSubnet", "socketIndex", "localAddress", "mac",      "model",   "conflict"};

std::string Printable(std::string_view text) {
    return util::ToDisplayText(text);
}

}  // namespace

const std::vector<std::string>& CameraKeys() {
    static const std::vector<std::string> keys(kKeys.begin(), kKeys.end());
    return keys;
}

std::vector<std::vector<std::string>> SharedWith(const std::vector<DeviceRow>& cameras,
                                                 const std::vector<DeviceRow>& identities) {
    std::map<std::string_view, std::vector<const DeviceRow*>> perAddress;
    for (const DeviceRow& row : identities) perAddress[ReadText(row.entry.record.ip)].push_back(&row);
    std::vector<std::vector<std::string>> shared(cameras.size());
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const DeviceRow& camera = cameras[i];
        const auto found = perAddress.find(ReadText(camera.entry.record.ip));
        if (found == perAddress.end()) continue;
        for (const DeviceRow* other : found->second) {
            if (device::IdentityKey(other->entry) != device::IdentityKey(camera.entry))
                shared[i].emplace_back(device::EntryId(other->entry));
        }
    }
    return shared;
}

std::size_t CameraKeyIndex(const std::string& key) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (key == kKeys[i]) return i;
    }
    return kKeys.size();
}

std::vector<CameraField> CameraFields(const ListedCamera& camera) {
    const device::DeviceEntry& entry = camera.columns.entry;
    const device::DeviceRecord& record = entry.record;
    const auto boolean = [](bool on) { return CameraField{on ? "true" : "false", CameraField::Boolean}; };
    const auto known = [](const std::optional<std::string>& text) {
        return text ? CameraField{Printable(*text)} : CameraField{"", CameraField::Null};
    };
    const std::optional<std::string> model = camera.model          ? camera.model
                                             : entry.model.empty() ? std::nullopt
                                                                   : std::optional(entry.model);
    CameraField conflict{"", CameraField::Null};
    if (!camera.sharedWith.empty()) {
        conflict.kind = CameraField::TextList;
        for (const std::string& other : camera.sharedWith) {
            conflict.list.push_back(Printable(other));
            conflict.text += (conflict.text.empty() ? "" : " ") + conflict.list.back();
        }
    }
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
        known(camera.localAddress),
        known(camera.mac),
        known(model),
        std::move(conflict),
    }};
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
    const std::vector<std::string>& keys = CameraKeys();
    for (const ListedCamera& camera : cameras) {
        const auto fields = CameraFields(camera);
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
                case CameraField::TextList:
                    object[keys[i]] = f.list;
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
    const std::vector<std::string>& keys = CameraKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) out << (i ? "," : "") << keys[i];
    out << "\r\n";
    for (const ListedCamera& camera : cameras) {
        const auto fields = CameraFields(camera);
        for (std::size_t i = 0; i < fields.size(); ++i)
            out << (i ? "," : "") << util::CsvField(fields[i].text);
        out << "\r\n";
    }
}

}  // namespace korvane::core
