#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/channel/ChannelLab.h"
#include "tests/support/ChildProcess.h"
#include "tests/texts/TempFolder.h"

// korvane-cli run as a user runs it: a copy of its own in a scratch folder (so the sys.ini beside
// it belongs to one test), standard input from a text, both outputs captured.
namespace korvane::cli::testing {

struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs `command` (its program found on PATH unless a path) with `input` on standard input and `extraEnv`
// ("K=V") before the environment, in `scratch`'s files, and waits for it to end.
CliResult Spawn(const std::vector<std::string>& command, const std::string& input,
                const std::filesystem::path& scratch, const std::vector<std::string>& extraEnv = {});
// The same for a program of `kind` (under Wine a Linux program of the lab is a LabTool).
CliResult Spawn(testsupport::ChildKind kind, const std::vector<std::string>& command,
                const std::string& input, const std::filesystem::path& scratch,
                const std::vector<std::string>& extraEnv = {});

// Which neighbour probe the copy asks before it hands out an address: the segment's, or one that
// finds every address free at once (korvane-cli-fixed-probe, a test build).
enum class Probe { Segment, AllFree };

class CliRunner {
public:
    explicit CliRunner(Probe probe = Probe::Segment);
    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    std::filesystem::path Program() const { return m_folder.Path() / ("korvane-cli" KORVANE_EXE_SUFFIX); }
    CliResult Run(std::vector<std::string> args, const std::string& input = "") const;

private:
    texts::testing::TempFolder m_folder;
    // No desktop session: nothing may reach a real Secret Service.
    texts::testing::ScopedEnv m_noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
};

// Lines of `text` split at `end`.
std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n");

// A camera list for korvane-camsim --cameras, written to the lab's folder as NAME.json; its path.
std::string CameraFile(const std::string& name, const std::string& json);

// The first bytes of the set requests in the simulator's log.
inline const std::string kDhSet = "44480201";
inline const std::string kMoiSet = "4d4f5f490200";
// The --wait of a run whose exit code depends on a camera's answer: the lab's simulators answer
// within milliseconds; the rest is room for a loaded 2-core machine under sanitizers.
inline const std::string kAnswerWait = "2";
// The lines of `log` whose bytes start with `prefix` (hex).
std::vector<channeltest::LogLine> Starting(const std::vector<channeltest::LogLine>& log,
                                           const std::string& prefix);
// `text` padded with NULs to `width` bytes, in hex: a text slot of a record as the log shows it.
std::string HexText(const std::string& text, std::size_t width);

// Segment 0's (192.168.1.100 on kv0) simulator log up to a fence sent now: everything the finished
// runs of korvane-cli sent is in it.
std::vector<channeltest::LogLine> Seg0Log(const channeltest::CamSim& sim);

// Runs a shell-free command in lab segment `segment`'s namespace; true when it exited 0.
bool RunInSegment(int segment, const std::vector<std::string>& command);

}  // namespace korvane::cli::testing
