#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace korvane::testsupport {

struct ChildProcess::State {
    pid_t pid = -1;
    std::optional<int> status;
    std::string failure;

    void Reap(int raw) {
        pid = -1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
};

ChildProcess::ChildProcess(ChildKind, const std::vector<std::string>& command, const ChildFiles& files,
                           const std::vector<std::string>& extraEnv)
    : m_state(std::make_unique<State>()) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, files.input.empty() ? "/dev/null" : files.input.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, files.output.empty() ? "/dev/null" : files.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!files.errors.empty() && files.errors == files.output) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2,
                                         files.errors.empty() ? "/dev/null" : files.errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = extraEnv;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int spawned = posix_spawnp(&m_state->pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_state->pid = -1;
        m_state->failure = "cannot start " + command[0] + ": " + std::strerror(spawned);
    }
}

ChildProcess::~ChildProcess() {
    if (m_state->pid > 0) {
        Terminate();
        Wait();
    }
}

bool ChildProcess::Started() const {
    return m_state->failure.empty();
}

const std::string& ChildProcess::Failure() const {
    return m_state->failure;
}

std::optional<int> ChildProcess::Poll() {
    int raw = 0;
    if (m_state->pid > 0 && waitpid(m_state->pid, &raw, WNOHANG) == m_state->pid) m_state->Reap(raw);
    return m_state->status;
}

std::string ChildProcess::AsLines(std::string text) {
    return text;
}

int ChildProcess::Wait() {
    if (m_state->pid > 0) {
        int raw = 0;
        while (waitpid(m_state->pid, &raw, 0) < 0 && errno == EINTR) {
        }
        m_state->Reap(raw);
    }
    return m_state->status.value_or(-1);
}

void ChildProcess::Terminate() {
    if (m_state->pid > 0) kill(m_state->pid, SIGTERM);
}

void ChildProcess::Hangup() {
    if (m_state->pid > 0) kill(m_state->pid, SIGHUP);
}

}  // namespace korvane::testsupport
