// The main window in the lab: segment 0 is 192.168.1.100/24, segment 1 is 10.1.2.3/16, and
// korvane-camsim plays the cameras.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>

#include "device/DeviceRecord.h"
#include "faces/qt/CBaseParamDlg.h"
#include "faces/qt/CNetCfgDlg.h"
#include "faces/qt/IpAddressEdit.h"
#include "protocols/dh/DhProtocol.h"
#include "res/Resources.h"
#include "tests/ui/MainWindowLab.h"
#include "window/CoreWork.h"

namespace korvane::testing {
namespace {

using ui::CKorvaneDlg;

const QString kThreeCameras = QStringLiteral(R"([
  {"protocol": "DH", "ip": "192.168.1.88", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 81,
   "p2pId": "DHCAM0000000088", "name": "Door", "systemVersion": "67.2.61.5", "appVersion": "3.1.0.7"},
  {"protocol": "MO_I", "ip": "192.168.1.89", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 65000,
   "p2pId": "MOICAM0000089", "name": "Yard", "systemVersion": "1.2.3.4", "appVersion": "1.0.4.2"},
  {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.255.255.0", "gateway": "10.0.0.1", "httpPort": 0,
   "p2pId": "DHCAM0000000005", "name": "Far", "systemVersion": "2.800.0.5", "appVersion": "3.1.0.9",
   "reply": "broadcast"}
])");

TEST_F(MainWindowTest, CamerasAppearAsTheyAnswerWithoutTheWindowWaiting) {
    auto near = StartCameras(0, kThreeCameras);
    // The second segment answers late: its row must arrive while the window runs on.
    auto late =
        StartCameras(1, QStringLiteral(R"([{"protocol": "MO_I", "ip": "10.1.7.7", "mask": "255.255.0.0",
        "httpPort": 8080, "p2pId": "MOILATE000001", "name": "Late"}])"),
                     {QStringLiteral("--delay"), QStringLiteral("2000")});
    OpenWindow();

    ASSERT_TRUE(WaitForRow("MOILATE000001", kSearchWait + 2s));  // its --delay
    // Drawn as they answered: the late camera comes after the three that answered at once.
    EXPECT_EQ(RowOf("MOILATE000001"), 3);
    EXPECT_EQ(RowCount(), 4);
    // The rows in the view and the window's device list are separate counts and have to agree.
    EXPECT_EQ(Window().Devices().RowCount(), 4u);
    EXPECT_EQ(Cell("DHCAM0000000088", 1), "Door");
    EXPECT_EQ(Cell("DHCAM0000000088", 2), "192.168.1.88:81");
    EXPECT_EQ(Cell("MOICAM0000089", 2), "192.168.1.89:65000");
    EXPECT_EQ(Cell("MOILATE000001", 2), "10.1.7.7:8080");
    EXPECT_EQ(Cell("DHCAM0000000005", 2), QString::fromUtf8("子网掩码不匹配"));  // no sys.ini: language 0
}

TEST_F(MainWindowTest, ListIsAReportOfTheOriginalColumnsAndTheAddedOnesWithSeveralSelectableRows) {
    CKorvaneDlg& window = OpenWindow();
    QTreeView* list = List();
    // The original four first, then protocol, MAC, model, serial number, firmware, the mark of a
    // shared address and the assignment.
    ASSERT_EQ(list->model()->columnCount(), 11);
    EXPECT_EQ(list->model()->headerData(4, Qt::Horizontal).toString(), QString::fromUtf8("协议"));
    EXPECT_EQ(list->model()->headerData(8, Qt::Horizontal).toString(), QString::fromUtf8("固件版本"));
    EXPECT_EQ(list->model()->headerData(9, Qt::Horizontal).toString(), QString::fromUtf8("共用地址"));
    EXPECT_EQ(list->columnWidth(0), 60);
    EXPECT_EQ(list->columnWidth(1), 120);
    EXPECT_EQ(list->columnWidth(2), 200);
    EXPECT_EQ(list->columnWidth(3), 200);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The template's size is the smallest (test_mainwindow_list resizes it), a minimise box and no
    // maximise box; icon 128; refresh button hidden and disabled.
    EXPECT_LT(window.minimumSize().height(), window.maximumSize().height());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_FALSE(window.Control(CKorvaneDlg::kIdRefresh)->isVisible());
    EXPECT_FALSE(window.Control(CKorvaneDlg::kIdRefresh)->isEnabled());
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(241, 240, 240));
    EXPECT_TRUE(qobject_cast<QPushButton*>(window.Control(CKorvaneDlg::kIdIpMatch))->isDefault());
    EXPECT_FALSE(list->header()->sectionsMovable()) << "the columns keep their order";
}

TEST_F(MainWindowTest, DoubleClickOpensTheFirstSelectedCamerasPage) {
    auto cameras = StartCameras(0, kThreeCameras);
    OpenWindow();
    // Every row must be there before the clicks, and rows are then found by p2pId, since cameras
    // that answer together may be listed in any order.
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("MOICAM0000089") &&
                WaitForRow("DHCAM0000000005"));

    struct Case {
        const char* p2pId;
        const char* url;
    };
    const Case cases[] = {
        {"DHCAM0000000088", "http://192.168.1.88:81"},
        {"MOICAM0000089", "http://192.168.1.89:65000"},  // above 32767, still positive
        {"DHCAM0000000005", "http://10.0.0.5:0"},        // foreign subnet opened all the same
    };
    for (const Case& c : cases) {
        // Emptied on each pass, so that the size check counts this double-click alone.
        m_openedUrls.clear();
        const int row = RowOf(c.p2pId);
        DoubleClickList(RowPoint(row));
        // The result is not checked here: after a timeout the list is still empty, and the next
        // assertion fails with the camera's id.
        WaitUntil([&] { return !m_openedUrls.empty(); });
        ASSERT_EQ(m_openedUrls.size(), 1u) << c.p2pId;
        EXPECT_EQ(m_openedUrls[0], QString::fromLatin1(c.url));
    }

    // Double-click below the rows: the click cleared the selection, nothing opens. The double-click
    // on a row after it shows that the first one has been handled.
    m_openedUrls.clear();
    DoubleClickList(BelowTheRows());
    EXPECT_EQ(Window().SelectedRow(), -1);
    DoubleClickList(RowPoint(RowOf("DHCAM0000000088")));
    ASSERT_TRUE(WaitUntil([&] { return !m_openedUrls.empty(); }));
    // Compares the whole list: a page opened by the double-click below the rows would stand in
    // front of this one.
    EXPECT_EQ(m_openedUrls, (std::vector<QString>{"http://192.168.1.88:81"}));
}

TEST_F(MainWindowTest, DoubleClickOnARowWhoseAddressIsNoDottedQuadOpensNothing) {
    auto cameras = StartCameras(0, kThreeCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));
    // A reply can carry any bytes in its address field.
    device::DeviceRecord odd{};
    device::WriteText(odd.ip, "192.168.1.300");
    device::WriteText(odd.mask, "255.255.255.0");
    device::WriteText(odd.p2pId, "ODDADDRESS0001");
    device::SetHttpPort(odd, 80);
    window.Devices().AddDevice(odd, 0, dh::kProtocolDh);
    ASSERT_TRUE(WaitForRow("ODDADDRESS0001"));

    m_openedUrls.clear();
    DoubleClickList(RowPoint(RowOf("ODDADDRESS0001")));
    EXPECT_EQ(window.SelectedRow(), RowOf("ODDADDRESS0001"));
    DoubleClickList(RowPoint(RowOf("DHCAM0000000088")));
    ASSERT_TRUE(WaitUntil([&] { return !m_openedUrls.empty(); }));
    EXPECT_EQ(m_openedUrls, (std::vector<QString>{"http://192.168.1.88:81"}));
}

TEST_F(MainWindowTest, CommandsUseTheSelectedRowWithTheLowestIndex) {
    auto cameras = StartCameras(0, kThreeCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("MOICAM0000089") &&
                WaitForRow("DHCAM0000000005"));
    const int door = RowOf("DHCAM0000000088");
    const int yard = RowOf("MOICAM0000089");
    SelectOnly(std::max(door, yard));
    ClickList(Qt::LeftButton, RowPoint(std::min(door, yard)), Qt::ControlModifier);
    const QString expectedSystemVersion = door < yard ? "67.2.61.5" : "1.2.3.4";
    EXPECT_EQ(window.SelectedRow(), std::min(door, yard));

    QString shownVersion;
    WhenOpen([&](QWidget* dialog) {
        auto* basic = qobject_cast<ui::CBaseParamDlg*>(dialog);
        ASSERT_NE(basic, nullptr);
        shownVersion = qobject_cast<QLabel*>(basic->Control(ui::CBaseParamDlg::kIdSystemVersion))->text();
        dialog->close();
    });
    window.OnCommand(res::kCmdBasicInfo);
    EXPECT_EQ(shownVersion, expectedSystemVersion);

    m_openedUrls.clear();
    window.OnListDoubleClick();
    ASSERT_TRUE(WaitUntil([&] { return !m_openedUrls.empty(); }));
    ASSERT_EQ(m_openedUrls.size(), 1u);
    EXPECT_EQ(m_openedUrls[0], door < yard ? "http://192.168.1.88:81" : "http://192.168.1.89:65000");
}

TEST_F(MainWindowTest, ContextMenuRunsTheChosenCommand) {
    auto cameras = StartCameras(0, kThreeCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));

    // Without a row: refresh, clear ARP cache, About. Choose the second, with the keyboard.
    ClickList(Qt::LeftButton, BelowTheRows());
    QStringList entries;
    WhenOpen([&](QWidget* popup) {
        entries = ActionTexts(popup);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    ClickList(Qt::RightButton, BelowTheRows());
    // Menu 129's three, then the two exports, Match all and the credentials after a separator.
    EXPECT_EQ(entries.size(), 8);
    ASSERT_TRUE(WaitUntil([&] { return !Commands().empty(); })) << "clear ARP cache did not run";
    ASSERT_EQ(Commands().size(), 1u);
    const QStringList command = Commands()[0];
    EXPECT_TRUE(command[0].endsWith("/ip")) << command[0];
    EXPECT_EQ(command.mid(1), (QStringList{"-s", "-s", "neigh", "flush", "all"}));

    // On a row: five entries; the first opens basic information for that row.
    const int door = RowOf("DHCAM0000000088");
    QString shownVersion;
    WhenOpen([&](QWidget* popup) {
        entries = ActionTexts(popup);
        WhenOpen([&](QWidget* dialog) {
            if (auto* basic = qobject_cast<ui::CBaseParamDlg*>(dialog)) {
                shownVersion =
                    qobject_cast<QLabel*>(basic->Control(ui::CBaseParamDlg::kIdSystemVersion))->text();
            }
            dialog->close();
        });
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    ClickList(Qt::RightButton, RowPoint(door));
    // Menu 129's five, then copy, the two exports, Match all, batch addressing, the maintenance
    // submenu and the credentials after a separator.
    EXPECT_EQ(entries.size(), 13);
    EXPECT_EQ(window.SelectedRow(), door);
    EXPECT_EQ(shownVersion, "67.2.61.5");
}

TEST_F(MainWindowTest, EnterOnTheListStartsIpMatchAndTheCameraComesBackInTheLocalSubnet) {
    auto cameras = StartCameras(0, kThreeCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("MOICAM0000089") &&
                WaitForRow("DHCAM0000000005"));
    SelectOnly(RowOf("DHCAM0000000005"));
    List()->setFocus();

    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_TRUE(window.isVisible()) << "Enter must never close the main window";

    // Host numbers in use: 100 (the computer), 88 and 89; the first free from 10 up is 10.
    // Back in the list: it answered the search that followed the set request.
    ASSERT_TRUE(WaitUntil([&] { return Shows("DHCAM0000000005", 2, "192.168.1.10:0"); }, kRoundTripWait))
        << Cell("DHCAM0000000005", 2);
    // Requests are told apart by their length; the second argument narrows the count to those
    // containing the given bytes in hex. Both counts being 1 means the only set request names
    // admin.
    EXPECT_EQ(cameras->Received(kDhSetLength), 1);
    EXPECT_EQ(cameras->Received(kDhSetLength, kAdminHex), 1) << "the default IP-match user is admin";
    EXPECT_EQ(cameras->Received(kMoiSetLength), 0);
    // The other two answer the same search, in their own time.
    EXPECT_TRUE(WaitUntil([&] { return RowCount() == 3; }, kSearchWait)) << RowCount();
}

TEST_F(MainWindowTest, EnterOnTheLanguageSelectorStartsIpMatchWithTheUserFromSysIni) {
    // Written before OpenWindow, so that the window starts with this user instead of the default
    // one.
    WriteIni("[IPMATCH]\nUSER=operator\n");
    auto cameras = StartCameras(0, QStringLiteral(R"([{"protocol": "MO_I", "ip": "172.16.0.9",
        "mask": "255.255.0.0", "httpPort": 80, "p2pId": "MOIFAR0000009", "name": "Far", "reply": "broadcast"}])"));
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("MOIFAR0000009"));
    SelectOnly(RowOf("MOIFAR0000009"));
    auto* selector = qobject_cast<QComboBox*>(window.Control(CKorvaneDlg::kIdLanguage));
    selector->setFocus();

    // Key_Enter is the key on the number pad; the test before uses Key_Return, so both are
    // covered.
    QTest::keyClick(selector, Qt::Key_Enter);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(selector->currentIndex(), 0) << "Enter must not change the language";
    ASSERT_TRUE(WaitUntil([&] { return Shows("MOIFAR0000009", 2, "192.168.1.10:80"); }, kRoundTripWait))
        << Cell("MOIFAR0000009", 2);
    EXPECT_EQ(cameras->Received(kMoiSetLength), 1);
    EXPECT_EQ(cameras->Received(kMoiSetLength, QStringLiteral("6f70657261746f72")), 1) << "user \"operator\"";
}

TEST_F(MainWindowTest, IpMatchWithoutASelectedRowSendsNothingAndKeepsTheRows) {
    auto cameras = StartCameras(0, kThreeCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("MOICAM0000089") &&
                WaitForRow("DHCAM0000000005"));
    ClickList(Qt::LeftButton, BelowTheRows());
    // Taken before the click, to be compared with the count after the refresh.
    const int searches = cameras->Received(kMoiSearchLength);
    ClickControl(CKorvaneDlg::kIdIpMatch);
    // Starting an IP match would lead to a new search and a refilled list; with nothing selected
    // the rows stay.
    EXPECT_EQ(RowCount(), 3);
    // Whatever the click sent would arrive before the search of a refresh after it.
    window.RefreshDevices();
    // A search beyond the earlier count shows that the camera has also received everything sent
    // before it, so a set count of zero is final.
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kMoiSearchLength) > searches; }, kSearchWait));
    EXPECT_EQ(cameras->Received(kDhSetLength) + cameras->Received(kMoiSetLength), 0);
}

TEST_F(MainWindowTest, IpMatchWithSeveralRowsSelectedTakesTheFirst) {
    // The second camera answers two seconds after the first, so the first is row 0.
    auto first =
        StartCameras(0, QStringLiteral(R"([{"protocol": "DH", "ip": "10.0.0.5", "mask": "255.255.255.0",
        "httpPort": 80, "p2pId": "DHFAR00000005", "name": "Far", "reply": "broadcast"}])"));
    auto second =
        StartCameras(1, QStringLiteral(R"([{"protocol": "DH", "ip": "10.0.0.6", "mask": "255.255.255.0",
        "httpPort": 80, "p2pId": "DHFAR00000006", "name": "Farther", "reply": "broadcast"}])"),
                     {QStringLiteral("--delay"), QStringLiteral("2000")});
    OpenWindow();
    ASSERT_TRUE(WaitForRow("DHFAR00000006", kSearchWait + 2s));
    // The rest of the test rests on this order, so a different one stops it here.
    ASSERT_EQ(RowOf("DHFAR00000005"), 0);
    ASSERT_EQ(RowOf("DHFAR00000006"), 1);
    // Chosen bottom first: the lowest selected row counts, not the last one clicked.
    SelectOnly(1);
    ClickList(Qt::LeftButton, RowPoint(0), Qt::ControlModifier);
    // Makes sure the Ctrl-click added row 0 and did not replace the selection.
    ASSERT_EQ(List()->selectionModel()->selectedRows().size(), 2);

    ClickControl(CKorvaneDlg::kIdIpMatch);
    ASSERT_TRUE(WaitUntil([&] { return Shows("DHFAR00000005", 2, "192.168.1.10:80"); }, kRoundTripWait))
        << Cell("DHFAR00000005", 2);
    // The list was searched anew and this camera again answers two seconds late, hence the longer
    // wait.
    ASSERT_TRUE(WaitForRow("DHFAR00000006", kSearchWait + 2s));
    // The mismatch text shows that the second camera still has its foreign address; its simulator
    // also counts no set request.
    EXPECT_EQ(Cell("DHFAR00000006", 2), QString::fromUtf8("子网掩码不匹配"));
    EXPECT_EQ(first->Received(kDhSetLength), 1);
    EXPECT_EQ(second->Received(kDhSetLength), 0);
}

TEST_F(MainWindowTest, NetworkSettingsDialogSendsOneSetRequestAndTheCameraReappears) {
    auto cameras = StartCameras(0, kThreeCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("MOICAM0000089"));
    SelectOnly(RowOf("MOICAM0000089"));

    // The checks inside the callback prove nothing if it never runs; this flag catches that.
    bool sawDialog = false;
    WhenOpen([&](QWidget* dialog) {
        auto* settings = qobject_cast<ui::CNetCfgDlg*>(dialog);
        ASSERT_NE(settings, nullptr);
        sawDialog = true;
        auto* ip = qobject_cast<ui::IpAddressEdit*>(settings->Control(ui::CNetCfgDlg::kIdIp));
        ASSERT_NE(ip, nullptr);
        // Checked before the edit: the dialog opens with the values of the selected camera.
        EXPECT_EQ(ip->Text(), "192.168.1.89");
        ip->SetAddressText("192.168.1.77");
        auto* port = qobject_cast<QLineEdit*>(settings->Control(ui::CNetCfgDlg::kIdPort));
        port->setText("8088");
        // OK ends the dialog, which lets OnCommand below return.
        QTest::mouseClick(settings->Control(ui::CNetCfgDlg::kIdOk), Qt::LeftButton);
    });
    window.OnCommand(res::kCmdNetworkSettings);
    ASSERT_TRUE(sawDialog);

    ASSERT_TRUE(WaitUntil([&] { return Shows("MOICAM0000089", 2, "192.168.1.77:8088"); }, kRoundTripWait))
        << Cell("MOICAM0000089", 2);
    // The request follows the camera's protocol: one in the MO_I form and none in the DH form.
    EXPECT_EQ(cameras->Received(kMoiSetLength), 1);
    EXPECT_EQ(cameras->Received(kDhSetLength), 0);
}

// A camera that takes set requests only by broadcast: the window says that the change sent to its
// address was not taken and asks; Yes sends it again by broadcast.
TEST_F(MainWindowTest, AChangeTheCameraDidNotTakeAtItsAddressIsSentByBroadcastWhenThePersonSaysYes) {
    auto cameras = StartCameras(0, QStringLiteral(R"([
  {"protocol": "DH", "ip": "192.168.1.33", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "DHDEAF000000033", "ignoresUnicast": true}])"));
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHDEAF000000033"));
    SelectOnly(RowOf("DHDEAF000000033"));

    WhenOpen([&](QWidget* dialog) {
        auto* settings = qobject_cast<ui::CNetCfgDlg*>(dialog);
        ASSERT_NE(settings, nullptr);
        auto* port = qobject_cast<QLineEdit*>(settings->Control(ui::CNetCfgDlg::kIdPort));
        port->selectAll();
        QTest::keyClicks(port, QStringLiteral("8082"));
        QTest::mouseClick(settings->Control(ui::CNetCfgDlg::kIdOk), Qt::LeftButton);
    });
    window.OnCommand(res::kCmdNetworkSettings);

    // First whether to enter its password, the likely reason: no; then the broadcast: yes.
    QString askedPassword;
    QString asked;
    WhenOpen([&](QWidget* first) {
        auto* passwordBox = qobject_cast<QMessageBox*>(first);
        ASSERT_NE(passwordBox, nullptr) << first->metaObject()->className();
        askedPassword = passwordBox->text();
        WhenOpen(
            [&](QWidget* shown) {
                auto* box = qobject_cast<QMessageBox*>(shown);
                ASSERT_NE(box, nullptr) << shown->metaObject()->className();
                asked = box->text();
                EXPECT_EQ(cameras->Received(kDhSetLength), 1) << "nothing by broadcast before the answer";
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            },
            first);
        QTest::mouseClick(passwordBox->button(QMessageBox::No), Qt::LeftButton);
    });
    // The check after the change looks for its whole time before it gives up on the camera.
    ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }, kRoundTripWait + window::kMatchCheckWithin));
    EXPECT_TRUE(askedPassword.startsWith(QStringLiteral("192.168.1.33 未接受更改。可能的原因是密码")))
        << askedPassword;
    EXPECT_TRUE(asked.startsWith(QStringLiteral("192.168.1.33 "))) << asked;
    EXPECT_TRUE(asked.contains(QStringLiteral("用户名和密码"))) << asked;

    ASSERT_TRUE(WaitUntil([&] { return Shows("DHDEAF000000033", 2, "192.168.1.33:8082"); }, kRoundTripWait))
        << Cell("DHDEAF000000033", 2);
    EXPECT_EQ(cameras->Received(kDhSetLength), 2);
}

TEST_F(MainWindowTest, CancelledNetworkSettingsSendNothing) {
    auto cameras = StartCameras(0, kThreeCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));
    SelectOnly(RowOf("DHCAM0000000088"));
    WhenOpen([&](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    window.OnCommand(res::kCmdNetworkSettings);
    EXPECT_TRUE(window.isVisible());
    // The same end mark as in the IP match test: a set request sent by the cancelled dialog would
    // have arrived before this new search.
    const int searches = cameras->Received(kMoiSearchLength);
    window.RefreshDevices();
    ASSERT_TRUE(WaitUntil([&] { return cameras->Received(kMoiSearchLength) > searches; }, kSearchWait));
    EXPECT_EQ(cameras->Received(kDhSetLength), 0);

    // No row: the command opens nothing (a dialog would have run inside the call).
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));
    ClickList(Qt::LeftButton, BelowTheRows());
    bool opened = false;
    WhenOpen([&](QWidget* dialog) {
        opened = true;
        dialog->close();
    });
    window.OnCommand(res::kCmdNetworkSettings);
    EXPECT_FALSE(opened);
}

// A base whose fifteen ports hold DH's 8600: the window searches from drawn ports and says why,
// with the command line's words in the window's language.
TEST_F(MainWindowTest, ASearchPortBaseThatDoesNotFitIsSaid) {
    WriteIni("[SYSTEM]\nLANGUAGE=3\n[SEARCH]\nPORT=8590\n");
    auto cameras = StartCameras(0, kThreeCameras);
    CKorvaneDlg& window = OpenWindow();
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QMessageBox*>()) != nullptr, 5000);
    EXPECT_EQ(box->text(),
              QStringLiteral("sys.ini [SEARCH] PORT: 8590 passt nicht: die 15 Suchports 8590..8604 "
                             "müssen in 1024..65535 liegen und dürfen 3702, 8600, 10000 nicht "
                             "enthalten (0 wählt die Ports zufällig)"));
    box->close();
    EXPECT_TRUE(WaitForRow("DHCAM0000000088")) << "searched from drawn ports";
}

TEST_F(MainWindowTest, NetworkSettingsDialogShowsTheSelectedCamerasSettingsInTheWindowsLanguage) {
    // Language 3 is the German one, as the title and the cancel button checked below show.
    WriteIni("[SYSTEM]\nLANGUAGE=3\n");
    auto cameras = StartCameras(0, QStringLiteral(R"([
      {"protocol": "DH", "ip": "192.168.1.88", "mask": "255.255.255.0", "gateway": "192.168.1.1",
       "dns": "192.168.1.2", "httpPort": 81, "p2pId": "DHCAM0000000088", "name": "Door"},
      {"protocol": "DH", "ip": "192.168.1.89", "mask": "255.255.254.0", "gateway": "192.168.0.254",
       "dns": "8.8.4.4", "httpPort": 65000, "dhcp": true, "p2pId": "DHCAM0000000089", "name": "Yard"}
    ])"));
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("DHCAM0000000089"));

    struct Case {
        const char* p2pId;
        // In the order address, mask, gateway, DNS; the ids array in the callback must keep the
        // same order, since both are read with one index.
        std::array<const char*, 4> addresses;
        const char* port;
        bool dhcp;
    };
    // The two cameras differ in every field checked, so a dialog filled from the wrong row would
    // fail.
    const Case cases[] = {
        {"DHCAM0000000088", {"192.168.1.88", "255.255.255.0", "192.168.1.1", "192.168.1.2"}, "81", false},
        {"DHCAM0000000089", {"192.168.1.89", "255.255.254.0", "192.168.0.254", "8.8.4.4"}, "65000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p2pId);
        SelectOnly(RowOf(c.p2pId));
        bool sawDialog = false;
        WhenOpen([&](QWidget* dialog) {
            auto* settings = qobject_cast<ui::CNetCfgDlg*>(dialog);
            ASSERT_NE(settings, nullptr);
            sawDialog = true;
            const int ids[] = {ui::CNetCfgDlg::kIdIp, ui::CNetCfgDlg::kIdMask, ui::CNetCfgDlg::kIdGateway,
                               ui::CNetCfgDlg::kIdDns};
            for (std::size_t i = 0; i < 4; ++i) {
                auto* address = qobject_cast<ui::IpAddressEdit*>(settings->Control(ids[i]));
                EXPECT_EQ(address->Text(), c.addresses[i]) << ids[i];
                // With DHCP on, the four address fields are disabled but still show the camera's
                // values.
                EXPECT_EQ(address->isEnabled(), !c.dhcp) << ids[i];
            }
            EXPECT_EQ(qobject_cast<QLineEdit*>(settings->Control(ui::CNetCfgDlg::kIdPort))->text(), c.port);
            EXPECT_EQ(qobject_cast<QCheckBox*>(settings->Control(ui::CNetCfgDlg::kIdDhcp))->isChecked(),
                      c.dhcp);
            EXPECT_EQ(settings->windowTitle(), "Netzwerkkonfiguration");
            EXPECT_EQ(qobject_cast<QAbstractButton*>(settings->Control(ui::CNetCfgDlg::kIdCancel))->text(),
                      "stornieren");
            // OnCommand does not return until the dialog is closed, so without this the loop would
            // stop at its first camera.
            dialog->close();
        });
        window.OnCommand(res::kCmdNetworkSettings);
        EXPECT_TRUE(sawDialog);
    }
}

struct CloseCase {
    const char* name;
    std::function<void(CKorvaneDlg&)> close;
};

// GoogleTest finds this overload through the parameter's namespace and prints the name; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

// MainWindowTest is a plain fixture; the second base adds GetParam().
class MainWindowCloseTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowCloseTest, ClosingWhileRepliesKeepArrivingEndsCleanly) {
    // The replies leave over a minute (a fixed seed draws the same delays each run), far longer than
    // the wait for the first rows may take: at the close most of them are still to come, however
    // slow the machine, and a close that waited for them would take that minute.
    constexpr std::chrono::milliseconds kReplySpread = 60s;
    static_assert(kReplySpread > 4 * kSearchWait);
    auto many =
        StartCameras(1, QString(),
                     {QStringLiteral("--count"), QStringLiteral("300"), QStringLiteral("--subnet"),
                      QStringLiteral("10.1.0.0/16"), QStringLiteral("--jitter"),
                      QString::number(kReplySpread.count()), QStringLiteral("--seed"), QStringLiteral("27")});
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitUntil([&] { return RowCount() >= 5; }, kSearchWait));
    ASSERT_LT(RowCount(), 300) << "replies should still be arriving";

    QElapsedTimer timer;
    timer.start();
    GetParam().close(window);
    // Closing joins the slots' readers, nothing that waits for the network.
    EXPECT_LT(timer.elapsed(), std::chrono::milliseconds(kEventWait).count());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Devices().Account().channelsOpen);
    EXPECT_TRUE(window.Devices().Account().slots.empty());
    EXPECT_EQ(window.Devices().RowCount(), 0u);
    DrainPostedCalls();  // the notifications posted before the close find no rows
    EXPECT_EQ(RowCount(), 0);
    EXPECT_EQ(window.Devices().RowCount(), 0u);
}

// Esc goes to the list, as it would for a user with the focus there. accept() called directly does
// close the window, although Enter does not. The names become part of the test names, where
// GoogleTest allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, MainWindowCloseTest,
    ::testing::Values(CloseCase{"Esc", [](CKorvaneDlg& w) { QTest::keyClick(w.List(), Qt::Key_Escape); }},
                      CloseCase{"CloseBox", [](CKorvaneDlg& w) { w.close(); }},
                      CloseCase{"Accept", [](CKorvaneDlg& w) { w.accept(); }}),
    [](const ::testing::TestParamInfo<CloseCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace korvane::testing
