#include "platform/CaptureHelperPath.h"

namespace korvane::platform {

std::string CaptureHelperPath() {
    return {};
}

}  // namespace korvane::platform
