#include "tests/support/Environment.h"

#include <cstdlib>

namespace korvane::testsupport {

// The C runtime's copy, which getenv reads; an empty value removes the variable there.
void SetEnvironment(const char* name, const std::optional<std::string>& value) {
    _putenv_s(name, value ? value->c_str() : "");
}

}  // namespace korvane::testsupport
