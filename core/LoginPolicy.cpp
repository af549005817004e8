#include "core/LoginPolicy.h"

#include <algorithm>
#include <utility>

#include "device/DeviceRecord.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

namespace korvane::core {

namespace {

bool IsText(std::string_view text) {
    return text.find('\0') == text.npos && text.find_first_of("\r\n") == text.npos;
}

LoginCheck CheckPart(std::string_view text, std::size_t limit, LoginFit tooLong, LoginFit notText) {
    if (text.size() > limit) return {tooLong, text.size(), limit};
    if (!IsText(text)) return {notText, text.size(), limit};
    return {};
}

}  // namespace

LoginStore SystemLoginStore(const std::filesystem::path& iniPath) {
    return {[iniPath] { return settings::LoadIpMatchUser(iniPath); },
            [] { return settings::LoadPassword(); }};
}

device::Credentials ChooseLogin(GivenLogin given, LoginFallback fallback, const LoginStore& store) {
    device::Credentials login;
    if (given.user) {
        login.user = std::move(*given.user);
    } else if (fallback == LoginFallback::Stored && store.user) {
        login.user = store.user();
    } else {
        login.user = kDefaultLoginUser;
    }
    if (given.password) {
        login.password = std::move(*given.password);
    } else if (fallback == LoginFallback::Stored && store.password) {
        if (std::optional<util::SecretText> stored = store.password()) login.password = std::move(*stored);
    }
    return login;
}

LoginLimits AnyProtocolLimits() {
    return {sizeof(device::DeviceRecord::user) - 1, sizeof(device::DeviceRecord::password) - 1};
}

LoginLimits LimitsOf(std::int32_t protocol) {
    const protocols::CredentialLimits own = builtin::Protocols().LimitsOf(protocol);
    const LoginLimits any = AnyProtocolLimits();
    return {std::min(own.user.value_or(any.user), any.user),
            std::min(own.password.value_or(any.password), any.password)};
}

LoginCheck CheckUser(std::string_view user, const LoginLimits& limits) {
    return CheckPart(user, limits.user, LoginFit::UserTooLong, LoginFit::UserNotText);
}

LoginCheck CheckPassword(std::string_view password, const LoginLimits& limits) {
    return CheckPart(password, limits.password, LoginFit::PasswordTooLong, LoginFit::PasswordNotText);
}

LoginCheck CheckLogin(const device::Credentials& login, const LoginLimits& limits) {
    const LoginCheck user = CheckUser(login.user, limits);
    return user.Fits() ? CheckPassword(login.password.View(), limits) : user;
}

}  // namespace korvane::core
