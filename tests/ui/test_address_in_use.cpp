// The question before an address in use is sent, answered the way a person answers it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "faces/qt/AddressInUseQuestion.h"

namespace korvane::ui {
namespace {

// Answers the next modal box with a click on its button `which`, or with a key.
void AnswerNextBox(QMessageBox::StandardButton which, QString* shownText, int key = 0) {
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            AnswerNextBox(which, shownText, key);
            return;
        }
        *shownText = box->text();
        if (key != 0) {
            QTest::keyClick(box, static_cast<Qt::Key>(key));
            // A mnemonic key clicks its button after the click's short animation; the box lives
            // on until this returns.
            if (!QTest::qWaitFor([box] { return !box->isVisible(); }, 5000)) {
                ADD_FAILURE() << "key " << key << " did not answer the question";
                box->reject();
            }
        } else {
            QTest::mouseClick(box->button(which), Qt::LeftButton);
        }
    });
}

TEST(AddressInUseQuestion, YesSendsNoAndEscapeReturnToTheDialog) {
    QWidget dialog;
    dialog.show();
    struct Case {
        QMessageBox::StandardButton click;
        int key;
        bool sends;
    };
    for (const Case& c :
         {Case{QMessageBox::Yes, 0, true}, Case{QMessageBox::No, 0, false},
          Case{QMessageBox::NoButton, Qt::Key_Escape, false},
          Case{QMessageBox::NoButton, Qt::Key_Return, false}, Case{QMessageBox::NoButton, Qt::Key_Y, true},
          Case{QMessageBox::NoButton, Qt::Key_N, false}}) {
        QString shown;
        AnswerNextBox(c.click, &shown, c.key);
        EXPECT_EQ(ConfirmAddressInUse(&dialog, "192.168.1.10", "02:00:00:00:00:0a"), c.sends) << c.key;
        EXPECT_TRUE(shown.contains("192.168.1.10 is in use by another device (02:00:00:00:00:0a)"))
            << shown.toStdString();
    }
}

// The toolkit's own Yes and No are English whatever the window's language.
TEST(AddressInUseQuestion, ButtonsSpeakTheWindowsLanguage) {
    QWidget dialog;
    dialog.show();
    struct Case {
        texts::LanguageIndex language;
        const char* yes;
        const char* no;
    };
    for (const Case& c : {Case{0, "是", "否"}, Case{1, "是", "否"}, Case{3, "&Ja", "&Nein"}}) {
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons()) buttons << button->text();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_FALSE(ConfirmAddressInUse(&dialog, "192.168.1.10", "02:00:00:00:00:0a", c.language));
        buttons.sort();
        QStringList expected{QString::fromUtf8(c.yes), QString::fromUtf8(c.no)};
        expected.sort();
        EXPECT_EQ(buttons.join('|').toStdString(), expected.join('|').toStdString()) << c.language;
    }
}

}  // namespace
}  // namespace korvane::ui
