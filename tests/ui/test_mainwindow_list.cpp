// The main window's list as a person works with it: the status line under it, the window made
// larger, sort by a header, the filter box, export through the menu.
#include <QAbstractButton>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>

#include "faces/qt/CKorvaneDlg.h"
#include "faces/qt/DialogBuilder.h"
#include "res/Resources.h"
#include "tests/ui/MainWindowLab.h"

namespace korvane::testing {
namespace {

using ui::CKorvaneDlg;

const QString kCameras = QStringLiteral(R"([
  {"protocol": "DH", "ip": "192.168.1.88", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 81,
   "p2pId": "DHCAM0000000088", "name": "Door", "systemVersion": "67.2.61.5", "appVersion": "3.1.0.7"},
  {"protocol": "MO_I", "ip": "192.168.1.9", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 65000,
   "p2pId": "MOICAM0000009", "name": "Yard", "systemVersion": "1.2.3.4", "appVersion": "1.0.4.2"},
  {"protocol": "DH", "ip": "192.168.1.150", "mask": "255.255.255.0", "gateway": "192.168.1.1", "httpPort": 80,
   "p2pId": "DHCAM0000000150", "name": "Attic", "systemVersion": "2.800.0.5", "appVersion": "3.1.0.9"}
])");

class MainWindowListTest : public MainWindowTest {
protected:
    QString StatusText() { return Window().StatusLine()->text(); }
    void ClickHeader(int column) {
        QHeaderView* header = List()->header();
        const QPoint point(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                           header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
    }
    QStringList Column(int column) {
        QStringList cells;
        for (int row = 0; row < RowCount(); ++row) cells << Text(row, column);
        return cells;
    }
};

TEST_F(MainWindowListTest, AClickOnAHeaderSortsAndTypingInTheFilterBoxNarrowsTheList) {
    auto cameras = StartCameras(0, kCameras);
    // What the neighbour table knows: the MAC column shows it once the search has had its time.
    m_neighbourProbe = std::make_shared<platform::FixedNeighbourProbe>(std::map<std::uint32_t, std::string>{
        {*platform::ParseDottedQuad("192.168.1.88"), "02:00:00:00:00:88"}});
    m_hintDelayMs = 1500;
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("MOICAM0000009") &&
                WaitForRow("DHCAM0000000150"));

    ASSERT_TRUE(WaitUntil([&] { return Cell("DHCAM0000000088", 5) == "02:00:00:00:00:88"; }, kSearchWait));
    EXPECT_EQ(Cell("MOICAM0000009", 5), "");

    ClickHeader(2);
    EXPECT_EQ(Column(2), (QStringList{"192.168.1.9:65000", "192.168.1.88:81", "192.168.1.150:80"}));
    ClickHeader(2);
    EXPECT_EQ(Column(2), (QStringList{"192.168.1.150:80", "192.168.1.88:81", "192.168.1.9:65000"}));
    ClickHeader(1);
    EXPECT_EQ(Column(1), (QStringList{"Attic", "Door", "Yard"}));

    // A command acts on the row the person clicked, wherever the sort put it.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(2));
    ASSERT_EQ(Window().SelectedRowsText().section(QLatin1Char('\t'), 3, 3), "MOICAM0000009");
    window.OnListDoubleClick();
    ASSERT_TRUE(WaitUntil([&] { return !m_openedUrls.empty(); }));
    EXPECT_EQ(m_openedUrls.back(), "http://192.168.1.9:65000");

    QTest::mouseClick(window.FilterBox(), Qt::LeftButton);
    QTest::keyClicks(window.FilterBox(), "YAR");
    EXPECT_EQ(Column(1), QStringList{"Yard"});
    QTest::keyClicks(window.FilterBox(), "x");
    EXPECT_EQ(RowCount(), 0);
    window.FilterBox()->clear();
    EXPECT_EQ(Column(1), (QStringList{"Attic", "Door", "Yard"}));
    // Over every column: the protocol's name.
    QTest::keyClicks(window.FilterBox(), "mo_i");
    EXPECT_EQ(Column(3), QStringList{"MOICAM0000009"});
}

TEST_F(MainWindowListTest, TheStatusLineShowsTheSearchAndWhatTheLastCommandDid) {
    auto cameras = StartCameras(0, kCameras);
    m_hintDelayMs = 1500;
    CKorvaneDlg& window = OpenWindow();
    // Under the buttons, across the window.
    const QRect ipMatch = window.Control(CKorvaneDlg::kIdIpMatch)->geometry();
    EXPECT_GT(window.StatusLine()->geometry().top(), ipMatch.bottom());
    EXPECT_TRUE(window.StatusLine()->isVisible());
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("MOICAM0000009") &&
                WaitForRow("DHCAM0000000150"));
    ASSERT_TRUE(
        WaitUntil([&] { return StatusText() == QString::fromUtf8("找到 3 台摄像机。"); }, kSearchWait))
        << StatusText();
    EXPECT_FALSE(window.Progress()->isVisible());

    window.Logic().ChangeLanguage(2);
    EXPECT_TRUE(window.Progress()->isVisible()) << "a new search in the new language";
    EXPECT_TRUE(StatusText().startsWith("Searching for cameras")) << StatusText();
    ASSERT_TRUE(WaitUntil([&] { return StatusText() == "3 cameras found."; }, kSearchWait)) << StatusText();

    // A double-click with no browser on the computer says so.
    m_urlOpening = platform::UrlOpening::NoBrowser;
    ASSERT_TRUE(WaitForRow("DHCAM0000000088"));
    List()->setCurrentIndex(List()->model()->index(RowOf("DHCAM0000000088"), 0));
    window.OnListDoubleClick();
    ASSERT_TRUE(WaitUntil([&] { return StatusText() == "No browser found to open http://192.168.1.88:81."; }))
        << StatusText();

    // The ARP flush's result: the lab's command runner succeeds.
    window.OnClearArpCache();
    ASSERT_TRUE(WaitUntil([&] { return StatusText() == "ARP cache cleared."; })) << StatusText();
}

TEST_F(MainWindowListTest, TheWindowGrowsWithTheListAndNeverShrinksBelowItsTemplate) {
    CKorvaneDlg& window = OpenWindow();
    const QSize smallest = window.size();
    EXPECT_EQ(window.minimumSize(), smallest);
    EXPECT_EQ(smallest.width(), window.Builder().FittedSize().width());
    EXPECT_GT(smallest.height(), window.Builder().FittedSize().height()) << "room for the status line";
    const QRect list = List()->geometry();
    const QRect ipMatch = window.Control(CKorvaneDlg::kIdIpMatch)->geometry();
    const QRect language = window.Control(CKorvaneDlg::kIdLanguage)->geometry();
    const QRect logo = window.Control(CKorvaneDlg::kIdLogo)->geometry();

    window.resize(smallest + QSize(300, 200));
    ASSERT_TRUE(WaitUntil([&] { return window.size() == smallest + QSize(300, 200); }));
    EXPECT_EQ(List()->geometry(), list.adjusted(0, 0, 300, 200));
    EXPECT_EQ(window.Control(CKorvaneDlg::kIdIpMatch)->geometry(), ipMatch.translated(300, 200));
    EXPECT_EQ(window.Control(CKorvaneDlg::kIdLanguage)->geometry(), language.translated(0, 200));
    EXPECT_EQ(window.Control(CKorvaneDlg::kIdLogo)->geometry(), logo);
    EXPECT_GT(window.StatusLine()->geometry().top(),
              window.Control(CKorvaneDlg::kIdIpMatch)->geometry().bottom());
    EXPECT_GE(window.StatusLine()->geometry().right(), List()->geometry().right() - 2);

    // Smaller than the template is not to be had.
    window.resize(QSize(100, 100));
    QTest::qWait(50);
    EXPECT_EQ(window.size(), smallest);
    EXPECT_EQ(List()->geometry(), list);
}

TEST_F(MainWindowListTest, TheMenuExportsTheListAsShownWithTheCommandLinesColumnsAndSaysCopy) {
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHCAM0000000088") && WaitForRow("MOICAM0000009") &&
                WaitForRow("DHCAM0000000150"));
    ClickHeader(2);  // by address: .9, .88, .150
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // Chooses the menu entry that reads `entry`, the save dialog answering `name` in the folder.
    const auto exportTo = [&](const QString& entry, const QString& name) {
        m_exportPath = folder.filePath(name).toStdString();
        QStringList entries;
        WhenOpen([&](QWidget* popup) {
            entries = ActionTexts(popup);
            const int at = static_cast<int>(entries.indexOf(entry));
            ASSERT_GE(at, 0) << entries.join(" | ");
            // Down from the top, past the separator, which the keys skip.
            for (int i = 0; i <= at - (at > 5 ? 1 : 0); ++i) QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        ClickList(Qt::RightButton, RowPoint(0));
        return entries;
    };

    const QStringList entries = exportTo(QString::fromUtf8("将列表导出为 JSON……"), "list.json");
    EXPECT_EQ(entries.mid(5),
              (QStringList{"", QString::fromUtf8("复制\tCtrl+C"), QString::fromUtf8("将列表导出为 CSV……"),
                           QString::fromUtf8("将列表导出为 JSON……"), QString::fromUtf8("全部匹配"),
                           QString::fromUtf8("批量分配地址……"), QString::fromUtf8("维护"),
                           QString::fromUtf8("登录凭据……")}));
    ASSERT_TRUE(WaitUntil([&] {
        return StatusText() == QString::fromUtf8("已将 3 台摄像机写入 list.json。");
    })) << StatusText();
    EXPECT_EQ(m_exportsAsked, std::vector<window::ExportFormat>{window::ExportFormat::Json});
    QFile json(folder.filePath("list.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonArray array = QJsonDocument::fromJson(json.readAll()).array();
    ASSERT_EQ(array.size(), 3);
    EXPECT_EQ(array[0].toObject()["ip"].toString(), "192.168.1.9");
    EXPECT_EQ(array[0].toObject()["protocol"].toString(), "MO_I");
    EXPECT_EQ(array[1].toObject()["p2pId"].toString(), "DHCAM0000000088");
    EXPECT_EQ(array[2].toObject()["localAddress"].toString(), "192.168.1.100");
    EXPECT_EQ(array[2].toObject().keys().size(), 20);

    // The filter narrows what goes out too.
    QTest::keyClicks(window.FilterBox(), "door");
    exportTo(QString::fromUtf8("将列表导出为 CSV……"), "list.csv");
    ASSERT_TRUE(WaitUntil([&] {
        return StatusText() == QString::fromUtf8("已将 1 台摄像机写入 list.csv。");
    })) << StatusText();
    QFile csv(folder.filePath("list.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("row,protocol,kind,name,address,p2pId,ip,")) << lines[0];
    EXPECT_TRUE(lines[1].contains(",Door,192.168.1.88:81,DHCAM0000000088,")) << lines[1];

    // Ctrl+C copies the selection and says so.
    window.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return window.isActiveWindow(); }));
    ClickList(Qt::LeftButton, RowPoint(0));
    ASSERT_EQ(window.Logic().Selection().size(), 1u);
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("DHCAM0000000088"));
    EXPECT_EQ(StatusText(), QString::fromUtf8("已复制 1 行。"));
}

}  // namespace
}  // namespace korvane::testing
