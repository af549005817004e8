#include "app/cli/InputChecks.h"

#include <cmath>
#include <cstdio>

#include "core/Plan.h"
#include "platform/LocalAddressTable.h"
#include "platform/SystemError.h"
#include "platform/Terminal.h"
#include "settings/Settings.h"

namespace korvane::cli {

namespace {

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace

std::optional<std::string> CheckAddress(std::string_view option, std::string_view text, std::string& error) {
    const std::optional<std::uint32_t> address = platform::ParseDottedQuad(text);
    if (!address) {
        error = std::string(option) + ": " + Quoted(text) +
                " is not an IPv4 address (four numbers 0..255 joined by \".\")";
        return std::nullopt;
    }
    return platform::FormatDottedQuad(*address);
}

std::optional<std::uint16_t> CheckPort(std::string_view text, std::string& error) {
    const std::optional<std::uint16_t> port = core::ParsePort(text);
    if (!port) error = "--port: " + Quoted(text) + " is not a port number 0..65535";
    return port;
}

std::optional<bool> CheckSwitch(std::string_view option, std::string_view text, std::string& error) {
    if (text == "on") return true;
    if (text == "off") return false;
    error = std::string(option) + ": " + Quoted(text) + " is neither on nor off";
    return std::nullopt;
}

bool CheckCredential(std::string_view what, std::string_view text, std::string& error) {
    const core::LoginCheck check = core::CheckUser(text, core::AnyProtocolLimits());
    if (!check.Fits()) error = LoginCheckText(what, check);
    return check.Fits();
}

std::string LoginCheckText(std::string_view what, const core::LoginCheck& check) {
    switch (check.result) {
        case core::LoginFit::UserTooLong:
        case core::LoginFit::PasswordTooLong:
            return std::string(what) + " is " + std::to_string(check.length) + " bytes long; at most " +
                   std::to_string(check.limit) + " fit";
        case core::LoginFit::UserNotText:
        case core::LoginFit::PasswordNotText:
            return std::string(what) + " holds a NUL byte or a line break";
        case core::LoginFit::Fits:
            break;
    }
    return std::string(what) + " fits";
}

bool CheckWait(double seconds, std::string& error) {
    // NaN compares false with both limits and would pass without isfinite.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxWaitSeconds) {
        error = "--wait: give a number of seconds from 0 to 3600";
        return false;
    }
    return true;
}

std::optional<util::SecretText> ReadPasswordFromStdin(std::string& error) {
    util::SecretText password;
    // Anything this long is refused anyway; stop reading a runaway stream.
    constexpr std::size_t kMaxRead = 4096;
    bool failed = false;
    const auto readAll = [&](bool oneLine) {
        char c = 0;
        while (password.Size() <= kMaxRead) {
            const int n = platform::ReadStandardInputByte(c);
            failed = n < 0;
            if (n <= 0 || (oneLine && c == '\n')) break;
            password.Append(std::string_view(&c, 1));
        }
        util::WipeBytes(&c, sizeof c);
    };
    if (platform::StandardInputIsTerminal()) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        {
            const platform::EchoOff quiet;
            readAll(true);
        }
        std::fputc('\n', stderr);
    } else {
        readAll(false);
        if (failed) {
            error =
                std::string("cannot read the password from standard input: ") + platform::LastError().text;
            return std::nullopt;
        }
        if (!password.Empty() && password.Back() == '\n') {
            password.PopBack();
            if (!password.Empty() && password.Back() == '\r') password.PopBack();
        }
    }
    return password;
}

}  // namespace korvane::cli
