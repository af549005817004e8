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

std::string Printable(std::string_view text) {
    return util::ToDisplayText(text);
}

void PrintTable(std::ostream& out, const std::vector<ListedCamera>& cameras) {
    // A terminal line holds the columns a person picks a camera by; json and csv carry all.
    struct Column {
        const char* header;
        std::size_t field;
    };
    // Only where some camera shares its address: the column then says with whom.
    const bool withConflict = std::any_of(cameras.begin(), cameras.end(), [](const ListedCamera& camera) {
        return !camera.sharedWith.empty();
    });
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
    if (withConflict) tableColumns.push_back({"CONFLICT", core::CameraKeyIndex("conflict")});
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> header(tableColumns.size());
    for (std::size_t c = 0; c < tableColumns.size(); ++c) header[c] = tableColumns[c].header;
    lines.push_back(header);
    for (const ListedCamera& camera : cameras) {
        const auto fields = core::CameraFields(camera);
        std::vector<std::string> line(tableColumns.size());
        for (std::size_t c = 0; c < tableColumns.size(); ++c) {
            const core::CameraField& f = fields[tableColumns[c].field];
            if (f.kind == core::CameraField::Null) {
                line[c] = "-";
            } else if (f.kind == core::CameraField::Boolean) {
                line[c] = f.text == "true" ? "on" : "off";
            } else {
                line[c] = f.text.empty() ? "-" : f.text;
            }
        }
        lines.push_back(std::move(line));
    }
    PrintAligned(out, lines);
}

// The ranges are code points with both ends included: U+4E2D lies in 4E00..9FFF and takes two
// columns.
bool Wide(std::uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// These marks are drawn onto the character before them and add no column, so "e" followed by
// U+0301 measures 1.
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
            core::WriteCamerasJson(out, cameras);
            break;
        case OutputFormat::Csv:
            core::WriteCamerasCsv(out, cameras);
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
        // Grows to the longest line seen so far, so lines may differ in their number of cells; new
        // columns start at width 0.
        widths.resize(std::max(widths.size(), line.size()));
        for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    }
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t c = 0; c < line.size(); ++c) {
            text += line[c];
            // The last cell is not padded, so lines get no blanks added at their end. widths[c] is
            // the largest width in the column, so the subtraction cannot wrap: a cell of 3 in a
            // column of 5 gets 2 + 2 = 4 blanks.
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
        // A sequence cut off by the end of the text is shortened to the bytes that are left, so
        // the loop below does not read past them.
        if (i + length > utf8.size()) length = utf8.size() - i;
        // The mask keeps the payload bits of the lead byte. For E4 B8 AD the length is 3 and the
        // mask 0x0F, which leaves 4; the next two bytes add six bits each, giving 0x138 and then
        // 0x4E2D.
        std::uint32_t cp = length == 1 ? b0 : b0 & (0xFFu >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3Fu);
        width += Combining(cp) ? 0 : Wide(cp) ? 2 : 1;
        i += length;
    }
    return width;
}

}  // namespace korvane::cli
