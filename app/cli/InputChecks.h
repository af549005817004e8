#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/LoginPolicy.h"
#include "util/SecretText.h"

namespace korvane::cli {

// Each check gives the value or, through `error`, a message that names what was wrong.

// Four decimal numbers 0..255 joined by "."; the result is "%d.%d.%d.%d" of them.
std::optional<std::string> CheckAddress(std::string_view option, std::string_view text, std::string& error);
// A decimal number 0..65535.
std::optional<std::uint16_t> CheckPort(std::string_view text, std::string& error);
// "on" or "off".
std::optional<bool> CheckSwitch(std::string_view option, std::string_view text, std::string& error);
// At most 31 bytes, no NUL and no line break (core::CheckUser with every protocol's limits).
bool CheckCredential(std::string_view what, std::string_view text, std::string& error);
// Why `what` (a user name or a password) does not fit, as "WHAT is N bytes long; at most L fit".
std::string LoginCheckText(std::string_view what, const core::LoginCheck& check);
// Seconds to wait: a finite number from 0 to an hour (a longer wait is a typo, not a wish).
inline constexpr double kMaxWaitSeconds = 3600;
bool CheckWait(double seconds, std::string& error);

// The password from standard input. From a terminal: one line, read without echo after a prompt
// on standard error. Otherwise: everything up to the end, less one trailing line break. Read
// past stdio's buffers straight into wiped memory.
std::optional<util::SecretText> ReadPasswordFromStdin(std::string& error);

}  // namespace korvane::cli
