#include "app/cli/CliCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/cli/CliSession.h"
#include "app/cli/CommandParts.h"
#include "app/cli/Doctor.h"
#include "app/cli/EnglishTexts.h"
#include "app/cli/InputChecks.h"
#include "app/cli/Maintenance.h"
#include "app/cli/Provision.h"
#include "app/cli/RowOutput.h"
#include "core/CameraTarget.h"
#include "core/DeviceList.h"
#include "core/Provisioning.h"
#include "core/SearchPortBase.h"
#include "core/ServiceCalls.h"
#include "device/DeviceRecord.h"
#include "device/Identity.h"
#include "platform/LocalAddressTable.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "texts/UiTexts.h"

namespace korvane::cli {

namespace {

using device::ReadText;

struct Options {
    double wait = 3.0;
    std::string format = "table";
    std::string target;
    std::string dhcp, ip, mask, gateway, dns, port, user;
    CLI::Option* dhcpOption = nullptr;
    CLI::Option* ipOption = nullptr;
    CLI::Option* maskOption = nullptr;
    CLI::Option* gatewayOption = nullptr;
    CLI::Option* dnsOption = nullptr;
    CLI::Option* portOption = nullptr;
    CLI::Option* userOption = nullptr;
    bool passwordStdin = false;
    bool all = false;
    bool force = false;
    bool resendByBroadcast = false;
    bool reboot = false;
    bool yes = false;
    std::string plan;
    // Negative stands for not given and sends SetSearchPorts to sys.ini; 0 is a choice of its own
    // that draws the ports whatever the file holds.
    long searchPort = -1;
    // The fixed search ports' base in force (0: drawn).
    std::uint16_t searchPortBase = 0;
    std::string protocols = "dh,moi,onvif";
};

// The fixed search ports: --search-port, else sys.ini [SEARCH] PORT, else drawn. False, with the
// message written, for a base that does not fit.
bool SetSearchPorts(Options& options, std::ostream& err) {
    const core::SearchPortBase choice = core::CheckSearchPortBase(
        options.searchPort < 0 ? std::nullopt : std::optional<long long>(options.searchPort), IniPath());
    if (choice.result == core::PortBaseResult::DoesNotFit) {
        Fail(err, SearchPortBaseMessage(choice));
        return false;
    }
    options.searchPortBase = choice.base;
    return true;
}

// The registry's short names, "dh,moi,onvif", or any part of them, each at most once.
std::optional<protocols::ProtocolSet> ParseProtocols(const std::string& text, std::string& error) {
    const protocols::Registry& registry = builtin::Protocols();
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        std::string name = text.substr(start, end - start);
        if (!registry.ByShortName(name) || std::find(names.begin(), names.end(), name) != names.end()) {
            std::string known;
            for (const protocols::ProtocolRow* row : registry.All())
                known += (known.empty() ? "" : ", ") + row->shortName;
            error = "--protocols: \"" + Shown(name) + "\" is not one of " + known + " (each at most once)";
            return std::nullopt;
        }
        names.push_back(std::move(name));
        if (end == text.size()) return registry.Chosen(names);
        start = end + 1;
    }
}

// --format of a command that prints table or json; nullopt, with the message written, for another.
std::optional<OutputFormat> TableOrJson(const std::string& name, std::ostream& err) {
    const std::optional<OutputFormat> format = ParseOutputFormat(name);
    if (!format || *format == OutputFormat::Csv) {
        Fail(err, "--format: \"" + Shown(name) + "\" is not one of table, json");
        return std::nullopt;
    }
    return format;
}

}  // namespace

std::variant<ListedCamera, int> FindTarget(const Session& session, const std::string& target,
                                           std::ostream& err) {
    const core::TargetResolution found = core::ResolveTarget(session.List(), target);
    switch (found.result) {
        case core::TargetResult::NotFound:
            Fail(err, "no camera answered with the address or P2P ID \"" + Shown(target) + "\"");
            return kExitFailed;
        case core::TargetResult::Ambiguous: {
            Fail(err, "\"" + Shown(target) + "\" names " + std::to_string(found.cameras.size()) +
                          " cameras; give the P2P ID or the address of one of them:");
            std::vector<ListedCamera> named;
            for (std::size_t i = 0; i < found.cameras.size(); ++i)
                named.push_back(session.Listed(i, found.cameras[i]));
            PrintCameras(err, named, OutputFormat::Table);
            return kExitFailed;
        }
        case core::TargetResult::Found:
            break;
    }
    return session.Listed(0, found.camera);
}

namespace {

// The search of a command on one camera, then the camera TARGET names.
std::variant<ListedCamera, int> StartAndFind(Session& session, const Options& options, std::ostream& err) {
    if (!session.Start(options.wait, err)) return kExitNoLocalAddress;
    return FindTarget(session, options.target, err);
}

// After a change: the camera as the check after it saw it.
int ReportWatched(Session& session, const device::DeviceEntry& camera, const core::WatchedChange& watched,
                  std::ostream& out, std::ostream& err, bool printSeen = true) {
    const std::string shownName = Shown(device::CameraName(camera));
    const core::ChangeCheck& check = watched.check;
    if (check.result == core::CheckResult::NotSeen) {
        Fail(err, "the camera " + shownName + " was not seen answering the search after the change");
        return kExitFailed;
    }
    std::vector<ListedCamera> seen;
    for (std::size_t i : check.seen) seen.push_back(session.Listed(i, watched.answered[i]));
    if (printSeen) PrintCameras(out, seen, OutputFormat::Table);
    if (check.result == core::CheckResult::Differs) {
        Fail(err, "the camera " + shownName + " answers with other settings than those sent (" +
                      FieldNames(check.differing) + "); it did not take the change");
        return kExitFailed;
    }
    return kExitOk;
}

// After a change: the camera as it answers the searches that follow, until `wait` has passed.
int ReportChangedCamera(Session& session, const device::DeviceEntry& camera, const device::DeviceRecord& sent,
                        double wait, std::ostream& out, std::ostream& err) {
    return ReportWatched(
        session, camera,
        core::WatchChange(session.List(), camera, sent, Session::Milliseconds(wait), core::AnswerList::Rows),
        out, err);
}

// The login a command sends: --user and --password-stdin where given, else the stored
// IP-match ones. Nullopt, with the message written, when it cannot be had.
// `readPassword`: the password standard input gave already.
std::optional<device::Credentials> GivenOrStoredLogin(const Options& options, CLI::Option* userOption,
                                                      const std::optional<util::SecretText>& readPassword,
                                                      std::ostream& err) {
    std::string error;
    core::GivenLogin given;
    if (userOption->count() > 0) {
        if (!CheckCredential("--user", options.user, error)) {
            Fail(err, error + "; nothing was sent");
            return std::nullopt;
        }
        given.user = options.user;
    }
    if (options.passwordStdin) {
        std::optional<util::SecretText> password =
            readPassword ? std::optional(readPassword->Copy()) : ReadPasswordFromStdin(error);
        if (!password || !CheckCredential("the password", password->View(), error)) {
            Fail(err, error + "; nothing was sent");
            return std::nullopt;
        }
        given.password = std::move(password);
    }
    return CommandLogin(std::move(given), core::LoginFallback::Stored, err);
}

}  // namespace

int OnvifFailure(const protocols::ServiceError& error, const std::string& name, const std::string& user,
                 bool partlySent, std::ostream& err) {
    const std::string changed = partlySent ? "part of the change may have been taken" : "nothing was changed";
    switch (error.kind) {
        case protocols::ServiceErrorKind::LoginRefused:
            Fail(err, "the camera " + name + " refused the login of user \"" + Shown(user) + "\"; " +
                          changed +
                          " (give --user and --password-stdin, or store them with korvane-cli credentials)");
            return kExitLoginRefused;
        case protocols::ServiceErrorKind::BasicOnly:
            Fail(err,
                 "the camera " + name +
                     " offers only HTTP Basic login, which would send the password in the clear; refused, " +
                     changed);
            return kExitLoginRefused;
        case protocols::ServiceErrorKind::DigestWithoutQop:
            Fail(err,
                 "the camera " + name +
                     " offers HTTP Digest only without qop=auth (RFC 2069), which would let it attack the "
                     "password with tables made in advance; refused, " +
                     changed);
            return kExitLoginRefused;
        default:
            Fail(err, "the device service of " + name + " failed: " + Shown(error.text) + "; " + changed);
            return kExitFailed;
    }
}

namespace {

int Info(const Options& options, CLI::Option* userOption, std::ostream& out, std::ostream& err) {
    std::string error;
    if (!CheckWait(options.wait, error)) {
        Fail(err, error);
        return kExitUsage;
    }
    const std::optional<OutputFormat> format = TableOrJson(options.format, err);
    if (!format) return kExitUsage;
    // Standard input is read before the search, so that a prompt does not wait behind it.
    std::optional<util::SecretText> password;
    if (options.passwordStdin) {
        password = ReadPasswordFromStdin(error);
        if (!password || !CheckCredential("the password", password->View(), error)) {
            Fail(err, error + "; nothing was sent");
            return kExitUsage;
        }
    }
    Session session(options.searchPortBase);
    const auto found = StartAndFind(session, options, err);
    if (const int* code = std::get_if<int>(&found)) return *code;
    const device::DeviceEntry& camera = std::get<ListedCamera>(found).columns.entry;
    const std::string name = Shown(device::CameraName(camera));
    const std::string protocol(builtin::Protocols().Name(camera.protocol));
    if (!builtin::Protocols().CapabilitiesOf(camera.protocol).information) {
        PrintFacts(out,
                   {{"camera", "camera", std::string(device::CameraName(camera))},
                    {"protocol", "protocol", protocol},
                    {"p2p id", "p2pId", std::string(device::EntryId(camera))},
                    {"system version", "systemVersion", std::string(ReadText(camera.record.systemVersion))},
                    {"app version", "appVersion", std::string(ReadText(camera.record.appVersion))}},
                   *format);
        return kExitOk;
    }
    const std::optional<device::Credentials> login = GivenOrStoredLogin(options, userOption, password, err);
    if (!login) return kExitFailed;
    const auto information = core::ServiceInformation(camera, core::ServiceAccessOf(session.List(), *login));
    if (!information) return OnvifFailure(information.error(), name, login->user, false, err);
    const protocols::DeviceInformation& i = information.value();
    PrintFacts(out,
               {{"camera", "camera", std::string(device::CameraName(camera))},
                {"protocol", "protocol", protocol},
                {"p2p id", "p2pId", std::string(device::EntryId(camera))},
                {"manufacturer", "manufacturer", i.manufacturer},
                {"model", "model", i.model},
                {"firmware", "firmwareVersion", i.firmwareVersion},
                {"serial", "serialNumber", i.serialNumber},
                {"hardware id", "hardwareId", i.hardwareId}},
               *format);
    return kExitOk;
}

int SetOnvif(const Options& options, Session& session, const ListedCamera& camera,
             const core::SettingsOverrides& overrides, const std::optional<util::SecretText>& password,
             std::ostream& out, std::ostream& err) {
    const std::string name = Shown(device::CameraName(camera.columns.entry));
    const std::optional<device::Credentials> login =
        GivenOrStoredLogin(options, options.userOption, password, err);
    if (!login) return kExitFailed;
    const core::ServiceChangeOutcome change =
        core::ChangeByService(session.List(), camera.columns.entry, overrides,
                              core::ServiceAccessOf(session.List(), *login), options.force, options.reboot);
    const std::string ip(ReadText(change.record.ip));
    switch (change.result) {
        case core::ServiceChangeResult::NoRow:
            Fail(err, "the camera is no longer listed; nothing was sent");
            return kExitFailed;
        case core::ServiceChangeResult::Failed:
            return OnvifFailure(*change.error, name, login->user, change.partlySent, err);
        case core::ServiceChangeResult::Refused:
            RefuseUnsafeSettings(change.issues, err);
            return kExitUsage;
        case core::ServiceChangeResult::AddressInUse:
            Fail(err, ip + " is in use by " + change.holder->linkAddress +
                          "; nothing was sent (--force sends it all the same)");
            return kExitAddressInUse;
        case core::ServiceChangeResult::WaitsForRestart:
            out << "The camera " << name
                << " took the new settings; they take effect when it restarts (--reboot restarts it).\n";
            return kExitOk;
        case core::ServiceChangeResult::Sent:
            break;
    }
    if (change.holder) {
        err << "korvane-cli: " << ip << " is in use by " << change.holder->linkAddress
            << "; sending it all the same (--force)\n";
    }
    err << "korvane-cli: sent the new settings to " << name << (change.restarted ? " and restarted it" : "")
        << "; waiting for it to answer\n";
    return ReportChangedCamera(session, change.camera, change.record, options.wait, out, err);
}

int Scan(const Options& options, std::ostream& out, std::ostream& err) {
    const std::optional<OutputFormat> format = ParseOutputFormat(options.format);
    if (!format) {
        Fail(err, "--format: \"" + options.format + "\" is not one of table, json, csv");
        return kExitUsage;
    }
    std::string error;
    const auto protocols = ParseProtocols(options.protocols, error);
    if (!protocols) {
        Fail(err, error);
        return kExitUsage;
    }
    Session session(options.searchPortBase, *protocols);
    if (!session.Start(options.wait, err)) return kExitNoLocalAddress;
    PrintCameras(out, options.all ? session.AllCameras() : session.Cameras(), *format);
    if (options.all) {
        if (const std::size_t left = session.List().IdentitiesLeftOut()) {
            err << "korvane-cli: " << left << " more cameras answered than the list of "
                << core::kMaxIdentities << " holds; they are not listed\n";
        }
    }
    core::NetworkFactsOptions facts;
    facts.searchPortBase = options.searchPortBase;
    PrintSilence(err, session.List().Account(), core::ReadNetworkFacts(facts));
    if (const std::size_t leftOut = options.all ? 0 : session.List().LeftOutCount()) {
        Fail(err, "the list's limit of " + std::to_string(core::kMaxRows) + " rows was reached; " +
                      std::to_string(leftOut) + (leftOut >= core::kMaxLeftOutCounted ? " or more" : "") +
                      " further cameras answered and were left out");
    }
    return kExitOk;
}

int Set(const Options& options, std::ostream& out, std::ostream& err) {
    core::SettingsOverrides overrides;
    core::GivenLogin given;
    std::string error;
    const auto address = [&](CLI::Option* option, const std::string& text, std::optional<std::string>& into) {
        if (option->count() == 0) return true;
        into = CheckAddress(option->get_name(), text, error);
        return into.has_value();
    };
    bool ok = true;
    if (options.dhcpOption->count() > 0)
        ok = (overrides.dhcp = CheckSwitch("--dhcp", options.dhcp, error)).has_value();
    ok = ok && address(options.ipOption, options.ip, overrides.ip);
    ok = ok && address(options.maskOption, options.mask, overrides.mask);
    ok = ok && address(options.gatewayOption, options.gateway, overrides.gateway);
    ok = ok && address(options.dnsOption, options.dns, overrides.dns);
    if (ok && options.portOption->count() > 0)
        ok = (overrides.port = CheckPort(options.port, error)).has_value();
    if (ok && options.userOption->count() > 0) {
        ok = CheckCredential("--user", options.user, error);
        given.user = options.user;
    }
    if (ok && options.passwordStdin) {
        given.password = ReadPasswordFromStdin(error);
        ok = given.password && CheckCredential("the password", given.password->View(), error);
    }
    if (ok) ok = CheckWait(options.wait, error);
    if (!ok) {
        Fail(err, error + "; nothing was sent");
        return kExitUsage;
    }

    Session session(options.searchPortBase);
    const auto found = StartAndFind(session, options, err);
    if (const int* code = std::get_if<int>(&found)) return *code;
    const ListedCamera& camera = std::get<ListedCamera>(found);
    const protocols::Capabilities can = builtin::Protocols().CapabilitiesOf(camera.columns.entry.protocol);
    if (can.settingsByService) return SetOnvif(options, session, camera, overrides, given.password, out, err);
    if (options.reboot && !can.reboot) {
        Fail(err, "--reboot: only an ONVIF camera is restarted; nothing was sent");
        return kExitUsage;
    }

    const device::Credentials credentials =
        core::ChooseLogin(std::move(given), core::LoginFallback::Defaults, {});
    const core::ChangeOutcome change =
        core::ChangeSettings(session.List(), camera.columns.entry, overrides, credentials, options.force);
    const std::string ip(ReadText(change.record.ip));
    switch (change.result) {
        case core::ChangeResult::Refused:
            RefuseUnsafeSettings(change.issues, err);
            return kExitUsage;
        case core::ChangeResult::AddressInUse:
            Fail(err, ip + " is in use by " + change.holder->linkAddress +
                          "; nothing was sent (--force sends it all the same)");
            return kExitAddressInUse;
        case core::ChangeResult::Sent:
            break;
    }
    if (change.holder) {
        err << "korvane-cli: " << ip << " is in use by " << change.holder->linkAddress
            << "; sending it all the same (--force)\n";
    }
    const std::string shownId = Shown(device::EntryId(change.camera));
    const std::string to = change.route == protocols::SettingsRoute::ToCamera
                               ? " at " + std::string(ReadText(change.camera.record.ip))
                               : " by broadcast";
    err << "korvane-cli: sent the new settings to " << shownId << to << "; waiting for it to answer\n";
    const int code = ReportChangedCamera(session, change.camera, change.record, options.wait, out, err);
    if (code == kExitOk || change.route != protocols::SettingsRoute::ToCamera) return code;
    if (!options.resendByBroadcast) {
        err << "korvane-cli: the change went only to the camera's own address; "
               "--resend-by-broadcast sends it again by broadcast, where every host on the segment "
               "can read the user name and password in it\n";
        return code;
    }
    core::SendAgainByBroadcast(session.List(), change.camera, change.record, credentials);
    err << "korvane-cli: sent the new settings to " << shownId
        << " again by broadcast (--resend-by-broadcast); waiting for it to answer\n";
    return ReportChangedCamera(session, change.camera, change.record, options.wait, out, err);
}

int Match(const Options& options, CLI::Option* userOption, std::ostream& out, std::ostream& err) {
    std::string error;
    if (!CheckWait(options.wait, error)) {
        Fail(err, error);
        return kExitUsage;
    }
    const std::optional<OutputFormat> format = TableOrJson(options.format, err);
    if (!format) return kExitUsage;
    // --user and --password-stdin where given, else the stored IP-match login.
    const std::optional<device::Credentials> credentials =
        GivenOrStoredLogin(options, userOption, std::nullopt, err);
    if (!credentials) return kExitFailed;
    if (options.all) {
        return MatchAll(*credentials, options.wait, options.searchPortBase, *format,
                        options.resendByBroadcast, out, err);
    }

    Session session(options.searchPortBase);
    const auto found = StartAndFind(session, options, err);
    if (const int* code = std::get_if<int>(&found)) return *code;
    const device::DeviceEntry& entry = std::get<ListedCamera>(found).columns.entry;
    const std::string p2pId = Shown(device::EntryId(entry));

    core::MatchOptions matching;
    matching.watch = Session::Milliseconds(options.wait);
    // One of several cameras at an address is moved apart from them, as the window's IP match does.
    const std::vector<core::DeviceRow> identities = session.List().Identities();
    if (core::SharesItsAddress(identities, entry)) {
        matching.evenInLocalSubnet = true;
        matching.among = core::AnswerList::Identities;
    }
    matching.onMove = [&err, &p2pId](const core::MatchOutcome& move) {
        PrintPassedOver(err, move.passedOver);
        if (move.result != core::MatchResult::Sent || move.waitsForRestart) return;
        err << "korvane-cli: sent " << ReadText(move.record.ip) << " mask " << ReadText(move.record.mask)
            << " gateway " << ReadText(move.record.gateway) << " to " << p2pId << " through "
            << move.localAddress << "; waiting for it to answer\n";
    };
    const core::MatchOutcome match = core::IpMatch(session.List(), entry, *credentials, matching);
    const device::DeviceRecord& sent = match.record;
    // The JSON says what happened to the camera; the messages stay on standard error.
    const bool json = *format == OutputFormat::Json;
    if (json) PrintOutcomes(out, {MoveOutcome(match)}, *format);
    switch (match.result) {
        case core::MatchResult::NoRow:
        case core::MatchResult::AlreadyInSubnet:
            if (json) return kExitOk;
            out << "Nothing sent: the camera " << p2pId << " at " << Shown(ReadText(entry.record.ip))
                << " is already in a local subnet.\n";
            return kExitOk;
        case core::MatchResult::NoFreeHostNumber:
            Fail(err, "nothing sent: no host number " + HostNumberRangeText() + " is free in the subnet of " +
                          match.localAddress);
            return kExitFailed;
        case core::MatchResult::Refused:
            RefuseUnsafeSettings(match.issues, err);
            return kExitUsage;
        case core::MatchResult::NoRoute:
            Fail(err,
                 "nothing sent: the ONVIF camera " + p2pId + " answered from " +
                     Shown(ReadText(entry.record.ip)) +
                     ", outside every local subnet, and named no device-service address this computer can "
                     "reach (nothing routes to its subnet); its settings can only be changed over HTTP");
            return kExitFailed;
        case core::MatchResult::Failed:
            return OnvifFailure(*match.serviceError, p2pId, credentials->user, match.partlySent, err);
        case core::MatchResult::Sent:
            break;
    }
    if (match.waitsForRestart) {
        if (json) return kExitOk;
        out << "Sent " << ReadText(sent.ip) << " mask " << ReadText(sent.mask) << " gateway "
            << ReadText(sent.gateway) << " to " << p2pId << "; the camera takes them when it restarts.\n";
        return kExitOk;
    }
    return ReportWatched(session, entry, *match.check, out, err, !json);
}

int Credentials(const Options& options, std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<util::SecretText> password;
    bool ok = options.userOption->count() == 0 || CheckCredential("--user", options.user, error);
    if (ok && options.passwordStdin) {
        password = ReadPasswordFromStdin(error);
        ok = password && CheckCredential("the password", password->View(), error);
    }
    if (!ok) {
        Fail(err, error + "; nothing was stored");
        return kExitUsage;
    }

    const std::filesystem::path ini = IniPath();
    int code = kExitOk;
    if (options.userOption->count() > 0) {
        if (settings::SaveIpMatchUser(ini, options.user)) {
            out << "IP-match user name \"" << options.user << "\" saved in " << ini.string() << '\n';
        } else {
            Fail(err, "could not write the IP-match user name to " + ini.string());
            code = kExitFailed;
        }
    }
    if (password) {
        if (!settings::SecretServiceAvailable()) {
            Fail(err,
                 "password not stored: no Secret Service answers on this session's D-Bus (a desktop keyring "
                 "such as the one of the desktop session is needed); IP match keeps sending the empty "
                 "password");
            code = kExitFailed;
        } else if (!settings::StorePassword(password->View())) {
            Fail(err,
                 "password not stored: the Secret Service refused it; IP match keeps sending the password "
                 "stored before, or the empty one");
            code = kExitFailed;
        } else if (password->Empty()) {
            out << "IP-match password removed from the Secret Service; IP match sends an empty password\n";
        } else {
            out << "IP-match password stored in the Secret Service (never in a file)\n";
        }
    }
    if (options.userOption->count() == 0 && !password) {
        out << "IP-match user name: \"" << settings::LoadIpMatchUser(ini) << "\" (from " << ini.string()
            << ")\n";
        if (!settings::SecretServiceAvailable()) {
            out << "IP-match password: no Secret Service answers; IP match sends an empty password\n";
        } else if (settings::LoadPassword()) {
            out << "IP-match password: stored in the Secret Service\n";
        } else {
            out << "IP-match password: none stored; IP match sends an empty password\n";
        }
    }
    return code;
}

}  // namespace

int Run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Finds IP cameras on this computer's local network segments by UDP broadcast (DH protocol on "
        "port 8600, MO_I protocol on port 10000) and by ONVIF WS-Discovery (multicast to port 3702), lists "
        "them and changes their network settings.",
        "korvane-cli"};
    app.set_version_flag("--version", std::string("korvane-cli ") + KORVANE_VERSION);
    app.require_subcommand(1);
    // The same options on every system: CLI11 would take "/x" for an option on Windows.
    app.allow_windows_style_options(false);
    app.footer(
        "TARGET is a listed camera's current IP address or its P2P ID (an ONVIF camera's endpoint, "
        "urn:uuid:...).\n"
        "Exit codes: 0 done; 1 target not found or ambiguous, camera not seen with the new settings after a "
        "change, or nothing stored; 2 bad command line or bad input (nothing sent); 3 no usable local IPv4 "
        "address; "
        "4 the new address is in use by another host (nothing sent); 5 an ONVIF camera refused the login, or "
        "offers only HTTP Basic login (nothing changed). reboot, time and password exit 2 for a camera whose "
        "protocol has no such request (nothing sent).");

    Options o;
    const char* waitHelp = "Seconds to wait for replies after each search (default 3, fractions allowed)";
    CLI::App* scan = app.add_subcommand("scan", "Search every protocol and list the cameras that answer");
    scan->add_option("--wait", o.wait, waitHelp);
    scan->add_option("--format", o.format, "table, json or csv (default table)");
    scan->add_flag("--all", o.all, "Every camera that answered, also several at one address");
    scan->add_option("--protocols", o.protocols,
                     "The protocols searched, comma-separated among dh, moi, onvif (default all three)");

    CLI::App* set = app.add_subcommand(
        "set", "Send new network settings to one camera, then search again and show it as it answers");
    set->add_option("TARGET", o.target, "The camera's IP address or P2P ID")->required();
    o.dhcpOption = set->add_option("--dhcp", o.dhcp, "on or off (default: as the camera reported)");
    o.ipOption = set->add_option("--ip", o.ip, "New IP address");
    o.maskOption = set->add_option("--mask", o.mask, "New subnet mask");
    o.gatewayOption = set->add_option("--gateway", o.gateway, "New gateway");
    o.dnsOption = set->add_option("--dns", o.dns, "New DNS server");
    o.portOption = set->add_option("--port", o.port, "New HTTP port, 0..65535");
    o.userOption = set->add_option(
        "--user", o.user, "User name sent with the change (default admin; ONVIF: the stored IP-match one)");
    set->add_flag("--password-stdin", o.passwordStdin,
                  "Read the password sent with the change from standard input (default: empty; ONVIF: the "
                  "stored IP-match one)");
    set->add_option("--wait", o.wait, waitHelp);
    set->add_flag("--force", o.force, "Send a new address even when another host answers for it");
    set->add_flag("--resend-by-broadcast", o.resendByBroadcast,
                  "DH, MO_I: when the camera does not take the change sent to its address, send it again "
                  "by broadcast (every host on the segment can read the password in it)");
    set->add_flag("--reboot", o.reboot,
                  "ONVIF: restart the camera when it takes the new settings only after a restart");

    CLI::App* info = app.add_subcommand(
        "info",
        "Show a camera's device information (ONVIF: asked over its device service; else its versions)");
    info->add_option("TARGET", o.target, "The camera's IP address or P2P ID")->required();
    CLI::Option* infoUser =
        info->add_option("--user", o.user, "ONVIF user name (default: the stored IP-match one)");
    info->add_flag("--password-stdin", o.passwordStdin,
                   "Read the ONVIF password from standard input (default: the stored IP-match one)");
    info->add_option("--wait", o.wait, waitHelp);
    info->add_option("--format", o.format, "table or json (default table)");

    CLI::App* match = app.add_subcommand(
        "match",
        "IP match: move a camera of a foreign subnet into the subnet of the interface it answered on, "
        "or one that shares its address with others to a free address of its subnet");
    CLI::Option* matchTarget = match->add_option("TARGET", o.target, "The camera's IP address or P2P ID");
    CLI::Option* matchAll = match->add_flag("--all", o.all,
                                            "Move every camera that needs it (foreign subnet, or sharing an "
                                            "address) to a free address of its own");
    matchTarget->excludes(matchAll);
    match->add_option("--wait", o.wait, waitHelp);
    CLI::Option* matchUser = match->add_option(
        "--user", o.user, "User name sent with the move (default: the stored IP-match one)");
    match->add_flag("--password-stdin", o.passwordStdin,
                    "Read the password sent with the move from standard input (default: the stored one)");
    match->add_option("--format", o.format, "table or json (default table)");
    match->add_flag("--resend-by-broadcast", o.resendByBroadcast,
                    "With --all, DH, MO_I: a camera that does not take the move sent to its own address is "
                    "sent it again by broadcast (every host on the segment can read the password in it)");

    CLI::App* apply = app.add_subcommand(
        "apply",
        "Apply a plan: the CSV of scan --all --format csv with the wanted ip, mask, gateway, dns, httpPort "
        "and dhcp; without --yes only shows what would change");
    apply->add_option("PLAN", o.plan, "The plan (CSV)")->required();
    apply->add_flag("--yes", o.yes, "Send the changes and check each by a search");
    apply->add_option("--wait", o.wait, waitHelp);
    CLI::Option* applyUser = apply->add_option(
        "--user", o.user, "User name sent with the changes (default: the stored IP-match one)");
    apply->add_flag("--password-stdin", o.passwordStdin,
                    "Read the password sent with the changes from standard input (default: the stored one)");
    apply->add_option("--format", o.format, "table or json (default table)");
    apply->add_flag("--resend-by-broadcast", o.resendByBroadcast,
                    "DH, MO_I: a camera that does not take the change sent to its own address is sent it "
                    "again by broadcast (every host on the segment can read the password in it)");

    CLI::App* credentials = app.add_subcommand(
        "credentials", "Store the user name and password that IP match sends, or show where they are kept");
    CLI::Option* credentialUser =
        credentials->add_option("--user", o.user, "User name, kept in sys.ini (section IPMATCH, key USER)");
    credentials->add_flag("--password-stdin", o.passwordStdin,
                          "Read the password from standard input; kept by the desktop's Secret Service only");

    CLI::App* doctor = app.add_subcommand(
        "doctor",
        "Search once, then show what stands between the cameras and this computer (exit 1 if anything)");
    doctor->add_option("--wait", o.wait, waitHelp);
    doctor->add_option("--format", o.format, "table or json (default table)");

    const MaintenanceCommands maintenance(app);
    std::vector<CLI::App*> searching = {scan, set, match, apply, doctor};
    for (CLI::App* command : maintenance.Commands()) searching.push_back(command);
    for (CLI::App* command : searching) {
        command->add_option(
            "--search-port", o.searchPort,
            "Search from fixed ports: DH from N..N+4, MO_I from N+5..N+9, ONVIF from N+10..N+14 (default: "
            "sys.ini [SEARCH] PORT, else drawn anew; 0 draws them)");
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        const std::string first = argc > 1 ? argv[1] : "";
        const bool known = first == "scan" || first == "set" || first == "match" || first == "apply" ||
                           first == "credentials" || first == "doctor" || first == "info" ||
                           first == "reboot" || first == "time" || first == "password";
        if (!first.empty() && first.front() != '-' && !known) {
            Fail(err, "unknown command \"" + first +
                          "\" (commands: scan, set, info, match, apply, reboot, time, password, credentials, "
                          "doctor)");
        } else {
            Fail(err, e.what());
        }
        err << "Run korvane-cli --help for more information.\n";
        return kExitUsage;
    }

    if (!*credentials && !SetSearchPorts(o, err)) return kExitUsage;
    if (*scan) {
        std::string error;
        if (!CheckWait(o.wait, error)) {
            Fail(err, error);
            return kExitUsage;
        }
        return Scan(o, out, err);
    }
    if (*doctor) {
        std::string error;
        if (!CheckWait(o.wait, error)) {
            Fail(err, error);
            return kExitUsage;
        }
        const std::optional<OutputFormat> format = TableOrJson(o.format, err);
        if (!format) return kExitUsage;
        Session session(o.searchPortBase);
        return Doctor(session, o.wait, *format, out, err);
    }
    if (*set) return Set(o, out, err);
    if (maintenance.Chosen()) return maintenance.Run(o.searchPortBase, out, err);
    if (*info) return Info(o, infoUser, out, err);
    if (*match) {
        if (!o.all && o.target.empty()) {
            Fail(err, "match: give a TARGET or --all");
            err << "Run korvane-cli --help for more information.\n";
            return kExitUsage;
        }
        return Match(o, matchUser, out, err);
    }
    if (*apply) {
        ApplyOptions applyOptions;
        applyOptions.plan = o.plan;
        applyOptions.yes = o.yes;
        applyOptions.resendByBroadcast = o.resendByBroadcast;
        const std::optional<OutputFormat> format = TableOrJson(o.format, err);
        if (!format) return kExitUsage;
        applyOptions.format = *format;
        applyOptions.wait = o.wait;
        if (applyUser->count() > 0) applyOptions.user = o.user;
        applyOptions.passwordStdin = o.passwordStdin;
        applyOptions.searchPortBase = o.searchPortBase;
        return Apply(applyOptions, out, err);
    }
    o.userOption = credentialUser;
    return Credentials(o, out, err);
}

}  // namespace korvane::cli
