#include "tests/cli/CliRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvane::cli::testing {

namespace fs = std::filesystem;

CliResult Spawn(const std::vector<std::string>& command, const std::string& input, const fs::path& scratch,
                const std::vector<std::string>& extraEnv) {
    return Spawn(testsupport::ChildKind::Native, command, input, scratch, extraEnv);
}

CliResult Spawn(testsupport::ChildKind kind, const std::vector<std::string>& command,
                const std::string& input, const fs::path& scratch, const std::vector<std::string>& extraEnv) {
    const fs::path in = scratch / "stdin", out = scratch / "stdout", err = scratch / "stderr";
    texts::testing::WriteText(in, input);
    CliResult result;
    {
        testsupport::ChildProcess child(kind, command, {in.string(), out.string(), err.string()}, extraEnv);
        result.code = child.Wait();
        if (!child.Started()) result.err = child.Failure();
    }
    if (result.code == -1) return result;
    result.out = testsupport::ChildProcess::AsLines(texts::testing::ReadText(out).value_or(""));
    result.err = testsupport::ChildProcess::AsLines(texts::testing::ReadText(err).value_or(""));
    return result;
}

CliRunner::CliRunner(Probe probe) {
    const char* build = std::getenv("KORVANE_BUILD_DIR");
    const std::string program =
        probe == Probe::Segment ? "/app/cli/korvane-cli" : "/tests/cli/korvane-cli-fixed-probe";
    fs::copy_file(std::string(build ? build : ".") + program + KORVANE_EXE_SUFFIX, Program());
}

CliResult CliRunner::Run(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), Program().string());
    return Spawn(args, input, m_folder.Path());
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    // An ending at the very end adds no empty line, while one in the middle does: "a\n\nb\n" gives
    // "a", "" and "b". `end` must not be empty, or `start` would not advance.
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
    // ASSERT_TRUE needs a function returning void, so the failure is recorded here and the caller
    // goes on with an empty log.
    EXPECT_TRUE(log.has_value()) << "the fence did not reach segment 0's simulator";
    return log.value_or(std::vector<channeltest::LogLine>{});
}

bool RunInSegment(int segment, const std::vector<std::string>& command) {
    const char* labexec = std::getenv("KORVANE_LABEXEC");
    if (!labexec) return false;
    std::vector<std::string> full = {labexec, std::to_string(segment)};
    full.insert(full.end(), command.begin(), command.end());
    texts::testing::TempFolder folder;
    return Spawn(testsupport::ChildKind::LabTool, full, "", folder.Path()).code == 0;
}

}  // namespace korvane::cli::testing
