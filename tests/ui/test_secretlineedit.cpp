// The password field by keys, as a person types into it: what it took, and that its line edit
// never holds the password.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <string>

#include "faces/qt/SecretLineEdit.h"

namespace korvane::ui {
namespace {

// Characters as a keyboard layout delivers them, beyond the keys QTest knows by name.
void TypeText(SecretLineEdit& edit, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
}

std::string Typed(const SecretLineEdit& edit) {
    return std::string(edit.Secret().View());
}

TEST(SecretLineEdit, KeepsWhatIsTypedInWipedMemoryAndOnlyPlaceholdersInTheField) {
    const struct {
        const char* what;
        std::function<void(SecretLineEdit&)> keys;
        std::string typed;
    } cases[] = {
        {"typing", [](SecretLineEdit& e) { QTest::keyClicks(&e, "s3cret!"); }, "s3cret!"},
        {"backspace takes one character, a two-byte one whole",
         [](SecretLineEdit& e) {
             TypeText(e, QString::fromUtf8("pé"));
             QTest::keyClick(&e, Qt::Key_Backspace);
             QTest::keyClicks(&e, "w");
         },
         "pw"},
        {"Ctrl+A then typing replaces all",
         [](SecretLineEdit& e) {
             QTest::keyClicks(&e, "wrong");
             QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(&e, "right");
         },
         "right"},
        {"cursor keys do not move where typing goes",
         [](SecretLineEdit& e) {
             QTest::keyClicks(&e, "ab");
             QTest::keyClick(&e, Qt::Key_Home);
             QTest::keyClick(&e, Qt::Key_Left);
             QTest::keyClicks(&e, "c");
         },
         "abc"},
        {"paste appends the clipboard's text",
         [](SecretLineEdit& e) {
             QGuiApplication::clipboard()->setText("pasted");
             QTest::keyClicks(&e, "x-");
             QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
         },
         "x-pasted"},
        {"clear() from outside wipes it",
         [](SecretLineEdit& e) {
             QTest::keyClicks(&e, "gone");
             e.clear();
             QTest::keyClicks(&e, "new");
         },
         "new"},
        {"over the limit is refused whole",
         [](SecretLineEdit& e) {
             e.SetMaxBytes(4);
             QTest::keyClicks(&e, "abcdef");
         },
         "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SecretLineEdit edit;
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        int rejected = 0;
        QObject::connect(&edit, &QLineEdit::inputRejected, [&] { ++rejected; });
        c.keys(edit);
        EXPECT_EQ(Typed(edit), c.typed);
        EXPECT_EQ(edit.text(), QString(QString::fromStdString(c.typed).size(), QLatin1Char('x')));
        EXPECT_EQ(rejected, c.typed == "abcd" ? 2 : 0);
        edit.ClearSecret();
        EXPECT_TRUE(edit.Secret().Empty());
        EXPECT_TRUE(edit.text().isEmpty());
    }
}

}  // namespace
}  // namespace korvane::ui
