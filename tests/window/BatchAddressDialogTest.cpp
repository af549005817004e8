// Dialog 134's checks of OK, without its controls.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "window/BatchAddressDialog.h"

namespace korvane::window {
namespace {

using texts::SettingsFieldText;
using texts::SettingsProblemText;

core::NetworkSettingsForm::AddressFields Fields(const char* dotted) {
    core::NetworkSettingsForm::AddressFields fields{};
    int part = 0;
    for (const char* p = dotted; *p != '\0' && part < 4; ++part) {
        if (*p != '_') {
            fields[static_cast<std::size_t>(part)] = std::atoi(p);
        }
        while (*p != '\0' && *p != '.') ++p;
        if (*p == '.') ++p;
    }
    return fields;
}

TEST(BatchAddressDialog, OkRefusesTheFirstFieldThatMustNotBeUsedAndAStartWithoutRoom) {
    struct Case {
        const char* start;
        const char* mask;
        const char* gateway;
        const char* password;
        std::int32_t protocol;
        std::optional<SettingsFieldText> field;  // none: accepted
        std::optional<SettingsProblemText> problem;
        std::string english;
    };
    const Case cases[] = {
        {"192.168.1.50", "255.255.255.0", "192.168.1.1", "", dh::kProtocolDh, {}, {}, ""},
        {"192.168.1.252", "255.255.255.0", "192.168.1.1", "", dh::kProtocolDh, {}, {}, ""},  // .252 to .254
        {"192.168.1._", "255.255.255.0", "192.168.1.1", "", dh::kProtocolDh, SettingsFieldText::Ip,
         SettingsProblemText::NotAnAddress, ""},
        {"192.168.1.50", "255.0.255.0", "192.168.1.1", "", dh::kProtocolDh, SettingsFieldText::Mask,
         SettingsProblemText::MaskNotContiguous, ""},
        {"192.168.1.50", "255.255.255.0", "10.0.0.1", "", dh::kProtocolDh, SettingsFieldText::Gateway,
         SettingsProblemText::GatewayOutsideSubnet, ""},
        {"192.168.1.50", "255.255.255.0", "192.168.1.1", "fourteen-bytes", moi::kProtocolMoi,
         SettingsFieldText::Password, SettingsProblemText::TooLongForProtocol, ""},
        {"192.168.1.253",
         "255.255.255.0",
         "192.168.1.1",
         "",
         dh::kProtocolDh,
         SettingsFieldText::Ip,
         {},
         "From 192.168.1.253 the subnet has room for 2 cameras, but 3 are selected."},
        // The gateway in the range is passed over, so it takes a place.
        {"192.168.1.252",
         "255.255.255.0",
         "192.168.1.253",
         "",
         dh::kProtocolDh,
         SettingsFieldText::Ip,
         {},
         "From 192.168.1.252 the subnet has room for 2 cameras, but 3 are selected."},
    };
    for (const Case& c : cases) {
        BatchAddressRequest request;
        request.cameras = 3;
        request.protocols = {dh::kProtocolDh, c.protocol};
        request.language = 2;
        BatchAddressDialog dialog(request);
        core::NetworkSettingsForm form;
        form.ip = Fields(c.start);
        form.mask = Fields(c.mask);
        form.gateway = Fields(c.gateway);
        form.dns = Fields("192.168.1.2");
        form.user = "admin";
        form.password = util::SecretText(c.password);
        const BatchAddressDialog::Outcome outcome = dialog.Ok(form);
        const std::string name = std::string(c.start) + " " + c.mask + " " + c.gateway;
        if (!c.field) {
            EXPECT_EQ(outcome.step, BatchAddressDialog::Step::Close) << name;
            EXPECT_EQ(dialog.Settings().start, c.start) << name;
            EXPECT_EQ(dialog.Settings().gateway, c.gateway) << name;
            EXPECT_FALSE(dialog.Settings().login) << "an empty password leaves the stored login";
            continue;
        }
        ASSERT_EQ(outcome.step, BatchAddressDialog::Step::Refused) << name;
        EXPECT_EQ(outcome.refusal->field, *c.field) << name;
        EXPECT_EQ(outcome.refusal->problem, c.problem) << name;
        if (!c.english.empty()) {
            EXPECT_EQ(dialog.RefusalText(*outcome.refusal), c.english);
        }
    }
}

TEST(BatchAddressDialog, APasswordGivenIsTheLoginOfTheBatch) {
    BatchAddressRequest request;
    request.cameras = 2;
    request.protocols = {dh::kProtocolDh};
    BatchAddressDialog dialog(request);
    core::NetworkSettingsForm form;
    form.ip = Fields("192.168.1.50");
    form.mask = Fields("255.255.255.0");
    form.gateway = Fields("192.168.1.1");
    form.dns = Fields("8.8.8.8");
    form.user = "installer";
    form.password = util::SecretText("Secret1");
    ASSERT_EQ(dialog.Ok(form).step, BatchAddressDialog::Step::Close);
    ASSERT_TRUE(dialog.Settings().login);
    EXPECT_EQ(dialog.Settings().login->user, "installer");
    EXPECT_EQ(dialog.Settings().login->password.View(), "Secret1");
    EXPECT_EQ(dialog.Settings().dns, "8.8.8.8");
}

}  // namespace
}  // namespace korvane::window
