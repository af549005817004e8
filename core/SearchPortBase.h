#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace korvane::core {

// Where a fixed search-port base came from.
enum class PortBaseOrigin { CommandLine, Settings };

enum class PortBaseResult {
    Drawn,       // none given, or 0: the ports are drawn anew
    Fixed,       // `base` and the ports above it (transport::kSearchPortSpan in all)
    DoesNotFit,  // the span leaves 1024..65535 or holds a discovery port; `given` says what was asked
};

struct SearchPortBase {
    PortBaseResult result = PortBaseResult::Drawn;
    PortBaseOrigin origin = PortBaseOrigin::Settings;
    long long given = 0;
    std::uint16_t base = 0;  // Fixed; 0 otherwise
};

// The one check of a search-port base: the command line's (when given) before sys.ini's.
SearchPortBase CheckSearchPortBase(std::optional<long long> commandLine, std::optional<long long> stored);
// The same with sys.ini [SEARCH] PORT read from `iniPath`.
SearchPortBase CheckSearchPortBase(std::optional<long long> commandLine,
                                   const std::filesystem::path& iniPath);

}  // namespace korvane::core
