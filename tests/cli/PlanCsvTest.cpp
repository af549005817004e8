// The CSV cells korvane-cli writes and the plans it reads back, and the terminal it leaves behind
// when the password prompt is interrupted.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/cli/Provision.h"
#include "app/cli/RowOutput.h"

namespace korvane::cli {
namespace {

TEST(CsvCell, FormulaStartsGetAQuoteInFrontAndComeBackWithout) {
    struct Case {
        const char* text;
        const char* cell;
    };
    const Case cases[] = {
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-cmd", "'-cmd"},
        {"-", "'-"},
        {"-7", "-7"},
        {"-1.5", "-1.5"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=a,b", "\"'=a,b\""},
        {"a=b", "a=b"},
        {"192.168.1.20", "192.168.1.20"},
        {"", ""},
        {"Front, \"door\"", "\"Front, \"\"door\"\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.cell) << c.text;
        std::string error;
        const auto records = ParseCsv(CsvField(c.text) + "\r\n", error);
        ASSERT_TRUE(records) << error;
        ASSERT_EQ(records->size(), 1u);
        EXPECT_EQ(CsvCellText(records->at(0).at(0)), c.text) << "read back";
    }
    EXPECT_EQ(CsvCellText("'plain"), "'plain") << "only the quote CsvField adds is taken off";
}

TEST(PlanCsv, RecordsQuotesLineEndsAndErrors) {
    std::string error;
    const auto records = ParseCsv("\xEF\xBB\xBFprotocol,p2pId\r\nDH,\"A,\"\"1\"\"\nx\"\nMO_I,B\n\n", error);
    ASSERT_TRUE(records) << error;
    ASSERT_EQ(records->size(), 4u);
    EXPECT_EQ(records->at(0), (std::vector<std::string>{"protocol", "p2pId"}));
    EXPECT_EQ(records->at(1), (std::vector<std::string>{"DH", "A,\"1\"\nx"}));
    EXPECT_EQ(records->at(2), (std::vector<std::string>{"MO_I", "B"}));
    EXPECT_EQ(records->at(3), (std::vector<std::string>{""}));
    EXPECT_FALSE(ParseCsv("protocol,p2pId\r\nDH,\"open\r\n", error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

// Ctrl-C at the password prompt ends korvane-cli, and the terminal has its echo back.
TEST(PasswordPrompt, InterruptLeavesTheTerminalEchoing) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string program = std::string(std::getenv("KORVANE_BUILD_DIR")) + "/app/cli/korvane-cli";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::execl(program.c_str(), program.c_str(), "credentials", "--password-stdin",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait for the prompt, and for the echo to go off.
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    termios mode{};
    while (std::chrono::steady_clock::now() < deadline) {
        char buffer[256];
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
        }
        ASSERT_EQ(::tcgetattr(slave, &mode), 0);
        if (seen.find("Password:") != std::string::npos && !(mode.c_lflag & ECHO)) break;
    }
    ASSERT_NE(seen.find("Password:"), std::string::npos) << seen;
    ASSERT_FALSE(mode.c_lflag & ECHO) << "echo off while the password is typed";

    const char interrupt = '\x03';  // the terminal turns it into SIGINT for the foreground group
    ASSERT_EQ(::write(master, &interrupt, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    ASSERT_EQ(::tcgetattr(slave, &mode), 0);
    EXPECT_TRUE(mode.c_lflag & ECHO) << "echo is back";
    ::close(master);
    ::close(slave);
}

}  // namespace
}  // namespace korvane::cli
