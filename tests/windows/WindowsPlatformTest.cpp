// The Windows implementations of the platform interfaces, run under Wine in the lab.
#include <gtest/gtest.h>

// In this order: each needs what the one before defines.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/BroadcastSocket.h"
#include "platform/CommandRunner.h"
#include "platform/DefaultGateways.h"
#include "platform/DesktopActions.h"
#include "platform/LocalAddressTable.h"
#include "platform/NetworkFacts.h"
#include "platform/SecretStore.h"
#include "platform/SettingsFiles.h"
#include "platform/SystemError.h"
#include "platform/windows/WideText.h"
#include "settings/Settings.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WindowsSystemError, SocketAndFileErrorsHaveTheirKindAndName) {
    struct Case {
        int number;
        ErrorKind kind;
        const char* name;
    };
    const Case cases[] = {
        {WSAEWOULDBLOCK, ErrorKind::WouldBlock, "WSAEWOULDBLOCK"},
        {WSAEINTR, ErrorKind::Interrupted, "WSAEINTR"},
        {WSAENOBUFS, ErrorKind::NoBuffers, "WSAENOBUFS"},
        {WSAEADDRINUSE, ErrorKind::AddressInUse, "WSAEADDRINUSE"},
        {WSAEACCES, ErrorKind::AccessDenied, "WSAEACCES"},
        {ERROR_FILE_NOT_FOUND, ErrorKind::NotFound, "ERROR_FILE_NOT_FOUND"},
        {ERROR_ACCESS_DENIED, ErrorKind::AccessDenied, "ERROR_ACCESS_DENIED"},
        {WSAECONNREFUSED, ErrorKind::Other, "WSAECONNREFUSED"},
    };
    for (const Case& c : cases) {
        const SystemError error = ErrorFromNumber(c.number);
        EXPECT_EQ(error.kind, c.kind) << c.name;
        EXPECT_EQ(error.name, c.name);
    }
    EXPECT_EQ(ErrorFromNumber(99999).name, "error 99999");
}

// The command line must split back into the same arguments, whatever quotes and backslashes they hold.
TEST(WindowsCommand, ArgumentsSurviveTheCommandLine) {
    const std::vector<std::wstring> arguments = {
        L"plain", L"two words", L"quo\"te", L"trailing\\", L"back\\\\\"slash", L"", L"\u76f8\u673a"};
    std::wstring line;
    AppendQuotedArgument(line, L"C:\\program.exe");
    for (const std::wstring& argument : arguments) AppendQuotedArgument(line, argument);
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(count, static_cast<int>(arguments.size()) + 1);
    for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(split[i + 1], arguments[i]) << i;
    LocalFree(split);
}

CommandSpec Cmd(std::vector<std::string> arguments) {
    CommandSpec command;
    command.program = FindSystemTool("cmd").value_or("");
    command.arguments = std::move(arguments);
    return command;
}

TEST(WindowsCommand, OutputExitCodeDeadlineAndCap) {
    ASSERT_FALSE(Cmd({}).program.empty());
    CommandResult echoed = RunCommand(Cmd({"/c", "echo hello"}));
    EXPECT_TRUE(echoed.Succeeded());
    EXPECT_EQ(echoed.output.substr(0, 5), "hello");

    const CommandResult failed = RunCommand(Cmd({"/c", "exit 3"}));
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.exitStatus, 3);

    CommandSpec endless = Cmd({"/c", "for /L %i in (1,0,2) do @rem"});
    endless.deadline = 500ms;
    const auto start = std::chrono::steady_clock::now();
    const CommandResult killed = RunCommand(endless);
    EXPECT_TRUE(killed.timedOut);
    EXPECT_FALSE(killed.Succeeded());
    // The kill follows the deadline; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);

    CommandSpec chatty = Cmd({"/c", "for /L %i in (1,1,500) do @echo 0123456789"});
    chatty.outputCap = 100;
    const CommandResult cut = RunCommand(chatty);
    EXPECT_TRUE(cut.Succeeded());
    EXPECT_TRUE(cut.outputCut);
    EXPECT_EQ(cut.output.size(), 100u);

    const CommandResult missing = RunCommand(CommandSpec{"C:\\no\\such\\program.exe", {}});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(KindOf(missing.startError), ErrorKind::NotFound);
}

// Only a web page goes to the shell, which would run a program or open a file for anything else.
TEST(WindowsDesktop, OnlyAPlainHttpUrlIsOpened) {
    for (const char* url : {"file:///C:/Windows/win.ini", "C:\\Windows\\notepad.exe", "https://camera/",
                            "http://camera/\" --flag", "http://camera/\r\nx"})
        EXPECT_EQ(OpenUrl(url), UrlOpening::Failed) << url;
}

class TempFolder {
public:
    TempFolder() {
        m_path = fs::temp_directory_path() /
                 Widen("korvane-\u00e4\u76f8\u673a-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(WindowsSettings, AppDataUnlessACopyHoldsASysIniBesideIt) {
    const TempFolder program;
    const fs::path appData = settingsfiles::ConfigHome(ThisHost());
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(settings::SettingsPath(program.Path()), appData / "korvane" / "sys.ini");
    std::ofstream(program.Path() / "sys.ini") << "[SYSTEM]\n";
    EXPECT_EQ(settings::SettingsPath(program.Path()), program.Path() / "sys.ini");
}

TEST(WindowsSettings, WritesAndReadsBackUnderAPathOutsideTheCodePage) {
    const TempFolder folder;
    const fs::path file = folder.Path() / Widen("\u8bbe\u7f6e") / "sys.ini";
    ASSERT_TRUE(settingsfiles::Write(file, "[SYSTEM]\r\nLANGUAGE=2\r\n"));
    std::string text;
    ASSERT_EQ(settingsfiles::Read(file, text), settingsfiles::ReadResult::Ok);
    EXPECT_EQ(text, "[SYSTEM]\r\nLANGUAGE=2\r\n");
    // Replaced whole, no temporary file left beside it.
    ASSERT_TRUE(settingsfiles::Write(file, "[SYSTEM]\r\n"));
    ASSERT_EQ(settingsfiles::Read(file, text), settingsfiles::ReadResult::Ok);
    EXPECT_EQ(text, "[SYSTEM]\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    std::ofstream(folder.Path() / "big.ini") << std::string(kMaxSettingsBytes + 1, 'x');
    EXPECT_EQ(settingsfiles::Read(folder.Path() / "big.ini", text), settingsfiles::ReadResult::Refused);
    EXPECT_EQ(settingsfiles::Read(folder.Path() / "none.ini", text), settingsfiles::ReadResult::Missing);
    EXPECT_EQ(settingsfiles::Read(folder.Path(), text), settingsfiles::ReadResult::Refused);
}

TEST(WindowsSecretStore, CredentialManagerKeepsAndForgetsThePassword) {
    ASSERT_TRUE(StoreSecret("p\u00e4ss word"));
    const std::optional<util::SecretText> loaded = LoadSecret();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->View(), "p\u00e4ss word");
    ASSERT_TRUE(StoreSecret(""));
    EXPECT_FALSE(LoadSecret().has_value());
    EXPECT_TRUE(StoreSecret(""));  // nothing stored is no failure
}

// The lab's computer has 192.168.1.100/24 on kv0.
const AddressRow* LabRow(const std::vector<AddressRow>& rows) {
    for (const AddressRow& row : rows) {
        if (row.address == 0xC0A80164) return &row;
    }
    return nullptr;
}

TEST(WindowsNetwork, AddressTableAndRoutesOfTheLab) {
    const auto rows = SystemAddressSource()->Fetch();
    ASSERT_TRUE(rows.has_value());
    const AddressRow* row = LabRow(*rows);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->mask, 0xFFFFFF00u);
    EXPECT_NE(row->interfaceIndex, 0u);
    EXPECT_EQ(row->interfaceName, "kv0");

    // The lab is a desktop's: a default route through the segment's 192.168.1.250.
    const NetworkFacts facts = ReadNetworkFacts();
    ASSERT_NE(facts.Find("kv0"), nullptr);
    EXPECT_TRUE(facts.Find("kv0")->defaultRouteHere);
    EXPECT_TRUE(facts.defaultRoute);
    for (const char* route : {"192.168.1.0/24 dev kv0", "0.0.0.0/0 via 192.168.1.250 dev kv0"})
        EXPECT_NE(std::find(facts.routes.begin(), facts.routes.end(), route), facts.routes.end()) << route;
    EXPECT_EQ(DefaultGateways(), std::vector<std::uint32_t>{0xC0A801FA});
}

// What netsh says of the profile in force and of the installer's rule decides; a netsh that cannot
// answer, or not in time, leaves the firewall unknown (tests/windows/FakeNetsh.cpp answers here).
TEST(WindowsNetwork, TheProfileAndTheInstallersRuleDecideTheFirewall) {
    const char* fake = std::getenv("KORVANE_FAKE_NETSH_PROGRAM");
    ASSERT_NE(fake, nullptr);
    using F = NetworkFacts::Firewall;
    const struct {
        const wchar_t* mode;
        F firewall;
    } cases[] = {
        {L"block", F::WindowsBlocks}, {L"disabled-rule", F::WindowsBlocks},
        {L"rule", F::None},           {L"off", F::None},
        {L"allow-inbound", F::None},  {L"garbage", F::Unknown},
    };
    NetworkFactsOptions options;
    options.nftProgram = fake;
    for (const auto& c : cases) {
        SetEnvironmentVariableW(L"KORVANE_FAKE_NETSH", c.mode);
        const NetworkFacts facts = ReadNetworkFacts(options);
        EXPECT_EQ(facts.firewall, c.firewall) << Narrow(c.mode);
        if (c.firewall == F::WindowsBlocks) {
            EXPECT_EQ(facts.firewallChain, "the Public profile");
        }
        EXPECT_FALSE(facts.captureHelper);
    }
    SetEnvironmentVariableW(L"KORVANE_FAKE_NETSH", L"hang");
    options.deadline = 300ms;
    const NetworkFacts late = ReadNetworkFacts(options);
    EXPECT_EQ(late.firewall, F::Unknown);
    EXPECT_EQ(late.firewallDetail, "netsh advfirewall did not finish within 300 ms");
    SetEnvironmentVariableW(L"KORVANE_FAKE_NETSH", nullptr);
    // The rule that doctor offers names the running program.
    EXPECT_NE(late.programPath.find("windows_platform_test.exe"), std::string::npos) << late.programPath;
}

// A socket bound to the slot's address receives a limited broadcast, as a foreign-subnet camera's
// reply is; a raised wake ends its wait.
TEST(WindowsNetwork, SlotSocketReceivesLimitedBroadcastsAndWakes) {
    const auto rows = SystemAddressSource()->Fetch();
    ASSERT_TRUE(rows.has_value());
    const AddressRow* row = LabRow(*rows);
    ASSERT_NE(row, nullptr);
    int error = 0;
    auto receiver = BroadcastSocket::Create(&error);
    ASSERT_NE(receiver, nullptr) << ErrorFromNumber(error).Describe();
    ASSERT_EQ(receiver->AllowBroadcast(), 0);
    receiver->SetOutgoing(row->address, row->interfaceIndex);
    ASSERT_EQ(receiver->BindAnyAddress(0), 0);
    const std::uint16_t port = receiver->LocalPort();
    ASSERT_NE(port, 0);
    EXPECT_GE(receiver->SetReceiveBufferSize(8 << 20), 0);
    EXPECT_GE(receiver->ReceiveBufferSize(), 8 << 20);

    auto sender = BroadcastSocket::Create(&error);
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(sender->AllowBroadcast(), 0);
    sender->SetOutgoing(row->address, row->interfaceIndex);
    ASSERT_EQ(sender->BindAnyAddress(0), 0);
    const std::uint8_t datagram[] = {0x20, 0x00, 0x00, 0x00, 0x01};
    ASSERT_EQ(sender->SendTo(0xFFFFFFFF, port, datagram, sizeof datagram), 0);

    WakeSignal wake;
    ASSERT_EQ(receiver->Wait(wake), BroadcastSocket::WaitResult::Readable);
    std::uint8_t buffer[64];
    std::size_t lengths[4];
    ASSERT_EQ(receiver->ReceiveMany(buffer, 16, lengths, 4, &error), 1u);
    EXPECT_EQ(lengths[0], sizeof datagram);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + lengths[0]),
              std::vector<std::uint8_t>(datagram, datagram + sizeof datagram));
    EXPECT_EQ(receiver->ReceiveMany(buffer, 16, lengths, 4, &error), 0u);
    EXPECT_EQ(KindOf(error), ErrorKind::WouldBlock);

    wake.Raise();
    EXPECT_EQ(receiver->Wait(wake), BroadcastSocket::WaitResult::Woken);
    EXPECT_TRUE(receiver->OpenReceivers(3, 1 << 20).empty());
}

}  // namespace
}  // namespace korvane::platform
