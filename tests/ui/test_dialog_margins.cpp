// The dialogs the window adds, in each language: a text that grows its dialog keeps the room on
// the right that the dialog has on the left.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <memory>

#include "faces/qt/CClockDlg.h"
#include "faces/qt/CPasswordDlg.h"
#include "window/MaintenanceTarget.h"

namespace korvane::ui {
namespace {

class NoTarget : public window::MaintenanceTarget {
public:
    void SetClocks(std::optional<std::string>) override {}
    void ChangePasswords(device::Credentials, util::SecretText) override {}
};

// No shown text comes nearer the dialog's right edge than the nearest control comes to its left.
void ExpectMargins(QDialog& dialog, const char* name, texts::LanguageIndex language) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    int left = dialog.width();
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (child->isVisible() && child->parentWidget() == &dialog) left = std::min(left, child->x());
    }
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        const bool text = qobject_cast<QLabel*>(child) != nullptr || qobject_cast<QAbstractButton*>(child);
        if (!text || !child->isVisible() || child->parentWidget() != &dialog) continue;
        const int room = dialog.width() - (child->geometry().right() + 1);
        // Dialog units round to pixels: the templates' own margins differ by a pixel or two.
        EXPECT_GE(room + 2, left) << name << " in language " << language << ": \""
                                  << (qobject_cast<QLabel*>(child)
                                          ? qobject_cast<QLabel*>(child)->text()
                                          : qobject_cast<QAbstractButton*>(child)->text())
                                         .toStdString()
                                  << "\"";
    }
}

TEST(DialogMargins, GrownTextsKeepTheLeftMarginOnTheRight) {
    NoTarget target;
    for (texts::LanguageIndex language = 0; language < texts::kLanguageCount; ++language) {
        CClockDlg clock(target, language, nullptr);
        ExpectMargins(clock, "clock", language);
        CPasswordDlg password(target, language, "admin", nullptr);
        ExpectMargins(password, "password", language);
    }
}

}  // namespace
}  // namespace korvane::ui
