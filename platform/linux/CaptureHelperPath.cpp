#include "platform/CaptureHelperPath.h"

#include <filesystem>

#include "platform/SettingsFiles.h"

namespace korvane::platform {

std::string CaptureHelperPath() {
    const std::filesystem::path dir = ExecutableDir();
    if (dir.empty()) return {};
    return (dir / "../libexec/korvane/korvane-listen").lexically_normal().string();
}

}  // namespace korvane::platform
