#include "core/Plan.h"

#include <fstream>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "device/DeviceRecord.h"
#include "platform/LocalAddressTable.h"
#include "protocols/builtin/BuiltinProtocols.h"

namespace korvane::core {

namespace {

std::optional<bool> ParseSwitch(std::string_view text) {
    if (text == "true" || text == "on" || text == "TRUE" || text == "True") return true;
    if (text == "false" || text == "off" || text == "FALSE" || text == "False") return false;
    return std::nullopt;
}

std::string Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    return std::string(text);
}

PlanReason Whole(PlanProblem problem, std::size_t line = 0) {
    return PlanReason(problem, line);
}

}  // namespace

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

PlanRead ReadPlan(std::string_view csv) {
    PlanRead read;
    const util::CsvParse parse = util::ParseCsv(csv, kPlanCsvLimits);
    if (parse.problem) {
        switch (*parse.problem) {
            case util::CsvProblem::QuoteNotClosed:
                read.reasons.push_back(Whole(PlanProblem::QuoteNotClosed, parse.problemLine));
                break;
            case util::CsvProblem::TooManyRecords:
                read.reasons.push_back(Whole(PlanProblem::TooManyLines, parse.problemLine));
                break;
            case util::CsvProblem::TooManyCells:
                read.reasons.push_back(Whole(PlanProblem::TooManyCells, parse.problemLine));
                break;
            case util::CsvProblem::CellTooLong:
                read.reasons.push_back(Whole(PlanProblem::CellTooLong, parse.problemLine));
                break;
        }
        return read;
    }
    const std::vector<util::CsvRecord>& records = parse.records;
    if (records.empty()) {
        read.reasons.push_back(Whole(PlanProblem::Empty));
        return read;
    }
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < records[0].cells.size(); ++i) column.emplace(Trimmed(records[0].cells[i]), i);
    for (const char* needed : {"protocol", "p2pId"}) {
        if (column.contains(needed)) continue;
        PlanReason reason = Whole(PlanProblem::MissingColumn, records[0].line);
        reason.column = needed;
        read.reasons.push_back(std::move(reason));
    }
    if (!read.reasons.empty()) return read;

    std::set<std::pair<std::int32_t, std::string>> seen;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const util::CsvRecord& record = records[r];
        if (record.cells.size() == 1 && Trimmed(record.cells[0]).empty()) continue;  // a blank line
        const auto cell = [&](const char* name) -> std::string {
            const auto at = column.find(name);
            if (at == column.end() || at->second >= record.cells.size()) return "";
            return Trimmed(util::CsvCellText(record.cells[at->second]));
        };
        const auto refuse = [&](PlanProblem problem, std::string columnName = {}, std::string value = {}) {
            PlanReason reason = Whole(problem, record.line);
            reason.camera = cell("p2pId");
            reason.column = std::move(columnName);
            reason.value = std::move(value);
            read.reasons.push_back(std::move(reason));
        };
        PlanLine line;
        line.line = record.line;
        const std::string protocol = cell("protocol");
        const protocols::ProtocolRow* row = builtin::Protocols().ByName(protocol);
        if (!row) {
            refuse(PlanProblem::BadProtocol, "protocol", protocol);
            continue;
        }
        line.protocol = row->id;
        line.p2pId = cell("p2pId");
        if (line.p2pId.empty()) {
            refuse(PlanProblem::NoP2pId);
            continue;
        }
        if (!seen.emplace(line.protocol, line.p2pId).second) {
            refuse(PlanProblem::CameraTwice);
            continue;
        }
        const auto address = [&](const char* name, std::optional<std::string>& into) {
            const std::string text = cell(name);
            if (text.empty()) return;
            if (const auto parsed = platform::ParseDottedQuad(text)) {
                into = platform::FormatDottedQuad(*parsed);
            } else {
                refuse(PlanProblem::BadAddress, name, text);
            }
        };
        address("ip", line.ip);
        address("mask", line.mask);
        address("gateway", line.gateway);
        address("dns", line.dns);
        if (const std::string port = cell("httpPort"); !port.empty()) {
            line.port = ParsePort(port);
            if (!line.port) refuse(PlanProblem::BadPort, "httpPort", port);
        }
        if (const std::string dhcp = cell("dhcp"); !dhcp.empty()) {
            line.dhcp = ParseSwitch(dhcp);
            if (!line.dhcp) {
                refuse(PlanProblem::BadDhcp, "dhcp", dhcp);
            } else if (*line.dhcp && !row->capabilities.dhcp) {
                refuse(PlanProblem::DhcpForMoi, "dhcp", dhcp);
            }
        }
        read.lines.push_back(std::move(line));
    }
    if (read.lines.empty() && read.reasons.empty()) read.reasons.push_back(Whole(PlanProblem::NoCamera));
    return read;
}

PlanRead ReadPlanFile(const std::filesystem::path& path) {
    PlanRead read;
    std::error_code failure;
    const std::uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure) {
        PlanReason reason(PlanProblem::Unreadable);
        reason.detail = failure.message();
        read.reasons.push_back(std::move(reason));
        return read;
    }
    if (size > kMaxPlanBytes) {
        read.reasons.push_back(Whole(PlanProblem::TooLarge));
        return read;
    }
    std::ifstream file(path, std::ios::binary);
    // One byte more than its size tells a file that grew since its size was read.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad() || !file.is_open() || static_cast<std::uintmax_t>(file.gcount()) > size) {
        PlanReason reason(PlanProblem::Unreadable);
        reason.detail = file.is_open() && !file.bad() ? "it changed while it was read" : "";
        read.reasons.push_back(std::move(reason));
        return read;
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    return ReadPlan(text);
}

}  // namespace korvane::core
