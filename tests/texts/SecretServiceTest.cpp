#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "tests/texts/TempFolder.h"
#include "tests/texts/ThrowAwayKeyring.h"

namespace korvane::texts {
namespace {

std::optional<std::string> Loaded() {
    const auto password = settings::LoadPassword();
    return password ? std::optional<std::string>(password->View()) : std::nullopt;
}

namespace fs = std::filesystem;
using testing::ThrowAwayKeyring;

// One keyring for the whole suite: GLib keeps its session-bus connection for the life of the process.
class PrivateKeyring : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (ThrowAwayKeyring::MissingProgram() != nullptr) return;
        s_keyring = std::make_unique<ThrowAwayKeyring>();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && !s_ready) {
            // The service answers on the bus before its login collection exists; a store is what
            // has to work.
            s_ready = settings::SecretServiceAvailable(std::chrono::milliseconds(1000)) &&
                      settings::StorePassword("probe") && settings::StorePassword("");
            if (!s_ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // A static member would otherwise keep the keyring until the process exits.
    static void TearDownTestSuite() { s_keyring.reset(); }

    void SetUp() override {
        // The null check comes first because s_ready is false in this case too, and a missing
        // program should skip the test, not fail it.
        if (s_keyring == nullptr) GTEST_SKIP() << ThrowAwayKeyring::MissingProgram() << " is not installed";
        ASSERT_TRUE(s_ready) << "the private keyring did not come up";
    }

    static inline std::unique_ptr<ThrowAwayKeyring> s_keyring;
    static inline bool s_ready = false;
};

TEST_F(PrivateKeyring, PasswordRoundTripsAndNeverReachesTheSettingsFile) {
    const fs::path ini = s_keyring->Home() / "sys.ini";
    ASSERT_TRUE(settings::SaveIpMatchUser(ini, "operator"));

    const std::string password = "p@ss w\xC3\xB6rd\xFF";  // not even valid UTF-8
    ASSERT_TRUE(settings::StorePassword(password));
    EXPECT_EQ(Loaded(), password);

    const std::string longest(settings::kMaxCredentialBytes, 'x');
    ASSERT_TRUE(settings::StorePassword(longest));
    EXPECT_EQ(Loaded(), longest) << "a second store replaces the first";
    // The keyring would take either; only the limits of a credential refuse them.
    EXPECT_FALSE(settings::StorePassword(longest + "x"));
    EXPECT_EQ(Loaded(), longest) << "a refused password changes nothing";
    EXPECT_FALSE(settings::StorePassword(std::string("a\0b", 3)))
        << "a NUL would cut the password on the wire";
    EXPECT_EQ(Loaded(), longest);

    for (const auto& entry : fs::recursive_directory_iterator(s_keyring->Home())) {
        if (!entry.is_regular_file()) continue;
        const std::optional<std::string> text = testing::ReadText(entry.path());
        if (text) {
            EXPECT_EQ(text->find(longest), std::string::npos) << entry.path();
        }
    }
}

TEST_F(PrivateKeyring, EmptyPasswordRemovesTheStoredOne) {
    ASSERT_TRUE(settings::StorePassword("something"));
    ASSERT_TRUE(settings::StorePassword(""));
    EXPECT_EQ(settings::LoadPassword(), std::nullopt);
    EXPECT_TRUE(settings::StorePassword("")) << "removing nothing is no failure";
}

}  // namespace
}  // namespace korvane::texts
