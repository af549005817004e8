// The main window's texts in the four languages, the language selector, and sys.ini.
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>

#include "faces/qt/DialogBuilder.h"
#include "res/Resources.h"
#include "tests/texts/ExpectedUiTexts.h"
#include "tests/ui/MainWindowLab.h"

namespace korvane::testing {
namespace {

using ui::CKorvaneDlg;

// One language's texts, regrouped from the shared table into the order in which the window shows
// them, so that ExpectTexts can compare whole lists.
struct LanguageTexts {
    QStringList headers;  // list columns 0..3
    QString label;        // 1014
    QString ipMatch;      // 1005
    QString mismatch;     // column 2 of a camera outside every local subnet
    QStringList menu;     // the five context menu entries
};

// From the shared table: the columns show slots 0, 2, 1, 3.
LanguageTexts Expected(texts::LanguageIndex language) {
    // The table is indexed by slot first and language second, and holds UTF-8.
    const auto text = [language](int slot) {
        return QString::fromUtf8(expectedtexts::kExpectedMainWindowTexts[static_cast<std::size_t>(slot)]
                                                                        [static_cast<std::size_t>(language)]);
    };
    // The values fill the members by position, so their order must follow the struct. The headers
    // swap slots 1 and 2: column 1 shows slot 2, column 2 shows slot 1.
    return {{text(0), text(2), text(1), text(3)},
            text(5),
            text(7),
            text(8),
            {text(9), text(10), text(11), text(12), text(13)}};
}

const QString kCameras = QStringLiteral(R"([
  {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "httpPort": 80, "p2pId": "DHNEAR00000064",
   "name": "Near"},
  {"protocol": "MO_I", "ip": "10.0.0.5", "mask": "255.255.255.0", "httpPort": 80, "p2pId": "MOIFAR0000005",
   "name": "Far", "reply": "broadcast"}
])");

// Shared by the tests of texts and layout. There is no SetUp here: each test writes sys.ini before
// it opens a window, as the language is read at the start. ExpectTexts also needs the cameras of
// kCameras running.
class MainWindowTextsTest : public MainWindowTest {
protected:
    // Every text of the window against the table; the context menu with and without a row.
    void ExpectTexts(texts::LanguageIndex language) {
        const LanguageTexts expected = Expected(language);
        CKorvaneDlg& window = Window();
        EXPECT_EQ(window.windowTitle(), "Korvane");
        QStringList headers;
        for (int column = 0; column < 4; ++column)
            headers << List()->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(headers, expected.headers);
        EXPECT_EQ(qobject_cast<QLabel*>(window.Control(CKorvaneDlg::kIdLanguageLabel))->text(),
                  expected.label);
        EXPECT_EQ(qobject_cast<QPushButton*>(window.Control(CKorvaneDlg::kIdIpMatch))->text(),
                  expected.ipMatch);
        auto* selector = qobject_cast<QComboBox*>(window.Control(CKorvaneDlg::kIdLanguage));
        // The selector's index is the language number itself: 0 and 1 are the two Chinese forms, 2
        // is English, 3 German.
        EXPECT_EQ(selector->currentIndex(), language);
        QStringList names;
        for (int i = 0; i < selector->count(); ++i) names << selector->itemText(i);
        // The languages' names are not translated; the list is the same whatever language is
        // active.
        EXPECT_EQ(names, (QStringList{"简体中文", "繁體中文", "English", "Deutsch"}));

        // Both rows must be there before their cells are read. A failure here leaves this method,
        // not the calling test.
        ASSERT_TRUE(WaitForRow("DHNEAR00000064") && WaitForRow("MOIFAR0000005"));
        EXPECT_EQ(Cell("MOIFAR0000005", 2), expected.mismatch);
        // An address with its port does not depend on the language.
        EXPECT_EQ(Cell("DHNEAR00000064", 2), "192.168.1.64:80");

        QStringList withRow;
        // Registered before the click that opens the menu. The comparison follows without a wait,
        // so the menu has to be dealt with by the time ClickList returns.
        WhenOpen([&](QWidget* popup) { withRow = ActionTexts(popup); });
        ClickList(Qt::RightButton, RowPoint(RowOf("DHNEAR00000064")));
        EXPECT_EQ(withRow, expected.menu);

        QStringList withoutRow;
        WhenOpen([&](QWidget* popup) { withoutRow = ActionTexts(popup); });
        ClickList(Qt::RightButton, BelowTheRows());
        // Below the rows no camera is chosen, so the first two entries, basic information and
        // network settings, are absent: of five entries the last three remain.
        EXPECT_EQ(withoutRow, expected.menu.mid(2));
    }
};

struct StartCase {
    const char* name;
    const char* ini;  // nullptr: no sys.ini
    const char* lang;
    texts::LanguageIndex language;
};

// Adds the parameter to the text fixture, so each StartCase runs the full ExpectTexts check.
class MainWindowStartTest : public MainWindowTextsTest, public ::testing::WithParamInterface<StartCase> {};

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// messages instead of its bytes.
void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(MainWindowStartTest, StartsInTheStoredLanguageWithEveryText) {
    const ScopedLocale locale(GetParam().lang);
    if (GetParam().ini != nullptr) WriteIni(QString::fromUtf8(GetParam().ini));
    auto cameras = StartCameras(0, kCameras);
    OpenWindow();
    EXPECT_EQ(Window().Language(), GetParam().language);
    ExpectTexts(GetParam().language);
    // As before: sys.ini is written when a language is chosen, not at a start.
    if (GetParam().ini == nullptr) {
        EXPECT_FALSE(std::filesystem::exists(IniPath()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, MainWindowStartTest,
    ::testing::Values(StartCase{"NoSysIniGermanLocale", nullptr, "de_DE.UTF-8", 3},
                      StartCase{"NoSysIniHongKongLocale", nullptr, "zh_HK.UTF-8", 1},
                      StartCase{"NoSysIniChinaLocale", nullptr, "zh_CN.UTF-8", 0},
                      StartCase{"NoSysIniCLocale", nullptr, "C.UTF-8", 2},
                      StartCase{"NoLanguageKeyGermanLocale", "[IPMATCH]\nUSER=operator\n", "de_DE.UTF-8", 3},
                      StartCase{"SimplifiedChinese", "[SYSTEM]\nLANGUAGE=0\n", "de_DE.UTF-8", 0},
                      StartCase{"TraditionalChinese", "[SYSTEM]\nLANGUAGE=1\n", "de_DE.UTF-8", 1},
                      StartCase{"English", "[SYSTEM]\nLANGUAGE=2\n", "de_DE.UTF-8", 2},
                      StartCase{"German", "[SYSTEM]\nLANGUAGE=3\n", "zh_CN.UTF-8", 3},
                      StartCase{"OutOfRangeIsEnglish", "[SYSTEM]\nLANGUAGE=9\n", "de_DE.UTF-8", 2}),
    [](const ::testing::TestParamInfo<StartCase>& param) { return std::string(param.param.name); });

TEST_F(MainWindowTextsTest, ChoosingGermanRewritesSysIniAndEveryTextAndTheNextStartIsGerman) {
    // There is no LANGUAGE entry, so the one found later must come from the choice. USER stands
    // for the settings that rewriting the file must keep.
    WriteIni("[IPMATCH]\nUSER=operator\n");
    auto cameras = StartCameras(0, kCameras);
    CKorvaneDlg& window = OpenWindow();
    ASSERT_TRUE(WaitForRow("DHNEAR00000064") && WaitForRow("MOIFAR0000005"));
    // Taken once both rows are shown, so a later rise points to a search started after the
    // language was chosen.
    const int searchesBefore = cameras->Received(4);

    // The user opens the drop-down with the mouse and clicks "Deutsch".
    WhenOpen([&](QWidget* popup) {
        auto* selector = qobject_cast<QComboBox*>(window.Control(CKorvaneDlg::kIdLanguage));
        QAbstractItemView* view = selector->view();
        // mapTo below needs the popup to be an ancestor of the view, so this is checked before the
        // position is mapped.
        ASSERT_TRUE(popup->isAncestorOf(view));
        // Row 3 is "Deutsch". visualRect is in the viewport's coordinates, while the click goes to
        // the popup's window, hence the mapping in the next step.
        const QPoint item = view->visualRect(view->model()->index(3, 0)).center();
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, view->viewport()->mapTo(popup, item));
    });
    // Opens the drop-down; the callback above must already be waiting for it.
    ClickControl(CKorvaneDlg::kIdLanguage);
    ASSERT_TRUE(WaitUntil([&] { return window.Language() == 3; }));

    EXPECT_EQ(window.Language(), 3);
    const QString ini = ReadIni();
    EXPECT_TRUE(ini.contains("[SYSTEM]")) << ini;
    // Matches the entry as a whole line with either line ending or at the end of the text, so
    // LANGUAGE=30 would not pass.
    EXPECT_TRUE(ini.contains(QRegularExpression("(^|\\n)LANGUAGE=3(\\r?\\n|$)"))) << ini;
    EXPECT_TRUE(ini.contains("USER=operator")) << "other settings must survive: " << ini;
    // The list was rebuilt by a new search, so the foreign camera shows the German note.
    EXPECT_TRUE(WaitUntil([&] { return cameras->Received(4) > searchesBefore; }, kSearchWait));
    // Runs after the new search has reached the cameras; it then waits for the rows itself.
    ExpectTexts(3);

    // A second window, as at the next start.
    OpenWindow();
    // Asks Window() again, because `window` still refers to the first one. The language can now
    // come just from sys.ini.
    EXPECT_EQ(Window().Language(), 3);
    ExpectTexts(3);
}

TEST_F(MainWindowTextsTest, OneWidthInEveryLanguageAndTheLabelOnTheSelectorsTextLine) {
    // -1 means not measured yet: language 0 sets the width, and the other three must equal it.
    int width = -1;
    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(language);
        // Rewritten in each pass before the window opens, since a window takes its language at the
        // start.
        WriteIni(QStringLiteral("[SYSTEM]\nLANGUAGE=%1\n").arg(language));
        CKorvaneDlg& window = OpenWindow();
        if (width < 0) width = window.width();
        EXPECT_EQ(window.width(), width);
        const QRect label = window.Control(CKorvaneDlg::kIdLanguageLabel)->geometry();
        const QRect selector = window.Control(CKorvaneDlg::kIdLanguage)->geometry();
        // Equal vertical centres and centred text together put the label on the selector's text
        // line; either alone would not.
        EXPECT_EQ(label.center().y(), selector.center().y());
        EXPECT_TRUE(qobject_cast<QLabel*>(window.Control(CKorvaneDlg::kIdLanguageLabel))->alignment() &
                    Qt::AlignVCenter);
    }
}

// The window as it is laid out in each language: every control that takes input is what the window
// system finds at its centre, and no two shown controls overlap.
TEST_F(MainWindowTextsTest, EveryControlIsReachableAndNoneOverlapsInEveryLanguage) {
    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(language);
        WriteIni(QStringLiteral("[SYSTEM]\nLANGUAGE=%1\n").arg(language));
        CKorvaneDlg& window = OpenWindow();
        // The template's entries and the built widgets are parallel lists: index i is the same
        // control in both, which gives a widget its kind and id.
        const auto& controls = window.Builder().Template().controls;
        std::vector<QWidget*> shown;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            QWidget* control = window.Builder().Controls()[i];
            if (!control->isVisible()) continue;
            // Added before the kinds are sorted out below, so labels, pictures and disabled
            // controls skip the click check but still count for overlaps.
            shown.push_back(control);
            const res::ControlKind kind = controls[i].kind;
            if (kind == res::ControlKind::Static || kind == res::ControlKind::Bitmap ||
                kind == res::ControlKind::Icon || kind == res::ControlKind::GroupBox || !control->isEnabled())
                continue;
            // childAt returns the innermost widget, which for a composite control is one of its
            // parts, so a descendant counts as a hit too. With nothing at that point it returns
            // null, and the check fails.
            QWidget* hit = window.childAt(control->geometry().center());
            EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
                << "control " << controls[i].id << " is covered by "
                << (hit ? hit->metaObject()->className() : "nothing");
        }
        // Starting b at a + 1 takes each pair once and never compares a control with itself: four
        // controls give six pairs.
        for (std::size_t a = 0; a < shown.size(); ++a) {
            for (std::size_t b = a + 1; b < shown.size(); ++b) {
                EXPECT_FALSE(shown[a]->geometry().intersects(shown[b]->geometry()))
                    << shown[a]->metaObject()->className() << " and " << shown[b]->metaObject()->className();
            }
        }
        // childrenRect encloses the children that are not hidden, so one comparison covers them
        // all.
        EXPECT_TRUE(window.rect().contains(window.childrenRect())) << "everything inside the window";
    }
}

TEST_F(MainWindowTextsTest, TextsThatDoNotFitGrowTheirControlInsteadOfBeingCut) {
    WriteIni("[SYSTEM]\nLANGUAGE=2\n");
    CKorvaneDlg& window = OpenWindow();
    for (const int id : {CKorvaneDlg::kIdLanguageLabel}) {
        auto* label = qobject_cast<QLabel*>(window.Control(id));
        // Measured with the label's own font, so the check holds whatever font the system
        // supplies.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text();
        // Nothing it grew into: the language selector starts to its right.
        EXPECT_LT(label->geometry().right(), window.Control(CKorvaneDlg::kIdLanguage)->geometry().left());
    }
    auto* button = window.Control(CKorvaneDlg::kIdIpMatch);
    // QRect::right() is left + width - 1: a control at 10 with width 50 ends at 59. One flush with
    // the window's edge therefore passes.
    EXPECT_LE(button->geometry().right(), window.width());
    EXPECT_LE(List()->geometry().right(), window.width());
}

}  // namespace
}  // namespace korvane::testing
