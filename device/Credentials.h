#pragma once

#include <string>
#include <string_view>

#include "util/SecretText.h"

namespace korvane::device {

// The login a change or a device-service request carries. The password stays in wiped memory;
// a copy of the credentials is a second wiped copy, never an ordinary string. An empty user
// name: no login is tried (the login policy supplies "admin" where a command needs one).
struct Credentials {
    std::string user;
    util::SecretText password;

    Credentials() = default;
    Credentials(std::string name, std::string_view secret);
    Credentials(std::string name, util::SecretText secret);
    Credentials(const Credentials& other);
    Credentials& operator=(const Credentials& other);
    Credentials(Credentials&&) noexcept = default;
    Credentials& operator=(Credentials&&) noexcept = default;
    ~Credentials() = default;
};

}  // namespace korvane::device
