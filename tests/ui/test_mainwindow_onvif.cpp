// The dialogs of an ONVIF row in the lab (segment 0: 192.168.1.100/24): korvane-camsim plays the
// cameras' device services, and its log shows what reached them.
#include <QCheckBox>
#include <QPushButton>

#include "faces/qt/CBaseParamDlg.h"
#include "faces/qt/CNetCfgDlg.h"
#include "faces/qt/IpAddressEdit.h"
#include "res/Resources.h"
#include "tests/ui/MainWindowLab.h"

namespace korvane::testing {
namespace {

using ui::CBaseParamDlg;
using ui::CKorvaneDlg;
using ui::CNetCfgDlg;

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
            core::Credentials credentials;
            credentials.user = "operator";
            credentials.password = "secret";
            return credentials;
        };
        m_cameras = StartCameras(0, kOnvifCameras);
    }

    // Chooses the camera's row and the context menu's entry `entry` (0: basic information,
    // 1: network settings), with the mouse and the keyboard; `inspect` gets the dialog or message
    // box that opens once the camera has answered. False when none opened.
    bool FromTheMenu(int entry, const QString& endpoint, std::function<void(QWidget*)> inspect) {
        const int row = RowOf(endpoint);
        if (row < 0) return false;
        SelectOnly(row);
        bool opened = false;
        WhenOpen([&, entry, inspect](QWidget* popup) {
            WhenOpen([&opened, inspect](QWidget* shown) {
                opened = true;
                inspect(shown);
            });
            for (int i = 0; i <= entry; ++i) QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        ClickList(Qt::RightButton, RowPoint(row));
        return WaitUntil([&] { return opened; }, kRoundTripWait);
    }

    // Types into a line of the dialog as a person does: a click into it, its text chosen, typed over.
    static void TypeOver(QWidget* dialog, QLineEdit* field, const QString& text) {
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                          field->mapTo(dialog, field->rect().center()));
        QTest::keyClick(dialog->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }
    static void ClickOk(QWidget* dialog, QWidget* ok) {
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, ok->mapTo(dialog, ok->rect().center()));
    }
    // The message box's text, then its OK.
    static QString Acknowledge(QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (box == nullptr)
            return QStringLiteral("<no message box: %1>").arg(shown->metaObject()->className());
        const QString text = box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        return text;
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
    EXPECT_EQ(Cell(Endpoint(22), 6), "");
    EXPECT_GE(List()->columnWidth(3), List()->fontMetrics().horizontalAdvance(Endpoint(21)));

    const struct {
        int camera;
        QString says;
    } refusals[] = {
        {22, "Login refused: the camera refused the user name or password. Nothing was changed."},
        {24,
         "The camera offers only a login that would send the password in the clear (HTTP Basic), so the "
         "password was not sent. Nothing was changed."},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.camera);
        QString message;
        ASSERT_TRUE(
            FromTheMenu(0, Endpoint(refusal.camera), [&](QWidget* shown) { message = Acknowledge(shown); }));
        EXPECT_EQ(message, refusal.says);
    }
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"auth=basic"}), 0) << "the password never goes in the clear";
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=Set"}), 0);
    EXPECT_FALSE(Window().OnvifReadPending());
}

TEST_F(OnvifWindowTest, NetworkSettingsOpenWithTheCamerasOwnAndOkMovesItWithTheLoginTyped) {
    OpenWindow();
    ASSERT_TRUE(WaitForRow(Endpoint(21)));

    // A wrong password first: refused, nothing set; then the right one.
    for (const char* password : {"wrong", "secret"}) {
        SCOPED_TRACE(password);
        QStringList shownSettings;
        QString message;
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
            if (QString(password) == "wrong")
                WhenOpen([&](QWidget* box) { message = Acknowledge(box); }, shown);
            ClickOk(shown, settings->Control(CNetCfgDlg::kIdOk));
        }));
        EXPECT_EQ(shownSettings, (QStringList{"192.168.1.21", "255.255.255.0", "192.168.1.1", "192.168.1.2",
                                              "8080", "fixed", "operator"}));
        if (QString(password) == "wrong") {
            ASSERT_TRUE(WaitUntil([&] { return !message.isEmpty(); }, kRoundTripWait));
            EXPECT_EQ(message,
                      "Login refused: the camera refused the user name or password. Nothing was changed.");
            EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=Set"}), 0);
        }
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
            WhenOpen(
                [&, answer](QWidget* box) {
                    auto* messageBox = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(messageBox, nullptr);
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
            EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=SystemReboot"}), 0);
            EXPECT_TRUE(Shows(Endpoint(23), 2, "192.168.1.23:80"));
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return Shows(Endpoint(23), 2, "192.168.1.43:80"); }, kRoundTripWait))
        << Cell(Endpoint(23), 2);
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=SystemReboot", "auth=wsse"}), 1);
}

}  // namespace
}  // namespace korvane::testing
