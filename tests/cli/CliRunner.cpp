#include "tests/cli/CliRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace korvane::cli::testing {

namespace fs = std::filesystem;

CliResult Spawn(const std::vector<std::string>& command, const std::string& input, const fs::path& scratch,
                const std::vector<std::string>& extraEnv) {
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
    std::vector<std::string> environment = extraEnv;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    CliResult result;
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = texts::testing::ReadText(out).value_or("");
    result.err = texts::testing::ReadText(err).value_or("");
    return result;
}

CliRunner::CliRunner(Probe probe) {
    const char* build = std::getenv("KORVANE_BUILD_DIR");
    const std::string program =
        probe == Probe::Segment ? "/app/cli/korvane-cli" : "/tests/cli/korvane-cli-fixed-probe";
    fs::copy_file(std::string(build ? build : ".") + program, m_folder.Path() / "korvane-cli");
}

CliResult CliRunner::Run(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), Program().string());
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

std::string CameraFile(const std::string& name, const std::string& json) {
    const std::string path = channeltest::LabDir() + "/" + name + ".json";
    channeltest::WriteFile(path, json);
    return path;
}

std::vector<channeltest::LogLine> Starting(const std::vector<channeltest::LogLine>& log,
                                           const std::string& prefix) {
    std::vector<channeltest::LogLine> lines;
    for (const channeltest::LogLine& l : log) {
        if (l.hex.rfind(prefix, 0) == 0) lines.push_back(l);
    }
    return lines;
}

std::string HexText(const std::string& text, std::size_t width) {
    std::string padded = text;
    padded.resize(width, '\0');
    return channeltest::Hex(reinterpret_cast<const std::uint8_t*>(padded.data()), padded.size());
}

std::vector<channeltest::LogLine> Seg0Log(const channeltest::CamSim& sim) {
    auto log = channeltest::LogUpToFence(sim, "192.168.1.100", "kv0");
    EXPECT_TRUE(log.has_value()) << "the fence did not reach segment 0's simulator";
    return log.value_or(std::vector<channeltest::LogLine>{});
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
