#include "platform/CaptureHelperPath.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/SettingsFiles.h"

namespace korvane::platform {

std::string CaptureHelperPath() {
    if (const char* setting = std::getenv("KORVANE_LISTEN"); setting && std::strcmp(setting, "off") == 0)
        return {};
    const std::filesystem::path dir = ExecutableDir();
    if (dir.empty()) return {};
    return (dir / "../libexec/korvane/korvane-listen").lexically_normal().string();
}

}  // namespace korvane::platform
