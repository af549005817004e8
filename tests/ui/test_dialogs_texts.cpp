#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <array>
#include <memory>
#include <string>

#include "faces/qt/CBaseParamDlg.h"
#include "faces/qt/CNetCfgDlg.h"
#include "res/Resources.h"
#include "tests/texts/ExpectedUiTexts.h"

namespace korvane::ui {
namespace {

class NoTarget : public NetworkSettingsTarget {
public:
    void ApplyNetworkSettings(const device::DeviceRecord&, int) override {}
};

enum class Dialog { NetCfg, BasicInfo };
constexpr int kTitle = 0;

// Where each text of the shared table appears: dialog, control (kTitle: the title) and row.
struct TextPlace {
    Dialog dialog;
    int control;
    const expectedtexts::ExpectedColumn& texts;
};

const TextPlace kPlaces[] = {
    {Dialog::NetCfg, 1010, expectedtexts::kExpectedNetCfgTexts[0]},
    {Dialog::NetCfg, 1022, expectedtexts::kExpectedNetCfgTexts[1]},
    {Dialog::NetCfg, 1023, expectedtexts::kExpectedNetCfgTexts[2]},
    {Dialog::NetCfg, 1024, expectedtexts::kExpectedNetCfgTexts[3]},
    {Dialog::NetCfg, 1025, expectedtexts::kExpectedNetCfgTexts[4]},
    {Dialog::NetCfg, 1026, expectedtexts::kExpectedNetCfgTexts[5]},
    {Dialog::NetCfg, 1027, expectedtexts::kExpectedNetCfgTexts[6]},
    {Dialog::NetCfg, 1028, expectedtexts::kExpectedNetCfgTexts[7]},
    {Dialog::NetCfg, 1013, expectedtexts::kExpectedNetCfgTexts[8]},
    {Dialog::NetCfg, 1021, expectedtexts::kExpectedNetCfgTexts[9]},
    {Dialog::NetCfg, kTitle, expectedtexts::kExpectedNetCfgTexts[10]},
    {Dialog::BasicInfo, 1015, expectedtexts::kExpectedBasicInfoTexts[0]},
    {Dialog::BasicInfo, 1016, expectedtexts::kExpectedBasicInfoTexts[1]},
    {Dialog::BasicInfo, 1007, expectedtexts::kExpectedBasicInfoTexts[2]},
    {Dialog::BasicInfo, kTitle, expectedtexts::kExpectedBasicInfoTexts[3]},
};

// Outside 0..3 a dialog keeps the texts of its resource.
std::string ResourceText(Dialog dialog, int control) {
    const res::DialogTemplate& tpl =
        res::Dialog(dialog == Dialog::NetCfg ? res::kDlgNetCfg : res::kDlgBasicInfo);
    if (control == kTitle) return std::string(tpl.caption);
    for (const auto& c : tpl.controls) {
        if (c.id == control) return std::string(c.text);
    }
    // Differs from the marker in ShownText, so a wrong id in kPlaces cannot pass by both sides
    // failing alike.
    return "<no such control>";
}

// qobject_cast gives null for a null pointer too, so a control that is absent ends in the marker
// and fails the comparison instead of crashing.
std::string ShownText(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
    return "<no text control>";
}

TEST(DialogTexts, EveryControlInEveryLanguageAndTheResourceTextsOutsideThem) {
    NoTarget target;
    // 4 and -1 lie just outside the two ends of the known range.
    for (int language : {0, 1, 2, 3, 4, -1}) {
        const bool known = language >= 0 && language <= 3;
        // New dialogs on each pass: texts set for an earlier language could otherwise still be
        // showing when 4 or -1 should leave the resource texts.
        CNetCfgDlg netCfg(target, nullptr);
        netCfg.SetNetParams("192.168.1.64", 0, "255.255.255.0", "192.168.1.1", "", 80, 0, language);
        netCfg.show();
        CBaseParamDlg basicInfo;
        basicInfo.SetVersions("1.0", "2.0", language);
        basicInfo.show();

        for (const TextPlace& row : kPlaces) {
            // The cast gives both branches a common type; pointers to two different dialog classes
            // have none.
            QDialog* dialog = row.dialog == Dialog::NetCfg ? static_cast<QDialog*>(&netCfg) : &basicInfo;
            const std::string shown = row.control == kTitle ? dialog->windowTitle().toStdString()
                                      : row.dialog == Dialog::NetCfg
                                          ? ShownText(netCfg.Control(row.control))
                                          : ShownText(basicInfo.Control(row.control));
            // The index is evaluated only for a known language, since -1 cast to size_t would be a
            // huge index.
            const std::string expected =
                known ? row.texts[static_cast<std::size_t>(language)] : ResourceText(row.dialog, row.control);
            EXPECT_EQ(shown, expected) << "language " << language << ", control " << row.control;
        }
    }
}

}  // namespace
}  // namespace korvane::ui
