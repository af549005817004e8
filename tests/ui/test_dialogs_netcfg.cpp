#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceRecord.h"
#include "ui/CNetCfgDlg.h"
#include "ui/IpAddressEdit.h"

namespace korvane::ui {
namespace {

using Dlg = CNetCfgDlg;

struct Applied {
    device::DeviceRecord record;
    int row;
};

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
        const bool gathered =
            i < 48 || (i >= 64 && i < 80) || i == 86 || i == 87 || (i >= 232 && i < 296) || i == 297;
        if (!gathered) rest.push_back(static_cast<char>(bytes[i]));
    }
    return rest;
}

// A fresh dialog per test, primed like a camera row and shown.
class NetCfgDialog : public testing::Test {
public:
    void Open(std::uint8_t dhcp = 0, std::string_view dns = "") {
        dlg = std::make_unique<Dlg>(target, nullptr);
        dlg->SetNetParams("192.168.1.64", dhcp, "255.255.255.0", "192.168.1.1", dns, 80, 3, 2);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }

    IpAddressEdit* Address(int id) const { return qobject_cast<IpAddressEdit*>(dlg->Control(id)); }
    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(dlg->Control(id)); }
    QCheckBox* Dhcp() const { return qobject_cast<QCheckBox*>(dlg->Control(Dlg::kIdDhcp)); }
    QPushButton* Button(int id) const { return qobject_cast<QPushButton*>(dlg->Control(id)); }
    static QWidget* Focused() { return QApplication::focusWidget(); }
    // On the box itself: a check box takes clicks on its box and its text only.
    void ClickDhcp() const { QTest::mouseClick(Dhcp(), Qt::LeftButton, {}, QPoint(6, Dhcp()->height() / 2)); }

    // The control of the dialog that holds the focus, by its number (0 for none).
    int FocusedControl() const {
        for (QWidget* w = Focused(); w != nullptr; w = w->parentWidget()) {
            for (int id : {1010, 1012, 1013, 1015, 1016, 1017, 1018, 1019, 1020, 1021}) {
                if (dlg->Control(id) == w) return id;
            }
        }
        return 0;
    }

    void Focus(int id) {
        dlg->Control(id)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(FocusedControl(), id);
    }

    // Lets posted events (the dialog's posted close) arrive.
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Key by key, as a keyboard or an input method delivers text (any character, not only ASCII).
    void ClearAndType(int id, const QString& text) {
        Edit(id)->clear();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Edit(id), &press);
        }
    }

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
    dlg->SetNetParams("10.0.0.2", 0, "255.0.0.0", "10.0.0.1", "10.0.0.1", 65535, 0, 2);
    dlg->show();
    EXPECT_EQ(Edit(Dlg::kIdPort)->text(), QStringLiteral("65535"));
}

TEST_F(NetCfgDialog, DhcpSwitchDisablesAndEnablesTheAddressesWithoutChangingThem) {
    Open(1, "8.8.8.8");
    const std::array<int, 4> ids = {Dlg::kIdIp, Dlg::kIdMask, Dlg::kIdGateway, Dlg::kIdDns};
    const std::array<std::string, 4> shown = {"192.168.1.64", "255.255.255.0", "192.168.1.1", "8.8.8.8"};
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
    QTest::keyClick(Focused(), Qt::Key_Space);
    EXPECT_TRUE(Dhcp()->isChecked());
    expectState(false);
    EXPECT_TRUE(target.calls.empty());
}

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
        {"blank address control",
         0,
         [](NetCfgDialog& t) {
             for (int i = 0; i < 4; ++i) t.Address(Dlg::kIdIp)->Field(i)->clear();
         },
         {"0.0.0.0", "255.255.255.0", "192.168.1.1", "255.255.255.255"},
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
        {"empty port",
         0,
         [](NetCfgDialog& t) { t.Edit(Dlg::kIdPort)->clear(); },
         {"192.168.1.64", "255.255.255.0", "192.168.1.1", "255.255.255.255"},
         0,
         "admin",
         "",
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
        target.calls.clear();
        Open(c.primedDhcp);
        c.edit(*this);
        QTest::mouseClick(Button(Dlg::kIdOk), Qt::LeftButton);

        // Applied at once; the close arrives afterwards, as a posted event.
        ASSERT_EQ(target.calls.size(), 1u);
        EXPECT_TRUE(dlg->isVisible());
        Settle();
        EXPECT_FALSE(dlg->isVisible());
        ASSERT_EQ(target.calls.size(), 1u);

        const auto& r = target.calls[0].record;
        EXPECT_EQ(target.calls[0].row, 3);
        EXPECT_EQ(device::ReadText(r.ip), c.addresses[0]);
        EXPECT_EQ(device::ReadText(r.mask), c.addresses[1]);
        EXPECT_EQ(device::ReadText(r.gateway), c.addresses[2]);
        EXPECT_EQ(device::ReadText(r.dns), c.addresses[3]);
        EXPECT_EQ(device::GetHttpPort(r), c.port);
        EXPECT_EQ(device::ReadText(r.user), c.user);
        EXPECT_EQ(device::ReadText(r.password), c.password);
        EXPECT_EQ(r.dhcp, c.dhcp);
        EXPECT_EQ(BytesOutsideGatheredFields(r), std::string(320 - 16 * 4 - 2 - 64 - 1, '\0'));
        // Every slot is cleared before its text: nothing after the terminator.
        EXPECT_EQ(std::string(r.ip + std::strlen(c.addresses[0]), r.ip + 16),
                  std::string(16 - std::strlen(c.addresses[0]), '\0'));
    }
}

TEST_F(NetCfgDialog, OkRunsOnceEvenWhenPressedAgainBeforeTheCloseArrives) {
    Open();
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
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<Dlg*>(QApplication::activeModalWidget());
        sawModal = open == dlg.get();
        if (open == nullptr || !QTest::qWaitForWindowActive(open)) return;
        open->Control(Dlg::kIdOk)->setFocus();
        QTest::keyClick(open->focusWidget(), Qt::Key_Return);
    });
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
    EXPECT_EQ(Edit(Dlg::kIdPassword)->text(), QString(31, u'p'));
    // Measured in UTF-8 bytes: ten three-byte characters fit, the eleventh would not.
    ClearAndType(Dlg::kIdUser, QString(12, QChar(0x7528)));
    EXPECT_EQ(Edit(Dlg::kIdUser)->text(), QString(10, QChar(0x7528)));
    ClearAndType(Dlg::kIdPassword, QStringLiteral("x") + QString(16, QChar(0x00E9)));
    EXPECT_EQ(Edit(Dlg::kIdPassword)->text(), QStringLiteral("x") + QString(15, QChar(0x00E9)));
    // A paste that does not fit is refused whole.
    Edit(Dlg::kIdUser)->clear();
    Edit(Dlg::kIdUser)->insert(QString(32, u'u'));
    EXPECT_EQ(Edit(Dlg::kIdUser)->text(), QString());

    struct PortCase {
        const char* typed;
        const char* kept;
    };
    for (const PortCase& c :
         {PortCase{"65535", "65535"}, PortCase{"65536", "6553"}, PortCase{"70000", "7000"},
          PortCase{"99999", "9999"}, PortCase{"8a0-8+0", "8080"}, PortCase{"123456", "12345"}}) {
        ClearAndType(Dlg::kIdPort, QString::fromLatin1(c.typed));
        EXPECT_EQ(Edit(Dlg::kIdPort)->text(), QString::fromLatin1(c.kept)) << c.typed;
    }

    ClearAndType(Dlg::kIdUser, QString(40, u'u'));
    ClearAndType(Dlg::kIdPort, QStringLiteral("70000"));
    Button(Dlg::kIdOk)->click();
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(device::ReadText(target.calls[0].record.user), std::string(31, 'u'));
    EXPECT_EQ(device::GetHttpPort(target.calls[0].record), 7000);
}

TEST_F(NetCfgDialog, EnterInAnEditAddressOrCheckBoxDoesNothing) {
    for (int id : {Dlg::kIdDhcp, Dlg::kIdPort, Dlg::kIdUser, Dlg::kIdPassword, Dlg::kIdIp, Dlg::kIdDns}) {
        SCOPED_TRACE(id);
        Open();
        Focus(id);
        QTest::keyClick(Focused(), Qt::Key_Return);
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
             t.Focus(Dlg::kIdUser);
             QTest::keyClick(Focused(), Qt::Key_Escape);
         }},
        {"Esc in an address control",
         [](NetCfgDialog& t) {
             t.Focus(Dlg::kIdIp);
             QTest::keyClick(Focused(), Qt::Key_Escape);
         }},
        {"close box", [](NetCfgDialog& t) { t.dlg->close(); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        Open();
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
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        order.push_back(FocusedControl());
    }
    EXPECT_EQ(order, (std::vector<int>{1010, 1015, 1016, 1017, 1012, 1018, 1019, 1020, 1013, 1021, 1010}));

    // With DHCP on, the disabled address controls are skipped.
    QTest::keyClick(Focused(), Qt::Key_Space);
    Focus(Dlg::kIdPassword);
    QTest::keyClick(Focused(), Qt::Key_Tab);
    EXPECT_EQ(FocusedControl(), Dlg::kIdOk);
}

}  // namespace
}  // namespace korvane::ui
