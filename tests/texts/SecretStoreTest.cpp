#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "settings/SecretStore.h"
#include "tests/texts/TempFolder.h"

namespace korvane::texts {
namespace {

using testing::ScopedEnv;
using Clock = std::chrono::steady_clock;

// Without a Secret Service the password is not stored, the empty default holds, and no call
// waits for anything.
TEST(SecretStoreWithoutService, NoSessionBusStoresNothingAtOnce) {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const auto start = Clock::now();
    EXPECT_FALSE(settings::SecretServiceAvailable());
    EXPECT_FALSE(settings::StorePassword("secret"));
    EXPECT_FALSE(settings::StorePassword(""));
    EXPECT_EQ(settings::LoadPassword(), std::nullopt);
    // Far below one default time-out (20 s): nothing was waited for.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(SecretStoreWithoutService, UnreachableSessionBusFailsQuickly) {
    testing::TempFolder folder;
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder.Path() / "no-bus").string());
    const auto start = Clock::now();
    EXPECT_FALSE(settings::SecretServiceAvailable());
    EXPECT_FALSE(settings::StorePassword("secret"));
    EXPECT_EQ(settings::LoadPassword(), std::nullopt);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

// A bus that takes the connection and then never answers: the deadline ends the call.
TEST(SecretStoreWithoutService, SilentBusGivesUpAtTheDeadline) {
    testing::TempFolder folder;
    const std::string path = (folder.Path() / "silent-bus").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);

    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
    const auto start = Clock::now();
    EXPECT_FALSE(settings::StorePassword("secret", std::chrono::milliseconds(300)));
    EXPECT_EQ(settings::LoadPassword(std::chrono::milliseconds(300)), std::nullopt);
    // Two calls of 300 ms each; the default time-out would take 40 s.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    ::close(listener);
}

TEST(SecretStoreWithoutService, EmptyBusAddressCountsAsNone) {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "");
    EXPECT_FALSE(settings::SecretServiceAvailable());
    EXPECT_EQ(settings::LoadPassword(), std::nullopt);
}

}  // namespace
}  // namespace korvane::texts
