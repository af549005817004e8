// Dialog 131 without its controls: the checks of OK, the address-in-use question and the hand-over.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "device/DeviceRecord.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "protocols/onvif/WsDiscovery.h"
#include "window/NetworkSettingsDialog.h"

namespace korvane::window {
namespace {

using texts::SettingsFieldText;
using texts::SettingsProblemText;

static_assert(std::is_same_v<decltype(core::NetworkSettingsForm::password), util::SecretText>,
              "what is typed as the password is kept only in wiped memory");

class Target : public NetworkSettingsTarget {
public:
    void ApplyNetworkSettings(const device::DeviceRecord& record, int row) override {
        applied.push_back(std::string(device::ReadText(record.ip)) + "@" + std::to_string(row));
    }
    void AskHolderOfNewAddress(const device::DeviceRecord&, int, HolderAnswer answer) override {
        asked.push_back(std::move(answer));
    }
    std::vector<std::string> applied;
    std::vector<HolderAnswer> asked;
};

core::NetworkSettingsForm::AddressFields Fields(int a, int b, int c, int d) {
    return {a, b, c, d};
}

core::NetworkSettingsForm GoodForm() {
    core::NetworkSettingsForm form;
    form.ip = Fields(192, 168, 1, 64);
    form.mask = Fields(255, 255, 255, 0);
    form.gateway = Fields(192, 168, 1, 1);
    form.dns = Fields(8, 8, 8, 8);
    form.port = "80";
    form.user = "admin";
    form.password = util::SecretText("pw");
    return form;
}

TEST(NetworkSettingsDialog, OkRefusesTheFirstFieldThatMustNotBeSent) {
    struct Case {
        const char* what;
        std::int32_t protocol;
        core::NetworkSettingsForm form;
        std::optional<SettingsFieldText> field;
        SettingsProblemText problem = SettingsProblemText::NotAnAddress;
    };
    auto with = [](auto change) {
        core::NetworkSettingsForm form = GoodForm();
        change(form);
        return form;
    };
    const Case cases[] = {
        {"good", dh::kProtocolDh, GoodForm(), std::nullopt},
        {"blank part of the gateway", dh::kProtocolDh, with([](auto& f) { f.gateway[2] = std::nullopt; }),
         SettingsFieldText::Gateway},
        {"blank DNS part and a bad mask: the mask comes first", dh::kProtocolDh, with([](auto& f) {
             f.dns[0] = std::nullopt;
             f.mask = Fields(255, 0, 255, 0);
         }),
         SettingsFieldText::Mask, SettingsProblemText::MaskNotContiguous},
        {"blank DNS part", dh::kProtocolDh, with([](auto& f) { f.dns[3] = std::nullopt; }),
         SettingsFieldText::Dns},
        {"blank parts with DHCP on are kept as they are", dh::kProtocolDh, with([](auto& f) {
             f.dhcp = true;
             f.ip[0] = std::nullopt;
         }),
         std::nullopt},
        {"broadcast address", dh::kProtocolDh, with([](auto& f) { f.ip = Fields(192, 168, 1, 255); }),
         SettingsFieldText::Ip, SettingsProblemText::AddressIsBroadcast},
        {"gateway elsewhere", dh::kProtocolDh, with([](auto& f) { f.gateway = Fields(10, 0, 0, 1); }),
         SettingsFieldText::Gateway, SettingsProblemText::GatewayOutsideSubnet},
        {"port 0", dh::kProtocolDh, with([](auto& f) { f.port = "0"; }), SettingsFieldText::Port,
         SettingsProblemText::PortZero},
        {"a 14-byte user for MO_I", moi::kProtocolMoi, with([](auto& f) { f.user = "administrator1"; }),
         SettingsFieldText::User, SettingsProblemText::TooLongForProtocol},
        {"the same user for DH", dh::kProtocolDh, with([](auto& f) { f.user = "administrator1"; }),
         std::nullopt},
    };
    Target target;
    for (const Case& c : cases) {
        NetworkSettingsDialog dialog(target);
        dialog.SetNetParams("192.168.1.64", 0, "255.255.255.0", "192.168.1.1", "", 80, 0, 2);
        dialog.SetProtocol(c.protocol);
        const auto refusal = dialog.Check(c.form);
        if (!c.field) {
            EXPECT_FALSE(refusal.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(refusal.has_value()) << c.what;
        EXPECT_EQ(refusal->field, *c.field) << c.what;
        EXPECT_EQ(refusal->problem, c.problem) << c.what;
        // OK with it sends nothing and asks nothing.
        EXPECT_EQ(dialog.Ok(c.form, [](const auto&) {}).step, NetworkSettingsDialog::Step::Refused) << c.what;
    }
    EXPECT_TRUE(target.applied.empty());
    EXPECT_TRUE(target.asked.empty());
}

TEST(NetworkSettingsDialog, AnAddressInUseIsAskedAboutAndOnlyYesSendsIt) {
    Target target;
    NetworkSettingsDialog dialog(target);
    dialog.SetNetParams(std::string_view("192.168.1.64\0junk", 17), 0, "255.255.255.0", "192.168.1.1", "", 80,
                        4, 3);
    EXPECT_EQ(dialog.Ip(), "192.168.1.64");
    EXPECT_EQ(dialog.Port(), "80");
    EXPECT_EQ(dialog.User(), "admin");

    using Step = NetworkSettingsDialog::Step;
    EXPECT_EQ(dialog.Ok(GoodForm(), [](const auto&) {}).step, Step::Asking);
    EXPECT_TRUE(dialog.Asking());
    EXPECT_EQ(dialog.Ok(GoodForm(), [](const auto&) {}).step, Step::Nothing) << "one question at a time";
    ASSERT_EQ(target.asked.size(), 1u);

    auto answer = dialog.HolderAnswered({std::string("00:11:22:33:44:55"), false}, true);
    ASSERT_EQ(answer.step, Step::Confirm);
    EXPECT_EQ(answer.question->kind, Question::Kind::AddressInUse);
    EXPECT_EQ(answer.question->address, "192.168.1.64");
    EXPECT_EQ(answer.question->linkAddress, "00:11:22:33:44:55");
    EXPECT_EQ(
        QuestionText(*answer.question, 2),
        "192.168.1.64 is in use by another device (00:11:22:33:44:55). Giving it to this camera as well "
        "knocks one of them off the network.\n\nSend it anyway?");
    EXPECT_EQ(dialog.Confirmed(false).step, Step::Nothing);
    EXPECT_TRUE(target.applied.empty());

    // A failed question sends nothing; a late answer after the dialog closed neither.
    EXPECT_EQ(dialog.Ok(GoodForm(), [](const auto&) {}).step, Step::Asking);
    EXPECT_EQ(dialog.HolderAnswered({std::nullopt, true}, true).step, Step::Nothing);
    EXPECT_EQ(dialog.Ok(GoodForm(), [](const auto&) {}).step, Step::Asking);
    EXPECT_EQ(dialog.HolderAnswered({std::nullopt, false}, false).step, Step::Nothing);
    EXPECT_TRUE(target.applied.empty());

    EXPECT_EQ(dialog.Ok(GoodForm(), [](const auto&) {}).step, Step::Asking);
    ASSERT_EQ(dialog.HolderAnswered({std::string("aa:bb:cc:dd:ee:ff"), false}, true).step, Step::Confirm);
    EXPECT_EQ(dialog.Confirmed(true).step, Step::Close);
    EXPECT_EQ(target.applied, std::vector<std::string>{"192.168.1.64@4"});
    EXPECT_EQ(dialog.Ok(GoodForm(), [](const auto&) {}).step, Step::Nothing) << "sent once";
}

TEST(NetworkSettingsDialog, AFreeAddressIsSentAtOnceEvenWhenTheAnswerComesInsideOk) {
    // The default target answers at once: nobody holds the address.
    class Immediate : public NetworkSettingsTarget {
    public:
        void ApplyNetworkSettings(const device::DeviceRecord&, int row) override { rows.push_back(row); }
        std::vector<int> rows;
    } target;
    NetworkSettingsDialog dialog(target);
    dialog.SetNetParams("192.168.1.64", 0, "255.255.255.0", "192.168.1.1", "", 80, 2, 2);
    std::vector<NetworkSettingsDialog::Step> followed;
    const auto outcome = dialog.Ok(GoodForm(), [&](const NetworkSettingsTarget::HolderReply& reply) {
        followed.push_back(dialog.HolderAnswered(reply, true).step);
    });
    EXPECT_EQ(outcome.step, NetworkSettingsDialog::Step::Nothing);
    EXPECT_EQ(followed, std::vector<NetworkSettingsDialog::Step>{NetworkSettingsDialog::Step::Close});
    EXPECT_EQ(target.rows, std::vector<int>{2});
}

}  // namespace
}  // namespace korvane::window
