// The CSV cells korvane-cli writes, the plans it refuses before any search, and the terminal it
// leaves behind when the password prompt is interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "app/cli/RowOutput.h"
#include "core/Plan.h"
#include "device/DeviceRecord.h"
#include "protocols/dh/DhProtocol.h"
#include "tests/cli/CliRunner.h"
#include "util/Csv.h"
#include "util/NameDisplay.h"

namespace korvane::cli {
namespace {

// A camera's name in scan --format csv: converted for display, then guarded where a spreadsheet
// (also one whose list separator is ";") might run it, and read back by a plan as it was shown.
TEST(CsvOutput, CameraNamesAsCells) {
    struct Case {
        const char* name;
        const char* cell;
    };
    const Case cases[] = {
        {"x;=HYPERLINK(\"http://x\")", "\"'x;=HYPERLINK(\"\"http://x\"\")\""},
        {"x;=1", "\"'x;=1\""},
        {"=1", "\"'=1\""},
        {" =1", "\"' =1\""},
        {"-1", "-1"},
        {"-1+1", "\"'-1+1\""},
        {"a,b", "\"a,b\""},
        {"\x1b[31mred", "?[31mred"},
        {"\t=1", "?=1"},
        {"Front", "Front"},
    };
    for (const Case& c : cases) {
        device::DeviceEntry entry{};
        entry.record = device::EmptyRecord();
        entry.protocol = dh::kProtocolDh;
        ListedCamera camera;
        camera.columns = {"H", c.name, "", "", entry};
        std::ostringstream out;
        PrintCameras(out, {camera}, OutputFormat::Csv);
        const std::string text = out.str();
        const std::string line = text.substr(text.find("\r\n") + 2);
        EXPECT_EQ(line.rfind(std::string("0,DH,H,") + c.cell + ",", 0), 0u) << c.name << ": " << line;
        const util::CsvParse parse = util::ParseCsv(text);
        ASSERT_EQ(parse.records.size(), 2u) << c.name;
        EXPECT_EQ(util::CsvCellText(parse.records[1].cells.at(3)), util::ToDisplayText(c.name));
    }
}

// The keys the window's export shares: what was learnt beyond the reply, and who else answered
// from the address; null where unknown, in JSON and as empty CSV cells.
TEST(CameraListOutput, MacModelAndConflictByteForByte) {
    device::DeviceEntry entry{};
    entry.record = device::EmptyRecord();
    device::WriteText(entry.record.ip, "192.168.1.64");
    device::WriteText(entry.record.p2pId, "CAM-1");
    entry.protocol = dh::kProtocolDh;
    entry.sameSubnet = 1;
    ListedCamera known;
    known.columns = {"H", "Gate", "192.168.1.64:80", "", entry};
    known.localAddress = "192.168.1.100";
    known.mac = "02:00:5e:10:00:01";
    known.model = "KX-1\x1b[2J";
    known.sharedWith = {"CAM-2", "urn:uuid:6b6f7276-616e-4500-8000-000000000001"};
    ListedCamera unknown = known;
    unknown.row = 1;
    unknown.mac.reset();
    unknown.model.reset();
    unknown.sharedWith.clear();
    unknown.columns.entry.model = "FROM-REPLY";

    std::ostringstream json, csv;
    PrintCameras(json, {known, unknown}, OutputFormat::Json);
    PrintCameras(csv, {known, unknown}, OutputFormat::Csv);
    const std::string common =
        "    \"protocol\": \"DH\",\n    \"kind\": \"H\",\n    \"name\": \"Gate\",\n"
        "    \"address\": \"192.168.1.64:80\",\n    \"p2pId\": \"CAM-1\",\n    \"ip\": \"192.168.1.64\",\n"
        "    \"mask\": \"\",\n    \"gateway\": \"\",\n    \"dns\": \"\",\n    \"httpPort\": 0,\n"
        "    \"dhcp\": false,\n    \"systemVersion\": \"\",\n    \"appVersion\": \"\",\n"
        "    \"sameSubnet\": true,\n    \"socketIndex\": 0,\n    \"localAddress\": \"192.168.1.100\",\n";
    EXPECT_EQ(json.str(),
              "[\n  {\n    \"row\": 0,\n" + common +
                  "    \"mac\": \"02:00:5e:10:00:01\",\n    \"model\": \"KX-1?[2J\",\n"
                  "    \"conflict\": [\n      \"CAM-2\",\n"
                  "      \"urn:uuid:6b6f7276-616e-4500-8000-000000000001\"\n    ]\n  },\n"
                  "  {\n    \"row\": 1,\n" +
                  common +
                  "    \"mac\": null,\n    \"model\": \"FROM-REPLY\",\n    \"conflict\": null\n  }\n]\n");
    EXPECT_EQ(
        csv.str(),
        "row,protocol,kind,name,address,p2pId,ip,mask,gateway,dns,httpPort,dhcp,systemVersion,appVersion,"
        "sameSubnet,socketIndex,localAddress,mac,model,conflict\r\n"
        "0,DH,H,Gate,192.168.1.64:80,CAM-1,192.168.1.64,,,,0,false,,,true,0,192.168.1.100,"
        "02:00:5e:10:00:01,KX-1?[2J,CAM-2 urn:uuid:6b6f7276-616e-4500-8000-000000000001\r\n"
        "1,DH,H,Gate,192.168.1.64:80,CAM-1,192.168.1.64,,,,0,false,,,true,0,192.168.1.100,,FROM-REPLY,\r\n");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// korvane-cli with its address space limited to `bytes`, as setrlimit in the child sets it.
testing::CliResult RunLimited(const testing::CliRunner& cli, std::vector<std::string> args, rlim_t bytes) {
    args.insert(args.begin(), cli.Program().string());
    const std::string out = (cli.Folder() / "stdout").string(), err = (cli.Folder() / "stderr").string();
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    testing::CliResult result;
    int status = 0;
    ::waitpid(child, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = texts::testing::ReadText(out).value_or("");
    result.err = texts::testing::ReadText(err).value_or("");
    return result;
}

// A plan of 16 MiB of nothing but line breaks or commas is refused while it is read, within an
// address space of 96 MiB (the reader of before built millions of cells, 1 to 2 GiB of them).
TEST(PlanLimits, AHugePlanIsRefusedInLittleMemory) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
    const testing::CliRunner cli;
    const std::string plan = (cli.Folder() / "plan.csv").string();
    for (const char fill : {'\n', ','}) {
        texts::testing::WriteText(plan, std::string(core::kMaxPlanBytes, fill));
        const testing::CliResult result = RunLimited(cli, {"apply", plan, "--wait", "0"}, rlim_t{96} << 20);
        EXPECT_EQ(result.code, 2) << result.err;
        EXPECT_NE(result.err.find(fill == ',' ? "line 1: more than 64 cells" : "more than 10000 lines"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("nothing was sent"), std::string::npos) << result.err;
    }
    texts::testing::WriteText(plan, std::string(core::kMaxPlanBytes + 1, '\n'));
    const testing::CliResult large = cli.Run({"apply", plan, "--wait", "0"});
    EXPECT_EQ(large.code, 2) << large.err;
    EXPECT_NE(large.err.find("larger than 16 MiB"), std::string::npos) << large.err;
}

// Refused cells are shown converted and cut; twenty reasons are listed, then how many more.
TEST(PlanLimits, TwentyReasonsThenACount) {
    const testing::CliRunner cli;
    const std::string plan = (cli.Folder() / "plan.csv").string();
    std::string text = "protocol,p2pId,ip\r\nDH,\"TWO\r\nLINES\",\x1b[2J" + std::string(100, 'x') + "\r\n";
    for (int i = 0; i < 24; ++i) text += "DH,C" + std::to_string(i) + ",1.2.3\r\n";
    texts::testing::WriteText(plan, text);
    const testing::CliResult result = cli.Run({"apply", plan, "--wait", "0"});
    EXPECT_EQ(result.code, 2) << result.err;
    const std::vector<std::string> lines = testing::Lines(result.err);
    ASSERT_EQ(lines.size(), 22u) << result.err;
    EXPECT_EQ(lines[0], "korvane-cli: refused: line 2: ip: \"?[2J" + std::string(36, 'x') +
                            "...\" is not an IPv4 address (four numbers 0..255 joined by \".\")");
    EXPECT_EQ(lines[1].rfind("korvane-cli: refused: line 4: ip: \"1.2.3\"", 0), 0u) << "the real line";
    EXPECT_EQ(lines[20], "korvane-cli: and 5 more reasons");
    EXPECT_EQ(lines[21], "korvane-cli: the plan was refused; nothing was sent");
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
