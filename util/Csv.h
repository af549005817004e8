#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::util {

// What a reader of CSV holds at most. A plan of cameras stays far below these; a file of nothing
// but line breaks or commas is refused while it is read, before it becomes millions of cells.
struct CsvLimits {
    std::size_t maxRecords = 10001;  // the header and one line per camera of a full identity list
    std::size_t maxCells = 64;       // per record
    std::size_t maxCellBytes = 1024;
};

enum class CsvProblem { QuoteNotClosed, TooManyRecords, TooManyCells, CellTooLong };

struct CsvRecord {
    std::size_t line = 0;  // the file's line on which the record starts, from 1
    std::vector<std::string> cells;
};

struct CsvParse {
    std::vector<CsvRecord> records;
    std::optional<CsvProblem> problem;  // set: `records` is incomplete and must not be used
    std::size_t problemLine = 0;        // the line of the record it is in (of the quote left open)
};

// Ours: the limits hold while a file is read, and written cells are guarded against formulas.
// RFC 4180 records: quoted cells, "" inside quotes, CRLF or LF; a leading UTF-8 byte-order mark
// is dropped. Reading stops at the first problem.
CsvParse ParseCsv(std::string_view text, const CsvLimits& limits = {});

// A CSV cell for `text`: quoted where it must be, and quoted with a "'" in front where a
// spreadsheet might run it as a formula: when it starts, after any spaces, with "=", "+", "-"
// (unless a negative number), "@", tab or CR, or when it holds a ";" (the list separator of many
// locales, after which a new cell begins).
std::string CsvField(std::string_view text);
// The cell as written before CsvField put its "'" in front.
std::string CsvCellText(std::string_view cell);

}  // namespace korvane::util
