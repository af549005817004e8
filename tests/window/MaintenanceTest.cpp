// Restart, clock and password of the selected cameras in the window model: when the entries are
// there, the flows on the fake runner against the test protocol's device services, and the words
// the status line and the failures' message find for each result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "device/DeviceRecord.h"
#include "platform/LocalAddressTable.h"
#include "platform/NeighbourProbe.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "protocols/onvif/WsDiscovery.h"
#include "tests/registry/testproto/TestService.h"
#include "tests/window/FakeWindow.h"
#include "window/ClockDialog.h"
#include "window/PasswordDialog.h"
#include "window/WindowModel.h"

namespace korvane::window {
namespace {

using testing::FakeRunner;
using testing::FakeView;
using namespace std::chrono_literals;

class MaintenanceWindowTest : public ::testing::Test {
protected:
    MaintenanceWindowTest() {
        m_folder = std::filesystem::temp_directory_path() /
                   ("korvane-maintenance-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "sys.ini") << "[SYSTEM]\nLANGUAGE=2\n";
        WindowModelOptions options;
        options.settingsPath = m_folder / "sys.ini";
        options.ipMatchCredentials = [] { return device::Credentials{"admin", "secret"}; };
        const auto computer = std::make_shared<platform::FixedAddressSource>(
            std::vector<platform::AddressRow>{{*platform::ParseDottedQuad("192.168.1.100"),
                                               *platform::ParseDottedQuad("255.255.255.0"), 2, "eth0"}});
        options.deviceListOptions.channelAddresses = computer;
        options.deviceListOptions.subnetAddresses = computer;
        options.deviceListOptions.neighbourProbe =
            std::make_shared<platform::FixedNeighbourProbe>(std::map<std::uint32_t, std::string>{});
        options.deviceListOptions.captureHelper.clear();
        // A restart that is never seen is given up after this.
        options.restartWait = 600ms;
        model = std::make_unique<WindowModel>(std::move(options), runner, view);
    }
    ~MaintenanceWindowTest() override {
        model.reset();
        std::filesystem::remove_all(m_folder);
    }

    // A camera of `protocol` answers; the test protocol's with a device service of its own
    // unless `serviceGone`.
    void Answer(std::int32_t protocol, const std::string& ip, const std::string& p2pId,
                bool serviceGone = false, const std::string& password = "") {
        device::DeviceEntry entry{};
        entry.record = device::EmptyRecord();
        device::WriteText(entry.record.ip, ip);
        device::WriteText(entry.record.mask, "255.255.255.0");
        device::WriteText(entry.record.p2pId, p2pId);
        entry.protocol = protocol;
        entry.identity = p2pId;
        if (protocol == testproto::kProtocolTestService && !serviceGone)
            services->Add(p2pId, entry.record, false, password);
        model->Devices().AddEntry(entry);
        model->DrawNewRows();
    }
    // Runs every task queued, and those they queue.
    void RunAll() {
        while (!runner.tasks.empty()) runner.RunNext();
    }
    std::string StatusLine() const { return StatusText(model->CurrentStatus(), 2); }

    std::shared_ptr<testproto::TestServices> services = testproto::RegisteredTestServices();
    FakeRunner runner;
    FakeView view;
    std::unique_ptr<WindowModel> model;

private:
    std::filesystem::path m_folder;
};

TEST_F(MaintenanceWindowTest, EntriesAreThereForRowsWhoseProtocolCanAndSayWhyNotForTheOthers) {
    Answer(testproto::kProtocolTestService, "192.168.1.41", "TS-A1");
    Answer(dh::kProtocolDh, "192.168.1.51", "DH-A1");
    Answer(moi::kProtocolMoi, "192.168.1.52", "MOI-A1");
    Answer(onvif::kProtocolOnvif, "192.168.1.53", "urn:uuid:a1");
    struct Case {
        std::vector<int> selection;
        Command command;
        CommandState state;
        std::string why;
    };
    const std::vector<Case> cases = {
        {{}, Command::Restart, CommandState::Unavailable, ""},
        {{0}, Command::Restart, CommandState::Ready, ""},
        {{0, 3}, Command::SetClock, CommandState::Ready, ""},
        {{3}, Command::ChangePassword, CommandState::Ready, ""},
        {{1}, Command::Restart, CommandState::Unavailable, "DH cameras have no restart request"},
        {{1}, Command::SetClock, CommandState::Unavailable, "DH cameras have no clock request"},
        {{0, 2}, Command::ChangePassword, CommandState::Unavailable, "MO_I cameras have no password request"},
    };
    for (const Case& c : cases) {
        model->SetSelection(c.selection);
        EXPECT_EQ(model->State(c.command), c.state) << c.why;
        EXPECT_EQ(model->WhyUnavailable(c.command), c.why);
    }
    model->SetSelection({1});
    model->Execute(Command::Restart);
    EXPECT_TRUE(view.questions.empty());
    model->ChangeLanguage(3);
    RunAll();  // the search again
    Answer(dh::kProtocolDh, "192.168.1.51", "DH-A1");
    model->SetSelection({0});
    EXPECT_EQ(model->WhyUnavailable(Command::Restart), "DH-Kameras kennen keinen Neustart-Befehl");
}

TEST_F(MaintenanceWindowTest, RestartIsAskedWithTheCountAndEachCameraIsWatchedUntilItAnswersAgain) {
    Answer(testproto::kProtocolTestService, "192.168.1.41", "TS-B1");
    Answer(testproto::kProtocolTestService, "192.168.1.42", "TS-B2");
    services->GoesSilentAtRestart("TS-B1", 1);
    services->GoesSilentAtRestart("TS-B2", 2);
    model->SetSelection({0, 1});
    // The services are shared by every test of the program.
    const std::size_t before = services->Calls().size();

    model->Execute(Command::Restart);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].kind, Question::Kind::RestartCameras);
    EXPECT_EQ(
        QuestionText(view.questions[0], 2),
        "Restart the 2 selected cameras now?\n\nThey do not answer while they restart, which can take two "
        "minutes.");
    EXPECT_TRUE(runner.tasks.empty()) << "no means nothing is sent";

    view.answerYes = true;
    model->Execute(Command::Restart);
    runner.RunNext();  // the stored login
    EXPECT_EQ(StatusLine(), "Restarting 2 cameras; waiting for them to answer again…");
    EXPECT_TRUE(model->CurrentStatus().Busy());
    EXPECT_EQ(model->State(Command::Restart), CommandState::Busy);
    runner.RunNext();
    EXPECT_EQ(StatusLine(), "Restarted 2 of 2 cameras.");
    EXPECT_FALSE(model->CurrentStatus().Bad());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(model->State(Command::Restart), CommandState::Ready);
    const std::vector<std::string> calls = services->Calls();
    EXPECT_EQ(std::count(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end(), "restart admin"),
              2);
}

TEST_F(MaintenanceWindowTest, ACameraThatRefusesTheStoredLoginAsksForOneAndIsDoneWithIt) {
    Answer(testproto::kProtocolTestService, "192.168.1.43", "TS-R1", false, "its-own");
    services->GoesSilentAtRestart("TS-R1", 1);
    model->SetSelection({0});
    view.answerYes = true;
    view.logins.push_back(CredentialsEntered{device::Credentials{"admin", "its-own"}, false});

    model->Execute(Command::Restart);
    RunAll();
    ASSERT_EQ(view.credentialRequests.size(), 1u);
    EXPECT_EQ(view.credentialRequests[0].reason, CredentialsRequest::Reason::LoginRefused);
    EXPECT_EQ(view.credentialRequests[0].camera, "192.168.1.43");
    EXPECT_EQ(view.credentialRequests[0].user, "admin");
    EXPECT_EQ(StatusLine(), "192.168.1.43 restarted and answers again.");

    // The login entered is that camera's from now on: the clock is set without asking again.
    model->Execute(Command::SetClock);
    ASSERT_EQ(view.clockDialogs.size(), 1u);
    model->SetClocks(std::nullopt);
    RunAll();
    EXPECT_EQ(view.credentialRequests.size(), 1u);
    EXPECT_FALSE(model->CurrentStatus().Bad()) << StatusLine();
}

TEST_F(MaintenanceWindowTest, SeveralCamerasOfWhichSomeFailAreCountedAndListedWithTheirReasons) {
    Answer(testproto::kProtocolTestService, "192.168.1.41", "TS-C1");
    Answer(testproto::kProtocolTestService, "192.168.1.42", "TS-C2");        // never falls silent
    Answer(testproto::kProtocolTestService, "192.168.1.43", "TS-C3", true);  // gone
    services->GoesSilentAtRestart("TS-C1", 1);
    model->SetSelection({0, 1, 2});
    view.answerYes = true;
    model->Execute(Command::Restart);
    RunAll();

    EXPECT_EQ(StatusLine(), "Restarted 1 of 3 cameras; 1 did not answer; 1 failed.");
    EXPECT_TRUE(model->CurrentStatus().Bad());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(TitleText(view.messages[0].title, 2), "Restart camera");
    EXPECT_EQ(MessageText(view.messages[0], 2),
              "Not done on 2 of 3 cameras:\n"
              "192.168.1.42: the restart was sent, but it was not seen to fall silent and answer again.\n"
              "192.168.1.43: The camera's device service cannot be reached. Nothing was changed.");
}

TEST_F(MaintenanceWindowTest, TheClockDialogSendsOursOrAnNtpServerAndTheResultIsReadBack) {
    Answer(testproto::kProtocolTestService, "192.168.1.41", "TS-D1");
    model->SetSelection({0});
    model->Execute(Command::SetClock);
    ASSERT_EQ(view.clockDialogs.size(), 1u);
    EXPECT_EQ(view.clockDialogs[0].count, 1u);

    ClockDialog refused(*model);
    EXPECT_FALSE(refused.Ok(true, "ntp;reboot"));
    EXPECT_FALSE(refused.Ok(true, ""));
    EXPECT_TRUE(runner.tasks.empty());
    EXPECT_TRUE(refused.Ok(true, "pool.example.org"));
    RunAll();
    EXPECT_EQ(StatusLine(), "192.168.1.41 now keeps its clock by the NTP server pool.example.org.");

    model->Execute(Command::SetClock);
    ClockDialog ours(*model);
    EXPECT_TRUE(ours.Ok(false, "ignored;"));
    RunAll();
    EXPECT_EQ(StatusLine(), "Clock set on 192.168.1.41 to this computer's (UTC); it reads back 0 s off.");
    const std::vector<std::string> calls = services->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ntp pool.example.org admin"), calls.end());
    EXPECT_EQ(calls.back(), "clock admin");
}

TEST_F(MaintenanceWindowTest, ThePasswordDialogOpensWithTheStoredUserAndLogsInWithWhatIsTyped) {
    Answer(testproto::kProtocolTestService, "192.168.1.41", "TS-E1");
    model->SetSelection({0});
    model->Execute(Command::ChangePassword);
    EXPECT_TRUE(view.passwordDialogs.empty()) << "it waits for the stored login's user";
    runner.RunNext();
    ASSERT_EQ(view.passwordDialogs.size(), 1u);
    EXPECT_EQ(view.passwordDialogs[0].user, "admin");

    PasswordDialog dialog(*model);
    const auto refusal = dialog.Ok({"operator", "old", "new-one", "new-two"});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->field, PasswordDialog::Field::Again);
    EXPECT_TRUE(runner.tasks.empty());
    EXPECT_FALSE(dialog.Ok({"operator", "old", "new-one", "new-one"}));
    EXPECT_EQ(StatusLine(), "Changing the password on 192.168.1.41…");
    RunAll();
    EXPECT_EQ(StatusLine(), "Password changed on 192.168.1.41 and checked with a login.");
    EXPECT_EQ(services->Calls().back(), "password operator");
    EXPECT_TRUE(services->LogsIn("TS-E1", "new-one"));
}

// The window's own login (admin/secret) changed on the cameras that took it: the next call to them
// is not refused; a camera that refused the change keeps the old one.
TEST_F(MaintenanceWindowTest, AfterItsPasswordChangedTheWindowLogsInWithTheNewOne) {
    Answer(testproto::kProtocolTestService, "192.168.1.44", "TS-N1", false, "secret");
    Answer(testproto::kProtocolTestService, "192.168.1.45", "TS-N2", false, "secret");
    Answer(testproto::kProtocolTestService, "192.168.1.46", "TS-N3", false, "other");
    model->SetSelection({0, 1, 2});
    model->Execute(Command::ChangePassword);
    RunAll();
    ASSERT_EQ(view.passwordDialogs.size(), 1u);
    EXPECT_FALSE(PasswordDialog(*model).Ok({"admin", "secret", "fresh", "fresh"}));
    RunAll();
    EXPECT_TRUE(services->LogsIn("TS-N1", "fresh") && services->LogsIn("TS-N2", "fresh"));
    EXPECT_TRUE(services->LogsIn("TS-N3", "other"));

    view.answerYes = true;
    for (const int row : {0, 1}) {
        model->SetSelection({row});
        model->Execute(Command::SetClock);
        model->SetClocks(std::nullopt);
        RunAll();
        EXPECT_TRUE(view.credentialRequests.empty()) << row;
        EXPECT_FALSE(model->CurrentStatus().Bad()) << row << ": " << StatusLine();
    }
    model->SetSelection({2});
    model->Execute(Command::SetClock);
    model->SetClocks(std::nullopt);
    RunAll();
    EXPECT_EQ(view.credentialRequests.size(), 1u) << "its login is still the stored one, which it refuses";
}

TEST(PasswordDialogTest, TheFormIsRefusedAtItsFirstWrongField) {
    using Field = PasswordDialog::Field;
    using Text = texts::PasswordDialogText;
    const std::string tooLong(32, 'x');
    struct Case {
        PasswordDialog::Form form;
        Field field;
        Text problem;
    };
    const std::vector<Case> cases = {
        {{"", "old", "new", "new"}, Field::User, Text::NoUser},
        {{tooLong, "old", "new", "new"}, Field::User, Text::TooLong},
        {{"admin", "o\nld", "new", "new"}, Field::Current, Text::NotText},
        {{"admin", "old", "", ""}, Field::New, Text::NewEmpty},
        {{"admin", "old", tooLong, tooLong}, Field::New, Text::TooLong},
        {{"admin", "old", "new", "New"}, Field::Again, Text::Differ},
    };
    for (const Case& c : cases) {
        const auto refusal = PasswordDialog::Check(c.form);
        ASSERT_TRUE(refusal) << c.form.user << "/" << c.form.newPassword;
        EXPECT_EQ(refusal->field, c.field);
        EXPECT_EQ(refusal->problem, c.problem);
    }
    EXPECT_EQ(texts::PasswordDialog(2, Text::TooLong, PasswordDialog::Check(cases[1].form)->limit),
              "At most 31 bytes fit here.");
    EXPECT_FALSE(PasswordDialog::Check({"admin", "", "new", "new"})) << "a camera may have no password yet";
}

TEST(MaintenanceStatusTest, EachResultHasItsWords) {
    const auto outcome = [](core::MaintenanceResult result,
                            std::optional<protocols::ServiceErrorKind> error = {}) {
        core::MaintenanceOutcome made;
        made.result = result;
        if (error) made.error = protocols::ServiceError{*error, "Sender not authorized"};
        return made;
    };
    using R = core::MaintenanceResult;
    using E = protocols::ServiceErrorKind;
    struct Case {
        MaintenanceJob job;
        std::vector<core::MaintenanceOutcome> outcomes;
        std::string english;
        std::string german;
    };
    const std::vector<Case> cases = {
        {MaintenanceJob::Restart,
         {outcome(R::Done)},
         "192.168.1.21 restarted and answers again.",
         "192.168.1.21 wurde neu gestartet und antwortet wieder."},
        {MaintenanceJob::ChangePassword,
         {outcome(R::Failed, E::LoginRefused)},
         "192.168.1.21: Login refused: the camera refused the user name or password. Nothing was changed.",
         "192.168.1.21: Anmeldung abgelehnt: Die Kamera hat den Benutzernamen oder das Passwort abgelehnt. "
         "Es "
         "wurde nichts geändert."},
        {MaintenanceJob::ChangePassword,
         {outcome(R::NotConfirmed)},
         "192.168.1.21: the new password was sent, but a login with it was refused.",
         "192.168.1.21: das neue Passwort wurde gesendet, aber eine Anmeldung damit wurde abgelehnt."},
        {MaintenanceJob::SetClock,
         {outcome(R::Done), outcome(R::Done), outcome(R::Failed, E::Timeout)},
         "Clock set on 2 of 3 cameras; 1 did not answer.",
         "Uhr auf 2 von 3 Kameras gestellt; keine Antwort von 1."},
        {MaintenanceJob::ChangePassword,
         {outcome(R::Done), outcome(R::Failed, E::Fault)},
         "Password changed and checked on 1 of 2 cameras; 1 failed.",
         "Passwort auf 1 von 2 Kameras geändert und geprüft; bei 1 misslungen."},
    };
    for (const Case& c : cases) {
        MaintenanceReport report;
        report.job = c.job;
        int host = 21;
        for (const core::MaintenanceOutcome& one : c.outcomes)
            report.cameras.push_back({"192.168.1." + std::to_string(host++), one});
        EXPECT_EQ(MaintenanceStatusText(report, 2), c.english);
        EXPECT_EQ(MaintenanceStatusText(report, 3), c.german);
        EXPECT_FALSE(MaintenanceStatusText(report, 0).empty());
        EXPECT_NE(MaintenanceStatusText(report, 0), MaintenanceStatusText(report, 1));
    }
}

}  // namespace
}  // namespace korvane::window
