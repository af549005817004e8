#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/DeviceRecord.h"
#include "faces/qt/CNetCfgDlg.h"
#include "faces/qt/IpAddressEdit.h"
#include "faces/qt/SecretLineEdit.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"

namespace korvane::ui {
namespace {

using Dlg = CNetCfgDlg;

// Holds a copy of the record, so it can be examined after the dialog has closed or been replaced.
struct Applied {
    device::DeviceRecord record;
    int row;
};

// Keeps every call in order, so tests can tell none, one and a repeated apply apart.
class RecordingTarget : public NetworkSettingsTarget {
public:
    void ApplyNetworkSettings(const device::DeviceRecord& record, int row) override {
        calls.push_back({record, row});
    }
    std::vector<Applied> calls;
};

// The record bytes outside the eight fields the dialog gathers.
std::string BytesOutsideGatheredFields(const device::DeviceRecord& record) {
    std::array<std::uint8_t, device::kDeviceRecordSize> bytes{};
    device::RecordToBytes(record, bytes.data());
    std::string rest;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The ranges leave out the four 16-byte address texts, the 2 port bytes, 64 bytes of user
        // name and password and the DHCP byte: 131 of 320, so 189 bytes remain to be compared.
        const bool gathered =
            i < 48 || (i >= 64 && i < 80) || i == 86 || i == 87 || (i >= 232 && i < 296) || i == 297;
        if (!gathered) rest.push_back(static_cast<char>(bytes[i]));
    }
    return rest;
}

// A balloon hides only after a delay: tests put this text in the tip first and then read it.
const QString kNoBalloon = QStringLiteral("(no balloon)");
// If a test still reads this text after typing, no balloon has been shown in between.
void ResetBalloon() {
    QToolTip::showText(QPoint(1, 1), kNoBalloon);
}

// A fresh dialog per test, primed like a camera row and shown.
class NetCfgDialog : public testing::Test {
public:
    // Replaces the dialog of an earlier call, so loops can start afresh. Port 80, row 3 and
    // language 2 (English) are fixed here and the tests' expected values rest on them. A failed
    // ASSERT leaves this function but not the test that called it.
    void Open(std::uint8_t dhcp = 0, std::string_view dns = "") {
        dlg = std::make_unique<Dlg>(target, nullptr);
        dlg->SetNetParams("192.168.1.64", dhcp, "255.255.255.0", "192.168.1.1", dns, 80, 3, 2);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }

    IpAddressEdit* Address(int id) const { return qobject_cast<IpAddressEdit*>(dlg->Control(id)); }
    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(dlg->Control(id)); }
    // What the password field took, which its line edit never holds.
    QString Password() const {
        const std::string_view typed =
            qobject_cast<ui::SecretLineEdit*>(dlg->Control(Dlg::kIdPassword))->Secret().View();
        return QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()));
    }
    QCheckBox* Dhcp() const { return qobject_cast<QCheckBox*>(dlg->Control(Dlg::kIdDhcp)); }
    QPushButton* Button(int id) const { return qobject_cast<QPushButton*>(dlg->Control(id)); }
    static QWidget* Focused() { return QApplication::focusWidget(); }
    // On the box itself: a check box takes clicks on its box and its text only.
    void ClickDhcp() const { QTest::mouseClick(Dhcp(), Qt::LeftButton, {}, QPoint(6, Dhcp()->height() / 2)); }

    // The control of the dialog that holds the focus, by its number (0 for none).
    int FocusedControl() const {
        // In an address control the focus sits on one of its inner fields, so the search climbs
        // the parents until it meets a numbered control.
        for (QWidget* w = Focused(); w != nullptr; w = w->parentWidget()) {
            for (int id : {1010, 1012, 1013, 1015, 1016, 1017, 1018, 1019, 1020, 1021}) {
                if (dlg->Control(id) == w) return id;
            }
        }
        return 0;
    }

    void Focus(int id) {
        dlg->Control(id)->setFocus(Qt::TabFocusReason);
        // Compared by control number, because an address control passes the focus on to an inner
        // field.
        ASSERT_EQ(FocusedControl(), id);
    }

    // Lets posted events (the dialog's posted close) arrive.
    static void Settle() {
        // Several passes, as one handled event may post the next.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Key by key, as a keyboard or an input method delivers text (any character, not only ASCII).
    void ClearAndType(int id, const QString& text) {
        Edit(id)->clear();
        for (QChar c : text) {
            // The character travels as the event's text with no key code of its own, and
            // sendEvent() delivers it at once, so the edit judges each character before the next
            // arrives. One QChar is sent per event, so a character outside the basic plane would
            // arrive in two halves.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Edit(id), &press);
        }
    }

    // Declared before the dialog, which refers to it: members are destroyed in reverse order, so
    // the dialog goes first.
    RecordingTarget target;
    std::unique_ptr<Dlg> dlg;
};

TEST_F(NetCfgDialog, ShowsTheEntryAndTheFixedCredentials) {
    Open(0, "");
    EXPECT_EQ(Address(Dlg::kIdIp)->Text(), "192.168.1.64");
    EXPECT_EQ(Address(Dlg::kIdMask)->Text(), "255.255.255.0");
    EXPECT_EQ(Address(Dlg::kIdGateway)->Text(), "192.168.1.1");
    EXPECT_EQ(Address(Dlg::kIdDns)->Text(), "255.255.255.255");
    EXPECT_EQ(Edit(Dlg::kIdPort)->text(), QStringLiteral("80"));
    EXPECT_EQ(Edit(Dlg::kIdUser)->text(), QStringLiteral("admin"));
    EXPECT_EQ(Edit(Dlg::kIdPassword)->text(), QString());
    EXPECT_EQ(Edit(Dlg::kIdPassword)->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(Dhcp()->isChecked());
    for (int id : {Dlg::kIdIp, Dlg::kIdMask, Dlg::kIdGateway, Dlg::kIdDns})
        EXPECT_TRUE(Address(id)->isEnabled());
    EXPECT_EQ(FocusedControl(), Dlg::kIdDhcp);
}

TEST_F(NetCfgDialog, PortTextIsTheUnsignedPort) {
    dlg = std::make_unique<Dlg>(target, nullptr);
    // 65535 would read as -1 if the port passed through a signed 16-bit number. Open() always uses
    // port 80, so the dialog is set up by hand.
    dlg->SetNetParams("10.0.0.2", 0, "255.0.0.0", "10.0.0.1", "10.0.0.1", 65535, 0, 2);
    dlg->show();
    EXPECT_EQ(Edit(Dlg::kIdPort)->text(), QStringLiteral("65535"));
}

TEST_F(NetCfgDialog, DhcpSwitchDisablesAndEnablesTheAddressesWithoutChangingThem) {
    Open(1, "8.8.8.8");
    const std::array<int, 4> ids = {Dlg::kIdIp, Dlg::kIdMask, Dlg::kIdGateway, Dlg::kIdDns};
    const std::array<std::string, 4> shown = {"192.168.1.64", "255.255.255.0", "192.168.1.1", "8.8.8.8"};
    // Checks the texts along with the enabled state, so a switch that blanked or reset an address
    // would be noticed. Entry i of both arrays belongs to the same control.
    auto expectState = [&](bool enabled) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(Address(ids[i])->isEnabled(), enabled) << ids[i];
            EXPECT_EQ(Address(ids[i])->Text(), shown[i]) << ids[i];
        }
    };
    EXPECT_TRUE(Dhcp()->isChecked());
    expectState(false);
    ClickDhcp();
    EXPECT_FALSE(Dhcp()->isChecked());
    expectState(true);
    Focus(Dlg::kIdDhcp);
    // The space bar must have the same effect as the click before it.
    QTest::keyClick(Focused(), Qt::Key_Space);
    EXPECT_TRUE(Dhcp()->isChecked());
    expectState(false);
    // Switching DHCP changes the controls alone; the target hears of it when OK is pressed.
    EXPECT_TRUE(target.calls.empty());
}

// primedDhcp is what the dialog is opened with and edit is what the user then does; the remaining
// members are what the record must hold after OK.
struct GatherCase {
    const char* name;
    std::uint8_t primedDhcp;
    std::function<void(NetCfgDialog&)> edit;
    std::array<const char*, 4> addresses;  // ip, mask, gateway, dns
    std::uint16_t port;
    const char* user;
    const char* password;
    std::uint8_t dhcp;
};

TEST_F(NetCfgDialog, OkGathersTheControlsAppliesThenCloses) {
    const std::vector<GatherCase> cases = {
        {"untouched",
         0,
         [](NetCfgDialog&) {},
         {"192.168.1.64", "255.255.255.0", "192.168.1.1", "255.255.255.255"},
         80,
         "admin",
         "",
         0},
        {"typed port and credentials",
         0,
         [](NetCfgDialog& t) {
             t.ClearAndType(Dlg::kIdPort, QStringLiteral("8080"));
             t.ClearAndType(Dlg::kIdUser, QStringLiteral("operator"));
             t.ClearAndType(Dlg::kIdPassword, QStringLiteral("s3cret"));
         },
         {"192.168.1.64", "255.255.255.0", "192.168.1.1", "255.255.255.255"},
         8080,
         "operator",
         "s3cret",
         0},
        {"DHCP ticked still sends the addresses",
         0,
         [](NetCfgDialog& t) { t.ClickDhcp(); },
         {"192.168.1.64", "255.255.255.0", "192.168.1.1", "255.255.255.255"},
         80,
         "admin",
         "",
         1},
        {"DHCP cleared",
         1,
         [](NetCfgDialog& t) { t.ClickDhcp(); },
         {"192.168.1.64", "255.255.255.0", "192.168.1.1", "255.255.255.255"},
         80,
         "admin",
         "",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is shared by all cases of the test, so the calls of the previous case are
        // dropped.
        target.calls.clear();
        Open(c.primedDhcp);
        c.edit(*this);
        QTest::mouseClick(Button(Dlg::kIdOk), Qt::LeftButton);

        // Applied at once; the close arrives afterwards, as a posted event.
        ASSERT_EQ(target.calls.size(), 1u);
        // Still visible, since the closing is only posted at this point. Settle() delivers it, and
        // the second count proves that closing does not apply the settings again.
        EXPECT_TRUE(dlg->isVisible());
        Settle();
        EXPECT_FALSE(dlg->isVisible());
        ASSERT_EQ(target.calls.size(), 1u);

        const auto& r = target.calls[0].record;
        // The row given to SetNetParams comes back unchanged, so the target knows which entry was
        // edited.
        EXPECT_EQ(target.calls[0].row, 3);
        EXPECT_EQ(device::ReadText(r.ip), c.addresses[0]);
        EXPECT_EQ(device::ReadText(r.mask), c.addresses[1]);
        EXPECT_EQ(device::ReadText(r.gateway), c.addresses[2]);
        EXPECT_EQ(device::ReadText(r.dns), c.addresses[3]);
        EXPECT_EQ(device::GetHttpPort(r), c.port);
        EXPECT_EQ(device::ReadText(r.user), c.user);
        EXPECT_EQ(device::ReadText(r.password), c.password);
        EXPECT_EQ(r.dhcp, c.dhcp);
        // 320 - 64 - 2 - 64 - 1 leaves 189 bytes, all zero: the dialog starts from an empty record
        // and fills in nothing but its own fields.
        EXPECT_EQ(BytesOutsideGatheredFields(r), std::string(320 - 16 * 4 - 2 - 64 - 1, '\0'));
        // Every slot is cleared before its text: nothing after the terminator.
        EXPECT_EQ(std::string(r.ip + std::strlen(c.addresses[0]), r.ip + 16),
                  std::string(16 - std::strlen(c.addresses[0]), '\0'));
    }
}

// From the first control on, by keys only: Tab to each address and type it with its dots over what
// the dialog was primed with.
TEST_F(NetCfgDialog, AddressesTypedOverThePrimedOnesAreSentAsTyped) {
    Open(0, "8.8.8.8");
    const auto tabTo = [&](int id) {
        for (int i = 0; i < 12 && FocusedControl() != id; ++i) QTest::keyClick(Focused(), Qt::Key_Tab);
        ASSERT_EQ(FocusedControl(), id);
    };
    const std::array<std::pair<int, const char*>, 4> typed = {{{Dlg::kIdIp, "192.168.1.120"},
                                                               {Dlg::kIdMask, "255.255.0.0"},
                                                               {Dlg::kIdGateway, "192.168.100.254"},
                                                               {Dlg::kIdDns, "1.1.1.1"}}};
    for (const auto& [id, text] : typed) {
        tabTo(id);
        // Each key to whatever holds the focus then, as a keyboard delivers it.
        for (QChar c : QString::fromLatin1(text)) QTest::keyClicks(Focused(), QString(c));
    }
    QTest::mouseClick(Button(Dlg::kIdOk), Qt::LeftButton);
    ASSERT_EQ(target.calls.size(), 1u);
    const auto& r = target.calls[0].record;
    EXPECT_EQ(device::ReadText(r.ip), "192.168.1.120");
    EXPECT_EQ(device::ReadText(r.mask), "255.255.0.0");
    EXPECT_EQ(device::ReadText(r.gateway), "192.168.100.254");
    EXPECT_EQ(device::ReadText(r.dns), "1.1.1.1");
}

TEST_F(NetCfgDialog, OkRunsOnceEvenWhenPressedAgainBeforeTheCloseArrives) {
    Open();
    // click() runs the handler directly, so both presses come before the event loop can deliver
    // the posted close. Without a guard in the dialog the settings would be applied twice.
    Button(Dlg::kIdOk)->click();
    Button(Dlg::kIdOk)->click();
    Settle();
    EXPECT_EQ(target.calls.size(), 1u);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(NetCfgDialog, ModalRunEndsAfterOk) {
    dlg = std::make_unique<Dlg>(target, nullptr);
    dlg->SetNetParams("192.168.1.64", 0, "255.255.255.0", "192.168.1.1", "", 80, 5, 2);
    bool sawModal = false;
    // exec() blocks, so the key press is queued beforehand and runs inside its event loop.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<Dlg*>(QApplication::activeModalWidget());
        sawModal = open == dlg.get();
        if (open == nullptr || !QTest::qWaitForWindowActive(open)) return;
        open->Control(Dlg::kIdOk)->setFocus();
        QTest::keyClick(open->focusWidget(), Qt::Key_Return);
    });
    // Ends a run that got stuck. No settings have been applied then, and the count below fails.
    QTimer::singleShot(5000, dlg.get(), &QDialog::reject);
    dlg->exec();
    EXPECT_TRUE(sawModal);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].row, 5);
}

TEST_F(NetCfgDialog, RefusesOverlongCredentialsAndPortsAsTyped) {
    Open();
    ClearAndType(Dlg::kIdUser, QString(40, u'u'));
    EXPECT_EQ(Edit(Dlg::kIdUser)->text(), QString(31, u'u'));
    ClearAndType(Dlg::kIdPassword, QString(40, u'p'));
    EXPECT_EQ(Password(), QString(31, u'p'));
    EXPECT_EQ(Edit(Dlg::kIdPassword)->text().count(u'p'), 0) << "the line edit holds no password";
    // Measured in UTF-8 bytes: ten three-byte characters fit, the eleventh would not.
    ClearAndType(Dlg::kIdUser, QString(12, QChar(0x7528)));
    EXPECT_EQ(Edit(Dlg::kIdUser)->text(), QString(10, QChar(0x7528)));
    ClearAndType(Dlg::kIdPassword, QStringLiteral("x") + QString(16, QChar(0x00E9)));
    EXPECT_EQ(Password(), QStringLiteral("x") + QString(15, QChar(0x00E9)));
    // A paste that does not fit is refused whole.
    Edit(Dlg::kIdUser)->clear();
    Edit(Dlg::kIdUser)->insert(QString(32, u'u'));
    EXPECT_EQ(Edit(Dlg::kIdUser)->text(), QString());

    // A number over 65535 becomes 65535 and a balloon says why, rather than losing a digit unseen.
    struct PortCase {
        const char* typed;
        const char* kept;
        const char* balloon;  // nullptr: none
    };
    for (const PortCase& c :
         {PortCase{"65535", "65535", nullptr}, PortCase{"8a0-8+0", "8080", nullptr},
          PortCase{"65536", "65535", "65536 is not a valid entry. Specify a value between 0 and 65535."},
          PortCase{"70000", "65535", "70000 is not a valid entry. Specify a value between 0 and 65535."},
          PortCase{"123456", "65535", "123456 is not a valid entry. Specify a value between 0 and 65535."}}) {
        ResetBalloon();
        ClearAndType(Dlg::kIdPort, QString::fromLatin1(c.typed));
        EXPECT_EQ(Edit(Dlg::kIdPort)->text(), QString::fromLatin1(c.kept)) << c.typed;
        EXPECT_EQ(QToolTip::text(), c.balloon != nullptr ? QString::fromLatin1(c.balloon) : kNoBalloon)
            << c.typed;
    }

    // The keystroke past 31 bytes is refused with a balloon saying how many fit.
    ResetBalloon();
    ClearAndType(Dlg::kIdUser, QString(32, u'u'));
    EXPECT_EQ(Edit(Dlg::kIdUser)->text(), QString(31, u'u'));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("At most 31 bytes fit here."));

    ClearAndType(Dlg::kIdPort, QStringLiteral("70000"));
    Button(Dlg::kIdOk)->click();
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(device::ReadText(target.calls[0].record.user), std::string(31, 'u'));
    EXPECT_EQ(device::GetHttpPort(target.calls[0].record), 65535);
}

TEST_F(NetCfgDialog, BalloonsSpeakTheDialogsLanguage) {
    dlg = std::make_unique<Dlg>(target, nullptr);
    // The last argument selects German; Open() would give English.
    dlg->SetNetParams("192.168.1.64", 0, "255.255.255.0", "192.168.1.1", "", 80, 3, 3);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    ResetBalloon();
    ClearAndType(Dlg::kIdPort, QStringLiteral("70000"));
    EXPECT_EQ(
        QToolTip::text(),
        QString::fromUtf8("70000 ist kein gültiger Eintrag. Geben Sie einen Wert zwischen 0 und 65535 an."));
    ResetBalloon();
    Address(Dlg::kIdIp)->Field(3)->setFocus();
    Address(Dlg::kIdIp)->Field(3)->clear();
    // The third digit takes the part over 255. It is replaced by the limit, the focus stays where
    // it was, and the balloon names the range of an address part, not that of the port.
    QTest::keyClicks(Address(Dlg::kIdIp)->Field(3), QStringLiteral("300"));
    EXPECT_EQ(Address(Dlg::kIdIp)->Field(3)->text(), QStringLiteral("255"));
    EXPECT_EQ(QApplication::focusWidget(), Address(Dlg::kIdIp)->Field(3));
    EXPECT_EQ(
        QToolTip::text(),
        QString::fromUtf8("300 ist kein gültiger Eintrag. Geben Sie einen Wert zwischen 0 und 255 an."));
}

TEST_F(NetCfgDialog, RefusalMessageSpeaksTheDialogsLanguage) {
    for (const auto& [language, ok] : {std::pair{0, "确定"}, std::pair{1, "確定"}, std::pair{3, "OK"}}) {
        dlg = std::make_unique<Dlg>(target, nullptr);
        dlg->SetNetParams("192.168.1.64", 0, "255.255.255.0", "192.168.1.1", "192.168.1.1", 80, 3, language);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        Address(Dlg::kIdMask)->SetAddressText("0.255.255.0");
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons()) buttons << button->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::mouseClick(Button(Dlg::kIdOk), Qt::LeftButton);
        Settle();
        EXPECT_EQ(buttons.join('|').toStdString(), ok) << language;
    }
}

// Settings that would leave a camera unreachable: OK shows one message naming the field and the
// reason, puts the focus on that field, stays open and hands nothing on.
struct RefusalCase {
    const char* name;
    std::uint8_t dhcp;
    // Decides how long a user name may be: the same 14 bytes are refused for kProtocolMoi, which
    // takes 13, and accepted for kProtocolDh.
    std::int32_t protocol;
    std::function<void(NetCfgDialog&)> edit;
    int focused;          // 0: the settings are sent
    const char* message;  // English
};

TEST_F(NetCfgDialog, OkRefusesSettingsThatCannotWorkAndSendsNothing) {
    const auto address = [](int id, const char* text) {
        return [id, text](NetCfgDialog& t) { t.Address(id)->SetAddressText(text); };
    };
    const std::vector<RefusalCase> cases = {
        {"mask not contiguous", 0, dh::kProtocolDh, address(Dlg::kIdMask, "0.255.255.0"), Dlg::kIdMask,
         "Subnet mask must be a run of ones followed by zeros (such as 255.255.255.0)."},
        {"mask empty", 0, dh::kProtocolDh, address(Dlg::kIdMask, "0.0.0.0"), Dlg::kIdMask,
         "Subnet mask must not be 0.0.0.0."},
        {"address 0.0.0.0", 0, dh::kProtocolDh, address(Dlg::kIdIp, "0.0.0.0"), Dlg::kIdIp,
         "IP address cannot be used by a camera (0.0.0.0, 127.x.x.x, multicast or reserved)."},
        {"address all ones", 0, dh::kProtocolDh, address(Dlg::kIdIp, "255.255.255.255"), Dlg::kIdIp,
         "IP address cannot be used by a camera (0.0.0.0, 127.x.x.x, multicast or reserved)."},
        {"subnet broadcast", 0, dh::kProtocolDh, address(Dlg::kIdIp, "192.168.1.255"), Dlg::kIdIp,
         "IP address is the broadcast address of its subnet."},
        {"gateway elsewhere", 0, dh::kProtocolDh, address(Dlg::kIdGateway, "10.0.0.1"), Dlg::kIdGateway,
         "Gateway lies outside the camera's subnet."},
        {"blank part of the address", 0, dh::kProtocolDh,
         [](NetCfgDialog& t) { t.Address(Dlg::kIdIp)->Field(2)->clear(); }, Dlg::kIdIp,
         "IP address is not a valid IPv4 address; every part needs a number from 0 to 255."},
        {"blank DNS", 0, dh::kProtocolDh, [](NetCfgDialog& t) { t.Address(Dlg::kIdDns)->Field(0)->clear(); },
         Dlg::kIdDns, "DNS server is not a valid IPv4 address; every part needs a number from 0 to 255."},
        {"empty port", 0, dh::kProtocolDh, [](NetCfgDialog& t) { t.Edit(Dlg::kIdPort)->clear(); },
         Dlg::kIdPort, "HTTP port must not be 0."},
        {"MO_I user of 14 bytes", 0, moi::kProtocolMoi,
         [](NetCfgDialog& t) { t.ClearAndType(Dlg::kIdUser, QStringLiteral("administrator1")); },
         Dlg::kIdUser, "User name is longer than the 13 bytes this kind of camera takes."},
        {"first field first", 0, dh::kProtocolDh,
         [](NetCfgDialog& t) {
             t.Address(Dlg::kIdGateway)->SetAddressText("10.0.0.1");
             t.Address(Dlg::kIdMask)->SetAddressText("255.0.255.0");
         },
         Dlg::kIdMask, "Subnet mask must be a run of ones followed by zeros (such as 255.255.255.0)."},
        // With DHCP on the camera chooses its addresses: what the fixed fields hold is kept as it is.
        {"DHCP on keeps a bad mask", 1, dh::kProtocolDh, address(Dlg::kIdMask, "0.255.255.0"), 0, ""},
        {"DH user of 14 bytes", 0, dh::kProtocolDh,
         [](NetCfgDialog& t) { t.ClearAndType(Dlg::kIdUser, QStringLiteral("administrator1")); }, 0, ""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        target.calls.clear();
        dlg = std::make_unique<Dlg>(target, nullptr);
        dlg->SetProtocol(c.protocol);
        dlg->SetNetParams("192.168.1.64", c.dhcp, "255.255.255.0", "192.168.1.1", "192.168.1.1", 80, 3, 2);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        if (c.dhcp != 0) ClickDhcp(), ClickDhcp();  // the box ends ticked, with the controls enabled between
        c.edit(*this);

        QString shown;
        QTimer watcher;
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                watcher.stop();
                shown = box->text();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        watcher.start();
        QTest::mouseClick(Button(Dlg::kIdOk), Qt::LeftButton);
        Settle();
        watcher.stop();

        if (c.focused == 0) {
            EXPECT_EQ(shown, QString());
            EXPECT_EQ(target.calls.size(), 1u);
            EXPECT_FALSE(dlg->isVisible());
            continue;
        }
        EXPECT_EQ(shown, QString::fromUtf8(c.message));
        EXPECT_TRUE(target.calls.empty());
        EXPECT_TRUE(dlg->isVisible());
        // The dialog's focus, which it has again once the message box has handed activation back.
        int focused = 0;
        for (QWidget* w = dlg->focusWidget(); w != nullptr && focused == 0; w = w->parentWidget()) {
            if (w == dlg->Control(c.focused)) focused = c.focused;
        }
        EXPECT_EQ(focused, c.focused);
        if (IpAddressEdit* refused = Address(c.focused)) {
            EXPECT_TRUE(refused->Field(0)->text().isEmpty() || refused->Field(0)->hasSelectedText())
                << "ready to type over";
        }
    }
}

TEST_F(NetCfgDialog, EnterInAnEditAddressOrCheckBoxDoesNothing) {
    for (int id : {Dlg::kIdDhcp, Dlg::kIdPort, Dlg::kIdUser, Dlg::kIdPassword, Dlg::kIdIp, Dlg::kIdDns}) {
        SCOPED_TRACE(id);
        Open();
        Focus(id);
        QTest::keyClick(Focused(), Qt::Key_Return);
        // The keypad's Enter is a key code of its own and has to be ignored too.
        QTest::keyClick(Focused(), Qt::Key_Enter, Qt::KeypadModifier);
        Settle();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(FocusedControl(), id);
    }
    // The OK command itself is empty.
    dlg->accept();
    Settle();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(NetCfgDialog, EnterOnAButtonPressesIt) {
    Open();
    Focus(Dlg::kIdCancel);
    QTest::keyClick(Focused(), Qt::Key_Return);
    Settle();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(target.calls.empty());

    // The first dialog was closed by Cancel, so OK is tried on a new one.
    Open();
    Focus(Dlg::kIdOk);
    QTest::keyClick(Focused(), Qt::Key_Return);
    Settle();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(target.calls.size(), 1u);
}

TEST_F(NetCfgDialog, CancelEscAndTheCloseBoxSendNothing) {
    const std::vector<std::pair<const char*, std::function<void(NetCfgDialog&)>>> ways = {
        {"Cancel", [](NetCfgDialog& t) { QTest::mouseClick(t.Button(Dlg::kIdCancel), Qt::LeftButton); }},
        {"Esc in an edit",
         [](NetCfgDialog& t) {
             // Esc is pressed while an edit has the focus, so the key must get through to the
             // dialog.
             t.Focus(Dlg::kIdUser);
             QTest::keyClick(Focused(), Qt::Key_Escape);
         }},
        {"Esc in an address control",
         [](NetCfgDialog& t) {
             // Here the key starts one level deeper, in an inner field of the address control.
             t.Focus(Dlg::kIdIp);
             QTest::keyClick(Focused(), Qt::Key_Escape);
         }},
        {"close box", [](NetCfgDialog& t) { t.dlg->close(); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        Open();
        // Leaves a changed value in the dialog, so each way out is shown to discard an edit and
        // not merely an untouched form.
        ClearAndType(Dlg::kIdPort, QStringLiteral("81"));
        way(*this);
        Settle();
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(target.calls.empty());
    }
}

TEST_F(NetCfgDialog, TabGoesThroughTheEditsBeforeTheAddresses) {
    Open();
    std::vector<int> order = {FocusedControl()};
    // Ten stops, so the tenth Tab returns to the check box. Each address control counts as one
    // stop in spite of its inner fields.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        order.push_back(FocusedControl());
    }
    EXPECT_EQ(order, (std::vector<int>{1010, 1015, 1016, 1017, 1012, 1018, 1019, 1020, 1013, 1021, 1010}));

    // With DHCP on, the disabled address controls are skipped.
    QTest::keyClick(Focused(), Qt::Key_Space);
    Focus(Dlg::kIdPassword);
    QTest::keyClick(Focused(), Qt::Key_Tab);
    // Tab from the password would otherwise reach the IP address, 1012; with all four addresses
    // disabled the next stop is OK.
    EXPECT_EQ(FocusedControl(), Dlg::kIdOk);
}

}  // namespace
}  // namespace korvane::ui
