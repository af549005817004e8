#pragma once

#include <string>
#include <string_view>

#include "core/Provisioning.h"
#include "core/SettingsCheck.h"

// korvane-cli's English words for the core's typed outcomes.
namespace korvane::cli {

// "ip", "mask", "gateway", "dns", "httpPort", "dhcp": the plan's column names.
std::string_view NetworkFieldName(core::NetworkField field);
// "from 10 to 254": the host numbers IP match hands out.
std::string HostNumberRangeText();
// "subnet mask", "is not a run of ones followed by zeros".
std::string_view SettingsFieldName(core::SettingsField field);
std::string_view SettingsProblemText(core::SettingsProblem problem);

}  // namespace korvane::cli
