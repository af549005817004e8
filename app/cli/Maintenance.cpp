#include "app/cli/Maintenance.h"

#include <functional>
#include <optional>

#include "app/cli/CliCommands.h"
#include "app/cli/CliSession.h"
#include "app/cli/CommandParts.h"
#include "app/cli/InputChecks.h"
#include "core/LoginPolicy.h"
#include "core/Maintenance.h"
#include "device/Identity.h"
#include "platform/Terminal.h"
#include "protocols/NtpServer.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "settings/Settings.h"
#include "util/SecretText.h"

namespace korvane::cli {

namespace {

enum class Job { Reboot, Time, Password };

struct JobWords {
    const char* can;   // "be restarted"
    const char* done;  // "restarted"
};

JobWords WordsOf(Job job) {
    switch (job) {
        case Job::Reboot:
            return {"be restarted", "Restarted"};
        case Job::Time:
            return {"have its clock set", "Set the clock of"};
        case Job::Password:
            return {"have a password changed", "Changed the password on"};
    }
    return {"", ""};
}

bool Can(Job job, std::int32_t protocol) {
    const protocols::Capabilities can = builtin::Protocols().CapabilitiesOf(protocol);
    return job == Job::Reboot ? can.reboot : job == Job::Time ? can.time : can.password;
}

// The protocols whose cameras can do `job`, as "ONVIF" or "ONVIF, TS".
std::string WhoCan(Job job) {
    std::string names;
    for (const protocols::ProtocolRow* row : builtin::Protocols().All()) {
        if (!Can(job, row->id)) continue;
        names += (names.empty() ? "" : ", ") + row->name;
    }
    return names;
}

// The current password and the new one: from a terminal one prompt each, else the first line and
// the rest (less one trailing line break).
bool ReadTwoPasswords(util::SecretText& current, util::SecretText& next, std::string& error) {
    if (platform::StandardInputIsTerminal()) {
        auto first = ReadPasswordFromStdin(error);
        if (!first) return false;
        auto second = ReadPasswordFromStdin(error);
        if (!second) return false;
        current = std::move(*first);
        next = std::move(*second);
        return true;
    }
    auto all = ReadPasswordFromStdin(error);
    if (!all) return false;
    const std::string_view text = all->View();
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        error =
            "--password-stdin: standard input holds one line; the current password goes on the first, the "
            "new one on the second";
        return false;
    }
    current = util::SecretText(text.substr(0, end));
    next = util::SecretText(text.substr(end + 1));
    return true;
}

}  // namespace

MaintenanceCommands::MaintenanceCommands(CLI::App& app) {
    const char* waitHelp = "Seconds to wait for replies after the search (default 3, fractions allowed)";
    const auto common = [&](CLI::App* command, const char* passwordHelp) {
        CLI::Option* targets =
            command->add_option("TARGET", m_targets, "The cameras' IP addresses or P2P IDs (one or more)");
        CLI::Option* all = command->add_flag("--all", m_all, "Every listed camera whose protocol can do it");
        targets->excludes(all);
        command->add_option("--wait", m_wait, waitHelp);
        command->add_flag("--password-stdin", m_passwordStdin, passwordHelp);
    };
    m_reboot = app.add_subcommand("reboot", "Restart cameras (ONVIF), then wait until each answers again");
    common(m_reboot, "Read the login's password from standard input (default: the stored IP-match one)");
    m_reboot->add_option("--user", m_user, "The login's user name (default: the stored IP-match one)");
    m_reboot->add_option("--restart-wait", m_restartWait,
                         "Seconds to wait for each camera to fall silent and answer again (default 120)");

    m_time = app.add_subcommand(
        "time", "Set cameras' clocks (ONVIF) to this computer's in UTC, or have them kept by an NTP server");
    common(m_time, "Read the login's password from standard input (default: the stored IP-match one)");
    m_time->add_option("--user", m_user, "The login's user name (default: the stored IP-match one)");
    m_ntpOption = m_time->add_option("--ntp", m_ntp, "The NTP server (an IPv4 address or a host name)");

    m_password = app.add_subcommand(
        "password", "Change a user's password on cameras (ONVIF), then log in with the new one");
    common(m_password,
           "Read the current password from the first line of standard input and the new one from the second");
    m_userOption =
        m_password->add_option("--user", m_user, "The user whose password changes (and who logs in)");
    m_userOption->required();
    m_password->get_option("--password-stdin")->required();
}

bool MaintenanceCommands::Chosen() const {
    return m_reboot->parsed() || m_time->parsed() || m_password->parsed();
}

int MaintenanceCommands::Run(std::uint16_t searchPortBase, std::ostream& out, std::ostream& err) const {
    const Job job = m_reboot->parsed() ? Job::Reboot : m_time->parsed() ? Job::Time : Job::Password;
    const CLI::App* command = job == Job::Reboot ? m_reboot : job == Job::Time ? m_time : m_password;
    const JobWords words = WordsOf(job);
    std::string error;
    if (!m_all && m_targets.empty()) {
        Fail(err, std::string(command->get_name()) + ": give one or more TARGETs or --all");
        err << "Run korvane-cli --help for more information.\n";
        return kExitUsage;
    }
    bool ok = CheckWait(m_wait, error) && (job != Job::Reboot || CheckWait(m_restartWait, error));
    const bool userGiven = command->get_option("--user")->count() > 0;
    if (ok && userGiven) ok = CheckCredential("--user", m_user, error);
    if (ok && job == Job::Time && m_ntpOption->count() > 0 &&
        protocols::KindOfNtpServer(m_ntp) == protocols::NtpServerKind::Invalid) {
        error = "--ntp: \"" + Shown(m_ntp) + "\" is neither an IPv4 address nor a host name";
        ok = false;
    }
    // Standard input is read before the search, so that a prompt does not wait behind it.
    util::SecretText password;
    util::SecretText newPassword;
    if (ok && job == Job::Password) {
        ok = ReadTwoPasswords(password, newPassword, error) &&
             CheckCredential("the current password", password.View(), error) &&
             CheckCredential("the new password", newPassword.View(), error);
        if (ok && newPassword.Empty()) {
            error = "the new password is empty";
            ok = false;
        }
    } else if (ok && m_passwordStdin) {
        auto read = ReadPasswordFromStdin(error);
        ok = read && CheckCredential("the password", read->View(), error);
        if (ok) password = std::move(*read);
    }
    if (!ok) {
        Fail(err, error + "; nothing was sent");
        return kExitUsage;
    }
    core::GivenLogin given;
    if (userGiven) given.user = m_user;
    if (m_passwordStdin) given.password = std::move(password);
    std::optional<device::Credentials> login =
        CommandLogin(std::move(given), core::LoginFallback::Stored, err);
    if (!login) return kExitFailed;
    protocols::ServiceAccess access;
    access.login = std::move(*login);

    Session session(searchPortBase);
    if (!session.Start(m_wait, err)) return kExitNoLocalAddress;
    std::vector<ListedCamera> cameras;
    if (m_all) {
        for (ListedCamera& camera : session.AllCameras()) {
            if (Can(job, camera.columns.entry.protocol)) cameras.push_back(std::move(camera));
        }
        if (cameras.empty()) {
            Fail(err, std::string("no listed camera can ") + words.can + " (only " + WhoCan(job) +
                          " cameras can)");
            return kExitFailed;
        }
    } else {
        for (const std::string& target : m_targets) {
            auto found = FindTarget(session, target, err);
            if (const int* code = std::get_if<int>(&found)) return *code;
            cameras.push_back(std::move(std::get<ListedCamera>(found)));
        }
        // Every target is checked before anything is sent to any of them.
        for (const ListedCamera& camera : cameras) {
            const std::int32_t protocol = camera.columns.entry.protocol;
            if (Can(job, protocol)) continue;
            const std::string name(builtin::Protocols().Name(protocol));
            Fail(err, "the " + name + " camera " + Shown(device::CameraName(camera.columns.entry)) +
                          " cannot " + words.can + ": the " + name +
                          " protocol has no such request; nothing was sent");
            return kExitUsage;
        }
    }

    access.transport = session.List().ServiceTransport();
    int code = kExitOk;
    for (const ListedCamera& camera : cameras) {
        const device::DeviceEntry& entry = camera.columns.entry;
        const std::string name = Shown(device::CameraName(entry));
        core::MaintenanceOutcome outcome;
        if (job == Job::Reboot) {
            err << "korvane-cli: restarting " << name << "; waiting for it to answer again\n";
            outcome = core::RestartCamera(entry, access, Session::Milliseconds(m_restartWait));
        } else if (job == Job::Time) {
            outcome = core::SetCameraClock(
                entry, access, m_ntpOption->count() > 0 ? std::optional<std::string>(m_ntp) : std::nullopt);
        } else {
            outcome = core::ChangeCameraPassword(entry, access, newPassword.View());
        }
        int result = kExitOk;
        switch (outcome.result) {
            case core::MaintenanceResult::Unsupported:
                result = kExitUsage;
                Fail(err, "the camera " + name + " cannot " + words.can + "; nothing was sent");
                break;
            case core::MaintenanceResult::Failed:
                result = OnvifFailure(*outcome.error, name, access.login.user, false, err);
                break;
            case core::MaintenanceResult::NotConfirmed:
                result = kExitFailed;
                Fail(err,
                     std::string("sent to ") + name + ", but the check afterwards failed: " + outcome.detail);
                break;
            case core::MaintenanceResult::Done:
                out << words.done << ' ' << name;
                if (job == Job::Reboot) out << "; it answers again";
                if (job == Job::Time && m_ntpOption->count() > 0) out << "; NTP from " << Shown(m_ntp);
                if (job == Job::Time) out << "; its clock reads " << outcome.offset.count() << " s from ours";
                if (job == Job::Password) out << "; a login with the new password worked";
                out << ".\n";
                break;
        }
        if (code == kExitOk) code = result;
    }
    return code;
}

}  // namespace korvane::cli
