#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// korvane-cli reboot, time and password: maintenance of the cameras whose protocol can do it.
namespace korvane::cli {

class MaintenanceCommands {
public:
    explicit MaintenanceCommands(CLI::App& app);
    // The three subcommands, for options every searching command takes.
    std::vector<CLI::App*> Commands() const { return {m_reboot, m_time, m_password}; }
    bool Chosen() const;
    // Runs the chosen one with the fixed search ports' base (0: drawn).
    int Run(std::uint16_t searchPortBase, std::ostream& out, std::ostream& err) const;

private:
    CLI::App* m_reboot = nullptr;
    CLI::App* m_time = nullptr;
    CLI::App* m_password = nullptr;
    std::vector<std::string> m_targets;
    bool m_all = false;
    std::string m_user;
    CLI::Option* m_userOption = nullptr;
    bool m_passwordStdin = false;
    std::string m_ntp;
    CLI::Option* m_ntpOption = nullptr;
    double m_wait = 3.0;
    double m_restartWait = 120.0;
};

}  // namespace korvane::cli
