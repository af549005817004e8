// Batch addressing as a person does it: cameras chosen with Ctrl and clicks, the list's menu,
// dialog 134 filled by keys, and the list's assignment column as the work goes.
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include "faces/qt/CBatchAddrDlg.h"
#include "faces/qt/CKorvaneDlg.h"
#include "faces/qt/IpAddressEdit.h"
#include "tests/ui/MainWindowLab.h"

namespace korvane::testing {
namespace {

using ui::CBatchAddrDlg;
using ui::CKorvaneDlg;

const QString kCameras = QStringLiteral(R"([
  {"protocol": "DH", "ip": "192.168.1.21", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "DHCAM0000000021", "name": "Gate"},
  {"protocol": "DH", "ip": "192.168.1.22", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "DHCAM0000000022", "name": "Hall"},
  {"protocol": "MO_I", "ip": "192.168.1.23", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "MOICAM0000023", "name": "Yard"},
  {"protocol": "DH", "ip": "192.168.1.24", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "DHCAM0000000024", "name": "Roof"}
])");

constexpr int kAssignmentColumn = static_cast<int>(window::ListColumn::Assignment);

TEST_F(MainWindowTest, ThreeCamerasChosenWithCtrlGetAddressesFromTheStartTypedInTheDialog) {
    auto cameras = StartCameras(0, kCameras);
    // A host answers for .61, which is passed over.
    m_neighbourProbe = std::make_shared<platform::FixedNeighbourProbe>(std::map<std::uint32_t, std::string>{
        {*platform::ParseDottedQuad("192.168.1.61"), "02:00:00:00:00:61"}});
    m_ipMatchCredentials = [] { return device::Credentials{"admin", ""}; };
    CKorvaneDlg& window = OpenWindow();
    for (const char* id : {"DHCAM0000000021", "DHCAM0000000022", "MOICAM0000023", "DHCAM0000000024"})
        ASSERT_TRUE(WaitForRow(id)) << id;
    // By address, so that the order the addresses go in is known.
    QHeaderView* header = List()->header();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
    ASSERT_EQ(RowOf("DHCAM0000000021"), 0);

    ClickList(Qt::LeftButton, RowPoint(RowOf("DHCAM0000000021")));
    ClickList(Qt::LeftButton, RowPoint(RowOf("DHCAM0000000022")), Qt::ControlModifier);
    ClickList(Qt::LeftButton, RowPoint(RowOf("MOICAM0000023")), Qt::ControlModifier);
    ASSERT_EQ(window.Logic().Selection().size(), 3u);

    const QString entry = QString::fromUtf8("批量分配地址……");
    QStringList entries;
    bool typed = false;
    const QPoint menuPoint = RowPoint(RowOf("DHCAM0000000022"));
    WhenOpen([&](QWidget* popup) {
        // The person lets go of the right button before choosing; the test's click would let go
        // only once the menu's work, the dialog included, has ended.
        QTest::mouseRelease(Window().windowHandle(), Qt::RightButton, {}, ToWindow(menuPoint));
        entries = ActionTexts(popup);
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        // Down from the top to the entry, past the separator, which the keys skip.
        int downs = 0;
        bool found = false;
        for (const QAction* action : menu->actions()) {
            if (found) break;
            if (!action->isSeparator()) ++downs;
            found = action->text() == entry;
        }
        ASSERT_TRUE(found) << entries.join(" | ");
        WhenOpen(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<CBatchAddrDlg*>(modal);
                ASSERT_NE(dialog, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
                auto* start = qobject_cast<ui::IpAddressEdit*>(dialog->Control(CBatchAddrDlg::kIdStart));
                EXPECT_EQ(start->Text(), std::string("192.168.1.21")) << "the first chosen camera's address";
                EXPECT_EQ(QApplication::focusWidget(), start->Field(0));
                QWindow* handle = dialog->windowHandle();
                for (const QChar c : QStringLiteral("192.168.1.60")) QTest::keyClick(handle, c.toLatin1());
                EXPECT_EQ(start->Text(), std::string("192.168.1.60"));
                typed = true;
                QWidget* ok = dialog->Control(CBatchAddrDlg::kIdOk);
                QTest::mouseClick(handle, Qt::LeftButton, {}, ok->mapTo(dialog, ok->rect().center()));
            },
            popup);
        for (int i = 0; i < downs; ++i) QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    ClickList(Qt::RightButton, menuPoint);
    ASSERT_TRUE(typed);

    // Each camera's cell, until the last says what became of it; then the status line's total.
    const auto seen = [&](const char* id, const char* address) {
        return Shows(id, kAssignmentColumn,
                     QString::fromUtf8("已以新设置应答（%1）").arg(QString::fromLatin1(address))) &&
               Shows(id, 2, QString::fromLatin1(address) + ":80");
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            return seen("DHCAM0000000021", "192.168.1.60") && seen("DHCAM0000000022", "192.168.1.62") &&
                   seen("MOICAM0000023", "192.168.1.63");
        },
        2 * kRoundTripWait))
        << Cell("DHCAM0000000021", kAssignmentColumn) << " / " << Cell("MOICAM0000023", kAssignmentColumn);
    ASSERT_TRUE(WaitUntil([&] {
        return window.StatusLine()->text() == QString::fromUtf8("3 / 3 台摄像机已采用新地址。");
    })) << window.StatusLine()->text();
    EXPECT_TRUE(Shows("DHCAM0000000024", 2, "192.168.1.24:80"));
    EXPECT_TRUE(Shows("DHCAM0000000024", kAssignmentColumn, ""));
    EXPECT_EQ(List()->model()->headerData(kAssignmentColumn, Qt::Horizontal).toString(),
              QString::fromUtf8("分配状态"));
}

}  // namespace
}  // namespace korvane::testing
