#include "core/SearchPortBase.h"

#include "protocols/builtin/BuiltinProtocols.h"
#include "settings/Settings.h"
#include "transport/SearchChannel.h"

namespace korvane::core {

SearchPortBase CheckSearchPortBase(std::optional<long long> commandLine, std::optional<long long> stored) {
    SearchPortBase choice;
    const std::optional<long long> given = commandLine ? commandLine : stored;
    if (!given) return choice;
    choice.origin = commandLine ? PortBaseOrigin::CommandLine : PortBaseOrigin::Settings;
    choice.given = *given;
    if (*given == 0) return choice;
    // The range test first, so that a huge number is never narrowed.
    if (*given < 0 || *given > 65535 || !builtin::Protocols().SearchPortBaseFits(static_cast<long>(*given))) {
        choice.result = PortBaseResult::DoesNotFit;
        return choice;
    }
    choice.result = PortBaseResult::Fixed;
    choice.base = static_cast<std::uint16_t>(*given);
    return choice;
}

SearchPortBase CheckSearchPortBase(std::optional<long long> commandLine,
                                   const std::filesystem::path& iniPath) {
    return CheckSearchPortBase(commandLine,
                               commandLine ? std::nullopt : settings::LoadSearchPortBase(iniPath));
}

}  // namespace korvane::core
