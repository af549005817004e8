#pragma once

#include <string>
#include <vector>

#include "devicelist/SearchAccount.h"

namespace korvane::cli {

// What stands in the way, in English.
std::string FindingText(const devicelist::Finding& finding);
// Its fix: the first line is the one to take, the others follow as alternatives or notes.
std::vector<std::string> FixLines(const devicelist::Finding& finding);
// The capture helper's state as korvane-cli doctor prints it.
std::string HelperText(const discovery::HelperStatus& helper, const devicelist::NetworkFacts& facts);

}  // namespace korvane::cli
