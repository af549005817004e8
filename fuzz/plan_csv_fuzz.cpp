// A plan file as korvane-cli apply reads it, and a cell as scan --format csv writes it: whatever
// bytes arrive, reading stays inside its limits, names real lines, and a written cell reads back
// as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Plan.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzUtf8.h"
#include "util/Csv.h"
#include "util/NameDisplay.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const util::CsvLimits limits{20, 6, 40};
    const util::CsvParse parse = util::ParseCsv(input, limits);
    std::size_t lines = 1;
    for (char c : input) lines += c == '\n' ? 1 : 0;
    FUZZ_CHECK(parse.records.size() <= limits.maxRecords);
    std::size_t previous = 0;
    for (const util::CsvRecord& record : parse.records) {
        FUZZ_CHECK(record.line > previous && record.line <= lines);
        FUZZ_CHECK(!record.cells.empty() && record.cells.size() <= limits.maxCells);
        for (const std::string& cell : record.cells) FUZZ_CHECK(cell.size() <= limits.maxCellBytes);
        previous = record.line;
    }
    if (parse.problem) FUZZ_CHECK(parse.problemLine >= 1 && parse.problemLine <= lines);

    const core::PlanRead plan = core::ReadPlan(input);
    FUZZ_CHECK(!plan.reasons.empty() || !plan.lines.empty());
    for (const core::PlanReason& reason : plan.reasons) FUZZ_CHECK(reason.line <= lines);

    // The input as one cell: written, read back, the guard taken off.
    const std::string cell = util::CsvField(input);
    const util::CsvParse back = util::ParseCsv(cell + "\r\n", {2, 2, cell.size() + 1});
    FUZZ_CHECK(!back.problem && back.records.size() == 1 && back.records[0].cells.size() == 1);
    // A "'" of the text itself before a formula start is taken for the guard, and a leading
    // byte-order mark for the file's; neither comes out of the display conversion.
    if (!input.starts_with('\'') && !input.starts_with("\xEF\xBB\xBF"))
        FUZZ_CHECK(util::CsvCellText(back.records[0].cells[0]) == input);

    const std::string shown = util::ToShortDisplayText(input, 10);
    const auto points = fuzz::DecodeUtf8(shown);
    FUZZ_CHECK(points.has_value() && points->size() <= 13);
    return 0;
}
