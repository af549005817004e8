#include "app/cli/RowOutput.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "device/DeviceRecord.h"
#include "device/Identity.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "util/Csv.h"
#include "util/NameDisplay.h"

namespace korvane::cli {

namespace {

using device::ReadText;

struct Field {
    std::string text;
    enum Kind { Text, Number, Boolean, Null } kind = Text;
};

constexpr std::array<const char*, 17> kKeys = {
    "row",        "protocol",    "kind",        "name",     "address", "p2pId",         "ip",
    "mask",       "gateway",     "dns",         "httpPort", "dhcp",    "systemVersion", "appVersion",
    "sameSubnet", "socketIndex", "localAddress"};

std::string Printable(std::string_view text) {
    return util::ToDisplayText(text);
}

constexpr const char* kConflictKey = "conflict";

bool WithConflict(const std::vector<ListedCamera>& cameras) {
    return !cameras.empty() && cameras.front().conflict.has_value();
}

std::vector<std::string> KeysOf(bool withConflict) {
    std::vector<std::string> keys(kKeys.begin(), kKeys.end());
    if (withConflict) keys.emplace_back(kConflictKey);
    return keys;
}

std::vector<Field> FieldsOf(const ListedCamera& camera, bool withConflict) {
    const device::DeviceEntry& entry = camera.columns.entry;
    const device::DeviceRecord& record = entry.record;
    const auto boolean = [](bool on) { return Field{on ? "true" : "false", Field::Boolean}; };
    std::vector<Field> fields{{
        {std::to_string(camera.row), Field::Number},
        {std::string(builtin::Protocols().Name(entry.protocol))},
        {camera.columns.kind},
        {Printable(camera.columns.name)},
        {Printable(camera.columns.address)},
        {Printable(device::EntryId(entry))},
        {Printable(ReadText(record.ip))},
        {Printable(ReadText(record.mask))},
        {Printable(ReadText(record.gateway))},
        {Printable(ReadText(record.dns))},
        {std::to_string(device::GetHttpPort(record)), Field::Number},
        boolean(device::IsDhcp(record)),
        {Printable(ReadText(record.systemVersion))},
        {Printable(ReadText(record.appVersion))},
        boolean(entry.sameSubnet == 1),
        {std::to_string(entry.socketIndex), Field::Number},
        camera.localAddress ? Field{*camera.localAddress} : Field{"", Field::Null},
    }};
    if (withConflict) fields.push_back(boolean(camera.conflict.value_or(false)));
    return fields;
}

// One row's object at a time, as the array's dump(2) would print it: at the list's row cap a
// document of every row and its text at once took more memory than the whole list.
void PrintJson(std::ostream& out, const std::vector<ListedCamera>& cameras) {
    if (cameras.empty()) {
        out << "[]\n";
        return;
    }
    out << '[';
    const bool withConflict = WithConflict(cameras);
    const std::vector<std::string> keys = KeysOf(withConflict);
    for (const ListedCamera& camera : cameras) {
        const auto fields = FieldsOf(camera, withConflict);
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const Field& f = fields[i];
            switch (f.kind) {
                case Field::Text:
                    object[keys[i]] = f.text;
                    break;
                case Field::Number:
                    object[keys[i]] = std::stoll(f.text);
                    break;
                case Field::Boolean:
                    object[keys[i]] = f.text == "true";
                    break;
                case Field::Null:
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

void PrintCsv(std::ostream& out, const std::vector<ListedCamera>& cameras) {
    const bool withConflict = WithConflict(cameras);
    const std::vector<std::string> keys = KeysOf(withConflict);
    for (std::size_t i = 0; i < keys.size(); ++i) out << (i ? "," : "") << keys[i];
    out << "\r\n";
    for (const ListedCamera& camera : cameras) {
        const auto fields = FieldsOf(camera, withConflict);
        for (std::size_t i = 0; i < fields.size(); ++i)
            out << (i ? "," : "") << util::CsvField(fields[i].text);
        out << "\r\n";
    }
}

void PrintTable(std::ostream& out, const std::vector<ListedCamera>& cameras) {
    // A terminal line holds the columns a person picks a camera by; json and csv carry all.
    struct Column {
        const char* header;
        std::size_t field;
    };
    const bool withConflict = WithConflict(cameras);
    std::vector<Column> tableColumns = {{{"ROW", 0},
                                         {"PROTOCOL", 1},
                                         {"KIND", 2},
                                         {"NAME", 3},
                                         {"ADDRESS", 4},
                                         {"P2P-ID", 5},
                                         {"IP", 6},
                                         {"MASK", 7},
                                         {"GATEWAY", 8},
                                         {"DHCP", 11},
                                         {"LOCAL", 16}}};
    if (withConflict) tableColumns.push_back({"CONFLICT", kKeys.size()});
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> header(tableColumns.size());
    for (std::size_t c = 0; c < tableColumns.size(); ++c) header[c] = tableColumns[c].header;
    lines.push_back(header);
    for (const ListedCamera& camera : cameras) {
        const auto fields = FieldsOf(camera, withConflict);
        std::vector<std::string> line(tableColumns.size());
        for (std::size_t c = 0; c < tableColumns.size(); ++c) {
            const Field& f = fields[tableColumns[c].field];
            if (f.kind == Field::Null) {
                line[c] = "-";
            } else if (f.kind == Field::Boolean) {
                const bool on = f.text == "true";
                line[c] = tableColumns[c].field == kKeys.size() ? (on ? "yes" : "no") : (on ? "on" : "off");
            } else {
                line[c] = f.text.empty() ? "-" : f.text;
            }
        }
        lines.push_back(std::move(line));
    }
    PrintAligned(out, lines);
}

bool Wide(std::uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool Combining(std::uint32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace

std::optional<OutputFormat> ParseOutputFormat(std::string_view name) {
    if (name == "table") return OutputFormat::Table;
    if (name == "json") return OutputFormat::Json;
    if (name == "csv") return OutputFormat::Csv;
    return std::nullopt;
}

void PrintCameras(std::ostream& out, const std::vector<ListedCamera>& cameras, OutputFormat format) {
    switch (format) {
        case OutputFormat::Table:
            PrintTable(out, cameras);
            break;
        case OutputFormat::Json:
            PrintJson(out, cameras);
            break;
        case OutputFormat::Csv:
            PrintCsv(out, cameras);
            break;
    }
}

void PrintFacts(std::ostream& out, const std::vector<Fact>& facts, OutputFormat format) {
    if (format == OutputFormat::Json) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const Fact& fact : facts) object[fact.key] = Printable(fact.value);
        out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        return;
    }
    std::vector<std::vector<std::string>> lines;
    for (const Fact& fact : facts) lines.push_back({fact.label + ":", Printable(fact.value)});
    PrintAligned(out, lines);
}

void PrintAligned(std::ostream& out, const std::vector<std::vector<std::string>>& lines) {
    std::vector<std::size_t> widths;
    for (const auto& line : lines) {
        widths.resize(std::max(widths.size(), line.size()));
        for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    }
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t c = 0; c < line.size(); ++c) {
            text += line[c];
            if (c + 1 < line.size()) text.append(widths[c] - DisplayWidth(line[c]) + 2, ' ');
        }
        out << text << '\n';
    }
}

std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<std::uint8_t>(utf8[i]);
        std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        if (i + length > utf8.size()) length = utf8.size() - i;
        std::uint32_t cp = length == 1 ? b0 : b0 & (0xFFu >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3Fu);
        width += Combining(cp) ? 0 : Wide(cp) ? 2 : 1;
        i += length;
    }
    return width;
}

}  // namespace korvane::cli
