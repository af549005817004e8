#pragma once

#include <optional>
#include <string>

namespace korvane::testsupport {

// Sets the variable `name` of this process, or with nullopt removes it.
void SetEnvironment(const char* name, const std::optional<std::string>& value);

}  // namespace korvane::testsupport
