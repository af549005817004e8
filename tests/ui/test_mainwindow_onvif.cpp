// The dialogs of an ONVIF row in the lab (segment 0: 192.168.1.100/24): korvane-camsim plays the
// cameras' device services, and its log shows what reached them.
#include <QCheckBox>
#include <QPushButton>

#include "faces/qt/CBaseParamDlg.h"
#include "faces/qt/CCredentialsDlg.h"
#include "faces/qt/CNetCfgDlg.h"
#include "faces/qt/IpAddressEdit.h"
#include "res/Resources.h"
#include "settings/Settings.h"
#include "tests/ui/MainWindowLab.h"

namespace korvane::testing {
namespace {

using ui::CBaseParamDlg;
using ui::CKorvaneDlg;
using ui::CNetCfgDlg;

// The number becomes the last two digits of the URN as well as the last octet of the camera's
// address: Endpoint(21) names 192.168.1.21. No padding is done, so n must have two digits to match
// the endpoints in the table below.
QString Endpoint(int n) {
    return QStringLiteral("urn:uuid:6b6f7276-616e-4500-8000-0000000000%1").arg(n);
}

// .21 takes the window's login; .22 another password; .24 only HTTP Basic; .23 takes new settings
// at its next restart.
const QString kOnvifCameras = QStringLiteral(R"([
  {"protocol": "onvif", "ip": "192.168.1.21", "mask": "255.255.255.0", "gateway": "192.168.1.1",
   "dns": "192.168.1.2", "httpPort": 8080, "name": "Gate",
   "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000021", "auth": "digest",
   "user": "operator", "password": "secret", "manufacturer": "Lab Works", "model": "KSIM-200",
   "firmware": "1.2.3", "serial": "SER-21", "hardwareId": "HW-21"},
  {"protocol": "onvif", "ip": "192.168.1.22", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000022",
   "auth": "digest", "user": "operator", "password": "another"},
  {"protocol": "onvif", "ip": "192.168.1.24", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000024",
   "auth": "basic", "user": "operator", "password": "secret"},
  {"protocol": "onvif", "ip": "192.168.1.23", "mask": "255.255.255.0",
   "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000023", "auth": "wsse",
   "user": "operator", "password": "secret", "rebootNeeded": true}
])");

class OnvifWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        WriteIni("[SYSTEM]\nLANGUAGE=2\n");
        m_ipMatchCredentials = [] {
            device::Credentials credentials;
            credentials.user = "operator";
            credentials.password = util::SecretText("secret");
            return credentials;
        };
        m_cameras = StartCameras(0, Cameras());
    }
    virtual QString Cameras() const { return kOnvifCameras; }

    // Chooses the camera's row and the context menu's entry `entry` (0: basic information,
    // 1: network settings), with the mouse and the keyboard; `inspect` gets the dialog or message
    // box that opens once the camera has answered. False when none opened.
    bool FromTheMenu(int entry, const QString& endpoint, std::function<void(QWidget*)> inspect) {
        // A missing row ends the call before anything is clicked, so false can mean no row as well
        // as no dialog.
        const int row = RowOf(endpoint);
        if (row < 0) return false;
        SelectOnly(row);
        bool opened = false;
        // Each callback is registered before the input that leads to it: the outer one before the
        // right click, the inner one before Return. Registered later, a popup could open with
        // nothing waiting for it. The inner callback can run after the outer one has returned, so
        // it takes its own copy of `inspect`.
        WhenOpen([&, entry, inspect](QWidget* popup) {
            WhenOpen([&opened, inspect](QWidget* shown) {
                opened = true;
                inspect(shown);
            });
            // The first Down selects the first entry, hence one press more than the index: entry 0
            // takes one Down, entry 1 takes two.
            for (int i = 0; i <= entry; ++i) QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        ClickList(Qt::RightButton, RowPoint(row));
        // `opened` is set before `inspect` runs. An ASSERT that fails inside `inspect` leaves just
        // that lambda, so this still returns true while the test is recorded as failed.
        return WaitUntil([&] { return opened; }, kRoundTripWait);
    }

    // Types into a line of the dialog as a person does: a click into it, its text chosen, typed over.
    static void TypeOver(QWidget* dialog, QLineEdit* field, const QString& text) {
        // The click goes to the window at the field's mapped position, not straight to the field,
        // so a field covered by another control would not get it.
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                          field->mapTo(dialog, field->rect().center()));
        // Sent to the window, so it reaches whichever widget has the focus; the click before it
        // must have put the focus in this field. The keys that follow then replace the selected
        // text.
        QTest::keyClick(dialog->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }
    // Uses the same route through the window as TypeOver, so the button has to be reachable at its
    // centre.
    static void ClickOk(QWidget* dialog, QWidget* ok) {
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, ok->mapTo(dialog, ok->rect().center()));
    }
    // The message box's text, then its OK.
    static QString Acknowledge(QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        // Another kind of window gives a marker with its class name, so the caller's text
        // comparison fails and shows what opened instead.
        if (box == nullptr)
            return QStringLiteral("<no message box: %1>").arg(shown->metaObject()->className());
        // Read before the click, since the box may be gone once OK has closed it.
        const QString text = box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        return text;
    }

    // The settings dialog of `endpoint` opened, a new last address byte and the login's password
    // typed, and OK: the message the window then shows.
    QString ChangeAndAcknowledge(const QString& endpoint, const QString& lastByte) {
        QString message;
        const bool opened = FromTheMenu(1, endpoint, [&](QWidget* shown) {
            auto* settings = qobject_cast<CNetCfgDlg*>(shown);
            ASSERT_NE(settings, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            TypeOver(shown, qobject_cast<ui::IpAddressEdit*>(settings->Control(CNetCfgDlg::kIdIp))->Field(3),
                     lastByte);
            TypeOver(shown, qobject_cast<QLineEdit*>(settings->Control(CNetCfgDlg::kIdPassword)), "secret");
            WhenOpen([&](QWidget* box) { message = Acknowledge(box); }, shown);
            ClickOk(shown, settings->Control(CNetCfgDlg::kIdOk));
        });
        if (!opened) return QStringLiteral("<no settings dialog>");
        if (!WaitUntil([&] { return !message.isEmpty(); }, kRoundTripWait))
            return QStringLiteral("<no message>");
        return message;
    }

    std::unique_ptr<Camsim> m_cameras;
};

TEST_F(OnvifWindowTest, BasicInformationShowsTheFiveFieldsTheCameraGivesOrSaysWhyNot) {
    OpenWindow();
    ASSERT_TRUE(WaitForRow(Endpoint(21)) && WaitForRow(Endpoint(22)) && WaitForRow(Endpoint(24)));

    QStringList labels, values;
    ASSERT_TRUE(FromTheMenu(0, Endpoint(21), [&](QWidget* shown) {
        auto* info = qobject_cast<CBaseParamDlg*>(shown);
        ASSERT_NE(info, nullptr);
        const auto text = [info](int id) {
            auto* label = qobject_cast<QLabel*>(info->Control(id));
            return label != nullptr ? label->text() : QStringLiteral("<none>");
        };
        for (int id = CBaseParamDlg::kIdManufacturer; id <= CBaseParamDlg::kIdHardwareId; ++id) {
            values << text(id);
            labels << text(id + CBaseParamDlg::kOnvifLabelOffset);
        }
        EXPECT_EQ(info->windowTitle(), "Basic Information");
        QTest::keyClick(shown, Qt::Key_Escape);
    }));
    EXPECT_EQ(values, (QStringList{"Lab Works", "KSIM-200", "1.2.3", "SER-21", "HW-21"}));
    EXPECT_EQ(labels,
              (QStringList{"Manufacturer", "Model", "Firmware version", "Serial number", "Hardware ID"}));
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=GetDeviceInformation", "auth=digest", "status=200"}), 1);
    // Once read, the list shows the model, serial number and firmware in their columns, and the
    // whole identity fits its column.
    EXPECT_EQ(Cell(Endpoint(21), 6), "KSIM-200");
    EXPECT_EQ(Cell(Endpoint(21), 7), "SER-21");
    EXPECT_EQ(Cell(Endpoint(21), 8), "1.2.3");
    EXPECT_EQ(Cell(Endpoint(21), 4), "ONVIF");
    EXPECT_EQ(Cell(Endpoint(22), 6), "KSIM-100") << "not logged in: the model its reply's scope tells";
    EXPECT_GE(List()->columnWidth(3), List()->fontMetrics().horizontalAdvance(Endpoint(21)));

    QString message;
    ASSERT_TRUE(FromTheMenu(0, Endpoint(24), [&](QWidget* shown) { message = Acknowledge(shown); }));
    EXPECT_EQ(message,
              "The camera offers only a login that would send the password in the clear (HTTP Basic), so the "
              "password was not sent. Nothing was changed.");
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"auth=basic"}), 0) << "the password never goes in the clear";
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=Set"}), 0);
    EXPECT_FALSE(Window().OnvifReadPending());
}

// .22 refuses the window's login: the credentials dialog names it; Cancel ends it on the status
// line, and the password typed there the next time makes Basic Information show.
TEST_F(OnvifWindowTest, ARefusedLoginAsksInTheCredentialsDialogAndTheRightPasswordShowsTheCamera) {
    OpenWindow();
    ASSERT_TRUE(WaitForRow(Endpoint(22)));

    ASSERT_TRUE(FromTheMenu(0, Endpoint(22), [&](QWidget* shown) {
        auto* dialog = qobject_cast<ui::CCredentialsDlg*>(shown);
        ASSERT_NE(dialog, nullptr) << shown->metaObject()->className();
        ClickOk(shown, dialog->Control(ui::CCredentialsDlg::kIdCancel));
    }));
    ASSERT_TRUE(WaitUntil([&] {
        return Window().StatusLine()->text() == "No login entered for 192.168.1.22; nothing was done.";
    })) << Window().StatusLine()->text();

    QStringList lines;
    bool forAllShown = false;
    QString serial;
    ASSERT_TRUE(FromTheMenu(0, Endpoint(22), [&](QWidget* shown) {
        auto* dialog = qobject_cast<ui::CCredentialsDlg*>(shown);
        ASSERT_NE(dialog, nullptr) << shown->metaObject()->className();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        for (const int id : {ui::CCredentialsDlg::kIdTopLine, ui::CCredentialsDlg::kIdKeptLine})
            lines << qobject_cast<QLabel*>(dialog->Control(id))->text();
        lines << dialog->windowTitle()
              << qobject_cast<QLineEdit*>(dialog->Control(ui::CCredentialsDlg::kIdUser))->text();
        forAllShown = dialog->Control(ui::CCredentialsDlg::kIdForAll)->isVisible();
        auto* password = qobject_cast<QLineEdit*>(dialog->Control(ui::CCredentialsDlg::kIdPassword));
        TypeOver(shown, password, "another");
        EXPECT_EQ(password->text().count(u'a'), 0) << "the field's own text holds no password";
        WhenOpen(
            [&](QWidget* info) {
                auto* basic = qobject_cast<CBaseParamDlg*>(info);
                ASSERT_NE(basic, nullptr) << info->metaObject()->className();
                serial = qobject_cast<QLabel*>(basic->Control(CBaseParamDlg::kIdSerialNumber))->text();
                QTest::keyClick(info, Qt::Key_Escape);
            },
            shown);
        QTest::keyClick(password, Qt::Key_Return);
    }));
    EXPECT_EQ(lines,
              (QStringList{"192.168.1.22 refused the login. Enter the camera's user name and password.",
                           "Used for this camera only, until Korvane closes.", "Credentials", "operator"}));
    EXPECT_TRUE(forAllShown);
    ASSERT_TRUE(WaitUntil([&] { return !serial.isEmpty(); }, kRoundTripWait)) << "no basic information";
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=GetDeviceInformation", "auth=digest", "status=200"}), 1);
}

// The menu's dialog: no keyring in the lab, so the login is kept until Korvane closes, and it is
// used at once.
TEST_F(OnvifWindowTest, CredentialsEnteredFromTheMenuAreKeptUntilKorvaneClosesAndUsed) {
    OpenWindow();
    ASSERT_TRUE(WaitForRow(Endpoint(22)));
    const int row = RowOf(Endpoint(22));
    QStringList lines;
    WhenOpen([&](QWidget* popup) {
        const QStringList entries = ActionTexts(popup);
        ASSERT_EQ(entries.last(), "Credentials…");
        WhenOpen([&](QWidget* shown) {
            auto* dialog = qobject_cast<ui::CCredentialsDlg*>(shown);
            ASSERT_NE(dialog, nullptr) << shown->metaObject()->className();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            for (const int id : {ui::CCredentialsDlg::kIdTopLine, ui::CCredentialsDlg::kIdKeptLine})
                lines << qobject_cast<QLabel*>(dialog->Control(id))->text();
            EXPECT_FALSE(dialog->Control(ui::CCredentialsDlg::kIdForAll)->isVisible());
            // By keys, as the menu's own right click still holds the mouse: the password has the
            // focus, the user name is one field back.
            EXPECT_EQ(dialog->focusWidget(), dialog->Control(ui::CCredentialsDlg::kIdPassword));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(dialog->focusWidget(), dialog->Control(ui::CCredentialsDlg::kIdUser));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dialog->focusWidget(), "operator");
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(dialog->focusWidget(), "another");
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        // Down from the top, past the separator, which the keys skip.
        for (qsizetype i = 0; i < entries.size() - 1; ++i) QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    ClickList(Qt::RightButton, RowPoint(row));
    ASSERT_TRUE(WaitUntil([&] {
        return Window().StatusLine()->text() ==
               "User name and password kept until Korvane closes (no keyring answers).";
    })) << Window().StatusLine()->text();
    EXPECT_EQ(lines, (QStringList{"The user name and password that IP match and the ONVIF requests use.",
                                  "No keyring answers: kept only until Korvane closes."}));
    EXPECT_EQ(settings::LoadIpMatchUser(IniPath()), "admin")
        << "nothing is written to sys.ini without a keyring";

    // .22 takes that login: Basic Information shows without a question.
    QString serial;
    ASSERT_TRUE(FromTheMenu(0, Endpoint(22), [&](QWidget* shown) {
        auto* basic = qobject_cast<CBaseParamDlg*>(shown);
        ASSERT_NE(basic, nullptr) << shown->metaObject()->className();
        serial = qobject_cast<QLabel*>(basic->Control(CBaseParamDlg::kIdSerialNumber))->text();
        QTest::keyClick(shown, Qt::Key_Escape);
    }));
    EXPECT_FALSE(serial.isEmpty());
}

TEST_F(OnvifWindowTest, NetworkSettingsOpenWithTheCamerasOwnAndOkMovesItWithTheLoginTyped) {
    OpenWindow();
    ASSERT_TRUE(WaitForRow(Endpoint(21)));

    // A wrong password first: refused, nothing set, and the login is asked for; then the right one.
    {
        const char* password = "wrong";
        QStringList shownSettings;
        QString asked;
        int setsBeforeTheLogin = -1;
        ASSERT_TRUE(FromTheMenu(1, Endpoint(21), [&](QWidget* shown) {
            auto* settings = qobject_cast<CNetCfgDlg*>(shown);
            ASSERT_NE(settings, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            for (int id :
                 {CNetCfgDlg::kIdIp, CNetCfgDlg::kIdMask, CNetCfgDlg::kIdGateway, CNetCfgDlg::kIdDns})
                shownSettings << QString::fromStdString(
                    qobject_cast<ui::IpAddressEdit*>(settings->Control(id))->Text());
            shownSettings << qobject_cast<QLineEdit*>(settings->Control(CNetCfgDlg::kIdPort))->text()
                          << (qobject_cast<QCheckBox*>(settings->Control(CNetCfgDlg::kIdDhcp))->isChecked()
                                  ? "dhcp"
                                  : "fixed")
                          << qobject_cast<QLineEdit*>(settings->Control(CNetCfgDlg::kIdUser))->text();
            TypeOver(shown, qobject_cast<ui::IpAddressEdit*>(settings->Control(CNetCfgDlg::kIdIp))->Field(3),
                     "41");
            TypeOver(shown, qobject_cast<QLineEdit*>(settings->Control(CNetCfgDlg::kIdPassword)), password);
            WhenOpen(
                [&](QWidget* login) {
                    auto* dialog = qobject_cast<ui::CCredentialsDlg*>(login);
                    ASSERT_NE(dialog, nullptr) << login->metaObject()->className();
                    setsBeforeTheLogin = m_cameras->OnvifRequestsWith({"onvif=Set"});
                    asked = qobject_cast<QLabel*>(dialog->Control(ui::CCredentialsDlg::kIdTopLine))->text();
                    TypeOver(login,
                             qobject_cast<QLineEdit*>(dialog->Control(ui::CCredentialsDlg::kIdPassword)),
                             "secret");
                    ClickOk(login, dialog->Control(ui::CCredentialsDlg::kIdOk));
                },
                shown);
            ClickOk(shown, settings->Control(CNetCfgDlg::kIdOk));
        }));
        EXPECT_EQ(shownSettings, (QStringList{"192.168.1.21", "255.255.255.0", "192.168.1.1", "192.168.1.2",
                                              "8080", "fixed", "operator"}));
        ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }, kRoundTripWait));
        EXPECT_EQ(asked, "192.168.1.21 refused the login. Enter the camera's user name and password.");
        EXPECT_EQ(setsBeforeTheLogin, 0) << "nothing was set with the wrong password";
    }
    // The list is searched again and finds the camera at its new address.
    ASSERT_TRUE(WaitUntil([&] { return Shows(Endpoint(21), 2, "192.168.1.41:8080"); }, kRoundTripWait))
        << Cell(Endpoint(21), 2);
    EXPECT_EQ(
        m_cameras->OnvifRequestsWith({"onvif=SetNetworkInterfaces", "ipv4=192.168.1.41/24", "auth=digest"}),
        1);
}

TEST_F(OnvifWindowTest, SettingsTakenAtTheNextRestartAskWhetherToRestartNow) {
    OpenWindow();
    ASSERT_TRUE(WaitForRow(Endpoint(23)));

    // No comes first because it leaves the camera at .23, and the second pass can start from the
    // same row. After Yes it restarts and moves to .43.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        QString question, note;
        ASSERT_TRUE(FromTheMenu(1, Endpoint(23), [&](QWidget* shown) {
            auto* settings = qobject_cast<CNetCfgDlg*>(shown);
            ASSERT_NE(settings, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            TypeOver(shown, qobject_cast<ui::IpAddressEdit*>(settings->Control(CNetCfgDlg::kIdIp))->Field(3),
                     "43");
            TypeOver(shown, qobject_cast<QLineEdit*>(settings->Control(CNetCfgDlg::kIdPassword)), "secret");
            // Armed before OK, as the question follows from it. `answer` is copied because it
            // belongs to this pass, while the texts are written to the variables outside.
            WhenOpen(
                [&, answer](QWidget* box) {
                    auto* messageBox = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(messageBox, nullptr);
                    // Read before the click below closes the box.
                    question = messageBox->text();
                    QTest::mouseClick(messageBox->button(answer), Qt::LeftButton);
                    // Armed once the question is gone: the note's box may take its place in memory.
                    if (answer == QMessageBox::No)
                        WhenOpen([&](QWidget* after) { note = Acknowledge(after); });
                },
                shown);
            ClickOk(shown, settings->Control(CNetCfgDlg::kIdOk));
        }));
        ASSERT_TRUE(WaitUntil([&] { return !question.isEmpty(); }, kRoundTripWait));
        EXPECT_EQ(question, "The camera takes the new settings only when it restarts.\n\nRestart it now?");
        if (answer == QMessageBox::No) {
            ASSERT_TRUE(WaitUntil([&] { return !note.isEmpty(); }));
            EXPECT_EQ(note, "The camera took the new settings; they take effect when it restarts.");
            // Declining must send no restart, and the row must keep the old address although the
            // camera has accepted the new one.
            EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=SystemReboot"}), 0);
            EXPECT_TRUE(Shows(Endpoint(23), 2, "192.168.1.23:80"));
        }
    }
    // Reached after the Yes pass: the new address shows once the camera has restarted and been
    // found again.
    ASSERT_TRUE(WaitUntil([&] { return Shows(Endpoint(23), 2, "192.168.1.43:80"); }, kRoundTripWait))
        << Cell(Endpoint(23), 2);
    // One restart over both passes: the one that was confirmed.
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=SystemReboot", "auth=wsse"}), 1);
}

// Cameras that answer part of a change late (longer than the window waits for an answer, 5 s) or
// refuse one of its Set requests, in the order the change sends them: SetNetworkProtocols, SetDNS,
// SetNetworkDefaultGateway, SetNetworkInterfaces. .31 answers the dialog's reading of its settings
// but not the one the change starts with; .32 takes SetNetworkProtocols and does not answer it;
// .33 takes the first three and does not answer SetNetworkInterfaces; .34 refuses the first Set,
// .35 the third; .36 does not answer GetDeviceInformation.
QString LateCamera(int n, const QString& keys) {
    return QStringLiteral(R"({"protocol": "onvif", "ip": "192.168.1.%1", "mask": "255.255.255.0",
   "gateway": "192.168.1.1", "dns": "192.168.1.2", "endpoint": "%2", "auth": "digest",
   "user": "operator", "password": "secret", %3})")
        .arg(n)
        .arg(Endpoint(n), keys);
}
const QString kLateCameras =
    QStringLiteral("[") +
    QStringList{
        LateCamera(31,
                   R"("lateAnswers": [{"operation": "GetNetworkInterfaces", "delayMs": 30000, "from": 2}])"),
        LateCamera(32, R"("lateAnswers": [{"operation": "SetNetworkProtocols", "delayMs": 30000}])"),
        LateCamera(33, R"("lateAnswers": [{"operation": "SetNetworkInterfaces", "delayMs": 30000}])"),
        LateCamera(34, R"("faultOnSet": 1)"),
        LateCamera(35, R"("faultOnSet": 3)"),
        LateCamera(36, R"("lateAnswers": [{"operation": "GetDeviceInformation", "delayMs": 30000}])"),
    }
        .join(QStringLiteral(",")) +
    QStringLiteral("]");

class OnvifLateCameraTest : public OnvifWindowTest {
protected:
    QString Cameras() const override { return kLateCameras; }

    // The Set requests that reached the camera past its login, by operation and status.
    QStringList SetsReceived(int n) const {
        QStringList sets;
        for (const QString& line : m_cameras->OnvifRequests()) {
            if (!line.startsWith(QStringLiteral("onvif=Set")) || !line.contains(Endpoint(n)) ||
                line.contains(QStringLiteral("auth=refused")))
                continue;
            const QString status = QRegularExpression(QStringLiteral("status=\\d+")).match(line).captured();
            sets << line.section(QLatin1Char(' '), 0, 0).mid(6) + QLatin1Char(' ') + status;
        }
        return sets;
    }
};

TEST_F(OnvifLateCameraTest, AChangeNotAnsweredInTimeSaysWhetherPartOfItMayHaveBeenTaken) {
    OpenWindow();
    ASSERT_TRUE(WaitForRow(Endpoint(31)) && WaitForRow(Endpoint(32)) && WaitForRow(Endpoint(33)));

    const struct {
        int camera;
        QString says;
        QStringList sets;  // as the camera's log has them
    } cases[] = {
        {31, "The camera did not answer in time. Nothing was changed.", {}},
        {32,
         "The camera did not answer in time. Part of the change may have been taken.",
         {"SetNetworkProtocols status=200"}},
        {33,
         "The camera did not answer in time. Part of the change may have been taken.",
         {"SetNetworkProtocols status=200", "SetDNS status=200", "SetNetworkDefaultGateway status=200",
          "SetNetworkInterfaces status=200"}},
    };
    for (const auto& late : cases) {
        SCOPED_TRACE(late.camera);
        EXPECT_EQ(ChangeAndAcknowledge(Endpoint(late.camera), QString::number(late.camera + 20)), late.says);
        EXPECT_EQ(SetsReceived(late.camera), late.sets);
    }
}

TEST_F(OnvifLateCameraTest, AChangeRefusedPartWaySaysWhetherPartOfItMayHaveBeenTaken) {
    OpenWindow();
    ASSERT_TRUE(WaitForRow(Endpoint(34)) && WaitForRow(Endpoint(35)));

    const struct {
        int camera;
        QString says;
        QStringList sets;
    } cases[] = {
        {34,
         "The camera refused the request: SetNetworkProtocols: the simulated camera refuses this Set request "
         "Nothing was changed.",
         {"SetNetworkProtocols status=500"}},
        {35,
         "The camera refused the request: SetNetworkDefaultGateway: the simulated camera refuses this Set "
         "request Part of the change may have been taken.",
         {"SetNetworkProtocols status=200", "SetDNS status=200", "SetNetworkDefaultGateway status=500"}},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.camera);
        EXPECT_EQ(ChangeAndAcknowledge(Endpoint(refused.camera), QString::number(refused.camera + 20)),
                  refused.says);
        EXPECT_EQ(SetsReceived(refused.camera), refused.sets);
    }
    // Nothing after the refusal: the camera keeps its address.
    EXPECT_TRUE(Shows(Endpoint(35), 2, "192.168.1.35:80"));
}

TEST_F(OnvifLateCameraTest, BasicInformationNotAnsweredInTimeSaysSoAndThatNothingWasChanged) {
    OpenWindow();
    ASSERT_TRUE(WaitForRow(Endpoint(36)));

    QString message;
    ASSERT_TRUE(FromTheMenu(0, Endpoint(36), [&](QWidget* shown) { message = Acknowledge(shown); }));
    EXPECT_EQ(message, QStringLiteral("The camera did not answer in time. Nothing was changed."));
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=GetDeviceInformation", "auth=digest", Endpoint(36)}), 1);
    EXPECT_FALSE(Window().OnvifReadPending());
}

}  // namespace
}  // namespace korvane::testing
