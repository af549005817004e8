// New cameras at one factory address, in the lab (segment 0 is 192.168.1.100/24): each is a row of
// its own, marked with a tooltip that says what to do, and Match all from the context menu moves
// them apart.
#include <QAbstractButton>
#include <QHelpEvent>
#include <QMessageBox>
#include <QSet>
#include <QToolTip>

#include "faces/qt/CKorvaneDlg.h"
#include "tests/ui/MainWindowLab.h"
#include "texts/SharedAddressTexts.h"
#include "window/CoreWork.h"
#include "window/ListColumns.h"

namespace korvane::testing {
namespace {

using ui::CKorvaneDlg;

const QString kNewCameras = QStringLiteral(R"([
  {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "NEWCAM000000001", "name": "New 1"},
  {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "NEWCAM000000002", "name": "New 2"},
  {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "NEWCAM000000003", "name": "New 3"},
  {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "OLDCAM000000020", "name": "Old"}
])");

constexpr int kShared = static_cast<int>(window::ListColumn::SharedAddress);
constexpr int kAddress = 2;

class MainWindowSharedTest : public MainWindowTest {
protected:
    // The tooltip the list shows when the pointer rests on the row.
    QString ToolTipAt(int row) {
        QToolTip::hideText();
        EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
        const QPoint point = RowPoint(row);
        QHelpEvent event(QEvent::ToolTip, point, List()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(List()->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

TEST_F(MainWindowSharedTest, ThreeCamerasAtOneAddressAreThreeMarkedRowsAndMatchAllMovesThemApart) {
    auto cameras = StartCameras(0, kNewCameras);
    CKorvaneDlg& window = OpenWindow();
    for (const char* id : {"NEWCAM000000001", "NEWCAM000000002", "NEWCAM000000003", "OLDCAM000000020"})
        ASSERT_TRUE(WaitForRow(QString::fromLatin1(id))) << id;
    EXPECT_EQ(RowCount(), 4);
    EXPECT_EQ(List()->model()->headerData(kShared, Qt::Horizontal).toString(),
              QString::fromStdString(texts::SharedAddressHeader(0)));
    for (int row = 0; row < RowCount(); ++row) {
        const bool shared = Text(row, 3).startsWith(QStringLiteral("NEWCAM"));
        EXPECT_EQ(Text(row, kShared), shared ? QStringLiteral("3") : QString()) << Text(row, 3);
        const QString tip = ToolTipAt(row);
        if (shared) {
            EXPECT_EQ(tip,
                      QStringLiteral("<p>%1</p>")
                          .arg(QString::fromStdString(texts::SharedAddressToolTip(0, 3, "192.168.1.64"))));
        } else {
            EXPECT_TRUE(tip.isEmpty()) << tip;
        }
    }

    // Match all from the context menu, confirmed; it asks with the count before anything is sent.
    QStringList entries;
    QString asked;
    WhenOpen([&](QWidget* popup) {
        entries = ActionTexts(popup);
        WhenOpen([&](QWidget* shown) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            ASSERT_NE(box, nullptr) << shown->metaObject()->className();
            asked = box->text();
            EXPECT_EQ(cameras->Received(kDhSetLength), 0) << "nothing sent before the answer";
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        // Match all, just above the credentials at the end.
        QTest::keyClick(popup, Qt::Key_Up);
        QTest::keyClick(popup, Qt::Key_Up);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    ClickList(Qt::RightButton, BelowTheRows());
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[entries.size() - 2], QString::fromStdString(texts::MatchAllEntry(0)));
    ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); })) << "no question";
    EXPECT_EQ(asked, QString::fromStdString(texts::MatchAllQuestion(0, 2)));

    // Two of the three get addresses of their own; the list shows them there and marks nobody.
    const auto apart = [&] {
        QSet<QString> addresses;
        for (int row = 0; row < RowCount(); ++row) {
            if (!Text(row, kShared).isEmpty()) return false;
            addresses.insert(Text(row, kAddress));
        }
        return RowCount() == 4 && addresses.size() == 4;
    };
    ASSERT_TRUE(WaitUntil(apart, 2 * (kRoundTripWait + window::kMatchCheckWithin)))
        << Text(0, kAddress) << " " << Text(1, kAddress) << " " << Text(2, kAddress) << " "
        << Text(3, kAddress);
    EXPECT_EQ(cameras->Received(kDhSetLength), 2);
    EXPECT_TRUE(Shows("NEWCAM000000001", kAddress, QStringLiteral("192.168.1.64:80"))) << "the first stays";
    EXPECT_TRUE(ToolTipAt(0).isEmpty());
    const QString said =
        QString::fromStdString(texts::MatchAllStatus(0, texts::MatchAllText::Done, "2", "0"));
    EXPECT_TRUE(WaitUntil([&] { return window.StatusLine()->text() == said; }))
        << window.StatusLine()->text();
}

}  // namespace
}  // namespace korvane::testing
