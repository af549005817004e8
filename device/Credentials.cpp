#include "device/Credentials.h"

#include <utility>

namespace korvane::device {

Credentials::Credentials(std::string name, std::string_view secret)
    : user(std::move(name)), password(secret) {}

Credentials::Credentials(std::string name, util::SecretText secret)
    : user(std::move(name)), password(std::move(secret)) {}

Credentials::Credentials(const Credentials& other) : user(other.user), password(other.password.Copy()) {}

Credentials& Credentials::operator=(const Credentials& other) {
    if (this != &other) {
        user = other.user;
        password = other.password.Copy();
    }
    return *this;
}

}  // namespace korvane::device
