// The main window's model without a toolkit: a command, the core's answer (tasks run when the test
// says), and what the window is then told to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/DeviceRecord.h"
#include "platform/LocalAddressTable.h"
#include "platform/NeighbourProbe.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "protocols/onvif/WsDiscovery.h"
#include "settings/Settings.h"
#include "tests/registry/testproto/TestProtocol.h"
#include "tests/registry/testproto/TestService.h"
#include "tests/window/FakeWindow.h"
#include "texts/AddedTexts.h"
#include "texts/SharedAddressTexts.h"
#include "window/BatchAddressDialog.h"
#include "window/WindowModel.h"

namespace korvane::window {
namespace {

using testing::FakeRunner;
using testing::FakeView;

std::uint32_t Address(const char* text) {
    return *platform::ParseDottedQuad(text);
}

device::DeviceRecord RecordOf(const char* ip, const char* mask, const char* p2pId) {
    device::DeviceRecord record = device::EmptyRecord();
    device::WriteText(record.ip, ip);
    device::WriteText(record.mask, mask);
    device::WriteText(record.gateway, "192.168.1.1");
    device::WriteText(record.p2pId, p2pId);
    device::WriteText(record.systemVersion, "67.0.61.0");
    device::WriteText(record.appVersion, "2.4");
    device::SetHttpPort(record, 80);
    return record;
}

class WindowModelTest : public ::testing::Test {
protected:
    WindowModelTest() {
        m_folder = std::filesystem::temp_directory_path() /
                   ("korvane-window-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_folder);
    }
    ~WindowModelTest() override {
        model.reset();
        std::filesystem::remove_all(m_folder);
    }

    WindowModel& Open() {
        WindowModelOptions options;
        options.settingsPath = m_folder / "sys.ini";
        options.openUrl = [this](const std::string& url) {
            urls.push_back(url);
            return urlOpening;
        };
        options.runCommand = [this](const platform::CommandSpec& command) {
            if (commandFails) throw std::runtime_error("the tool crashed");
            commands.push_back(command.program);
            platform::CommandResult result;
            result.started = true;
            result.exitStatus = commandExit;
            return result;
        };
        options.ipMatchCredentials = [] { return device::Credentials{"admin", "secret"}; };
        options.secretStoreAvailable = [this] { return storeAnswers; };
        options.keepCredentials = [this](const device::Credentials& login) {
            kept.push_back(login.user + "/" + std::string(login.password.View()));
            return true;
        };
        const auto computer =
            std::make_shared<platform::FixedAddressSource>(std::vector<platform::AddressRow>{
                {Address("192.168.1.100"), Address("255.255.255.0"), 2, "eth0"}});
        options.deviceListOptions.channelAddresses = computer;
        options.deviceListOptions.subnetAddresses = computer;
        options.deviceListOptions.neighbourProbe =
            std::make_shared<platform::FixedNeighbourProbe>(heldAddresses);
        options.deviceListOptions.captureHelper.clear();
        if (protocols) options.deviceListOptions.protocols = *protocols;
        model = std::make_unique<WindowModel>(std::move(options), runner, view);
        return *model;
    }

    // A DH camera answers and the window draws it.
    void Answer(const char* ip, const char* mask, const char* p2pId) {
        model->Devices().AddDevice(RecordOf(ip, mask, p2pId), 0, dh::kProtocolDh);
        model->DrawNewRows();
    }
    void AnswerOnvif(const char* ip, const char* identity) {
        device::DeviceEntry entry{};
        entry.record = RecordOf(ip, "255.255.255.0", "");
        entry.protocol = onvif::kProtocolOnvif;
        entry.identity = identity;
        model->Devices().AddEntry(entry);
        model->DrawNewRows();
    }

    FakeRunner runner;
    FakeView view;
    // The protocols the list searches; none: every registered one.
    std::optional<protocols::ProtocolSet> protocols;
    // The addresses a host on the segment answers for.
    std::map<std::uint32_t, std::string> heldAddresses;
    std::unique_ptr<WindowModel> model;
    std::vector<std::string> urls;
    std::vector<std::string> commands;
    bool commandFails = false;
    int commandExit = 0;
    platform::UrlOpening urlOpening = platform::UrlOpening::Opened;
    // The secret store: whether it answers, and the logins it was given.
    bool storeAnswers = false;
    std::vector<std::string> kept;

    std::filesystem::path IniPath() const { return m_folder / "sys.ini"; }

private:
    std::filesystem::path m_folder;
};

TEST_F(WindowModelTest, EachCommandIsAllowedWhenItHasWhatItNeeds) {
    WindowModel& window = Open();
    Answer("192.168.1.20", "255.255.255.0", "P1");
    Answer("192.168.1.21", "255.255.255.0", "P2");
    struct Case {
        Command command;
        CommandState withoutCamera;
        CommandState withCamera;
    };
    const Case cases[] = {
        {Command::Refresh, CommandState::Ready, CommandState::Ready},
        {Command::IpMatch, CommandState::Unavailable, CommandState::Ready},
        {Command::BasicInfo, CommandState::Unavailable, CommandState::Ready},
        {Command::NetworkSettings, CommandState::Unavailable, CommandState::Ready},
        {Command::OpenWebPage, CommandState::Unavailable, CommandState::Ready},
        {Command::ClearArpCache, CommandState::Ready, CommandState::Ready},
        {Command::About, CommandState::Ready, CommandState::Ready},
        {Command::AssignAddresses, CommandState::Unavailable, CommandState::Ready},
    };
    for (const Case& c : cases) {
        window.SetSelection({});
        EXPECT_EQ(window.State(c.command), c.withoutCamera) << static_cast<int>(c.command);
        window.SetSelection({1, 0});
        EXPECT_EQ(window.State(c.command), c.withCamera) << static_cast<int>(c.command);
    }
    // The lowest selected row is the one a command acts on.
    EXPECT_EQ(window.SelectedRow(), 0);
    window.SetSelection({7});
    EXPECT_EQ(window.State(Command::BasicInfo), CommandState::Unavailable);

    // A command that is not allowed does nothing.
    window.SetSelection({});
    window.Execute(Command::BasicInfo);
    window.Execute(Command::OpenWebPage);
    EXPECT_TRUE(runner.tasks.empty());
    EXPECT_TRUE(view.versions.empty());
    EXPECT_TRUE(urls.empty());
}

TEST_F(WindowModelTest, IpMatchWhoseTaskThrowsSaysSoAndCanBeGivenAgain) {
    WindowModel& window = Open();
    Answer("10.0.0.5", "255.0.0.0", "FAR");
    window.SetSelection({0});

    window.Execute(Command::IpMatch);
    // The password is read first; the match waits for it and is busy meanwhile.
    ASSERT_EQ(runner.tasks.size(), 1u);
    EXPECT_EQ(runner.tasks.front().order, TaskRunner::Order::SideBySide);
    EXPECT_EQ(window.State(Command::IpMatch), CommandState::Busy);
    runner.RunNext();
    EXPECT_TRUE(window.CredentialsRead());
    ASSERT_EQ(runner.tasks.size(), 1u);
    EXPECT_EQ(runner.tasks.front().order, TaskRunner::Order::InOrder);
    window.Execute(Command::IpMatch);
    EXPECT_EQ(runner.tasks.size(), 1u) << "one IP match at a time";

    runner.FailNext("probe socket closed");
    ASSERT_EQ(view.messages.size(), 1u);
    const Message& shown = view.messages.front();
    EXPECT_EQ(shown.kind, Message::Kind::TaskFailed);
    EXPECT_EQ(shown.title, MessageTitle::IpMatch);
    EXPECT_EQ(
        MessageText(shown, 2),
        "The operation did not finish (probe socket closed). Nothing more was done; you can try again.");
    EXPECT_FALSE(window.MatchBusy());
    EXPECT_EQ(window.State(Command::IpMatch), CommandState::Ready);

    window.Execute(Command::IpMatch);
    ASSERT_EQ(runner.tasks.size(), 1u) << "the match is usable again";
    EXPECT_EQ(runner.tasks.front().order, TaskRunner::Order::InOrder);
}

TEST_F(WindowModelTest, IpMatchOfAnOnvifCameraWhoseServiceFailsSaysSo) {
    WindowModel& window = Open();
    device::DeviceEntry entry{};
    entry.record = RecordOf("10.0.0.7", "255.0.0.0", "");
    entry.protocol = onvif::kProtocolOnvif;
    entry.identity = "urn:uuid:6b6f7276-616e-4500-8000-000000000007";
    // Off every local segment: the core never contacts it, so the move fails at once.
    entry.serviceUrl = "http://10.0.0.7/onvif/device_service";
    model->Devices().AddEntry(entry);
    model->DrawNewRows();
    window.SetSelection({0});

    window.Execute(Command::IpMatch);
    runner.RunNext();  // the stored login
    ASSERT_EQ(runner.tasks.size(), 1u);
    runner.RunNext();  // the match
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages.front().kind, Message::Kind::ServiceFailure);
    EXPECT_EQ(view.messages.front().title, MessageTitle::IpMatch);
    EXPECT_FALSE(view.messages.front().partlySent);
    EXPECT_FALSE(window.MatchBusy());
}

TEST_F(WindowModelTest, AThrowingTaskBecomesAMessageInTheWindowsLanguage) {
    WindowModel& window = Open();
    commandFails = true;
    window.Execute(Command::ClearArpCache);
    ASSERT_EQ(runner.tasks.size(), 1u);
    runner.RunNext();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].kind, Message::Kind::TaskFailed);
    EXPECT_EQ(view.messages[0].reason, "the tool crashed");
    EXPECT_EQ(
        MessageText(view.messages[0], 3),
        "Der Vorgang wurde nicht abgeschlossen (the tool crashed). Sonst wurde nichts getan; Sie können es "
        "erneut versuchen.");
    EXPECT_EQ(MessageText(view.messages[0], 0),
              "操作未能完成（the tool crashed）。未再进行其他操作，可以重试。");
    Message unknown;
    EXPECT_EQ(MessageText(unknown, 1), "操作未能完成（未知錯誤）。未再進行其他操作，可以重試。");

    commandFails = false;
    window.Execute(Command::ClearArpCache);
    runner.RunNext();
    // The platform's own tool (ip on Linux, arp on Windows), which PlatformCallsTest names.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_FALSE(commands[0].empty());
    EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(WindowModelTest, BasicInformationOfADatagramCameraShowsItsVersionsAtOnce) {
    WindowModel& window = Open();
    Answer("192.168.1.20", "255.255.255.0", "P1");
    window.SetSelection({0});
    window.Execute(Command::BasicInfo);
    EXPECT_EQ(view.versions, std::vector<std::string>{"67.0.61.0|2.4"});
    EXPECT_TRUE(runner.tasks.empty());
}

TEST_F(WindowModelTest, AnOnvifCameraIsAskedFirstAndItsFailureIsShown) {
    WindowModel& window = Open();
    // No device-service address that may be contacted: the core answers Unreachable.
    AnswerOnvif("192.168.1.30", "urn:uuid:0001");
    window.SetSelection({0});

    window.Execute(Command::BasicInfo);
    EXPECT_TRUE(window.OnvifReadPending());
    EXPECT_EQ(window.State(Command::BasicInfo), CommandState::Busy);
    EXPECT_EQ(window.State(Command::NetworkSettings), CommandState::Busy);
    runner.RunNext();  // the password
    ASSERT_EQ(runner.tasks.size(), 1u);
    runner.RunNext();  // the camera
    EXPECT_FALSE(window.OnvifReadPending());
    EXPECT_TRUE(view.information_.empty());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].kind, Message::Kind::ServiceFailure);
    EXPECT_EQ(view.messages[0].serviceFailure, protocols::ServiceErrorKind::Unreachable);
    EXPECT_EQ(view.messages[0].title, MessageTitle::BasicInfo);

    // The settings dialog asks too (the password is known by now) and stays shut on the failure.
    window.Execute(Command::NetworkSettings);
    ASSERT_EQ(runner.tasks.size(), 1u);
    runner.FailNext("curl gave up");
    EXPECT_FALSE(window.OnvifReadPending());
    EXPECT_TRUE(view.settingsDialogs.empty());
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[1].kind, Message::Kind::TaskFailed);
    EXPECT_EQ(window.State(Command::NetworkSettings), CommandState::Ready);
}

TEST_F(WindowModelTest, NetworkSettingsOpenOnTheCameraAndTheAddressQuestionIsAnsweredLater) {
    WindowModel& window = Open();
    Answer("192.168.1.20", "255.255.255.0", "P1");
    Answer("192.168.1.21", "255.255.255.0", "P2");
    window.SetSelection({1});
    window.Execute(Command::NetworkSettings);
    ASSERT_EQ(view.settingsDialogs.size(), 1u);
    const NetworkSettingsRequest& request = view.settingsDialogs[0];
    EXPECT_EQ(request.row, 1);
    EXPECT_EQ(request.protocol, dh::kProtocolDh);
    EXPECT_EQ(device::ReadText(request.record.ip), "192.168.1.21");
    EXPECT_FALSE(request.user.has_value());

    device::DeviceRecord wanted = request.record;
    device::WriteText(wanted.ip, "192.168.1.50");
    std::vector<NetworkSettingsTarget::HolderReply> replies;
    window.AskHolderOfNewAddress(
        wanted, 1, [&](const NetworkSettingsTarget::HolderReply& reply) { replies.push_back(reply); });
    ASSERT_EQ(runner.tasks.size(), 1u);
    EXPECT_EQ(runner.tasks.front().order, TaskRunner::Order::InOrder);
    EXPECT_TRUE(replies.empty()) << "the model never waits for the segment";
    runner.RunNext();
    // With no channel open the segment cannot be asked: nobody is known to hold the address.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].failed);
    EXPECT_FALSE(replies[0].linkAddress.has_value());

    // A question that fails says so, and the dialog hears that nothing may be sent.
    window.AskHolderOfNewAddress(
        wanted, 1, [&](const NetworkSettingsTarget::HolderReply& reply) { replies.push_back(reply); });
    runner.FailNext("netlink closed");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_TRUE(replies[1].failed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].title, MessageTitle::NetworkSettings);
    window.NetworkSettingsClosed();
}

TEST_F(WindowModelTest, RefreshEmptiesTheRowsAndTheSelectionUntilTheListIsRebuilt) {
    WindowModel& window = Open();
    Answer("192.168.1.20", "255.255.255.0", "P1");
    window.SetSelection({0});
    const int searches = view.searchesRequested;

    window.Execute(Command::Refresh);
    EXPECT_EQ(window.Rows().Count(), 0u);
    EXPECT_EQ(window.SelectedRow(), -1);
    EXPECT_EQ(view.searchesRequested, searches + 1);
    EXPECT_TRUE(window.ChannelWorkPending());
    // A late drawing of the old generation shows nothing.
    window.DrawNewRows();
    EXPECT_EQ(window.Rows().Count(), 0u);

    window.Devices().ClearDeviceList();
    Answer("192.168.1.22", "255.255.255.0", "P3");
    ASSERT_EQ(window.Rows().Count(), 1u);
    EXPECT_EQ(window.Rows().Row(0)->p2pId, "P3");
}

TEST_F(WindowModelTest, StartReadsThePasswordOpensTheChannelsAndDrawsWhatReceiversAnnounce) {
    WindowModel& window = Open();
    window.Start();
    ASSERT_EQ(runner.tasks.size(), 2u);
    EXPECT_EQ(runner.tasks[0].order, TaskRunner::Order::SideBySide);
    EXPECT_EQ(runner.tasks[1].order, TaskRunner::Order::InOrder);
    EXPECT_EQ(view.searchesRequested, 1);
    runner.RunNext();
    EXPECT_TRUE(window.CredentialsRead());
    runner.DropNext();  // no channels here

    // A receiver adds rows and posts one drawing, however many it adds.
    window.Devices().AddDevice(RecordOf("192.168.1.20", "255.255.255.0", "P1"), 0, dh::kProtocolDh);
    window.Devices().AddDevice(RecordOf("192.168.1.21", "255.255.255.0", "P2"), 0, dh::kProtocolDh);
    ASSERT_EQ(runner.posted.size(), 1u);
    EXPECT_EQ(window.Rows().Count(), 0u);
    runner.posted[0]();
    EXPECT_EQ(window.Rows().Count(), 2u);
}

TEST_F(WindowModelTest, DoubleClickOpensTheCamerasPageAndLanguageChangeRedrawsAndIsKept) {
    WindowModel& window = Open();
    Answer("192.168.1.20", "255.255.255.0", "P1");
    window.SetSelection({0});
    window.Execute(Command::OpenWebPage);
    runner.RunNext();
    EXPECT_EQ(urls, std::vector<std::string>{"http://192.168.1.20:80"});

    window.ChangeLanguage(3);
    EXPECT_EQ(window.Language(), 3);
    EXPECT_EQ(view.textChanges, 1);
    EXPECT_EQ(window.Rows().Count(), 0u) << "a new search in the new language";
    EXPECT_EQ(settings::LoadLanguageSetting(window.SettingsPath()), 3);
}

TEST_F(WindowModelTest, AfterCloseNothingRunsAndNoResultArrives) {
    WindowModel& window = Open();
    Answer("192.168.1.20", "255.255.255.0", "P1");
    window.SetSelection({0});
    window.Execute(Command::Refresh);
    window.Close(std::chrono::milliseconds(0));
    EXPECT_TRUE(runner.closed);
    EXPECT_EQ(window.Rows().Count(), 0u);
    window.Execute(Command::About);
    window.Execute(Command::ClearArpCache);
    EXPECT_EQ(view.abouts, 0);
    EXPECT_TRUE(runner.tasks.empty());
}

TEST_F(WindowModelTest, TheStatusLineFollowsTheSearchAndCountsTheCamerasFound) {
    WindowModel& window = Open();
    window.Start();
    EXPECT_EQ(window.CurrentStatus().kind, Status::Kind::Searching);
    EXPECT_TRUE(window.CurrentStatus().Busy());
    runner.RunNext();
    runner.DropNext();
    Answer("192.168.1.20", "255.255.255.0", "P1");
    Answer("192.168.1.21", "255.255.255.0", "P2");
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2), "Searching for cameras… 2 found so far");
    window.SearchSettled();
    EXPECT_FALSE(window.CurrentStatus().Busy());
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2), "2 cameras found.");
    EXPECT_EQ(StatusText(window.CurrentStatus(), 3), "2 Kameras gefunden.");
    EXPECT_EQ(StatusText(window.CurrentStatus(), 0), "找到 2 台摄像机。");

    // A settled search says nothing more when a late camera answers, and a refresh searches anew.
    window.SearchSettled();
    window.Execute(Command::Refresh);
    EXPECT_EQ(StatusText(window.CurrentStatus(), 1), "正在搜尋攝影機……已找到 0 台");
}

TEST_F(WindowModelTest, EveryCommandThatCanFailSaysHowItEnded) {
    WindowModel& window = Open();
    Answer("192.168.1.20", "255.255.255.0", "P1");
    window.SetSelection({0});

    urlOpening = platform::UrlOpening::NoBrowser;
    window.Execute(Command::OpenWebPage);
    EXPECT_EQ(window.CurrentStatus().kind, Status::Kind::OpeningPage);
    runner.RunNext();
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2), "No browser found to open http://192.168.1.20:80.");
    EXPECT_EQ(StatusText(window.CurrentStatus(), 3),
              "Kein Browser gefunden, der http://192.168.1.20:80 öffnen kann.");
    EXPECT_TRUE(window.CurrentStatus().Bad());
    urlOpening = platform::UrlOpening::Failed;
    window.Execute(Command::OpenWebPage);
    runner.RunNext();
    EXPECT_EQ(window.CurrentStatus().kind, Status::Kind::PageFailed);

    commandExit = 2;  // ip without administrator rights
    window.Execute(Command::ClearArpCache);
    runner.RunNext();
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2),
              "The ARP cache could not be cleared (this needs administrator rights).");
    commandExit = 0;
    window.Execute(Command::ClearArpCache);
    runner.RunNext();
    EXPECT_EQ(StatusText(window.CurrentStatus(), 0), "已清除 ARP 缓存。");

    // A camera in our subnet is sent nothing, and the line says why.
    window.Execute(Command::IpMatch);
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2), "IP match of 192.168.1.20…");
    runner.RunNext();
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2),
              "192.168.1.20 is already in your subnet; nothing was sent.");

    // A task that throws leaves its message box's words in the line, on one line.
    commandFails = true;
    window.Execute(Command::ClearArpCache);
    runner.RunNext();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(window.CurrentStatus().kind, Status::Kind::Failed);
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2), MessageText(view.messages[0], 2));
}

TEST_F(WindowModelTest, TheListSortsByAColumnsMeaningKeepsTiesInOrderAndFiltersOverEveryColumn) {
    WindowModel& window = Open();
    Answer("192.168.1.100", "255.255.255.0", "P0");
    Answer("192.168.1.9", "255.255.255.0", "p1");
    Answer("192.168.1.20", "255.255.255.0", "P2");
    Answer("200.0.0.5", "255.0.0.0", "FAR");  // outside our subnet: the mismatch text in its cell
    EXPECT_EQ(window.ArrangedRows(), (std::vector<int>{0, 1, 2, 3})) << "the order they answered";

    // Addresses by their numbers, not their texts; the mismatch row by the address it has.
    window.SortBy(ListColumn::Address);
    EXPECT_EQ(window.ArrangedRows(), (std::vector<int>{1, 2, 0, 3}));
    window.SortBy(ListColumn::Address, false);
    EXPECT_EQ(window.ArrangedRows(), (std::vector<int>{3, 0, 2, 1}));
    // Equal cells keep the order they answered, either way round.
    for (const bool ascending : {true, false}) {
        window.SortBy(ListColumn::Protocol, ascending);
        EXPECT_EQ(window.ArrangedRows(), (std::vector<int>{0, 1, 2, 3})) << ascending;
    }
    window.SortBy(ListColumn::Identity);
    EXPECT_EQ(window.ArrangedRows(), (std::vector<int>{3, 0, 1, 2})) << "letters of either case alike";

    const struct {
        const char* filter;
        std::vector<int> rows;
    } filters[] = {
        {"", {3, 0, 1, 2}},   {"p1", {1}},
        {"192.168.1.9", {1}}, {"200.0.0", {3}},  // its address, behind the mismatch text
        {"dh", {3, 0, 1, 2}}, {"nowhere", {}},
    };
    for (const auto& f : filters) {
        window.SetFilter(f.filter);
        EXPECT_EQ(window.ArrangedRows(), f.rows) << f.filter;
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(window.RowShown(row), std::count(f.rows.begin(), f.rows.end(), row) == 1);
    }
    EXPECT_EQ(window.Cell(1, ListColumn::Firmware), "67.0.61.0 / 2.4");

    // A file that cannot be written is said, with its name.
    window.ExportList(ExportFormat::Csv, "/nonexistent-folder/cameras.csv");
    runner.RunNext();
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2),
              "Could not write cameras.csv; choose a folder you may write to.");
    EXPECT_EQ(window.Cell(1, ListColumn::Protocol), "DH");
}

// The test protocol's cameras, registered once for the binary; each case brings a camera of its own.
testproto::TestSegment& TestCameras() {
    return *testproto::RegisteredTestSegment();
}

// Each language says the question in its own words, with the camera's address filled in.
void ExpectWordsOfEveryLanguage(const Question& question) {
    for (texts::LanguageIndex language = 0; language < texts::kLanguageCount; ++language) {
        const std::string text = QuestionText(question, language);
        EXPECT_NE(text.find(question.address), std::string::npos) << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
        if (language != 2) {
            EXPECT_NE(text, QuestionText(question, 2));
        }
    }
}

// The network settings dialog's change goes to the camera's own address; the check after it decides
// whether the person is asked to send it again by broadcast.
class ChangeCheckWindowTest : public WindowModelTest {
protected:
    // A test camera at `ip` is listed, and the dialog's OK sends it port 8080.
    void SendPort8080(const char* ip, const char* p2pId, bool ignoresChangesToCamera) {
        const device::DeviceRecord camera = RecordOf(ip, "255.255.255.0", p2pId);
        TestCameras().Add(camera);
        if (ignoresChangesToCamera) TestCameras().IgnoreChangesToCamera(p2pId);
        protocols = *builtin::Protocols().Chosen({"tp"});
        WindowModel& window = Open();
        window.Devices().OpenChannels();
        device::DeviceEntry entry{};
        entry.record = camera;
        entry.protocol = testproto::kProtocolTest;
        window.Devices().AddEntry(entry);
        window.DrawNewRows();
        ASSERT_EQ(window.Rows().Count(), 1u);

        device::DeviceRecord wanted = camera;
        device::SetHttpPort(wanted, 8080);
        device::WriteText(wanted.user, "admin");
        device::WriteText(wanted.password, "Secret1");
        window.ApplyNetworkSettings(wanted, 0);
        ASSERT_EQ(runner.tasks.size(), 1u);
        runner.RunNext();  // the send and the check after it
    }
    std::uint16_t PortOf(const char* p2pId) const {
        for (const device::DeviceRecord& camera : TestCameras().Cameras()) {
            if (device::ReadText(camera.p2pId) == p2pId) return device::GetHttpPort(camera);
        }
        return 0;
    }
};

TEST_F(ChangeCheckWindowTest, ACameraThatTookTheChangeIsAskedNothing) {
    SendPort8080("192.168.1.30", "TAKES", false);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(runner.tasks.empty());
    EXPECT_EQ(TestCameras().Broadcasts("TAKES"), 0);
    EXPECT_EQ(PortOf("TAKES"), 8080);
    EXPECT_EQ(model->CurrentStatus().kind, Status::Kind::SettingsTaken);
    EXPECT_FALSE(model->CurrentStatus().Bad());
    EXPECT_EQ(StatusText(model->CurrentStatus(), 2), "192.168.1.30 took the new network settings.");
}

TEST_F(ChangeCheckWindowTest, NoToTheQuestionSendsNothingMore) {
    view.answerYes = false;
    SendPort8080("192.168.1.31", "DEAF-NO", true);
    // First whether to enter its password; no to that too.
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(view.questions[0].kind, Question::Kind::NotTakenPassword);
    const Question& question = view.questions[1];
    EXPECT_EQ(question.kind, Question::Kind::ResendByBroadcast);
    EXPECT_EQ(question.address, "192.168.1.31");
    EXPECT_EQ(QuestionTitle(question, 2), "Send by broadcast");
    EXPECT_EQ(QuestionText(question, 2),
              "192.168.1.31 did not take the change sent to its own address; it still answers with its old "
              "settings.\n\nSent again by broadcast, the change reaches every host on the segment, and each "
              "of them can read the user name and password in it.\n\nSend it by broadcast?");
    ExpectWordsOfEveryLanguage(question);
    EXPECT_TRUE(runner.tasks.empty());
    EXPECT_EQ(TestCameras().Broadcasts("DEAF-NO"), 0);
    EXPECT_EQ(PortOf("DEAF-NO"), 80);
    EXPECT_EQ(model->CurrentStatus().kind, Status::Kind::SettingsNotTaken);
    EXPECT_TRUE(model->CurrentStatus().Bad());
    EXPECT_EQ(StatusText(model->CurrentStatus(), 3),
              "192.168.1.31 hat die neuen Netzwerkeinstellungen nicht übernommen und antwortet weiterhin mit "
              "den alten.");
}

TEST_F(ChangeCheckWindowTest, YesToTheQuestionSendsTheChangeAgainByBroadcastOnATask) {
    view.answers = {false, true};  // no password to enter; yes to the broadcast
    SendPort8080("192.168.1.32", "DEAF-YES", true);
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(view.questions[1].kind, Question::Kind::ResendByBroadcast);
    EXPECT_EQ(TestCameras().Broadcasts("DEAF-YES"), 0) << "the window thread sends nothing";
    ASSERT_EQ(runner.tasks.size(), 1u);
    EXPECT_EQ(runner.tasks.front().order, TaskRunner::Order::InOrder);
    runner.RunNext();
    EXPECT_EQ(TestCameras().Broadcasts("DEAF-YES"), 1);
    EXPECT_EQ(PortOf("DEAF-YES"), 8080);
    EXPECT_EQ(model->CurrentStatus().kind, Status::Kind::SentByBroadcast);
    EXPECT_EQ(StatusText(model->CurrentStatus(), 2),
              "Network settings sent to 192.168.1.32 again by broadcast.");
    EXPECT_EQ(view.questions.size(), 2u);
}

// Several cameras at one address, as new cameras arrive at their factory address: each its own row,
// marked, and every command acts on the camera of the row chosen.
class SharedAddressWindowTest : public WindowModelTest {
protected:
    // Test cameras answer (the computer is 192.168.1.100/24) and the window draws them.
    WindowModel& OpenWith(const std::vector<std::pair<const char*, const char*>>& cameras) {
        TestCameras().Clear();
        for (const auto& [ip, p2pId] : cameras) TestCameras().Add(RecordOf(ip, "255.255.255.0", p2pId));
        protocols = *builtin::Protocols().Chosen({"tp"});
        WindowModel& window = Open();
        window.Devices().OpenChannels();
        for (const device::DeviceRecord& record : TestCameras().Cameras()) {
            device::DeviceEntry entry{};
            entry.record = record;
            entry.protocol = testproto::kProtocolTest;
            window.Devices().AddEntry(entry);
        }
        window.DrawNewRows();
        return window;
    }
    static std::string AddressOf(const char* p2pId) {
        for (const device::DeviceRecord& camera : TestCameras().Cameras()) {
            if (device::ReadText(camera.p2pId) == p2pId) return std::string(device::ReadText(camera.ip));
        }
        return {};
    }
    std::vector<std::string> ShownAddresses() const {
        std::vector<std::string> shown;
        for (int row = 0; row < static_cast<int>(model->Rows().Count()); ++row)
            shown.emplace_back(device::ReadText(model->Rows().Row(row)->entry.record.ip));
        std::sort(shown.begin(), shown.end());
        return shown;
    }
};

TEST_F(SharedAddressWindowTest, ThreeCamerasAtOneAddressAreThreeMarkedRowsEachActedOnByItself) {
    WindowModel& window = OpenWith({{"192.168.1.64", "NEW-A"}, {"192.168.1.20", "OWN"}});
    EXPECT_EQ(window.Cell(0, ListColumn::SharedAddress), "");
    // A second camera at a listed address is a row of its own, and the rows shown before it are
    // drawn again with the new count.
    for (const auto& [p2pId, count] : {std::pair{"NEW-B", "2"}, std::pair{"NEW-C", "3"}}) {
        TestCameras().Add(RecordOf("192.168.1.64", "255.255.255.0", p2pId));
        device::DeviceEntry entry{};
        entry.record = RecordOf("192.168.1.64", "255.255.255.0", p2pId);
        entry.protocol = testproto::kProtocolTest;
        window.Devices().AddEntry(entry);
        const int arrangements = view.arrangementChanges;
        window.DrawNewRows();
        EXPECT_EQ(view.arrangementChanges, arrangements + 1) << p2pId;
        EXPECT_EQ(window.Cell(0, ListColumn::SharedAddress), count);
    }
    ASSERT_EQ(window.Rows().Count(), 4u);
    EXPECT_EQ(window.Devices().RowCount(), 2u) << "korvane-cli scan still lists one row per address";
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"NEW-A", "3"}, {"OWN", ""}, {"NEW-B", "3"}, {"NEW-C", "3"}};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(window.Cell(row, ListColumn::Identity), expected[static_cast<std::size_t>(row)].first);
        EXPECT_EQ(window.Cell(row, ListColumn::SharedAddress), expected[static_cast<std::size_t>(row)].second)
            << row;
    }
    EXPECT_EQ(window.RowToolTip(1), "");
    EXPECT_EQ(window.RowToolTip(2), texts::SharedAddressToolTip(window.Language(), 3, "192.168.1.64"));
    for (texts::LanguageIndex language = 0; language < texts::kLanguageCount; ++language) {
        const std::string tip = texts::SharedAddressToolTip(language, 3, "192.168.1.64");
        EXPECT_NE(tip.find("3"), std::string::npos) << tip;
        EXPECT_NE(tip.find("192.168.1.64"), std::string::npos) << tip;
        EXPECT_EQ(tip.find('%'), std::string::npos) << tip;
        if (language != 2) {
            EXPECT_NE(tip, texts::SharedAddressToolTip(2, 3, "192.168.1.64"));
        }
    }
    EXPECT_EQ(
        texts::SharedAddressToolTip(3, 3, "192.168.1.64"),
        "3 Kameras antworten unter 192.168.1.64. Eine Änderung über diese Adresse erreicht nur eine von "
        "ihnen. Geben Sie ihnen eigene Adressen: einzeln mit „Ein Schlüsselspiel“ (jede Zeile ist eine "
        "Kamera) oder mit „Alle abgleichen“ im Kontextmenü.");
    // Sorting by the mark brings the shared rows together.
    window.SortBy(ListColumn::SharedAddress, false);
    EXPECT_EQ(window.ArrangedRows(), (std::vector<int>{0, 2, 3, 1}));

    // The network settings dialog of the third camera at the address opens on it and changes it alone.
    window.SetSelection({3});
    window.Execute(Command::NetworkSettings);
    ASSERT_EQ(view.settingsDialogs.size(), 1u);
    EXPECT_EQ(device::ReadText(view.settingsDialogs[0].record.p2pId), "NEW-C");
    device::DeviceRecord wanted = view.settingsDialogs[0].record;
    device::WriteText(wanted.ip, "192.168.1.65");
    device::WriteText(wanted.user, "admin");
    window.ApplyNetworkSettings(wanted, view.settingsDialogs[0].row);
    ASSERT_EQ(runner.tasks.size(), 1u);
    runner.RunNext();
    EXPECT_EQ(AddressOf("NEW-C"), "192.168.1.65");
    EXPECT_EQ(AddressOf("NEW-A"), "192.168.1.64");
    EXPECT_EQ(AddressOf("NEW-B"), "192.168.1.64");
    EXPECT_EQ(window.CurrentStatus().kind, Status::Kind::SettingsTaken);

    // IP match of one of the two left at the address moves that one, though the address is local.
    window.DrawNewRows();
    int rowOfB = -1;
    for (int row = 0; row < static_cast<int>(window.Rows().Count()); ++row) {
        if (window.Cell(row, ListColumn::Identity) == "NEW-B") rowOfB = row;
    }
    ASSERT_GE(rowOfB, 0);
    EXPECT_EQ(window.Cell(rowOfB, ListColumn::SharedAddress), "2");
    window.SetSelection({rowOfB});
    window.Execute(Command::IpMatch);
    ASSERT_FALSE(runner.tasks.empty()) << "it is sent something, so it needs the password";
    while (!runner.tasks.empty()) runner.RunNext();
    EXPECT_EQ(window.CurrentStatus().kind, Status::Kind::Moved) << StatusText(window.CurrentStatus(), 2);
    EXPECT_NE(AddressOf("NEW-B"), "192.168.1.64");
    EXPECT_EQ(AddressOf("NEW-A"), "192.168.1.64");
}

TEST_F(SharedAddressWindowTest, MatchAllAsksWithTheCountMovesAllButOneAndSaysWhatItDid) {
    WindowModel& window = OpenWith({{"192.168.1.64", "NEW-A"},
                                    {"192.168.1.64", "NEW-B"},
                                    {"192.168.1.64", "NEW-C"},
                                    {"192.168.1.20", "OWN"}});
    // One outside our subnet, and one that will not take a change sent to its own address.
    device::DeviceRecord far = RecordOf("10.0.0.9", "255.0.0.0", "FAR");
    TestCameras().Add(far);
    device::DeviceEntry entry{};
    entry.record = far;
    entry.protocol = testproto::kProtocolTest;
    window.Devices().AddEntry(entry);
    window.DrawNewRows();
    TestCameras().IgnoreChangesToCamera("NEW-C");
    ASSERT_EQ(window.CamerasToMatch(), 3u);
    EXPECT_EQ(window.State(Command::MatchAll), CommandState::Ready);

    view.answerYes = false;
    window.Execute(Command::MatchAll);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].kind, Question::Kind::MatchAll);
    EXPECT_EQ(QuestionText(view.questions[0], 2),
              "Give 3 cameras addresses of their own in your subnet? Every camera outside your subnets is "
              "moved, and all but one at each shared address.");
    EXPECT_TRUE(runner.tasks.empty()) << "no: nothing is done";
    EXPECT_EQ(TestCameras().Changes(), 0);

    view.answerYes = true;
    window.Execute(Command::MatchAll);
    EXPECT_EQ(window.CurrentStatus().kind, Status::Kind::MatchingAll);
    EXPECT_TRUE(window.CurrentStatus().Busy());
    EXPECT_EQ(window.State(Command::MatchAll), CommandState::Busy);
    while (!runner.tasks.empty()) runner.RunNext();  // the password, then the moves
    EXPECT_EQ(window.State(Command::MatchAll), CommandState::Ready);

    EXPECT_EQ(AddressOf("NEW-A"), "192.168.1.64") << "one stays at the address";
    EXPECT_EQ(AddressOf("NEW-C"), "192.168.1.64") << "it did not take the change";
    const std::string b = AddressOf("NEW-B");
    const std::string moved = AddressOf("FAR");
    EXPECT_EQ(b.rfind("192.168.1.", 0), 0u) << b;
    EXPECT_EQ(moved.rfind("192.168.1.", 0), 0u) << moved;
    for (const std::string& taken :
         {std::string("192.168.1.64"), std::string("192.168.1.20"), std::string("192.168.1.100"), moved})
        EXPECT_NE(b, taken);
    const Status& status = window.CurrentStatus();
    EXPECT_EQ(status.kind, Status::Kind::MovedAll);
    EXPECT_EQ(status.count, 2u);
    EXPECT_EQ(status.failed, 1u);
    EXPECT_TRUE(status.Bad());
    ASSERT_TRUE(status.firstFailure.has_value());
    EXPECT_EQ(StatusText(status, 2),
              "Match all: moved 2, failed 1. First failure: 192.168.1.64 did not take the change to " +
                  status.firstFailure->to +
                  ": it still answers with its old settings; it may need its password.");
    // The list shows where they went.
    window.DrawNewRows();
    std::vector<std::string> expected = {"192.168.1.20", "192.168.1.64", "192.168.1.64", b, moved};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ShownAddresses(), expected);
}

TEST_F(SharedAddressWindowTest, MatchAllWithNothingToMoveSaysSoWithoutAsking) {
    WindowModel& window = OpenWith({});
    EXPECT_EQ(window.State(Command::MatchAll), CommandState::Unavailable)
        << "an empty list has nothing to move";
    Answer("192.168.1.20", "255.255.255.0", "P1");
    window.Execute(Command::MatchAll);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(runner.tasks.empty());
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2),
              "Match all: nothing to move; every camera is in your subnet at an address of its own.");
}

TEST(ListColumnsTest, VersionsAndNumbersInTextsCompareByTheirNumbers) {
    const auto row = [](const char* version) {
        core::DeviceRow r;
        r.entry.record = device::EmptyRecord();
        device::WriteText(r.entry.record.systemVersion, version);
        return r;
    };
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"2.9", "2.10", -1},
        {"V1.2", "v1.2", 0},
        {"1.02", "1.2", 0},
        {"", "1", -1},
        {"2.800.0.5", "67.2.61.5", -1},
        {"1.2a", "1.2", 1},
    };
    for (const auto& c : cases) {
        const int order = CompareCells(row(c.a), nullptr, row(c.b), nullptr, ListColumn::Firmware);
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    }
}

TEST(MatchStatusTest, EachOutcomeOfAnIpMatchHasItsWords) {
    struct Case {
        core::MatchResult result;
        core::CheckResult check;
        bool found;
        const char* english;
    };
    const Case cases[] = {
        {core::MatchResult::Sent, core::CheckResult::Done, true, "Moved 10.0.0.5 to 192.168.1.2."},
        {core::MatchResult::Sent, core::CheckResult::Differs, true,
         "10.0.0.5 did not take the change to 192.168.1.2: it still answers with its old settings; it may "
         "need its password."},
        {core::MatchResult::Sent, core::CheckResult::NotSeen, true,
         "Sent 192.168.1.2 to 10.0.0.5, but it has not answered since."},
        {core::MatchResult::NoFreeHostNumber, core::CheckResult::NotSeen, true,
         "No free address for 10.0.0.5 in your subnet; nothing was sent."},
        {core::MatchResult::Refused, core::CheckResult::NotSeen, true,
         "The settings planned for 10.0.0.5 do not pass the check; nothing was sent."},
        {core::MatchResult::NoRoute, core::CheckResult::NotSeen, true,
         "10.0.0.5 named no device service this computer may reach; nothing was sent."},
        {core::MatchResult::Sent, core::CheckResult::Done, false,
         "The camera is no longer listed; nothing was done."},
    };
    for (const Case& c : cases) {
        MatchDone done;
        done.found = c.found;
        done.result = c.result;
        done.check = c.check;
        done.from = "10.0.0.5";
        done.to = "192.168.1.2";
        EXPECT_EQ(StatusText(StatusOfMatch(done), 2), c.english);
        // Every language has words of its own for it.
        for (texts::LanguageIndex language = 0; language < texts::kLanguageCount; ++language) {
            const std::string text = StatusText(StatusOfMatch(done), language);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find('%'), std::string::npos) << text;
            if (language != 2) {
                EXPECT_NE(text, c.english);
            }
        }
    }
}

// The login given in the window: from the menu, for every camera; after a refusal, for the camera
// that refused.
CredentialsEntered Login(const char* user, const char* password, bool forAll = false) {
    return {device::Credentials{user, password}, forAll};
}

std::string Slurp(const std::filesystem::path& path) {
    std::string text;
    if (FILE* file = std::fopen(path.string().c_str(), "rb")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

TEST_F(WindowModelTest, CredentialsFromTheMenuAreKeptWhereTheWindowSaysAndUsedAtOnce) {
    const struct {
        bool store;
        CredentialsKeeper keeper;
        Status::Kind said;
        const char* words;
    } cases[] = {
        {false, CredentialsKeeper::Session, Status::Kind::CredentialsForSession,
         "User name and password kept until Korvane closes (no keyring answers)."},
        {true, CredentialsKeeper::Keyring, Status::Kind::CredentialsInKeyring,
         "User name and password kept in the keyring."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        storeAnswers = c.store;
        kept.clear();
        view.credentialRequests.clear();
        WindowModel& window = Open();
        window.Start();
        runner.RunNext();  // the stored login, and whether the store answers
        runner.tasks.clear();
        EXPECT_EQ(window.State(Command::Credentials), CommandState::Ready) << "with no camera chosen";

        view.logins.push_back(Login("operator", "pw-1"));
        window.Execute(Command::Credentials);
        ASSERT_EQ(view.credentialRequests.size(), 1u);
        const CredentialsRequest& asked = view.credentialRequests[0];
        EXPECT_EQ(asked.reason, CredentialsRequest::Reason::Menu);
        EXPECT_EQ(asked.user, "admin");
        EXPECT_EQ(asked.keeper, c.keeper);
        const CredentialsDialog dialog(asked, 2);
        EXPECT_FALSE(dialog.HasForAllBox());
        EXPECT_EQ(dialog.KeptLine(false), c.store
                                              ? "Kept in the keyring (the password never goes into a file)."
                                              : "No keyring answers: kept only until Korvane closes.");

        ASSERT_EQ(runner.tasks.size(), 1u) << "the store is written off the window thread";
        runner.RunNext();
        EXPECT_EQ(window.CurrentStatus().kind, c.said);
        EXPECT_EQ(StatusText(window.CurrentStatus(), 2), c.words);
        EXPECT_EQ(kept, c.store ? std::vector<std::string>{"operator/pw-1"} : std::vector<std::string>{});
        EXPECT_EQ(Slurp(IniPath()).find("pw-1"), std::string::npos) << "the password never goes to sys.ini";

        // The next dialog opens with it, and a camera's device service is sent it.
        window.Execute(Command::Credentials);
        ASSERT_EQ(view.credentialRequests.size(), 2u);
        EXPECT_EQ(view.credentialRequests[1].user, "operator");
        EXPECT_EQ(window.CurrentStatus().kind, c.said) << "Cancel changes nothing";
        model.reset();
        runner.closed = false;
    }
}

// A camera of the test protocol whose settings and information go through its device service and
// take only its password (by default "right"; an empty one takes any), with the model its reply told.
class RefusedLoginWindowTest : public WindowModelTest {
protected:
    void AnswerService(const char* ip, const char* p2pId, const char* password = "right",
                       const char* replyModel = "") {
        device::DeviceEntry entry{};
        entry.record = RecordOf(ip, "255.255.255.0", p2pId);
        entry.protocol = testproto::kProtocolTestService;
        entry.model = replyModel;
        services->Add(p2pId, entry.record, false, password);
        model->Devices().AddEntry(entry);
        model->DrawNewRows();
    }
    // Runs the tasks until none is left.
    void RunAll() {
        while (!runner.tasks.empty()) runner.RunNext();
    }
    std::shared_ptr<testproto::TestServices> services = testproto::RegisteredTestServices();
};

TEST_F(RefusedLoginWindowTest, ARefusedLoginAsksForOneAndTriesAgainWithItOrEndsOnCancel) {
    WindowModel& window = Open();
    AnswerService("192.168.1.50", "TS-REFUSES");
    window.SetSelection({0});

    view.logins.push_back(Login("admin", "right"));
    window.Execute(Command::BasicInfo);
    RunAll();
    ASSERT_EQ(view.credentialRequests.size(), 1u);
    const CredentialsRequest& asked = view.credentialRequests[0];
    EXPECT_EQ(asked.reason, CredentialsRequest::Reason::LoginRefused);
    EXPECT_EQ(asked.camera, "192.168.1.50");
    EXPECT_EQ(asked.user, "admin");
    const CredentialsDialog dialog(asked, 2);
    EXPECT_TRUE(dialog.HasForAllBox());
    EXPECT_EQ(dialog.TopLine(), "192.168.1.50 refused the login. Enter the camera's user name and password.");
    EXPECT_EQ(dialog.KeptLine(false), "Used for this camera only, until Korvane closes.");
    ASSERT_EQ(view.information_.size(), 1u) << "tried again with the login entered";
    EXPECT_EQ(view.information_[0].serialNumber, "TS-REFUSES");
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(kept.empty()) << "a login for one camera is not stored";

    // That camera keeps its login: its settings are read and its change is sent with it, the
    // dialog's password left empty.
    window.Execute(Command::NetworkSettings);
    RunAll();
    ASSERT_EQ(view.settingsDialogs.size(), 1u);
    device::DeviceRecord wanted = view.settingsDialogs[0].record;
    device::SetHttpPort(wanted, 8081);
    device::WriteText(wanted.user, "admin");
    window.ApplyNetworkSettings(wanted, 0);
    RunAll();
    EXPECT_EQ(view.credentialRequests.size(), 1u);
    EXPECT_EQ(device::GetHttpPort(services->Settings("TS-REFUSES")), 8081);

    // Cancel: nothing more is sent and the status line says so.
    AnswerService("192.168.1.51", "TS-CANCEL");
    window.SetSelection({static_cast<int>(window.Rows().Count()) - 1});
    window.Execute(Command::BasicInfo);
    RunAll();
    ASSERT_EQ(view.credentialRequests.size(), 2u);
    EXPECT_EQ(view.credentialRequests[1].camera, "192.168.1.51");
    EXPECT_EQ(view.information_.size(), 1u);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(window.CurrentStatus().kind, Status::Kind::LoginCancelled);
    EXPECT_TRUE(window.CurrentStatus().Bad());
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2), "No login entered for 192.168.1.51; nothing was done.");
    EXPECT_EQ(StatusText(window.CurrentStatus(), 3),
              "Keine Anmeldedaten für 192.168.1.51 eingegeben; es wurde nichts getan.");
    EXPECT_FALSE(window.OnvifReadPending());
}

// The reply's model stands in the column until a login reads the camera's own; a camera whose
// reply told none shows none.
TEST_F(RefusedLoginWindowTest, TheModelColumnShowsTheRepliesModelUntilALoginReadsOne) {
    WindowModel& window = Open();
    AnswerService("192.168.1.54", "TS-MODEL", "", "Scope Cam 5");
    AnswerService("192.168.1.55", "TS-NOMODEL");
    EXPECT_EQ(window.Cell(0, ListColumn::Model), "Scope Cam 5");
    EXPECT_EQ(window.Cell(1, ListColumn::Model), "");
    window.SetFilter("scope cam");
    EXPECT_EQ(window.ArrangedRows(), std::vector<int>{0});
    window.SetFilter("");

    window.SetSelection({0});
    window.Execute(Command::BasicInfo);
    RunAll();
    ASSERT_EQ(view.information_.size(), 1u);
    EXPECT_EQ(window.Cell(0, ListColumn::Model), "TS-1");
    EXPECT_EQ(window.Cell(1, ListColumn::Model), "");
}

TEST_F(RefusedLoginWindowTest, ALoginTickedForAllCamerasIsKeptAndUsedForTheNext) {
    storeAnswers = true;
    WindowModel& window = Open();
    AnswerService("192.168.1.52", "TS-ALL-1");
    AnswerService("192.168.1.53", "TS-ALL-2");
    window.SetSelection({0});
    view.logins.push_back(Login("admin", "right", true));
    window.Execute(Command::BasicInfo);
    RunAll();
    ASSERT_EQ(view.credentialRequests.size(), 1u);
    EXPECT_EQ(kept, std::vector<std::string>{"admin/right"});
    EXPECT_EQ(view.credentialRequests[0].keeper, CredentialsKeeper::Keyring);

    window.SetSelection({1});
    window.Execute(Command::BasicInfo);
    RunAll();
    EXPECT_EQ(view.credentialRequests.size(), 1u) << "the second camera is sent the login for all";
    EXPECT_EQ(view.information_.size(), 2u);
}

TEST_F(ChangeCheckWindowTest, AChangeNotTakenOffersTheLoginAndSendsItAgainWithTheOneEntered) {
    // Yes to entering the password; the camera still does not take it; then no, and no to the
    // broadcast.
    view.answers = {true, false, false};
    view.logins.push_back(Login("admin", "Right1"));
    const int before = TestCameras().Changes();
    SendPort8080("192.168.1.33", "DEAF-LOGIN", true);
    ASSERT_GE(view.questions.size(), 1u);
    const Question& question = view.questions[0];
    EXPECT_EQ(question.kind, Question::Kind::NotTakenPassword);
    EXPECT_EQ(question.address, "192.168.1.33");
    EXPECT_EQ(QuestionTitle(question, 2), "Change not taken");
    EXPECT_EQ(QuestionText(question, 2),
              "192.168.1.33 did not take the change. The likely reason is its password: the one sent is not "
              "the camera's.\n\nEnter the camera's user name and password and try again?");
    ExpectWordsOfEveryLanguage(question);
    ASSERT_EQ(view.credentialRequests.size(), 1u);
    EXPECT_EQ(view.credentialRequests[0].reason, CredentialsRequest::Reason::NotTaken);
    EXPECT_EQ(view.credentialRequests[0].camera, "192.168.1.33");
    EXPECT_EQ(
        CredentialsDialog(view.credentialRequests[0], 2).TopLine(),
        "192.168.1.33 did not take the change, likely for its password. Enter the camera's user name and "
        "password.");
    ASSERT_EQ(runner.tasks.size(), 1u) << "sent again, off the window thread";
    runner.RunNext();
    EXPECT_EQ(TestCameras().Changes() - before, 2);
    ASSERT_EQ(view.questions.size(), 3u);
    EXPECT_EQ(view.questions[1].kind, Question::Kind::NotTakenPassword);
    EXPECT_EQ(view.questions[2].kind, Question::Kind::ResendByBroadcast);
    EXPECT_EQ(TestCameras().Broadcasts("DEAF-LOGIN"), 0);
    EXPECT_EQ(model->CurrentStatus().kind, Status::Kind::SettingsNotTaken);
}

TEST(CredentialsDialogTest, OkRefusesALoginThatCannotBeSent) {
    CredentialsRequest request;
    request.reason = CredentialsRequest::Reason::LoginRefused;
    request.camera = "192.168.1.9";
    const CredentialsDialog dialog(request, 2);
    const struct {
        const char* user;
        std::string password;
        std::optional<std::string> refusal;
    } cases[] = {
        {"", "pw", "Enter a user name."},
        {"admin", std::string(32, 'p'), "At most 31 bytes fit here."},
        {"ad\nmin", "pw", "The user name and password cannot hold a line break."},
        {"admin", std::string(31, 'p'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        CredentialsDialog::Outcome outcome = dialog.Ok(c.user, util::SecretText(c.password), true);
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_EQ(outcome.entered.has_value(), !c.refusal);
        if (outcome.entered) {
            EXPECT_EQ(outcome.entered->login.password.View(), c.password);
            EXPECT_TRUE(outcome.entered->forAllCameras);
        }
    }
    // Every language has its own words for each text.
    for (int which = 0; which <= static_cast<int>(texts::CredentialsText::CancelButton); ++which) {
        const auto text = static_cast<texts::CredentialsText>(which);
        for (texts::LanguageIndex language = 0; language < texts::kLanguageCount; ++language) {
            EXPECT_FALSE(texts::CredentialsDialogText(language, text).empty());
            if (language != 2 && text != texts::CredentialsText::OkButton) {
                EXPECT_NE(texts::CredentialsDialogText(language, text),
                          texts::CredentialsDialogText(2, text));
            }
        }
    }
}

namespace batch {

// Test cameras listed in the window, one row each, in the order given.
class BatchWindowTest : public SharedAddressWindowTest {
protected:
    // The assignment cell of the camera's row, wherever the list has it now.
    std::string Assignment(const char* p2pId) const {
        for (int row = 0; row < static_cast<int>(model->Rows().Count()); ++row) {
            if (model->Cell(row, ListColumn::Identity) == p2pId)
                return model->Cell(row, ListColumn::Assignment);
        }
        return "(not listed)";
    }
    // Runs the batch's task, then each step it posted, then its result, noting each camera's cell
    // whenever it changes.
    std::map<std::string, std::vector<std::string>> RunBatch(const std::vector<const char*>& p2pIds) {
        std::map<std::string, std::vector<std::string>> seen;
        const auto note = [&] {
            for (const char* p2pId : p2pIds) {
                std::vector<std::string>& cells = seen[p2pId];
                const std::string cell = Assignment(p2pId);
                if (cells.empty() || cells.back() != cell) cells.push_back(cell);
            }
        };
        note();
        EXPECT_EQ(runner.tasks.size(), 1u);
        if (runner.tasks.empty()) return seen;
        EXPECT_EQ(runner.tasks.front().order, TaskRunner::Order::InOrder);
        FakeRunner::Task task = std::move(runner.tasks.front());
        runner.tasks.pop_front();
        const std::function<void()> finish = task.job();
        for (std::size_t i = 0; i < runner.posted.size(); ++i) {
            runner.posted[i]();
            note();
        }
        runner.posted.clear();
        finish();
        note();
        return seen;
    }
};

core::NetworkSettingsForm::AddressFields Fields(int a, int b, int c, int d) {
    return {a, b, c, d};
}

TEST_F(BatchWindowTest, CamerasGetAddressesUpwardsInTheShownOrderPassingOverHeldOnesAndEachSaysHowItWent) {
    heldAddresses = {{Address("192.168.1.51"), "02:00:00:00:00:51"}};
    WindowModel& window = OpenWith(
        {{"192.168.1.40", "B1"}, {"192.168.1.41", "B2"}, {"192.168.1.42", "B3"}, {"192.168.1.52", "OTHER"}});
    TestCameras().IgnoreChangesToCamera("B3");
    // Shown by address from the top: OTHER, B3, B2, B1; the three B cameras are chosen.
    window.SortBy(ListColumn::Address, false);
    window.SetSelection({0, 1, 2});
    window.Execute(Command::AssignAddresses);
    ASSERT_EQ(view.batchDialogs.size(), 1u);
    const BatchAddressRequest& request = view.batchDialogs[0];
    EXPECT_EQ(request.cameras, 3u);
    EXPECT_EQ(request.start, "192.168.1.42");
    EXPECT_EQ(request.mask, "255.255.255.0");
    EXPECT_EQ(request.gateway, "192.168.1.1");
    EXPECT_TRUE(runner.tasks.empty()) << "nothing happens before OK";

    BatchAddressDialog dialog(request);
    core::NetworkSettingsForm form;
    form.ip = Fields(192, 168, 1, 50);
    form.mask = Fields(255, 255, 255, 0);
    form.gateway = Fields(192, 168, 1, 1);
    form.dns = Fields(192, 168, 1, 2);
    form.user = "admin";
    form.password = util::SecretText("Secret1");
    ASSERT_EQ(dialog.Ok(form).step, BatchAddressDialog::Step::Close);
    window.AssignAddresses(dialog.Settings());
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2), "Assigning addresses to 3 cameras…");
    EXPECT_TRUE(window.CurrentStatus().Busy());
    EXPECT_EQ(window.State(Command::AssignAddresses), CommandState::Busy);
    window.AssignAddresses(dialog.Settings());  // a second OK meanwhile starts nothing

    const auto cells = RunBatch({"B1", "B2", "B3", "OTHER"});
    // B3 is first in the shown order; .51 is a host's and .52 another camera's.
    EXPECT_EQ(cells.at("B3"), (std::vector<std::string>{"waiting", "sent 192.168.1.50",
                                                        "failed: still answers with other settings (likely "
                                                        "its password)"}));
    EXPECT_EQ(cells.at("B2"), (std::vector<std::string>{"waiting", "sent 192.168.1.53",
                                                        "seen with the new settings (192.168.1.53)"}));
    EXPECT_EQ(cells.at("B1"), (std::vector<std::string>{"waiting", "sent 192.168.1.54",
                                                        "seen with the new settings (192.168.1.54)"}));
    EXPECT_EQ(cells.at("OTHER"), (std::vector<std::string>{""}));
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2), "2 of 3 cameras took their new addresses.");
    EXPECT_EQ(StatusText(window.CurrentStatus(), 3), "2 von 3 Kameras haben ihre neuen Adressen übernommen.");
    EXPECT_TRUE(window.CurrentStatus().Bad());
    EXPECT_FALSE(window.AssignBusy());

    EXPECT_EQ(AddressOf("B1"), "192.168.1.54");
    EXPECT_EQ(AddressOf("B2"), "192.168.1.53");
    EXPECT_EQ(AddressOf("B3"), "192.168.1.42");
    EXPECT_EQ(AddressOf("OTHER"), "192.168.1.52");
    for (const device::DeviceRecord& camera : TestCameras().Cameras()) {
        if (device::ReadText(camera.p2pId) == "B1") {
            EXPECT_EQ(device::ReadText(camera.dns), "192.168.1.2");
        }
    }
}

TEST_F(BatchWindowTest, WhatTheHandOutOrTheCheckRefusesIsSaidPerCameraAndNothingIsSent) {
    heldAddresses = {{Address("192.168.1.254"), "02:00:00:00:00:fe"}};
    WindowModel& window = OpenWith({{"192.168.1.40", "R1"}, {"192.168.1.41", "R2"}});
    window.SetSelection({0, 1});
    window.Execute(Command::AssignAddresses);
    ASSERT_EQ(view.batchDialogs.size(), 1u);
    // The test protocol carries eight bytes of password: the plan's check refuses nine.
    BatchAddressSettings settings{"192.168.1.253", "255.255.255.0", "192.168.1.1", "192.168.1.1",
                                  device::Credentials("admin", "123456789")};
    window.AssignAddresses(settings);
    const auto cells = RunBatch({"R1", "R2"});
    EXPECT_EQ(cells.at("R1").back(),
              "failed: " + texts::SettingsMessage(2, texts::SettingsFieldText::Password,
                                                  texts::SettingsProblemText::TooLongForProtocol));
    EXPECT_EQ(cells.at("R2").back(), "failed: no free address left in the subnet");
    EXPECT_EQ(TestCameras().Changes(), 0);
    EXPECT_EQ(StatusText(window.CurrentStatus(), 2), "0 of 2 cameras took their new addresses.");
}

// Every state and reason has its words in each language, with what it names filled in.
TEST(BatchCameraTextTest, EachStatusHasWordsInEveryLanguageWithItsAddressFilledIn) {
    using State = BatchCameraStatus::State;
    using Why = BatchCameraStatus::Why;
    core::PlanReason held(core::PlanProblem::HeldByHost);
    held.value = "192.168.1.77";
    held.holder = "02:00:00:00:00:77";
    const struct {
        State state;
        Why why;
        std::optional<core::PlanReason> reason;
        std::string english;
    } cases[] = {
        {State::Waiting, Why::None, {}, "waiting"},
        {State::Sent, Why::None, {}, "sent 192.168.1.77"},
        {State::Seen, Why::None, {}, "seen with the new settings (192.168.1.77)"},
        {State::WaitsForRestart, Why::None, {}, "sent 192.168.1.77; takes it at its next restart"},
        {State::Failed, Why::Gone, {}, "failed: no longer listed"},
        {State::Failed, Why::Refused, held, "failed: host 02:00:00:00:00:77 answers for 192.168.1.77"},
        {State::Failed, Why::OtherRefused, {}, "not sent: another camera did not pass the check"},
        {State::Failed, Why::NotAnswering, {}, "failed: the camera did not answer"},
        {State::Failed, Why::NotSeen, {}, "failed: not seen since 192.168.1.77 was sent"},
    };
    for (const auto& c : cases) {
        BatchCameraStatus status;
        status.state = c.state;
        status.why = c.why;
        status.reason = c.reason;
        status.address = "192.168.1.77";
        EXPECT_EQ(BatchCameraText(status, 2), c.english);
        for (texts::LanguageIndex language = 0; language < texts::kLanguageCount; ++language) {
            const std::string text = BatchCameraText(status, language);
            EXPECT_EQ(text.find('%'), std::string::npos) << text;
            const bool namesAddress = c.english.find("192.168.1.77") != std::string::npos;
            EXPECT_EQ(text.find("192.168.1.77") != std::string::npos, namesAddress) << text;
            if (language != 2) {
                EXPECT_NE(text, c.english) << language;
            }
        }
    }
}

}  // namespace batch

}  // namespace
}  // namespace korvane::window
