#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/DesktopActions.h"
#include "platform/SystemError.h"

namespace korvane::platform {
namespace {

TEST(SystemError, EachNumberCallersTellApartHasItsKindAndItsName) {
    struct Case {
        int number;
        ErrorKind kind;
        const char* name;
    };
    const Case cases[] = {
        {0, ErrorKind::None, "0"},
        {EAGAIN, ErrorKind::WouldBlock, "EAGAIN"},
        {EINTR, ErrorKind::Interrupted, "EINTR"},
        {ENOMEM, ErrorKind::NoBuffers, "ENOMEM"},
        {ENOBUFS, ErrorKind::NoBuffers, "ENOBUFS"},
        {EADDRINUSE, ErrorKind::AddressInUse, "EADDRINUSE"},
        {ENOENT, ErrorKind::NotFound, "ENOENT"},
        {EACCES, ErrorKind::AccessDenied, "EACCES"},
        {EPERM, ErrorKind::Other, "EPERM"},
        {ECONNREFUSED, ErrorKind::Other, "ECONNREFUSED"},
    };
    for (const Case& c : cases) {
        const SystemError error = ErrorFromNumber(c.number);
        EXPECT_EQ(error.kind, c.kind) << c.name;
        EXPECT_EQ(KindOf(c.number), c.kind) << c.name;
        EXPECT_EQ(error.number, c.number);
        if (c.number != 0) {
            EXPECT_EQ(error.name, c.name);
        }
    }
    EXPECT_EQ(ErrorFromNumber(EADDRINUSE).Describe(), "EADDRINUSE (Address already in use)");
    // A number the system has no name for is still shown, by its number.
    EXPECT_EQ(ErrorFromNumber(99999).name, "error 99999");
    EXPECT_EQ(ErrorFromNumber(99999).kind, ErrorKind::Other);
}

struct Recorder {
    std::vector<CommandSpec> commands;
    CommandResult answer;
    CommandStarter Starter() {
        return [this](const CommandSpec& command) {
            commands.push_back(command);
            return answer;
        };
    }
};

CommandResult Exited(int status) {
    CommandResult result;
    result.started = true;
    result.exitStatus = status;
    return result;
}

TEST(DesktopActions, TheArpFlushIsTheFixedIpCommandWithoutAShell) {
    Recorder recorder;
    recorder.answer = Exited(0);
    if (!FindSystemTool("ip")) {
        EXPECT_FALSE(ClearArpCache(recorder.Starter()));
        EXPECT_TRUE(recorder.commands.empty());
        return;
    }
    EXPECT_TRUE(ClearArpCache(recorder.Starter()));
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].program, *FindSystemTool("ip"));
    EXPECT_EQ(recorder.commands[0].arguments,
              (std::vector<std::string>{"-s", "-s", "neigh", "flush", "all"}));
    recorder.answer = Exited(2);  // not root
    EXPECT_FALSE(ClearArpCache(recorder.Starter()));
}

TEST(DesktopActions, AUrlOpensThroughTheSystemOpenerAndAMissingBrowserIsAResult) {
    Recorder recorder;
    // Only a web page of ours: nothing that the opener could read as an option or a file.
    EXPECT_EQ(OpenUrl("--help", recorder.Starter()), UrlOpening::Failed);
    EXPECT_EQ(OpenUrl("file:///etc/passwd", recorder.Starter()), UrlOpening::Failed);
    EXPECT_TRUE(recorder.commands.empty());

    const std::string url = "http://192.168.1.108:80";
    const auto opener = FindSystemTool("xdg-open");
    if (!opener) {
        EXPECT_EQ(OpenUrl(url, recorder.Starter()), UrlOpening::NoBrowser);
        EXPECT_TRUE(recorder.commands.empty());
        return;
    }
    CommandResult timedOut = Exited(-1);
    timedOut.timedOut = true;
    const struct {
        CommandResult answer;
        UrlOpening expected;
    } cases[] = {
        {Exited(0), UrlOpening::Opened},
        {Exited(3), UrlOpening::NoBrowser},  // xdg-open: no application for it
        {Exited(4), UrlOpening::Failed},
        {timedOut, UrlOpening::Failed},
        {CommandResult{}, UrlOpening::Failed},  // did not start
    };
    for (const auto& c : cases) {
        recorder.commands.clear();
        recorder.answer = c.answer;
        EXPECT_EQ(OpenUrl(url, recorder.Starter()), c.expected) << c.answer.exitStatus;
        ASSERT_EQ(recorder.commands.size(), 1u);
        EXPECT_EQ(recorder.commands[0].program, *opener);
        EXPECT_EQ(recorder.commands[0].arguments, std::vector<std::string>{url});
    }
}

}  // namespace
}  // namespace korvane::platform
