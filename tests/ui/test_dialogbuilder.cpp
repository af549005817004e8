// Dialog templates become widgets at their places, in their order, with their texts and pictures.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "res/Resources.h"
#include "ui/DialogBuilder.h"
#include "ui/IpAddressEdit.h"

namespace korvane::ui {
namespace {

using res::ControlKind;

class DialogBuilderTest : public ::testing::TestWithParam<int> {};

TEST_P(DialogBuilderTest, EveryControlStandsWhereItsTemplateSays) {
    const res::DialogTemplate& tpl = res::Dialog(GetParam());
    QDialog dialog;
    DialogBuilder builder(&dialog, tpl);
    ASSERT_EQ(builder.Controls().size(), tpl.controls.size());
    EXPECT_EQ(dialog.size(), QSize(builder.DluToPixelsX(tpl.width), builder.DluToPixelsY(tpl.height)));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(tpl.caption.data(), qsizetype(tpl.caption.size())));

    for (std::size_t i = 0; i < tpl.controls.size(); ++i) {
        const res::ControlTemplate& c = tpl.controls[i];
        QWidget* widget = builder.Controls()[i];
        SCOPED_TRACE(testing::Message() << "control " << c.id << " #" << i);
        if (c.id != res::kIdcStatic) {
            EXPECT_EQ(builder.Control(c.id), widget);
        }
        EXPECT_EQ(widget->pos(), QPoint(builder.DluToPixelsX(c.x), builder.DluToPixelsY(c.y)));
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
            case ControlKind::ComboBox:
                EXPECT_EQ(widget->width(), builder.DluToPixelsX(c.w));
                EXPECT_LT(widget->height(), builder.DluToPixelsY(c.h)) << "closed box, not the drop-down";
                break;
            case ControlKind::Static:
                EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), text);
                EXPECT_EQ(widget->size(), QSize(builder.DluToPixelsX(c.w), builder.DluToPixelsY(c.h)));
                break;
            case ControlKind::PushButton:
            case ControlKind::DefPushButton: {
                auto* button = qobject_cast<QPushButton*>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), text);
                EXPECT_EQ(button->isDefault(), c.kind == ControlKind::DefPushButton);
                EXPECT_FALSE(button->autoDefault());
                EXPECT_EQ(widget->size(), QSize(builder.DluToPixelsX(c.w), builder.DluToPixelsY(c.h)));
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
                EXPECT_EQ(widget->size(), QSize(builder.DluToPixelsX(c.w), builder.DluToPixelsY(c.h)));
                break;
        }
        EXPECT_EQ(widget->isVisibleTo(&dialog), (c.styles & res::Visible) != 0);
        EXPECT_EQ(widget->isEnabled(), (c.styles & res::Disabled) == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, DialogBuilderTest, ::testing::Values(100, 102, 130, 131));

TEST(DialogBuilder, DialogUnitsFollowTheFontsAverageCharacterSize) {
    QDialog dialog;
    DialogBuilder builder(&dialog, res::Dialog(res::kDlgMain));
    const QFontMetrics metrics(dialog.font());
    const int baseX = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    EXPECT_EQ(builder.DluToPixelsX(4), baseX);
    EXPECT_EQ(builder.DluToPixelsY(8), metrics.height());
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
        while (step != nullptr && step != next && !(step->focusPolicy() & Qt::TabFocus && step->isVisible() &&
                                                  !previous->isAncestorOf(step))) {
            step = step->nextInFocusChain();
        }
        EXPECT_TRUE(step == next || next->isAncestorOf(step)) << "after " << expected[i - 1] << " expected " << expected[i];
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
