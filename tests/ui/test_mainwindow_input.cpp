// The main window as a person meets it: clicks and keys through the window system, a password
// store that takes its time, the clipboard, and what the list looks like before anything is chosen.
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "device/DeviceRecord.h"
#include "faces/qt/CAboutDlg.h"
#include "faces/qt/CNetCfgDlg.h"
#include "faces/qt/DeviceListModel.h"
#include "faces/qt/IpAddressEdit.h"
#include "res/Resources.h"
#include "tests/ui/MainWindowLab.h"

namespace korvane::testing {
namespace {

using ui::CKorvaneDlg;
using ui::CNetCfgDlg;

const QString kCameras = QStringLiteral(R"([
  {"protocol": "DH", "ip": "192.168.1.88", "mask": "255.255.255.0", "gateway": "192.168.1.1", "dns": "192.168.1.2",
   "httpPort": 81, "p2pId": "DHCAM0000000088", "name": "Door", "systemVersion": "67.2.61.5", "appVersion": "3.1.0.7"},
  {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.255.255.0", "gateway": "10.0.0.1", "dns": "10.0.0.1",
   "httpPort": 80, "p2pId": "DHFAR00000005", "name": "Far", "systemVersion": "2.800.0.5", "appVersion": "3.1.0.9",
   "reply": "broadcast"}
])");

// "192.168.1.77" as the set request carries it.
const QString kTypedAddressHex = QStringLiteral("3139322e3136382e312e3737");

// Gives two lower-case hex digits per byte, the form in which Received() is given the bytes to
// look for; "keeper" becomes 6b6565706572.
QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

// The callback handed to WhenOpen must be in place before OnCommand, because OnCommand returns
// when the dialog is done and the test could not act on it afterwards.
TEST_F(MainWindowTest, ClickingIntoTheAddressAndTypingReachesTheCamera) {
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));
    SelectOnly(RowOf("DHCAM0000000088"));

    // A failed ASSERT inside the callback leaves the callback alone, not the test. This flag is
    // set once the typing is through, so the test stops below if the callback ended early or did
    // not run.
    bool typed = false;
    WhenOpen([&](QWidget* dialog) {
        auto* settings = qobject_cast<CNetCfgDlg*>(dialog);
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QWindow* handle = dialog->windowHandle();
        // Field() counts from 0, so 3 is the last number of the address, here "88".
        QLineEdit* fourth = qobject_cast<ui::IpAddressEdit*>(settings->Control(CNetCfgDlg::kIdIp))->Field(3);
        // Through the window system, which finds the widget under the pointer.
        QTest::mouseClick(handle, Qt::LeftButton, {}, fourth->mapTo(dialog, fourth->rect().center()));
        EXPECT_EQ(QApplication::focusWidget(), fourth);
        // The click may put the cursor anywhere in the text. End moves it behind the last digit,
        // so that two Backspaces remove exactly "88".
        QTest::keyClick(handle, Qt::Key_End);
        for (int i = 0; i < 2; ++i) QTest::keyClick(handle, Qt::Key_Backspace);  // "88"
        QTest::keyClick(handle, '7');
        QTest::keyClick(handle, '7');
        EXPECT_EQ(fourth->text(), "77");
        typed = true;
        // A click sent to the window handle needs a point in the dialog's coordinates, so the
        // button's centre is mapped to the dialog first.
        QWidget* ok = settings->Control(CNetCfgDlg::kIdOk);
        QTest::mouseClick(handle, Qt::LeftButton, {}, ok->mapTo(dialog, ok->rect().center()));
    });
    window.OnCommand(res::kCmdNetworkSettings);
    ASSERT_TRUE(typed);
    // The request must carry the typed address and arrive once; a second one with the same address
    // would make the count 2 and fail the wait.
    ASSERT_TRUE(
        WaitUntil([&] { return cameras->Received(kDhSetLength, kTypedAddressHex) == 1; }, kRoundTripWait));
    // The new address comes back through the search that follows the setting, hence the longer
    // wait. Port 81 was not touched and must still stand behind it.
    ASSERT_TRUE(WaitUntil([&] { return Shows("DHCAM0000000088", 2, "192.168.1.77:81"); }, kSearchWait))
        << Cell("DHCAM0000000088", 2);
}

TEST_F(MainWindowTest, SelectingRowsByClicksWithCtrlAndShift) {
    auto cameras = StartCameras(0, QString(), {QStringLiteral("--count"), QStringLiteral("4")});
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitUntil([&] { return RowCount() == 4; }, kSearchWait));
    // Qt does not promise an order for selectedRows(), so the rows are sorted before they are
    // compared with a fixed list.
    const auto selected = [&] {
        QList<int> rows;
        for (const QModelIndex& index : List()->selectionModel()->selectedRows()) rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    ClickList(Qt::LeftButton, RowPoint(2));
    EXPECT_EQ(selected(), (QList<int>{2}));
    // Ctrl adds row 0 to the selection and keeps row 2. SelectedRow() still names a single row,
    // here 0.
    ClickList(Qt::LeftButton, RowPoint(0), Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{0, 2}));
    EXPECT_EQ(window.SelectedRow(), 0);
    // A plain click drops the other rows and makes row 1 the starting point for the Shift-click
    // after it, which therefore takes rows 1 to 3 and not 0 to 3.
    ClickList(Qt::LeftButton, RowPoint(1));
    EXPECT_EQ(selected(), (QList<int>{1}));
    ClickList(Qt::LeftButton, RowPoint(3), Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{1, 2, 3}));
    ClickList(Qt::LeftButton, RowPoint(2), Qt::ControlModifier);  // Ctrl-click again takes it out
    EXPECT_EQ(selected(), (QList<int>{1, 3}));
    // A click on the empty area clears the selection, and SelectedRow() reports that as -1.
    ClickList(Qt::LeftButton, BelowTheRows());
    EXPECT_EQ(selected(), (QList<int>{}));
    EXPECT_EQ(window.SelectedRow(), -1);
}

TEST_F(MainWindowTest, TheContextMenuLeadsToNetworkSettingsWhereDhcpIsTickedAndEnterOnOkSends) {
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));

    // Set at the very end of the inner callback, so it also tells that the menu led to the right
    // dialog and that none of the checks in there stopped it.
    bool sent = false;
    WhenOpen([&](QWidget* popup) {
        // With a row: basic information, network settings, refresh, clear ARP cache, About.
        WhenOpen(
            [&](QWidget* dialog) {
                auto* settings = qobject_cast<CNetCfgDlg*>(dialog);
                ASSERT_NE(settings, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
                // The box has the focus when the dialog opens: Space ticks it, the addresses go
                // grey and Tab passes them by on its way to OK.
                QWindow* handle = dialog->windowHandle();
                auto* dhcp = qobject_cast<QCheckBox*>(settings->Control(CNetCfgDlg::kIdDhcp));
                ASSERT_EQ(QApplication::focusWidget(), dhcp);
                QTest::keyClick(handle, Qt::Key_Space);
                EXPECT_TRUE(dhcp->isChecked());
                EXPECT_FALSE(settings->Control(CNetCfgDlg::kIdIp)->isEnabled());
                for (int i = 0; i < 4; ++i) QTest::keyClick(handle, Qt::Key_Tab);  // port, user, password, OK
                ASSERT_EQ(QApplication::focusWidget(), settings->Control(CNetCfgDlg::kIdOk));
                QTest::keyClick(handle, Qt::Key_Return);
                sent = true;
            },
            popup);
        // The first Down lands on the first entry, the second on network settings. The callback
        // for the dialog is registered before these keys, since Return opens it.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    ClickList(Qt::RightButton, RowPoint(RowOf("DHCAM0000000088")));
    ASSERT_TRUE(sent);
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kDhSetLength) == 1; }, kRoundTripWait));
    // The camera answers the search after it with DHCP on.
    EXPECT_TRUE(WaitUntil(
        [&] {
            // The row is looked up again at each poll, because a search rebuilds the list and the
            // camera may be absent or in another place for a while. A row of -1 must not reach the
            // model.
            const int row = RowOf("DHCAM0000000088");
            return row >= 0 && window.Model().Row(row)->entry.record.dhcp == 1;
        },
        kSearchWait));
}

TEST_F(MainWindowTest, RefreshAndAboutFromTheContextMenu) {
    auto cameras = StartCameras(0, kCameras);
    OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));
    // A search sends the MO_I request twice. Waiting for 2 lets the first search finish sending,
    // so that the 4 below can be put down to one refresh.
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kMoiSearchLength) == 2; }, kSearchWait));

    // Refresh, the third entry with a row: a new search, and the rows come back.
    WhenOpen([&](QWidget* popup) {
        for (int i = 0; i < 3; ++i) QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    ClickList(Qt::RightButton, RowPoint(RowOf("DHCAM0000000088")));
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kMoiSearchLength) == 4; }, kSearchWait));
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));

    // About, the last entry without a row.
    bool sawAbout = false;
    WhenOpen([&](QWidget* popup) {
        WhenOpen(
            [&](QWidget* dialog) {
                // The cast gives null for any other dialog, so the flag tells About from a wrong
                // entry. Esc closes the dialog in both cases, and the test goes on to its check.
                sawAbout = qobject_cast<ui::CAboutDlg*>(dialog) != nullptr;
                QTest::keyClick(dialog, Qt::Key_Escape);
            },
            popup);
        // Without a row the two entries that need a camera are missing from the menu, so three
        // Downs reach About here, while the same three keys reached Refresh above.
        for (int i = 0; i < 3; ++i) QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    ClickList(Qt::RightButton, BelowTheRows());
    EXPECT_TRUE(sawAbout);
}

TEST_F(MainWindowTest, ABadMaskIsRefusedWithAMessageAndNothingReachesTheCamera) {
    // The language is fixed because the message is compared word for word with its English text
    // below.
    WriteIni("[SYSTEM]\nLANGUAGE=2\n");
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));
    SelectOnly(RowOf("DHCAM0000000088"));

    QString message;
    WhenOpen([&](QWidget* dialog) {
        auto* settings = qobject_cast<CNetCfgDlg*>(dialog);
        ASSERT_NE(settings, nullptr);
        qobject_cast<ui::IpAddressEdit*>(settings->Control(CNetCfgDlg::kIdMask))
            ->SetAddressText("0.255.255.0");
        WhenOpen([&, dialog](QWidget* box) {
            if (auto* messageBox = qobject_cast<QMessageBox*>(box)) message = messageBox->text();
            QTest::keyClick(box, Qt::Key_Return);
            // The refused dialog stays open behind the message box and has to be left, or
            // OnCommand would not return. The timer sends Esc from the event loop after this key
            // is handled; with the dialog as its context it does not fire once the dialog is gone.
            QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
        });
        QTest::mouseClick(settings->Control(CNetCfgDlg::kIdOk), Qt::LeftButton);
    });
    window.OnCommand(res::kCmdNetworkSettings);
    EXPECT_EQ(message, "Subnet mask must be a run of ones followed by zeros (such as 255.255.255.0).");
    // That nothing was sent cannot be waited for. A new search serves as a marker instead: once
    // the camera has received it, a set request sent before it should have been counted as well.
    const int searches = cameras->Received(kMoiSearchLength);
    window.RefreshDevices();
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kMoiSearchLength) > searches; }, kSearchWait));
    EXPECT_EQ(cameras->Received(kDhSetLength), 0);
}

TEST_F(MainWindowTest, AnAddressAnotherHostHoldsIsSentOnlyWhenTheUserSaysYes) {
    // 192.168.1.77 belongs to a printer on the camera's segment.
    m_neighbourProbe = std::make_shared<platform::FixedNeighbourProbe>(
        std::map<std::uint32_t, std::string>{{0xC0A8014Du, "02:00:00:00:00:4d"}});
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));

    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        SelectOnly(RowOf("DHCAM0000000088"));
        QString question;
        WhenOpen([&](QWidget* dialog) {
            auto* settings = qobject_cast<CNetCfgDlg*>(dialog);
            ASSERT_NE(settings, nullptr);
            qobject_cast<ui::IpAddressEdit*>(settings->Control(CNetCfgDlg::kIdIp))
                ->SetAddressText("192.168.1.77");
            WhenOpen(
                [&, answer, dialog](QWidget* box) {
                    auto* messageBox = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(messageBox, nullptr);
                    question = messageBox->text();
                    QTest::mouseClick(messageBox->button(answer), Qt::LeftButton);
                    // No returns to the dialog, which is then left with Esc.
                    if (answer == QMessageBox::No) {
                        QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
                    }
                },
                dialog);
            QTest::mouseClick(settings->Control(CNetCfgDlg::kIdOk), Qt::LeftButton);
        });
        window.OnCommand(res::kCmdNetworkSettings);
        EXPECT_TRUE(question.contains("02:00:00:00:00:4d")) << question;
        if (answer == QMessageBox::No) {
            const int searches = cameras->Received(kMoiSearchLength);
            window.RefreshDevices();
            ASSERT_TRUE(
                WaitUntil([&] { return cameras->Received(kMoiSearchLength) > searches; }, kSearchWait));
            EXPECT_EQ(cameras->Received(kDhSetLength), 0);
            ASSERT_TRUE(WaitForRow("DHCAM0000000088"));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kDhSetLength, kTypedAddressHex) == 1; },
                                  kRoundTripWait));
        }
    }
}

// A password store that answers only when the test lets it, as a locked keyring does.
struct HeldKeyring {
    // Guards released. The two atomics are read by the test without it, while the thread that
    // reads the password store may be changing them.
    std::mutex lock;
    std::condition_variable wake;
    // Goes from false to true and not back, so Release() may be called by the test and again by
    // TearDown().
    bool released = false;
    std::atomic<int> reads{0};
    std::atomic<bool> answered{false};

    void Release() {
        {
            // The flag changes under the lock so that the reader cannot miss it between testing
            // the flag and going to sleep. The lock is given up before the notify, so the woken
            // reader can take it at once.
            std::lock_guard guard(lock);
            released = true;
        }
        wake.notify_all();
    }
};

class HeldKeyringTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_ipMatchCredentials = [keyring = m_keyring] {
            ++keyring->reads;
            std::unique_lock guard(keyring->lock);
            keyring->wake.wait(guard, [&] { return keyring->released; });
            device::Credentials credentials;
            credentials.user = "keeper";
            keyring->answered = true;
            return credentials;
        };
    }
    void TearDown() override {
        m_keyring->Release();
        WaitUntil([&] { return m_keyring->answered.load(); });
        MainWindowTest::TearDown();
    }
    std::shared_ptr<HeldKeyring> m_keyring = std::make_shared<HeldKeyring>();
};

TEST_F(HeldKeyringTest, TheWindowWorksOnWhileTheKeyringIsHeldAndIpMatchFollowsWhenItAnswers) {
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    // Rows are drawn and double-clicks answered while the store is still held.
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("DHFAR00000005"));
    DoubleClickList(RowPoint(RowOf("DHCAM0000000088")));
    ASSERT_TRUE(WaitUntil([&] { return !m_openedUrls.empty(); }));
    // Shows that the row and the double-click above were served while the store was still silent,
    // and not after a quick answer.
    EXPECT_FALSE(window.CredentialsRead());

    SelectOnly(RowOf("DHFAR00000005"));
    ClickControl(CKorvaneDlg::kIdIpMatch);
    // The list is rebuilt meanwhile: the match must find its camera again when the answer comes.
    const int searches = cameras->Received(kMoiSearchLength);
    window.RefreshDevices();
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kMoiSearchLength) > searches; }, kSearchWait));
    EXPECT_EQ(cameras->Received(kDhSetLength), 0) << "nothing can be sent before the password is known";
    ASSERT_TRUE(WaitForRow("DHFAR00000005"));

    m_keyring->Release();
    // The match's round trip: the probe, the request, the search after it.
    ASSERT_TRUE(WaitUntil([&] { return Shows("DHFAR00000005", 2, "192.168.1.10:80"); }, kRoundTripWait))
        << Cell("DHFAR00000005", 2);
    // The name "keeper" comes from the held store alone, so finding it in the request proves that
    // the match waited for the credentials instead of going out without them.
    EXPECT_EQ(cameras->Received(kDhSetLength, Hex("keeper")), 1);
    EXPECT_EQ(m_keyring->reads.load(), 1) << "read once, at the start";
}

TEST_F(HeldKeyringTest, EscClosesAtOnceAndAnAnswerAfterTheWindowIsGoneFindsNothing) {
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHFAR00000005"));
    SelectOnly(RowOf("DHFAR00000005"));
    ClickControl(CKorvaneDlg::kIdIpMatch);

    QTest::keyClick(List(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // The window has to be gone before the release, so that the answer to the pending match
    // arrives with nobody left to take it.
    DestroyWindow();
    m_keyring->Release();
    ASSERT_TRUE(WaitUntil([&] { return m_keyring->answered.load(); }));
    // Runs what the late answer may have posted to this thread. Without it such a call would still
    // be queued, and the check below would pass without having tested it.
    DrainPostedCalls();
    EXPECT_EQ(cameras->Received(kDhSetLength), 0);
}

TEST_F(MainWindowTest, SearchesLeaveFromTheWorkerInTheirOrderAndEscEndsOneUnderWay) {
    // The simulator records the length of each datagram: 4 bytes for the DH search and 27 for
    // MO_I, so the list of lengths shows the order of sending.
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    // Each search: the DH request twice, then the MO_I request twice (one local address).
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kMoiSearchLength) == 2; }, kSearchWait));
    window.RefreshDevices();
    // Asked again once that search is under way: one more search after it, never two at once.
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kDhSearchLength) >= 3; }, kSearchWait));
    window.RefreshDevices();
    // Three searches with two MO_I requests each make 6. The comparison of lengths then shows that
    // each search ended before the next began, as overlapping ones would mix the 4s and 27s.
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kMoiSearchLength) == 6; }, 2 * kSearchWait));
    EXPECT_EQ(cameras->Lengths(), (QList<int>{4, 4, 27, 27, 4, 4, 27, 27, 4, 4, 27, 27}));

    // Esc while a search is being sent: the window closes and nothing is left running.
    window.RefreshDevices();
    QTest::keyClick(List(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // Checked right after the key, with no wait, because the close has to shut the channels
    // itself. The drain afterwards lets replies already queued run, and they must not bring rows
    // back.
    EXPECT_FALSE(window.Devices().Account().channelsOpen);
    DrainPostedCalls();
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(MainWindowTest, NoRowLooksSelectedBeforeOneIs) {
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("DHFAR00000005"));
    // As Qt leaves a list that gets the focus from the keyboard: a current row, nothing selected.
    List()->setFocus(Qt::TabFocusReason);
    // NoUpdate moves the current row without touching the selection, which gives the very state in
    // which a style might draw row 0 as if it were chosen.
    List()->selectionModel()->setCurrentIndex(List()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(window.SelectedRow(), -1);

    // Row 0, current but not selected, is drawn exactly as row 1.
    const QImage image = List()->viewport()->grab().toImage();
    // visualRect() speaks in the viewport's coordinates, which is why the viewport is grabbed and
    // not the whole list.
    const QRect first = List()->visualRect(List()->model()->index(0, 0));
    const QRect second = List()->visualRect(List()->model()->index(1, 0));
    // With equal heights, line y of one row can be compared with line y of the other.
    ASSERT_EQ(first.height(), second.height());
    int differing = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 30; x < 58; ++x) {  // the empty end of the one-letter kind column
            if (image.pixel(x, first.top() + y) != image.pixel(x, second.top() + y)) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);

    // A selected row does look selected.
    SelectOnly(0);
    const QImage selected = List()->viewport()->grab().toImage();
    // x = 45 lies inside the empty strip from 30 to 57 compared above, so it is the background
    // that differs here and not a letter.
    EXPECT_NE(selected.pixel(45, first.center().y()), selected.pixel(45, second.center().y()));
}

TEST_F(MainWindowTest, CtrlCCopiesTheSelectedRowsAsTabSeparatedText) {
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("DHFAR00000005"));
    // Shift-click from the second row to the first chooses both.
    SelectOnly(1);
    ClickList(Qt::LeftButton, RowPoint(0), Qt::ShiftModifier);
    ASSERT_EQ(List()->selectionModel()->selectedRows().size(), 2);
    // Emptied first, so that text left from earlier cannot pass for the copy.
    QApplication::clipboard()->clear();

    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);

    // Builds the expected line: the four columns as the list shows them, then the details given in
    // rest, with tabs between and a newline at the end.
    const auto line = [&](const QString& p2pId, const QString& rest) {
        const int row = RowOf(p2pId);
        QStringList cells;
        for (int column = 0; column < 4; ++column) cells << Text(row, column);
        return cells.join('\t') + '\t' + rest + '\n';
    };
    const QString door =
        line("DHCAM0000000088",
             "192.168.1.88\t255.255.255.0\t192.168.1.1\t192.168.1.2\t81\t0\t67.2.61.5\t3.1.0.7");
    const QString far =
        line("DHFAR00000005", "10.0.0.5\t255.255.255.0\t10.0.0.1\t10.0.0.1\t80\t0\t2.800.0.5\t3.1.0.9");
    // The rows were chosen from the second up to the first, yet the copy follows the list from top
    // to bottom. Which camera stands on top depends on whose reply came first, so both orders are
    // provided for.
    EXPECT_EQ(QApplication::clipboard()->text(), RowOf("DHCAM0000000088") == 0 ? door + far : far + door);
    EXPECT_EQ(window.SelectedRowsText(), QApplication::clipboard()->text());
}

TEST_F(MainWindowTest, CameraTextsInEveryColumnPassTheDisplayConversion) {
    // A right-to-left override and a zero-width space in the identifier, as a camera may send them.
    auto cameras = StartCameras(0, QStringLiteral(R"([{"protocol": "DH", "ip": "192.168.1.70",
        "mask": "255.255.255.0", "httpPort": 80, "p2pId": "DH\u202eCAM\u200b07", "name": "Odd"}])"));
    OpenWindow();
    ASSERT_TRUE(WaitForRow("DH?CAM?07"));
    EXPECT_EQ(Cell("DH?CAM?07", 2), "192.168.1.70:80");
}

}  // namespace
}  // namespace korvane::testing
