// Dialog templates become widgets at their places, in their order, with their texts and pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "faces/qt/DialogBuilder.h"
#include "faces/qt/IpAddressEdit.h"
#include "res/Resources.h"

namespace korvane::ui {
namespace {

using res::ControlKind;

// The application font while a test builds dialogs: a monospaced font whose every letter has the
// same width, so that the dialog units of the templates come out as fixed pixel figures.
class FixedFont {
public:
    FixedFont() : m_saved(QApplication::font()) {
        QFont font("DejaVu Sans Mono");
        font.setStyleHint(QFont::Monospace);
        QApplication::setFont(font);
    }
    ~FixedFont() { QApplication::setFont(m_saved); }
    static QString Family() { return QFontInfo(QApplication::font()).family(); }

private:
    QFont m_saved;
};

struct Placed {
    int id;
    QRect pixels;
};

struct TemplateCase {
    int dialog;
    QSize pixels;
    std::vector<Placed> controls;
};

// Places from the templates, in dialog units, turned into pixels by hand for DejaVu Sans Mono:
// its letters are 7 pixels wide at 8 and at 9 points, and its lines 13 and 14 pixels high, so a
// dialog unit is 7/4 pixel across and 13/8 (8 points) or 14/8 (9 points) down, rounded to the
// nearest pixel with halves away from zero. Only the font's rendering could change these figures.
TEST(DialogBuilder, ControlsStandAtTheTemplatesPlacesInPixelsOfAFixedFont) {
    FixedFont fixed;
    ASSERT_EQ(FixedFont::Family(), "DejaVu Sans Mono") << "the font of package fonts-dejavu-core is needed";
    const TemplateCase cases[] = {
        // About, 9 points, 141 x 35.
        {100, {247, 61}, {}},
        // Main window, 9 points, 351 x 195: list 7,29 337x144; IP match 268,177 76x14; language
        // label 7,182 31x8; language box 41,178 84 wide (its height is the closed box's).
        {102,
         {614, 341},
         {{1001, {12, 51, 590, 252}}, {1005, {469, 310, 133, 25}}, {1014, {12, 319, 54, 14}}}},
        // Basic information, 8 points, 149 x 66: labels 15,14 and 15,27 49x8; versions 73,12 and
        // 73,26 61x12; OK 73,42 54x14.
        {130,
         {261, 107},
         {{1015, {26, 23, 86, 13}},
          {1016, {26, 44, 86, 13}},
          {1008, {128, 20, 107, 20}},
          {1009, {128, 42, 107, 20}},
          {1007, {128, 68, 95, 23}}}},
        // Network settings, 8 points, 185 x 138: address 69,18 100x10; mask 69,30 100x11; port
        // 69,76 43x12; user 69,91 100x12; OK 69,120 45x13; Cancel 121,120 42x13; label 13,19 51x8.
        {131,
         {324, 224},
         {{1012, {121, 29, 175, 16}},
          {1018, {121, 49, 175, 18}},
          {1015, {121, 124, 75, 20}},
          {1016, {121, 148, 175, 20}},
          {1013, {121, 195, 79, 21}},
          {1021, {212, 195, 74, 21}},
          {1022, {23, 31, 89, 13}}}},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.dialog);
        QDialog dialog;
        DialogBuilder builder(&dialog, res::Dialog(c.dialog));
        EXPECT_EQ(dialog.size(), c.pixels);
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
        for (const Placed& placed : c.controls) {
            QWidget* widget = builder.Control(placed.id);
            ASSERT_NE(widget, nullptr) << placed.id;
            EXPECT_EQ(widget->geometry(), placed.pixels) << placed.id;
        }
    }
    QDialog main;
    DialogBuilder builder(&main, res::Dialog(res::kDlgMain));
    QWidget* language = builder.Control(1004);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->pos(), QPoint(72, 312));
    EXPECT_EQ(language->width(), 147);
    EXPECT_LT(language->height(), 147 * 14 / 8) << "the closed box, not the drop-down";
}

// What each kind of control becomes, with its text, picture and state.
class DialogBuilderTest : public ::testing::TestWithParam<int> {};

TEST_P(DialogBuilderTest, EveryControlBecomesAWidgetOfItsKind) {
    const res::DialogTemplate& tpl = res::Dialog(GetParam());
    QDialog dialog;
    DialogBuilder builder(&dialog, tpl);
    ASSERT_EQ(builder.Controls().size(), tpl.controls.size());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(tpl.caption.data(), qsizetype(tpl.caption.size())));

    for (std::size_t i = 0; i < tpl.controls.size(); ++i) {
        const res::ControlTemplate& c = tpl.controls[i];
        QWidget* widget = builder.Controls()[i];
        SCOPED_TRACE(testing::Message() << "control " << c.id << " #" << i);
        if (c.id != res::kIdcStatic) {
            EXPECT_EQ(builder.Control(c.id), widget);
        }
        const QString text = QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
        switch (c.kind) {
            case ControlKind::Bitmap:
            case ControlKind::Icon: {
                auto* label = qobject_cast<QLabel*>(widget);
                ASSERT_NE(label, nullptr);
                ASSERT_FALSE(label->pixmap().isNull()) << "picture resource missing";
                EXPECT_EQ(widget->size(), c.kind == ControlKind::Icon ? QSize(32, 32) : QSize(194, 26));
                break;
            }
            case ControlKind::Static:
                EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), text);
                break;
            case ControlKind::PushButton:
            case ControlKind::DefPushButton: {
                auto* button = qobject_cast<QPushButton*>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), text);
                EXPECT_EQ(button->isDefault(), c.kind == ControlKind::DefPushButton);
                EXPECT_FALSE(button->autoDefault());
                break;
            }
            case ControlKind::IpAddress:
                EXPECT_NE(qobject_cast<IpAddressEdit*>(widget), nullptr);
                break;
            case ControlKind::Edit: {
                auto* edit = qobject_cast<QLineEdit*>(widget);
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->echoMode() == QLineEdit::Password, (c.styles & res::Password) != 0);
                break;
            }
            default:
                break;
        }
        EXPECT_EQ(widget->isVisibleTo(&dialog), (c.styles & res::Visible) != 0);
        EXPECT_EQ(widget->isEnabled(), (c.styles & res::Disabled) == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, DialogBuilderTest, ::testing::Values(100, 102, 130, 131, 132));

TEST(DialogBuilder, DialogUnitsFollowTheFontsAverageCharacterSize) {
    // DejaVu Sans Mono at 9 points (the main window's template): letters 7 pixels wide, lines 14
    // pixels high, so 4 dialog units across are 7 pixels and 8 down are 14.
    FixedFont fixed;
    ASSERT_EQ(FixedFont::Family(), "DejaVu Sans Mono") << "the font of package fonts-dejavu-core is needed";
    QDialog dialog;
    DialogBuilder builder(&dialog, res::Dialog(res::kDlgMain));
    EXPECT_EQ(builder.DluToPixelsX(4), 7);
    EXPECT_EQ(builder.DluToPixelsY(8), 14);
    EXPECT_EQ(builder.DluToPixelsX(351), 614);
    EXPECT_EQ(builder.DluToPixelsX(0), 0);
}

TEST(DialogBuilder, TabOrderIsCreationOrder) {
    QDialog dialog;
    DialogBuilder builder(&dialog, res::Dialog(res::kDlgNetCfg));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Tab stops in creation order: check box, port, user, password, four addresses, OK, Cancel.
    const int expected[] = {1010, 1015, 1016, 1017, 1012, 1018, 1019, 1020, 1013, 1021};
    QWidget* previous = builder.Control(expected[0]);
    for (std::size_t i = 1; i < std::size(expected); ++i) {
        QWidget* next = builder.Control(expected[i]);
        // Walk the focus chain from the previous stop to the next widget that takes Tab.
        QWidget* step = previous->nextInFocusChain();
        while (step != nullptr && step != next &&
               !(step->focusPolicy() & Qt::TabFocus && step->isVisible() && !previous->isAncestorOf(step))) {
            step = step->nextInFocusChain();
        }
        EXPECT_TRUE(step == next || next->isAncestorOf(step))
            << "after " << expected[i - 1] << " expected " << expected[i];
        previous = next;
    }
}

TEST(DialogBuilder, EnterPressesTheFocusedButtonAndOtherwiseOnlyTheDefaultOne) {
    QDialog dialog;
    DialogBuilder builder(&dialog, res::Dialog(res::kDlgNetCfg));  // no default button
    int ok = 0;
    int cancel = 0;
    BindHandlers(builder, {{1013, ControlEvent::Clicked, [&] { ++ok; }},
                           {1021, ControlEvent::Clicked, [&] { ++cancel; }}});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    builder.Control(1021)->setFocus();
    QTest::keyClick(builder.Control(1021), Qt::Key_Return);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(ok, 0);
    // Having had the focus does not make Cancel the default for Enter elsewhere.
    builder.Control(1016)->setFocus();
    QTest::keyClick(builder.Control(1016), Qt::Key_Return);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(ok, 0);
    builder.Control(1013)->setFocus();
    QTest::keyClick(builder.Control(1013), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(ok, 1);
}

TEST(DialogBuilder, HandlersAreBoundByControlAndEvent) {
    QDialog dialog;
    DialogBuilder builder(&dialog, res::Dialog(res::kDlgMain));
    std::vector<std::string> calls;
    BindHandlers(builder, {{1005, ControlEvent::Clicked, [&] { calls.push_back("1005"); }},
                           {1004, ControlEvent::SelectionChanged, [&] { calls.push_back("1004"); }},
                           {4242, ControlEvent::Clicked, [&] { calls.push_back("none"); }}});
    auto* combo = builder.ControlAs<QComboBox>(1004);
    combo->addItems({"a", "b"});
    combo->setCurrentIndex(1);  // by the program: no handler
    EXPECT_TRUE(calls.empty());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);  // by the user
    QTest::mouseClick(builder.Control(1005), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"1004", "1005"}));
}

}  // namespace
}  // namespace korvane::ui
