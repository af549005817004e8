#include "util/Csv.h"

namespace korvane::util {

namespace {

bool IsNumber(std::string_view text) {
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.') {
            return false;
        }
    }
    return digit;
}

bool NeedsGuard(std::string_view text) {
    if (text.find(';') != text.npos) return true;
    const std::size_t first = text.find_first_not_of(' ');
    if (first == text.npos) return false;
    const std::string_view rest = text.substr(first);
    switch (rest.front()) {
        case '=':
        case '+':
        case '@':
        case '\t':
        case '\r':
            return true;
        case '-':
            return !IsNumber(rest.substr(1));
        default:
            return false;
    }
}

}  // namespace

CsvParse ParseCsv(std::string_view text, const CsvLimits& limits) {
    CsvParse parse;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    CsvRecord record;
    std::string cell;
    bool quoted = false;
    bool recordStarted = false;
    std::size_t line = 1;
    std::size_t quoteLine = 0;
    const auto fail = [&](CsvProblem problem, std::size_t where) {
        parse.problem = problem;
        parse.problemLine = where;
        return parse;
    };
    const auto start = [&] {
        if (recordStarted) return true;
        if (parse.records.size() >= limits.maxRecords) return false;
        recordStarted = true;
        record.line = line;
        return true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!start()) return fail(CsvProblem::TooManyRecords, line);
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
                if (cell.size() > limits.maxCellBytes) return fail(CsvProblem::CellTooLong, record.line);
                continue;
            }
            if (c == '\n') ++line;
            cell += c;
        } else if (c == '"') {
            quoted = true;
            quoteLine = line;
        } else if (c == ',') {
            if (record.cells.size() + 1 >= limits.maxCells)
                return fail(CsvProblem::TooManyCells, record.line);
            record.cells.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n') {
            record.cells.push_back(std::move(cell));
            cell.clear();
            parse.records.push_back(std::move(record));
            record = {};
            recordStarted = false;
            ++line;
        } else {
            cell += c;
        }
        if (cell.size() > limits.maxCellBytes) return fail(CsvProblem::CellTooLong, record.line);
    }
    if (quoted) return fail(CsvProblem::QuoteNotClosed, quoteLine);
    if (recordStarted) {
        record.cells.push_back(std::move(cell));
        parse.records.push_back(std::move(record));
    }
    return parse;
}

std::string CsvField(std::string_view text) {
    const bool guard = NeedsGuard(text);
    if (!guard && text.find_first_of(",\"\r\n") == text.npos) return std::string(text);
    std::string quoted = guard ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvCellText(std::string_view cell) {
    if (cell.size() > 1 && cell.front() == '\'' && NeedsGuard(cell.substr(1)))
        return std::string(cell.substr(1));
    return std::string(cell);
}

}  // namespace korvane::util
