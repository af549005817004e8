#include "tests/cli/CliRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

extern char** environ;

namespace korvane::cli::testing {

namespace fs = std::filesystem;

CliResult Spawn(const std::vector<std::string>& command, const std::string& input, const fs::path& scratch) {
    const fs::path in = scratch / "stdin", out = scratch / "stdout", err = scratch / "stderr";
    texts::testing::WriteText(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    CliResult result;
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = texts::testing::ReadText(out).value_or("");
    result.err = texts::testing::ReadText(err).value_or("");
    return result;
}

CliRunner::CliRunner() {
    const char* build = std::getenv("KORVANE_BUILD_DIR");
    fs::copy_file(std::string(build ? build : ".") + "/app/cli/korvane-cli", m_folder.Path() / "korvane-cli");
}

CliResult CliRunner::Run(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), (m_folder.Path() / "korvane-cli").string());
    return Spawn(args, input, m_folder.Path());
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) stop = text.size();
        lines.push_back(text.substr(start, stop - start));
        start = stop + end.size();
    }
    return lines;
}

bool RunInSegment(int segment, const std::vector<std::string>& command) {
    const char* labexec = std::getenv("KORVANE_LABEXEC");
    if (!labexec) return false;
    std::vector<std::string> full = {labexec, std::to_string(segment)};
    full.insert(full.end(), command.begin(), command.end());
    texts::testing::TempFolder folder;
    return Spawn(full, "", folder.Path()).code == 0;
}

}  // namespace korvane::cli::testing
