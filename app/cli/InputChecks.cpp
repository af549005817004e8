#include "app/cli/InputChecks.h"

#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/Plan.h"
#include "platform/LocalAddressTable.h"
#include "settings/Settings.h"

namespace korvane::cli {

namespace {

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The terminal as it was before echo went off, put back by a signal that ends the program while
// the password is typed, so a Ctrl-C does not leave the shell without echo.
termios g_savedTerminal{};

void RestoreTerminalAndDie(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class EchoOffWhileTyping {
public:
    explicit EchoOffWhileTyping(const termios& saved) {
        g_savedTerminal = saved;
        struct sigaction action {};
        action.sa_handler = RestoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &action, &m_previous[i]);
        }
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOffWhileTyping() {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &m_previous[i], nullptr);
        }
    }
    EchoOffWhileTyping(const EchoOffWhileTyping&) = delete;
    EchoOffWhileTyping& operator=(const EchoOffWhileTyping&) = delete;

private:
    struct sigaction m_previous[std::size(kEndingSignals)]{};
};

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
    if (text.size() > settings::kMaxCredentialBytes) {
        error = std::string(what) + " is " + std::to_string(text.size()) + " bytes long; at most " +
                std::to_string(settings::kMaxCredentialBytes) + " fit";
        return false;
    }
    if (text.find('\0') != text.npos || text.find_first_of("\r\n") != text.npos) {
        error = std::string(what) + " holds a NUL byte or a line break";
        return false;
    }
    return true;
}

bool CheckWait(double seconds, std::string& error) {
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
    int failure = 0;
    // One byte at a time past stdio, whose buffer would keep a copy.
    const auto readAll = [&](bool oneLine) {
        char c = 0;
        while (password.Size() <= kMaxRead) {
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failure = errno;
            if (n <= 0 || (oneLine && c == '\n')) break;
            password.Append(std::string_view(&c, 1));
        }
        explicit_bzero(&c, sizeof c);
    };
    if (::isatty(STDIN_FILENO)) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        termios saved{};
        {
            std::optional<EchoOffWhileTyping> quiet;
            if (::tcgetattr(STDIN_FILENO, &saved) == 0) quiet.emplace(saved);
            readAll(true);
        }
        std::fputc('\n', stderr);
    } else {
        readAll(false);
        if (!password.Empty() && password.Back() == '\n') {
            password.PopBack();
            if (!password.Empty() && password.Back() == '\r') password.PopBack();
        }
    }
    if (failure != 0) {
        error = std::string("cannot read the password from standard input: ") + std::strerror(failure);
        return std::nullopt;
    }
    return password;
}

}  // namespace korvane::cli
