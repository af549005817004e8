#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "discovery/CommandRunner.h"

namespace korvane::discovery {
namespace {

using namespace std::chrono_literals;

CommandSpec Shell(const std::string& script, std::chrono::milliseconds deadline = 5000ms) {
    CommandSpec spec;
    spec.program = "/bin/sh";
    spec.arguments = {"-c", script};
    spec.deadline = deadline;
    return spec;
}

TEST(CommandRunner, OutputAndExitCodeOfACommandThatEnds) {
    const CommandResult result = RunCommand(Shell("echo out; echo err >&2; exit 3"));
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.output, "out\n");
    EXPECT_FALSE(result.Succeeded());

    CommandSpec both = Shell("echo err >&2");
    both.withStandardError = true;
    EXPECT_EQ(RunCommand(both).output, "err\n");
}

TEST(CommandRunner, ACommandThatNeverEndsIsKilledAtItsDeadline) {
    // Also one that closes its output and goes on: the wait for its end has the same deadline.
    for (const char* script : {"sleep 30", "exec >&-; sleep 30"}) {
        const auto start = std::chrono::steady_clock::now();
        const CommandResult result = RunCommand(Shell(script, 300ms));
        EXPECT_TRUE(result.timedOut) << script;
        EXPECT_EQ(result.signal, 9) << script;
        EXPECT_FALSE(result.Succeeded()) << script;
        // Generous: the point is that it does not wait for the 30 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << script;
    }
}

TEST(CommandRunner, OutputPastTheCapIsReportedNotSilentlyCut) {
    CommandSpec spec = Shell("head -c 100000 /dev/zero");
    spec.outputCap = 1000;
    const CommandResult result = RunCommand(spec);
    EXPECT_TRUE(result.outputCut);
    EXPECT_EQ(result.output.size(), 1000u);
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(CommandRunner, AMissingProgramDoesNotStart) {
    CommandSpec spec;
    spec.program = "/nonexistent/tool";
    const CommandResult result = RunCommand(spec);
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.startError, ENOENT);
}

TEST(CommandRunner, SystemToolsAreFoundWithoutThePath) {
    const auto sh = FindSystemTool("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_EQ(sh->front(), '/');
    EXPECT_FALSE(FindSystemTool("korvane-no-such-tool").has_value());
}

}  // namespace
}  // namespace korvane::discovery
