#include "tests/support/Environment.h"

#include <cstdlib>

namespace korvane::testsupport {

void SetEnvironment(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

}  // namespace korvane::testsupport
