#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SettingsCheck.h"
#include "util/Csv.h"

namespace korvane::core {

// A plan larger than this is not a plan of cameras.
inline constexpr std::uintmax_t kMaxPlanBytes = 16u << 20;
// The limits of a plan's CSV: one line per camera of a full identity list besides the header,
// the columns of scan --all with room to spare, and cells far longer than any camera text.
inline constexpr util::CsvLimits kPlanCsvLimits{};

// Why a plan (or part of it) is refused. Nothing of a refused plan is sent.
enum class PlanProblem {
    // The file and its CSV.
    Unreadable,      // detail: the system's message
    TooLarge,        // more than kMaxPlanBytes
    QuoteNotClosed,  // line: where the quote opened
    TooManyLines,    // more than kPlanCsvLimits.maxRecords - 1 cameras (or blank lines)
    TooManyCells,    // line: the record with more than kPlanCsvLimits.maxCells cells
    CellTooLong,     // line: the record with a cell of more than kPlanCsvLimits.maxCellBytes
    // The plan's lines.
    Empty,          // not even a header
    MissingColumn,  // column: "protocol" or "p2pId"
    NoCamera,       // a header and nothing else
    BadProtocol,    // value: no registered protocol has this name
    NoP2pId,
    CameraTwice,  // camera: the P2P ID planned on an earlier line too
    BadAddress,   // column, value: not an IPv4 address
    BadPort,      // value: not 0..65535
    BadDhcp,      // value: neither true nor false
    DhcpForMoi,   // an MO_I camera cannot be switched to DHCP
    // Against the cameras that answered.
    UnsafeSettings,  // settings: what the settings check refused
    AddressTwice,    // value: the address; cameras: the P2P IDs it is planned for (line 0)
    HeldByCamera,    // value: the address; holder: the name of the camera outside the plan
    HeldByHost,      // value: the address; holder: the link-layer address of the host
};

// One reason; camera texts are raw (as in the file or from the network): convert them for display.
struct PlanReason {
    explicit PlanReason(PlanProblem what, std::size_t where = 0) : problem(what), line(where) {}
    PlanProblem problem;
    std::size_t line = 0;  // the file's line, from 1; 0 for the whole plan
    std::string camera;    // the line's P2P ID, when it has one
    std::string column;
    std::string value;
    std::string holder;
    std::string detail;
    std::vector<std::string> cameras;
    std::optional<SettingsIssue> settings;
};

// One camera's line of a plan: the values it wants; an empty cell keeps the camera's value.
struct PlanLine {
    std::size_t line = 0;
    std::int32_t protocol = 0;
    std::string p2pId;
    std::optional<std::string> ip, mask, gateway, dns;  // as FormatDottedQuad prints them
    std::optional<std::uint16_t> port;
    std::optional<bool> dhcp;
};

struct PlanRead {
    std::vector<PlanLine> lines;
    std::vector<PlanReason> reasons;  // not empty: the plan is refused
};

// The plan of scan --all --format csv, edited: the header names the columns; rows are found by
// protocol and P2P ID; columns besides protocol, p2pId, ip, mask, gateway, dns, httpPort and dhcp
// are ignored. Every reason is collected, not just the first.
PlanRead ReadPlan(std::string_view csv);
// The same from a file of at most kMaxPlanBytes, read no further than that.
PlanRead ReadPlanFile(const std::filesystem::path& path);

// A port cell or option: a decimal number 0..65535.
std::optional<std::uint16_t> ParsePort(std::string_view text);

}  // namespace korvane::core
