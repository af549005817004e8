// The maintenance submenu in the lab (segment 0: 192.168.1.100/24): korvane-camsim plays an ONVIF
// camera's device service and a DH camera, and its log shows what reached the service.
#include <QCheckBox>
#include <QPushButton>

#include "faces/qt/CClockDlg.h"
#include "faces/qt/CCredentialsDlg.h"
#include "faces/qt/CPasswordDlg.h"
#include "tests/ui/MainWindowLab.h"

namespace korvane::testing {
namespace {

using ui::CClockDlg;
using ui::CKorvaneDlg;
using ui::CPasswordDlg;

const QString kEndpoint = QStringLiteral("urn:uuid:6b6f7276-616e-4500-8000-000000000031");

const QString kCameras = QStringLiteral(R"([
  {"protocol": "onvif", "ip": "192.168.1.31", "mask": "255.255.255.0", "gateway": "192.168.1.1",
   "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000031", "auth": "digest",
   "user": "admin", "password": "admin", "clockOffsetSeconds": 5400, "rebootMs": 600},
  {"protocol": "DH", "ip": "192.168.1.32", "p2pId": "DH-MAINT"},
  {"protocol": "onvif", "ip": "192.168.1.33", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000033",
   "auth": "digest", "user": "admin", "password": "another"}
])");

class MaintenanceWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        WriteIni("[SYSTEM]\nLANGUAGE=2\n");
        m_ipMatchCredentials = [] { return device::Credentials{"admin", "admin"}; };
        m_cameras = StartCameras(0, kCameras);
        OpenWindow();
    }

    // The camera's row chosen by a click, the context menu opened by a right click on it, and its
    // maintenance submenu by a click on that entry: `inspect` gets the submenu.
    bool OpenMaintenanceMenu(const QString& identity, std::function<void(QMenu*)> inspect) {
        if (!WaitForRow(identity)) return false;
        const int row = RowOf(identity);
        SelectOnly(row);
        bool reached = false;
        // The menu opens at the press; the person lets go of the button over it.
        const QPoint at = ToWindow(RowPoint(row));
        WhenOpen([&](QWidget* popup) {
            QTest::mouseRelease(Window().windowHandle(), Qt::RightButton, {}, at);
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(menu, nullptr);
            QAction* entry = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->menu() != nullptr) entry = action;
            }
            ASSERT_NE(entry, nullptr) << ActionTexts(popup).join(QStringLiteral(" | "));
            EXPECT_EQ(entry->text(), "Maintenance");
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            ASSERT_TRUE(WaitUntil([&] { return entry->menu()->isVisible(); }));
            reached = true;
            inspect(entry->menu());
            if (menu->isVisible()) menu->close();
        });
        QTest::mousePress(Window().windowHandle(), Qt::RightButton, {}, at);
        return WaitUntil([&] { return reached; });
    }
    // Chooses the submenu's entry that starts with `text` by keys (Down to it, Return); a greyed
    // entry is passed over by Down, so Return then chooses nothing of it.
    static void Choose(QMenu* submenu, const QString& text) {
        const QList<QAction*> actions = submenu->actions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            if (!actions[i]->text().startsWith(text)) continue;
            for (qsizetype down = 0; down <= i; ++down) QTest::keyClick(submenu, Qt::Key_Down);
            if (submenu->activeAction() == actions[i]) QTest::keyClick(submenu, Qt::Key_Return);
            return;
        }
        ADD_FAILURE() << "no entry " << text << " in " << ActionTexts(submenu).join(QStringLiteral(" | "));
    }
    static void ClickButton(QWidget* dialog, QWidget* button) {
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(dialog, button->rect().center()));
    }
    bool StatusSays(const QString& text) {
        return WaitUntil([&] { return Window().StatusLine()->text() == text; }, kRoundTripWait);
    }

    std::unique_ptr<Camsim> m_cameras;
};

TEST_F(MaintenanceWindowTest, RestartIsConfirmedAndTheStatusLineSaysTheCameraAnswersAgain) {
    QString question;
    ASSERT_TRUE(OpenMaintenanceMenu(kEndpoint, [&](QMenu* submenu) {
        EXPECT_EQ(ActionTexts(submenu), (QStringList{"Restart…", "Set the clock…", "Change password…"}));
        WhenOpen([&](QWidget* shown) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            ASSERT_NE(box, nullptr);
            question = box->text();
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        Choose(submenu, "Restart");
    }));
    ASSERT_TRUE(WaitUntil([&] { return !question.isEmpty(); }));
    EXPECT_EQ(
        question,
        "Restart 192.168.1.31 now?\n\nIt does not answer while it restarts, which can take two minutes.");
    EXPECT_TRUE(StatusSays("192.168.1.31 restarted and answers again.")) << Window().StatusLine()->text();
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=SystemReboot", "status=200"}), 1);
}

TEST_F(MaintenanceWindowTest, TheClockIsHandedToAnNtpServerTypedIntoItsDialog) {
    ASSERT_TRUE(OpenMaintenanceMenu(kEndpoint, [&](QMenu* submenu) {
        WhenOpen([&](QWidget* shown) {
            auto* dialog = qobject_cast<CClockDlg*>(shown);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            EXPECT_EQ(dialog->windowTitle(), "Set the clock");
            auto* server = qobject_cast<QLineEdit*>(dialog->Control(CClockDlg::kIdServer));
            EXPECT_FALSE(server->isEnabled());
            // On its box, where a click toggles it.
            QWidget* useNtp = dialog->Control(CClockDlg::kIdUseNtp);
            QTest::mouseClick(shown->windowHandle(), Qt::LeftButton, {},
                              useNtp->mapTo(shown, QPoint(6, useNtp->height() / 2)));
            ASSERT_TRUE(server->isEnabled());
            QTest::keyClicks(server, "192.168.1.2");
            QTest::keyClick(server, Qt::Key_Return);
        });
        Choose(submenu, "Set the clock");
    }));
    EXPECT_TRUE(StatusSays("192.168.1.31 now keeps its clock by the NTP server 192.168.1.2."))
        << Window().StatusLine()->text();
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=SetNTP", "status=200"}), 1);
}

TEST_F(MaintenanceWindowTest, ACameraThatRefusesTheStoredLoginAsksForItsOwnAndIsDoneWithIt) {
    ASSERT_TRUE(OpenMaintenanceMenu(
        QStringLiteral("urn:uuid:6b6f7276-616e-4500-8000-000000000033"), [&](QMenu* submenu) {
            WhenOpen([&](QWidget* shown) {
                auto* dialog = qobject_cast<CClockDlg*>(shown);
                ASSERT_NE(dialog, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
                // The camera refuses the stored login: the credentials dialog asks for its own.
                WhenOpen([&](QWidget* asked) {
                    auto* login = qobject_cast<ui::CCredentialsDlg*>(asked);
                    ASSERT_NE(login, nullptr) << asked->metaObject()->className();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked));
                    auto* password =
                        qobject_cast<QLineEdit*>(login->Control(ui::CCredentialsDlg::kIdPassword));
                    QTest::mouseClick(asked->windowHandle(), Qt::LeftButton, {},
                                      password->mapTo(asked, password->rect().center()));
                    QTest::keyClicks(password, "another");
                    QTest::keyClick(password, Qt::Key_Return);
                });
                ClickButton(shown, dialog->Control(CClockDlg::kIdOk));
            });
            Choose(submenu, "Set the clock");
        }));
    ASSERT_TRUE(WaitUntil([&] {
        return Window().StatusLine()->text().startsWith("Clock set on 192.168.1.33 to this computer's (UTC)");
    })) << Window().StatusLine()->text();
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=SetSystemDateAndTime", "status=200"}), 1);
}

TEST_F(MaintenanceWindowTest, ANewPasswordTypedTwiceIsChangedAndCheckedAfterAMismatchIsRefused) {
    QString refusal;
    ASSERT_TRUE(OpenMaintenanceMenu(kEndpoint, [&](QMenu* submenu) {
        WhenOpen([&](QWidget* shown) {
            auto* dialog = qobject_cast<CPasswordDlg*>(shown);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            EXPECT_EQ(qobject_cast<QLineEdit*>(dialog->Control(CPasswordDlg::kIdUser))->text(), "admin");
            const auto focused = [shown] { return shown->focusWidget(); };
            // The focus starts in the current password; Tab goes on to the new one twice.
            QTest::keyClicks(focused(), "admin");
            QTest::keyClick(focused(), Qt::Key_Tab);
            QTest::keyClicks(focused(), "fresh-one");
            QTest::keyClick(focused(), Qt::Key_Tab);
            QTest::keyClicks(focused(), "fresh-two");
            WhenOpen(
                [&](QWidget* box) {
                    refusal = qobject_cast<QMessageBox*>(box)->text();
                    QTest::keyClick(box, Qt::Key_Return);
                },
                shown);
            QTest::keyClick(focused(), Qt::Key_Return);
            ASSERT_TRUE(
                WaitUntil([&] { return !refusal.isEmpty() && QApplication::activeModalWidget() == shown; }));
            // The focus is back in the second new password, its text chosen: typed over.
            QTest::keyClicks(focused(), "fresh-one");
            QTest::keyClick(focused(), Qt::Key_Return);
        });
        Choose(submenu, "Change password");
    }));
    EXPECT_TRUE(StatusSays("Password changed on 192.168.1.31 and checked with a login."))
        << Window().StatusLine()->text();
    EXPECT_EQ(refusal, "The two new passwords differ.");
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=SetUser", "status=200"}), 1);
}

TEST_F(MaintenanceWindowTest, ADhRowsEntriesAreGreyedAndSayWhy) {
    ASSERT_TRUE(OpenMaintenanceMenu(QStringLiteral("DH-MAINT"), [&](QMenu* submenu) {
        QStringList texts;
        for (const QAction* action : submenu->actions()) {
            EXPECT_FALSE(action->isEnabled()) << action->text();
            texts << action->text();
        }
        EXPECT_EQ(texts, (QStringList{"Restart… (DH cameras have no restart request)",
                                      "Set the clock… (DH cameras have no clock request)",
                                      "Change password… (DH cameras have no password request)"}));
        // A click on a greyed entry does nothing.
        Choose(submenu, "Restart");
    }));
    DrainPostedCalls();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m_cameras->OnvifRequestsWith({"onvif=SystemReboot"}), 0);
}

}  // namespace
}  // namespace korvane::testing
