#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/WaitUntil.h"
#include "tests/texts/TempFolder.h"

extern char** environ;

namespace korvane::texts::testing {

// A private session bus with a keyring whose login collection is created and unlocked with a
// throw-away password, in a throw-away home folder. While it lives, HOME, the XDG folders and
// DBUS_SESSION_BUS_ADDRESS point into that folder and DISPLAY is unset, so nothing reaches the
// desktop's own keyring. The keyring answers a moment after it starts: callers wait in their own way.
class ThrowAwayKeyring {
public:
    // The first daemon that is not on PATH, or nullptr when both are.
    static const char* MissingProgram() {
        for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"}) {
            if (!OnPath(program)) return program;
        }
        return nullptr;
    }

    ThrowAwayKeyring() {
        namespace fs = std::filesystem;
        const fs::path root = m_home.Path();
        fs::create_directory(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        const std::string bus = (root / "bus").string();
        m_env.push_back(std::make_unique<ScopedEnv>("HOME", root.string()));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (root / "run").string()));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (root / "data").string()));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (root / "config").string()));
        m_env.push_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus));
        m_env.push_back(std::make_unique<ScopedEnv>("DISPLAY", std::nullopt));
        // The bus starts nothing on demand. With the desktop's service folders it would start a
        // second, locked keyring for a call that comes before ours owns the name, and on a slow
        // machine that one may win the name for good.
        const std::string config = (root / "bus.conf").string();
        WriteText(config, BusConfig(bus));
        m_bus = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--nosyslog"});
        testsupport::WaitUntil([&] { return fs::exists(bus); }, std::chrono::seconds(5),
                               std::chrono::milliseconds(50));
        m_keyring = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                          "keyring-password");
        // The code under test first calls once the keyring owns its name. A call before that fails
        // inside the bus library, which leaks a few bytes on that path, and the leak checker of a
        // sanitizer build would report them.
        testsupport::WaitUntil(ServiceOwned, std::chrono::seconds(10), std::chrono::milliseconds(50));
    }

    ~ThrowAwayKeyring() {
        Stop(m_keyring);
        Stop(m_bus);
        m_env.clear();
    }

    ThrowAwayKeyring(const ThrowAwayKeyring&) = delete;
    ThrowAwayKeyring& operator=(const ThrowAwayKeyring&) = delete;

    const std::filesystem::path& Home() const { return m_home.Path(); }

private:
    static bool OnPath(const std::string& program) {
        const char* path = std::getenv("PATH");
        const std::string rest = path != nullptr ? path : "/usr/bin:/bin";
        for (std::size_t start = 0; start <= rest.size();) {
            const std::size_t end = std::min(rest.find(':', start), rest.size());
            if (::access((rest.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
            start = end + 1;
        }
        return false;
    }

    // Whether a program owns the secret service's name on the bus of DBUS_SESSION_BUS_ADDRESS.
    static bool ServiceOwned() {
        return std::system(
                   "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                   "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null "
                   "| grep -q 'boolean true'") == 0;
    }

    // A session bus on `socket` that lets anyone own and call any name, and has no service folders.
    static std::string BusConfig(const std::string& socket) {
        return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path=" +
               socket +
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }

    // Starts a program that reads `input` on its standard input, with silent output; its process
    // id, or -1.
    static pid_t Spawn(const std::vector<std::string>& args, const std::string& input = {}) {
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
        // Only a started program reads the pipe; writing to one nobody reads would raise SIGPIPE.
        if (pid > 0 && !input.empty()) {
            [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], input.data(), input.size());
        }
        ::close(pipeFds[1]);
        return pid;
    }

    static void Stop(pid_t pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }

    TempFolder m_home;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    pid_t m_bus = -1;
    pid_t m_keyring = -1;
};

}  // namespace korvane::texts::testing
