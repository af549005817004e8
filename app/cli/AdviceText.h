#pragma once

#include <string>
#include <vector>

#include "core/Diagnosis.h"

namespace korvane::cli {

// What stands in the way, in English.
std::string FindingText(const core::Finding& finding);
// Its fix: the first line is the one to take, the others follow as alternatives or notes.
std::vector<std::string> FixLines(const core::Finding& finding);
// The capture helper's state as korvane-cli doctor prints it.
std::string HelperText(const transport::HelperStatus& helper, const core::NetworkFacts& facts);

}  // namespace korvane::cli
