#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <array>
#include <optional>
#include <string>

#include "faces/qt/IpAddressEdit.h"

namespace korvane::ui {
namespace {

using Octets = std::array<int, 4>;

struct TextCase {
    std::string text;
    Octets fields;
};

class IpAddressEditText : public testing::TestWithParam<TextCase> {};

TEST_P(IpAddressEditText, ShowsTheAddressOrAllOnesForAnythingElse) {
    IpAddressEdit edit;
    edit.SetAddressText(GetParam().text);
    EXPECT_EQ(edit.Fields(), GetParam().fields);
    const Octets f = GetParam().fields;
    EXPECT_EQ(edit.Text(), std::to_string(f[0]) + "." + std::to_string(f[1]) + "." + std::to_string(f[2]) +
                               "." + std::to_string(f[3]));
}

// An empty text, a word, an octet of 256 and a fifth part each give all ones. The last case passes
// the length 16 explicitly (8 characters, the NUL, 7 more), so the string really holds bytes after
// the NUL; the address has to end at it.
INSTANTIATE_TEST_SUITE_P(
    Texts, IpAddressEditText,
    testing::Values(TextCase{"192.168.1.64", {192, 168, 1, 64}}, TextCase{"0.0.0.0", {0, 0, 0, 0}},
                    TextCase{"255.255.255.0", {255, 255, 255, 0}}, TextCase{"", {255, 255, 255, 255}},
                    TextCase{"camera", {255, 255, 255, 255}}, TextCase{"1.2.3.256", {255, 255, 255, 255}},
                    TextCase{"1.2.3.4.5", {255, 255, 255, 255}},
                    TextCase{std::string("10.0.0.7\0garbage", 16), {10, 0, 0, 7}}));

TEST(IpAddressEdit, FirstOctetOfAHostOrderAddressLandsInTheFirstField) {
    IpAddressEdit edit;
    // The highest byte comes first: C0 is 192, A8 is 168, 01 is 1 and 14 is 20.
    edit.SetAddress(0xC0A80114u);
    EXPECT_EQ(edit.Fields(), (Octets{192, 168, 1, 20}));
    EXPECT_EQ(edit.Field(0)->text(), QStringLiteral("192"));
    EXPECT_EQ(edit.Field(3)->text(), QStringLiteral("20"));
}

TEST(IpAddressEdit, BlankFieldsReadAsZero) {
    IpAddressEdit edit;
    edit.SetAddressText("10.1.2.3");
    edit.Field(2)->clear();
    EXPECT_EQ(edit.Fields(), (Octets{10, 1, 0, 3}));
    EXPECT_EQ(edit.Text(), "10.1.0.3");
    // Four blank fields give zeros, not the all ones that an empty string passed to SetAddressText
    // gives.
    for (int i = 0; i < 4; ++i) edit.Field(i)->clear();
    EXPECT_EQ(edit.Text(), "0.0.0.0");
}

// A shown dialog with the address control between two edits, so that typing and Tab behave as
// they do for a user.
class IpAddressEditTyping : public testing::Test {
protected:
    // The creation order matters: Qt's default tab order follows it, and the Tab tests expect
    // before, edit, after. The dialog owns all three widgets.
    void SetUp() override {
        before = new QLineEdit(&dialog);
        edit = new IpAddressEdit(&dialog);
        after = new QLineEdit(&dialog);
        before->setGeometry(0, 0, 100, 20);
        edit->setGeometry(0, 30, 160, 22);
        after->setGeometry(0, 60, 100, 20);
        dialog.show();
        // Keyboard focus needs an active window. A fatal failure here keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    QWidget* Focused() const { return QApplication::focusWidget(); }
    // Looks up the focus again for every character, because one character can move it. Sent to a
    // single widget, the whole string would stay in the field it started in.
    void Type(const QString& keys) {
        for (QChar c : keys) QTest::keyClicks(Focused(), QString(c));
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focused(), key, modifiers);
    }

    QDialog dialog;
    QLineEdit* before = nullptr;
    IpAddressEdit* edit = nullptr;
    QLineEdit* after = nullptr;
};

TEST_F(IpAddressEditTyping, ThreeDigitsOrADotMoveToTheNextField) {
    edit->setFocus();
    // 192 fills the first field and 168 the second, each moving on by itself. The dot then arrives
    // in the empty third field and must not skip it, or the 1 would land in the last field.
    Type("192168.1.20");
    EXPECT_EQ(edit->Fields(), (Octets{192, 168, 1, 20}));
    EXPECT_EQ(Focused(), edit->Field(3));
}

// A person types the whole address with its dots, over what the control holds, entering by Tab.
struct TypedCase {
    const char* filled;
    const char* typed;
    Octets fields;
};

class IpAddressEditTypedOver : public IpAddressEditTyping, public testing::WithParamInterface<TypedCase> {};

TEST_P(IpAddressEditTypedOver, TakesTheAddressAsTyped) {
    if (GetParam().filled[0] != '\0') edit->SetAddressText(GetParam().filled);
    before->setFocus();
    Press(Qt::Key_Tab);
    Type(QString::fromLatin1(GetParam().typed));
    EXPECT_EQ(edit->Fields(), GetParam().fields);
    EXPECT_EQ(Focused(), edit->Field(3));
}

INSTANTIATE_TEST_SUITE_P(Addresses, IpAddressEditTypedOver,
                         testing::Values(TypedCase{"192.168.1.64", "192.168.1.120", {192, 168, 1, 120}},
                                         TypedCase{"255.255.255.0", "255.0.255.0", {255, 0, 255, 0}},
                                         TypedCase{"", "192.168.1.120", {192, 168, 1, 120}},
                                         TypedCase{"", "10.0.0.7", {10, 0, 0, 7}},
                                         TypedCase{"172.16.200.254", "1.2.3.4", {1, 2, 3, 4}},
                                         // Without the dots, as before: the third digit moves on.
                                         TypedCase{"10.1.2.3", "192168001020", {192, 168, 1, 20}}));

TEST_F(IpAddressEditTyping, ADotRightAfterAThirdDigitIsThatMoveAndNoLater) {
    edit->SetAddressText("1.2.3.4");
    before->setFocus();
    Press(Qt::Key_Tab);
    Type("192");
    ASSERT_EQ(Focused(), edit->Field(1));
    Type("7.");
    EXPECT_EQ(Focused(), edit->Field(2)) << "after another key a dot moves on again";

    // Once the focus left the field moved to, the move is spent.
    before->setFocus();
    Press(Qt::Key_Tab);
    Type("192");
    ASSERT_EQ(Focused(), edit->Field(1));
    QTest::mouseClick(edit->Field(0), Qt::LeftButton);
    QTest::mouseClick(edit->Field(1), Qt::LeftButton);
    Type(".");
    EXPECT_EQ(Focused(), edit->Field(2));
    EXPECT_EQ(edit->Fields(), (Octets{192, 7, 3, 4}));
}

TEST_F(IpAddressEditTyping, BackspaceErasesAcrossEveryField) {
    edit->setFocus();
    Type("192.168.1.20");
    // Two digits, a step back over the empty field, and so on to the first digit.
    for (int i = 0; i < 12; ++i) Press(Qt::Key_Backspace);
    EXPECT_EQ(edit->FieldValues(), (std::array<std::optional<int>, 4>{}));
    EXPECT_EQ(Focused(), edit->Field(0));
    Type("10.0.0.1");
    EXPECT_EQ(edit->Fields(), (Octets{10, 0, 0, 1}));
}

TEST_F(IpAddressEditTyping, APastedAddressFillsEveryField) {
    edit->SetAddressText("192.168.1.64");
    before->setFocus();
    Press(Qt::Key_Tab);
    QGuiApplication::clipboard()->setText(QStringLiteral(" 10.20.30.40\n"));
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->Fields(), (Octets{10, 20, 30, 40}));
    EXPECT_EQ(Focused(), edit->Field(3));

    // Not an address: nothing changes.
    for (const char* text : {"10.20.30", "10.20.30.400", "1.2.3.4.5", "camera", "10,20,30,40"}) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
        QTest::mouseClick(edit->Field(1), Qt::LeftButton);
        edit->Field(1)->selectAll();
        Press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->Fields(), (Octets{10, 20, 30, 40})) << text;
    }
    // Digits alone go into the field like typed ones.
    QGuiApplication::clipboard()->setText(QStringLiteral("77"));
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->Fields(), (Octets{10, 77, 30, 40}));
}

TEST_F(IpAddressEditTyping, RefusesWhatIsNotADigitAndTurnsANumberOver255Into255WithABalloon) {
    edit->setFocus();
    // A balloon hides only after a delay: this text in the tip shows that none came.
    QToolTip::showText(QPoint(1, 1), QStringLiteral("(no balloon)"));
    // The x is dropped silently: the field keeps 25 and the tip text is unchanged.
    Type("25x");
    EXPECT_EQ(edit->Field(0)->text(), QStringLiteral("25"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("(no balloon)"));
    Type("6");
    EXPECT_EQ(edit->Field(0)->text(), QStringLiteral("255"));
    EXPECT_EQ(Focused(), edit->Field(0)) << "the field keeps the focus";
    EXPECT_EQ(QToolTip::text(),
              QStringLiteral("256 is not a valid entry. Specify a value between 0 and 255."));

    // In another field, and a good number after it moves on as usual.
    Type(".300");
    // The dot left field 0, then 300 was cut to 255 and the focus stayed here, although three
    // digits normally move on.
    EXPECT_EQ(edit->Field(1)->text(), QStringLiteral("255"));
    EXPECT_EQ(Focused(), edit->Field(1));
    EXPECT_EQ(QToolTip::text(),
              QStringLiteral("300 is not a valid entry. Specify a value between 0 and 255."));
    // The new digits replace the corrected 255 instead of adding to it. Fields 2 and 3 are still
    // blank and read as 0.
    Type("200");
    EXPECT_EQ(edit->Fields(), (Octets{255, 200, 0, 0}));
    EXPECT_EQ(Focused(), edit->Field(2));
}

TEST_F(IpAddressEditTyping, BackspaceInAnEmptyFieldGoesBack) {
    edit->setFocus();
    Type("10.");
    EXPECT_EQ(Focused(), edit->Field(1));
    // The first Backspace only moves the focus and deletes nothing; the second, now in field 0,
    // turns 10 into 1.
    Press(Qt::Key_Backspace);
    EXPECT_EQ(Focused(), edit->Field(0));
    Press(Qt::Key_Backspace);
    EXPECT_EQ(edit->Field(0)->text(), QStringLiteral("1"));
}

TEST_F(IpAddressEditTyping, IsOneTabStopInBothDirections) {
    before->setFocus();
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), edit->Field(0));
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), after);
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    // Coming from behind, the focus enters at the first field as well, not at the last one.
    EXPECT_EQ(Focused(), edit->Field(0));
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), before);

    // Leaving from an inner field goes on to the next control too.
    QTest::mouseClick(edit->Field(2), Qt::LeftButton);
    ASSERT_EQ(Focused(), edit->Field(2));
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), after);
}

TEST_F(IpAddressEditTyping, DisabledKeepsItsContentsAndIsSkipped) {
    edit->SetAddressText("172.16.0.9");
    edit->setEnabled(false);
    // Qt passes the disabled state down to child widgets, which is why Tab finds no field to stop
    // at.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(edit->Field(i)->isEnabled());
    before->setFocus();
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), after);
    edit->setEnabled(true);
    EXPECT_EQ(edit->Text(), "172.16.0.9");
}

}  // namespace
}  // namespace korvane::ui
