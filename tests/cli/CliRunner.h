#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/texts/TempFolder.h"

// korvane-cli run as a user runs it: a copy of its own in a scratch folder (so the sys.ini beside
// it belongs to one test), standard input from a text, both outputs captured.
namespace korvane::cli::testing {

struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs `command` with `input` on standard input and waits for it to end.
CliResult Spawn(const std::vector<std::string>& command, const std::string& input,
                const std::filesystem::path& scratch);

class CliRunner {
public:
    CliRunner();
    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    CliResult Run(std::vector<std::string> args, const std::string& input = "") const;

private:
    texts::testing::TempFolder m_folder;
    // No desktop session: nothing may reach a real Secret Service.
    texts::testing::ScopedEnv m_noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
};

// Lines of `text` split at `end`.
std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n");

// Runs a shell-free command in lab segment `segment`'s namespace; true when it exited 0.
bool RunInSegment(int segment, const std::vector<std::string>& command);

}  // namespace korvane::cli::testing
