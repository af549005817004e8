// Every input control of every dialog takes the clicks meant for it: nothing the template creates
// later (a group box, a text) lies on top of it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "faces/qt/CBaseParamDlg.h"
#include "faces/qt/CNetCfgDlg.h"
#include "faces/qt/DialogBuilder.h"
#include "res/Resources.h"

namespace korvane::ui {
namespace {

// CNetCfgDlg takes its target by reference, so one must exist. The tests here look widgets up
// without clicking them, so nothing is applied.
class NoTarget : public NetworkSettingsTarget {
public:
    void ApplyNetworkSettings(const device::DeviceRecord&, int) override {}
};

bool TakesInput(res::ControlKind kind) {
    using res::ControlKind;
    // Texts, group boxes and pictures are left out; a kind not named here counts as input and is
    // checked.
    return kind != ControlKind::Static && kind != ControlKind::GroupBox && kind != ControlKind::Bitmap &&
           kind != ControlKind::Icon;
}

// For each enabled, visible input control: the widget at its centre and 2 px inside each corner
// is the control or one of its children.
void ExpectEveryControlTakesItsClicks(QDialog& dialog, const DialogBuilder& builder,
                                      const std::string& name) {
    // The template's controls and the builder's widgets run in parallel: index i is the same
    // control in both lists.
    const auto& controls = builder.Template().controls;
    int checked = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* control = builder.Controls()[i];
        // childAt() does not find hidden widgets, so a hidden control would be reported as
        // covered.
        if (!TakesInput(controls[i].kind) || !control->isVisible() || !control->isEnabled()) continue;
        ++checked;
        // QRect's right and bottom edges are inclusive: in a control of 100 x 20 pixels the bottom
        // right corner is (99,19), so the point tried is (97,17), still inside.
        const QRect r = control->rect();
        const QPoint points[] = {r.center(), r.topLeft() + QPoint(2, 2), r.topRight() + QPoint(-2, 2),
                                 r.bottomLeft() + QPoint(2, -2), r.bottomRight() + QPoint(-2, -2)};
        for (const QPoint& p : points) {
            // childAt() expects dialog coordinates and returns the innermost widget there. For a
            // control built of several widgets that is one of its parts, hence the ancestor test;
            // bare dialog gives null and fails.
            QWidget* hit = dialog.childAt(control->mapTo(&dialog, p));
            EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
                << name << ": control " << controls[i].id << " at (" << p.x() << "," << p.y()
                << ") is covered by " << (hit ? hit->metaObject()->className() : "nothing") << " "
                << (hit ? hit->objectName().toStdString() : "");
        }
    }
    // "template 100" may have no input control. For the other names a count of zero would mean
    // that every control was skipped and the test had proved nothing.
    if (name.find("100") == std::string::npos) {
        EXPECT_GT(checked, 0) << name;
    }
}

TEST(DialogHits, EveryInputControlOfEveryTemplateTakesClicksAtItsCentreAndCorners) {
    for (int id : {res::kDlgAbout, res::kDlgMain, res::kDlgBasicInfo, res::kDlgNetCfg, res::kDlgOnvifInfo,
                   res::kDlgBatchAddresses}) {
        QDialog dialog;
        DialogBuilder builder(&dialog, res::Dialog(id));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ExpectEveryControlTakesItsClicks(dialog, builder, "template " + std::to_string(id));
    }
}

// The dialogs as the window opens them, with each language's texts fitted in.
TEST(DialogHits, TheDialogsInEveryLanguageKeepTheirControlsClickable) {
    NoTarget target;
    for (int language : {0, 1, 2, 3}) {
        const std::string suffix = " in language " + std::to_string(language);
        CNetCfgDlg netCfg(target, nullptr);
        // DHCP is passed as 0 so that the address controls are enabled and get checked too.
        netCfg.SetNetParams("192.168.1.64", 0, "255.255.255.0", "192.168.1.1", "", 80, 0, language);
        netCfg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&netCfg));
        ExpectEveryControlTakesItsClicks(netCfg, netCfg.Builder(), "network settings" + suffix);

        CBaseParamDlg basicInfo;
        basicInfo.SetVersions("1.0", "2.0", language);
        basicInfo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&basicInfo));
        ExpectEveryControlTakesItsClicks(basicInfo, basicInfo.Builder(), "basic information" + suffix);

        CBaseParamDlg onvifInfo(nullptr, CBaseParamDlg::Layout::Onvif);
        onvifInfo.SetOnvifInformation({"Lab Works", "KSIM-200", "1.2.3", "SER-21", "HW-21"}, language);
        onvifInfo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&onvifInfo));
        ExpectEveryControlTakesItsClicks(onvifInfo, onvifInfo.Builder(), "ONVIF information" + suffix);
    }
}

}  // namespace
}  // namespace korvane::ui
