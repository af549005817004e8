#include "platform/SystemError.h"

namespace korvane::platform {

std::string SystemError::Describe() const {
    return text.empty() ? name : name + " (" + text + ")";
}

}  // namespace korvane::platform
