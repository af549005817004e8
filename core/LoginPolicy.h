#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "device/Credentials.h"
#include "util/SecretText.h"

// The login a command sends: where its user name and password come from, and whether they fit
// what the camera's protocol carries. korvane-cli and the window both ask here; nothing here
// prints. Any thread; the secret store's read may take seconds.
namespace korvane::core {

inline constexpr std::string_view kDefaultLoginUser = "admin";

// What the person gave for one command (korvane-cli's --user and --password-stdin); nullopt:
// not given.
struct GivenLogin {
    std::optional<std::string> user;
    std::optional<util::SecretText> password;
};

// Where what was not given comes from.
enum class LoginFallback {
    Defaults,  // "admin" and the empty password: a DH or MO_I change by set
    Stored,    // IP match's login: the user in sys.ini, the password in the secret store
};

// The stored login; each read is made only when the login needs it.
struct LoginStore {
    std::function<std::string()> user;
    std::function<std::optional<util::SecretText>()> password;
};
// sys.ini at `iniPath` (section IPMATCH, key USER; "admin" when none) and the secret store.
LoginStore SystemLoginStore(const std::filesystem::path& iniPath);

// The given parts, the rest from `fallback`: no stored password is the empty one.
device::Credentials ChooseLogin(GivenLogin given, LoginFallback fallback, const LoginStore& store);

// The longest user name and password, in bytes.
struct LoginLimits {
    std::size_t user = 0;
    std::size_t password = 0;
};
// What a camera record's slots hold: every protocol takes at most this much.
LoginLimits AnyProtocolLimits();
// The protocol's own limits (its registry row); the record's slots where it sets none.
LoginLimits LimitsOf(std::int32_t protocol);

enum class LoginFit {
    Fits,
    UserTooLong,
    PasswordTooLong,
    UserNotText,  // a NUL byte or a line break
    PasswordNotText,
};
struct LoginCheck {
    LoginFit result = LoginFit::Fits;
    std::size_t length = 0;  // of the part that does not fit
    std::size_t limit = 0;   // TooLong: the most that fits
    bool Fits() const { return result == LoginFit::Fits; }
};
LoginCheck CheckUser(std::string_view user, const LoginLimits& limits);
LoginCheck CheckPassword(std::string_view password, const LoginLimits& limits);
// The user name first, then the password.
LoginCheck CheckLogin(const device::Credentials& login, const LoginLimits& limits);

}  // namespace korvane::core
