#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/CommandRunner.h"
#include "platform/KeptCommand.h"

namespace korvane::transport {
namespace {

using namespace std::chrono_literals;

platform::CommandSpec Shell(const std::string& script, std::chrono::milliseconds deadline = 5000ms) {
    platform::CommandSpec command;
    command.program = "/bin/sh";
    command.arguments = {"-c", script};
    command.deadline = deadline;
    return command;
}

TEST(CommandRunner, OutputAndExitCodeOfACommandThatEnds) {
    const platform::CommandResult result = platform::RunCommand(Shell("echo out; echo err >&2; exit 3"));
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.output, "out\n");
    EXPECT_FALSE(result.Succeeded());

    platform::CommandSpec both = Shell("echo err >&2");
    both.withStandardError = true;
    EXPECT_EQ(platform::RunCommand(both).output, "err\n");
}

TEST(CommandRunner, ACommandThatNeverEndsIsKilledAtItsDeadline) {
    // Also one that closes its output and goes on: the wait for its end has the same deadline.
    for (const char* script : {"sleep 30", "exec >&-; sleep 30"}) {
        const auto start = std::chrono::steady_clock::now();
        const platform::CommandResult result = platform::RunCommand(Shell(script, 300ms));
        EXPECT_TRUE(result.timedOut) << script;
        EXPECT_EQ(result.signal, 9) << script;
        EXPECT_FALSE(result.Succeeded()) << script;
        // Generous: the point is that it does not wait for the 30 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << script;
    }
}

TEST(CommandRunner, OutputPastTheCapIsReportedNotSilentlyCut) {
    platform::CommandSpec command = Shell("head -c 100000 /dev/zero");
    command.outputCap = 1000;
    const platform::CommandResult result = platform::RunCommand(command);
    EXPECT_TRUE(result.outputCut);
    EXPECT_EQ(result.output.size(), 1000u);
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(CommandRunner, AMissingProgramDoesNotStart) {
    platform::CommandSpec command;
    command.program = "/nonexistent/tool";
    const platform::CommandResult result = platform::RunCommand(command);
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.startError, ENOENT);
}

TEST(CommandRunner, SystemToolsAreFoundWithoutThePath) {
    const auto sh = platform::FindSystemTool("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_EQ(sh->front(), '/');
    EXPECT_FALSE(platform::FindSystemTool("korvane-no-such-tool").has_value());
}

std::string ReadToEnd(int fd) {
    // Takes over fd and closes it. The loop ends at a read error or at end of file, which comes
    // once no process holds the write end any more.
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

TEST(KeptCommand, GetsTheChosenDescriptorsAsThreeOnwardsInTheirOrderAndNoOther) {
    int low[2], high[2];
    ASSERT_EQ(pipe2(low, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(high, O_CLOEXEC), 0);
    // Left without close-on-exec by mistake: it must not reach the command.
    const int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    platform::KeptCommandSpec command;
    command.program = "/bin/sh";
    // The higher number first, so that putting it at 3 must not overwrite the other before it moves.
    command.passed = {high[1], low[1]};
    command.arguments = {"-c", "echo three >&3; echo four >&4; [ -e /dev/fd/" + std::to_string(stray) +
                                   " ] && echo stray; [ -e /dev/fd/5 ] && echo five; echo out; echo err >&2"};
    int error = 0;
    const auto started = platform::KeptCommand::Start(command, &error);
    ASSERT_NE(started, nullptr) << error;
    close(low[1]);
    close(high[1]);
    EXPECT_EQ(ReadToEnd(high[0]), "three\n");
    EXPECT_EQ(ReadToEnd(low[0]), "four\n");
    std::uint8_t out[5] = {};
    EXPECT_EQ(started->ReadOutput(out, 4, nullptr, std::nullopt), platform::KeptCommand::ReadResult::Done);
    EXPECT_STREQ(reinterpret_cast<const char*>(out), "out\n");
    // The output ends when the command has ended, and with it everything it wrote to its errors.
    EXPECT_EQ(started->ReadOutput(out, 1, nullptr, std::nullopt), platform::KeptCommand::ReadResult::Ended);
    EXPECT_EQ(started->WaitingErrors(), "err");
    EXPECT_EQ(started->End(), 0);
    close(stray);

    platform::KeptCommandSpec missing;
    missing.program = "/nonexistent/tool";
    EXPECT_EQ(platform::KeptCommand::Start(missing, &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace korvane::transport
