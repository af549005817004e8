#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/texts/TempFolder.h"
#include "texts/SecretStore.h"
#include "texts/Settings.h"

extern char** environ;

namespace korvane::texts {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        if (::access((rest.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Starts a program that reads `input` on its standard input, with silent output; its process id,
// or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::string& input = {}) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    if (pid > 0 && !input.empty()) {
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], input.data(), input.size());
    }
    ::close(pipeFds[1]);
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// A private session bus with a keyring whose login collection is created and unlocked with a
// throw-away password, in a throw-away home folder.
class PrivateKeyring : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!OnPath("dbus-daemon") || !OnPath("gnome-keyring-daemon")) return;
        s_folder = std::make_unique<TempFolder>();
        const fs::path root = s_folder->Path();
        fs::create_directory(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        const std::string bus = (root / "bus").string();
        s_env.push_back(std::make_unique<ScopedEnv>("HOME", root.string()));
        s_env.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (root / "run").string()));
        s_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (root / "data").string()));
        s_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (root / "config").string()));
        s_env.push_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus));
        s_env.push_back(std::make_unique<ScopedEnv>("DISPLAY", std::nullopt));
        s_bus = Spawn({"dbus-daemon", "--session", "--address=unix:path=" + bus, "--nofork", "--nopidfile",
                       "--nosyslog"});
        for (int i = 0; i < 100 && !fs::exists(bus); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s_keyring = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                          "keyring-password");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && !s_ready) {
            s_ready = SecretServiceAvailable(std::chrono::milliseconds(1000));
            if (!s_ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    static void TearDownTestSuite() {
        Stop(s_keyring);
        Stop(s_bus);
        s_env.clear();
        s_folder.reset();
    }

    void SetUp() override {
        if (s_folder == nullptr) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
        ASSERT_TRUE(s_ready) << "the private keyring did not come up";
    }

    static inline std::unique_ptr<TempFolder> s_folder;
    static inline std::vector<std::unique_ptr<ScopedEnv>> s_env;
    static inline pid_t s_bus = -1;
    static inline pid_t s_keyring = -1;
    static inline bool s_ready = false;
};

TEST_F(PrivateKeyring, PasswordRoundTripsAndNeverReachesTheSettingsFile) {
    const fs::path ini = s_folder->Path() / "sys.ini";
    ASSERT_TRUE(SaveIpMatchUser(ini, "operator"));

    const std::string password = "p@ss w\xC3\xB6rd\xFF";  // not even valid UTF-8
    ASSERT_TRUE(StorePassword(password));
    EXPECT_EQ(LoadPassword(), password);

    const std::string longest(kMaxCredentialBytes, 'x');
    ASSERT_TRUE(StorePassword(longest));
    EXPECT_EQ(LoadPassword(), longest) << "a second store replaces the first";
    EXPECT_FALSE(StorePassword(longest + "x"));
    EXPECT_EQ(LoadPassword(), longest) << "a refused password changes nothing";

    for (const auto& entry : fs::recursive_directory_iterator(s_folder->Path())) {
        if (!entry.is_regular_file()) continue;
        const std::optional<std::string> text = testing::ReadText(entry.path());
        if (text) {
            EXPECT_EQ(text->find(longest), std::string::npos) << entry.path();
        }
    }
}

TEST_F(PrivateKeyring, EmptyPasswordRemovesTheStoredOne) {
    ASSERT_TRUE(StorePassword("something"));
    ASSERT_TRUE(StorePassword(""));
    EXPECT_EQ(LoadPassword(), std::nullopt);
    EXPECT_TRUE(StorePassword("")) << "removing nothing is no failure";
}

}  // namespace
}  // namespace korvane::texts
