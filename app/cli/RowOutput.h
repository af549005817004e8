#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceList.h"

namespace korvane::cli {

// One listed camera as korvane-cli prints it.
struct ListedCamera {
    std::size_t row = 0;
    core::DeviceRow columns;
    std::optional<std::string> localAddress;  // the dotted quad of the slot's interface
    // Listed by identity: whether another listed camera has the same address. Printed as one more
    // key or column, "conflict", when the first camera carries it.
    std::optional<bool> conflict;
};

enum class OutputFormat { Table, Json, Csv };
std::optional<OutputFormat> ParseOutputFormat(std::string_view name);

// Camera-supplied texts are printed through the name display's replacement, so neither invalid
// UTF-8 nor control characters from the network reach the terminal or the JSON text; CSV cells
// through util::CsvField.
void PrintCameras(std::ostream& out, const std::vector<ListedCamera>& cameras, OutputFormat format);

// One camera's facts as a table of "key:" and value lines, or as one JSON object of them under the
// given keys; values are camera texts, printed as PrintCameras prints them.
struct Fact {
    std::string label;  // the table's
    std::string key;    // the JSON object's
    std::string value;
};
void PrintFacts(std::ostream& out, const std::vector<Fact>& facts, OutputFormat format);

// Lines of cells in columns two spaces apart, each as wide as its widest cell on a terminal.
void PrintAligned(std::ostream& out, const std::vector<std::vector<std::string>>& lines);

// The width a terminal gives a UTF-8 text: East Asian wide characters take two columns.
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace korvane::cli
