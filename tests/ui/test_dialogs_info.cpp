#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "faces/qt/CAboutDlg.h"
#include "faces/qt/CBaseParamDlg.h"
#include "faces/qt/DialogBuilder.h"

namespace korvane::ui {
namespace {

using Info = CBaseParamDlg;

// Handling one event may post another, so the queue is run several times before a test looks at
// the result.
void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The id must name a label of the layout in use, because the cast's result is used directly.
QString LabelText(const Info& dlg, int id) {
    return qobject_cast<QLabel*>(dlg.Control(id))->text();
}

struct VersionCase {
    std::string system;
    std::string app;
    QString shownSystem;
    QString shownApp;
};

TEST(BasicInfoDialog, ShowsBothVersionsExactlyAsReceived) {
    // The explicit length 8 keeps the zero byte and "junk" in the string; without it the text
    // would end at "3.1". The 19-character version is cut to 16. The literals with \x escapes are
    // split because a hex escape would swallow the digits that follow it. Each of the two
    // invisible characters becomes one "?".
    const std::vector<VersionCase> cases = {
        {"67.2.61.5", "V2.400.0000.1", "67.2.61.5", "V2.400.0000.1"},
        {"", "", "", ""},
        // A field the camera filled to its end, and one with bytes after its terminator.
        {"0123456789abcdefXYZ", std::string("3.1\0junk", 8), "0123456789abcdef", "3.1"},
        {"<b>1.0</b>", "&2.0", "<b>1.0</b>", "&2.0"},
        // A direction override and a zero-width space could make one camera's version pass for another's.
        {"1.0\xE2\x80\xAE"
         "5.2",
         "2.\xE2\x80\x8B"
         "0",
         "1.0?5.2", "2.?0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        // A new dialog for each case, so that no text is left over from the case before.
        Info dlg;
        // Before its initialisation the dialog shows empty fields, never the resource's "  1.0.0.1".
        EXPECT_EQ(LabelText(dlg, Info::kIdSystemVersion), QString());
        EXPECT_EQ(LabelText(dlg, Info::kIdAppVersion), QString());
        dlg.SetVersions(c.system, c.app, 2);
        dlg.show();
        EXPECT_EQ(LabelText(dlg, Info::kIdSystemVersion), c.shownSystem);
        EXPECT_EQ(LabelText(dlg, Info::kIdAppVersion), c.shownApp);
        // text() returns the raw string even when a label renders markup, so the comparisons above
        // would not notice "<b>1.0</b>" shown in bold. The format has to be checked by itself.
        EXPECT_EQ(qobject_cast<QLabel*>(dlg.Control(Info::kIdSystemVersion))->textFormat(), Qt::PlainText);
    }
}

TEST(BasicInfoDialog, KeepsItsOwnCopiesOfTheTexts) {
    std::string system = "67.2.61.5";
    std::string app = "1.2.3";
    Info dlg;
    dlg.SetVersions(system, app, 0);
    // Overwritten in place at the same length, before the dialog is shown: a dialog that had kept
    // a view of the caller's strings would now show x's and y's.
    system.assign(system.size(), 'x');
    app.assign(app.size(), 'y');
    dlg.show();
    EXPECT_EQ(LabelText(dlg, Info::kIdSystemVersion), QStringLiteral("67.2.61.5"));
    EXPECT_EQ(LabelText(dlg, Info::kIdAppVersion), QStringLiteral("1.2.3"));
}

TEST(BasicInfoDialog, OkIsTheOnlyTabStopAndHasTheFocus) {
    Info dlg;
    dlg.SetVersions("1", "2", 2);
    dlg.show();
    // QApplication::focusWidget() is null while no window of the application is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QWidget* ok = dlg.Control(Info::kIdOk);
    EXPECT_EQ(QApplication::focusWidget(), ok);
    // With a single tab stop, Tab wraps round to the button it left.
    QTest::keyClick(ok, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ok);
}

TEST(BasicInfoDialog, OkEnterEscAndTheCloseBoxCloseIt) {
    // The keys go to whichever widget has the focus, as a keyboard's would. Enter therefore relies
    // on OK having the focus from the start.
    const std::vector<std::pair<const char*, std::function<void(Info&)>>> ways = {
        {"OK", [](Info& d) { QTest::mouseClick(d.Control(Info::kIdOk), Qt::LeftButton); }},
        {"Enter on OK", [](Info&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"Esc", [](Info&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"close box", [](Info& d) { d.close(); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        Info dlg;
        dlg.SetVersions("1", "2", 2);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        way(dlg);
        Settle();
        EXPECT_FALSE(dlg.isVisible());
    }
}

TEST(BasicInfoDialog, TheOkCommandItselfDoesNothing) {
    Info dlg;
    dlg.show();
    // accept() leaves the dialog open, so the OK button must close it by another route.
    dlg.accept();
    Settle();
    EXPECT_TRUE(dlg.isVisible());
}

TEST(BasicInfoDialog, ModalRunEndsOnEnter) {
    Info dlg;
    dlg.SetVersions("67.2.61.5", "1.0", 2);
    // Queued before exec() and run by its event loop. If the dialog is not the modal one or does
    // not become active, no key is sent and the timer below ends the run.
    QTimer::singleShot(0, [&] {
        if (QApplication::activeModalWidget() != &dlg || !QTest::qWaitForWindowActive(&dlg)) return;
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
    });
    // The result -1 marks a run that had to be ended after five seconds, which the check on exec()
    // reports as a failure instead of a hang.
    QTimer::singleShot(5000, &dlg, [&] { dlg.done(-1); });
    EXPECT_NE(dlg.exec(), -1);
}

// An ONVIF camera's five fields come from its device service: markup stays text, characters that
// could make one camera pass for another are replaced, and a field no dialog could hold is cut.
TEST(BasicInfoDialog, OnvifFieldsShowTheCamerasTextsSafelyUnderTheirLabels) {
    // Longer than the dialog shows: 64 characters are kept and "..." is added.
    const std::string longSerial(100, 'S');
    Info dlg(nullptr, Info::Layout::Onvif);
    dlg.SetOnvifInformation({"<b>Lab</b>",
                             "KSIM\xE2\x80\xAE"
                             "002",
                             "", longSerial, "HW-21"},
                            3);
    dlg.show();
    QStringList values, labels;
    // The five value ids must be consecutive, in the order the fields are passed, and each
    // caption's id is its value's id plus a fixed offset.
    for (int id = Info::kIdManufacturer; id <= Info::kIdHardwareId; ++id) {
        values << LabelText(dlg, id);
        labels << LabelText(dlg, id + Info::kOnvifLabelOffset);
    }
    EXPECT_EQ(values, (QStringList{"<b>Lab</b>", "KSIM?002", "", QString(64, u'S') + "...", "HW-21"}));
    EXPECT_EQ(labels,
              (QStringList{"Hersteller", "Modell", "Firmware-Version", "Seriennummer", "Hardware-ID"}));
    EXPECT_EQ(qobject_cast<QLabel*>(dlg.Control(Info::kIdManufacturer))->textFormat(), Qt::PlainText);
    EXPECT_EQ(dlg.Control(Info::kIdSystemVersion), nullptr) << "no firmware slots of a record";
}

// Collects labels of every kind, pictures included, so the tests can pick them out by content. The
// pointers belong to the dialog and last as long as it does.
std::vector<QLabel*> Labels(const CAboutDlg& dlg) {
    std::vector<QLabel*> labels;
    for (QWidget* w : dlg.Builder().Controls()) {
        if (auto* label = qobject_cast<QLabel*>(w)) labels.push_back(label);
    }
    return labels;
}

TEST(AboutDialog, ShowsIconVersionAndCopyright) {
    CAboutDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Korvane"));
    bool icon = false;
    bool version = false;
    int copyrightLines = 0;
    for (QLabel* label : Labels(dlg)) {
        if (!label->pixmap().isNull()) icon = label->pixmap().size() == QSize(32, 32);
        if (label->text() == QStringLiteral("Version 13.0.0.1")) version = true;
        if (label->text().startsWith(QStringLiteral("Copyright")) &&
            label->text().contains(QStringLiteral("2013"))) {
            ++copyrightLines;
        }
    }
    EXPECT_TRUE(icon);
    EXPECT_TRUE(version);
    EXPECT_EQ(copyrightLines, 1);
}

TEST(AboutDialog, CopyrightLineKeepsTheLeftMarginOnTheRight) {
    CAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    int left = -1;
    int right = -1;
    for (QLabel* label : Labels(dlg)) {
        if (!label->pixmap().isNull()) left = label->x();
        if (label->text().startsWith(QStringLiteral("Copyright"))) {
            // Measured from the end of the text, not of the label, which may be wider. In a dialog
            // 247 pixels wide, a label at 40 with 187 pixels of text leaves 20.
            right = dlg.width() - (label->x() + label->fontMetrics().horizontalAdvance(label->text()));
        }
    }
    // Still -1 if no picture was found, which would make the comparison below meaningless.
    ASSERT_GT(left, 0);
    EXPECT_NEAR(right, left, 3) << "left " << left << ", right " << right;
}

TEST(AboutDialog, EnterAndEscCloseIt) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        CAboutDlg dlg;
        QTimer::singleShot(0, [&] {
            if (QApplication::activeModalWidget() != &dlg || !QTest::qWaitForWindowActive(&dlg)) return;
            // Real keypad Enter events carry the keypad modifier, so it is sent with that key.
            QTest::keyClick(&dlg, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        });
        QTimer::singleShot(5000, &dlg, [&] { dlg.done(-1); });
        EXPECT_NE(dlg.exec(), -1);
    }
}

}  // namespace
}  // namespace korvane::ui
