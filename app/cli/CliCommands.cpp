#include "app/cli/CliCommands.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/cli/CliSession.h"
#include "app/cli/Doctor.h"
#include "app/cli/InputChecks.h"
#include "app/cli/Provision.h"
#include "app/cli/RowOutput.h"
#include "device/DeviceRecord.h"
#include "devicelist/AddressInUse.h"
#include "devicelist/DeviceList.h"
#include "devicelist/HostNumber.h"
#include "devicelist/SettingsCheck.h"
#include "discovery/LocalAddressTable.h"
#include "texts/SecretStore.h"
#include "texts/Settings.h"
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
    bool yes = false;
    std::string plan;
    long searchPort = -1;
};

// The fixed search ports: --search-port, else sys.ini [SEARCH] PORT, else drawn. False, with the
// message written, for a base that does not fit.
bool SetSearchPorts(const Options& options, std::ostream& err) {
    long base = options.searchPort;
    const char* from = "--search-port";
    if (base < 0) {
        const std::optional<long long> stored = texts::LoadSearchPortBase(IniPath());
        if (!stored) return true;
        base = static_cast<long>(*stored);
        from = "sys.ini [SEARCH] PORT";
    }
    if (base != 0 && !discovery::SearchPortBaseFits(base)) {
        Fail(err, std::string(from) + ": " + std::to_string(base) +
                      " does not fit: the base and the ten ports above it must lie in 1024..65535 and hold "
                      "none of 3702, 8600, 10000 (0 draws the ports)");
        return false;
    }
    discovery::SetSearchPortBase(static_cast<std::uint16_t>(base));
    return true;
}

// The values a set request carries besides what the camera reported.
struct NewSettings {
    std::optional<bool> dhcp;
    std::optional<std::string> ip, mask, gateway, dns;
    std::optional<std::uint16_t> port;
    std::string user = "admin";
    std::string password;
};

// The row TARGET names (its ip text or its P2P ID), or an exit code with the message written.
std::variant<ListedCamera, int> FindTarget(const Session& session, const std::string& target,
                                           std::ostream& err) {
    std::vector<ListedCamera> matches;
    for (ListedCamera& camera : session.Cameras()) {
        const device::DeviceRecord& record = camera.columns.entry.record;
        if (ReadText(record.ip) == target || ReadText(record.p2pId) == target)
            matches.push_back(std::move(camera));
    }
    if (matches.empty()) {
        Fail(err, "no camera answered with the address or P2P ID \"" + Shown(target) + "\"");
        return kExitFailed;
    }
    if (matches.size() > 1) {
        Fail(err, "\"" + Shown(target) + "\" names " + std::to_string(matches.size()) +
                      " cameras; give the P2P ID or the address of one of them:");
        PrintCameras(err, matches, OutputFormat::Table);
        return kExitFailed;
    }
    return matches.front();
}

// After a change: the camera as it answers the new search, found by its P2P ID.
int ReportChangedCamera(Session& session, const std::string& p2pId, const device::DeviceRecord& sent,
                        double wait, std::ostream& out, std::ostream& err) {
    Session::Wait(wait);
    const std::string shownId = Shown(p2pId);
    std::vector<ListedCamera> seen;
    for (ListedCamera& camera : session.Cameras()) {
        if (ReadText(camera.columns.entry.record.p2pId) == p2pId) seen.push_back(std::move(camera));
    }
    if (seen.empty()) {
        Fail(err, "the camera " + shownId + " was not seen answering the search after the change");
        return kExitFailed;
    }
    PrintCameras(out, seen, OutputFormat::Table);
    // Another camera may carry the same P2P ID; the change took if any of them answers with it.
    std::string differing;
    for (const ListedCamera& camera : seen) {
        differing = Differences(sent, camera.columns.entry);
        if (differing.empty()) break;
    }
    if (!differing.empty()) {
        Fail(err, "the camera " + shownId + " answers with other settings than those sent (" + differing +
                      "); it did not take the change");
        return kExitFailed;
    }
    return kExitOk;
}

int Scan(const Options& options, std::ostream& out, std::ostream& err) {
    const std::optional<OutputFormat> format = ParseOutputFormat(options.format);
    if (!format) {
        Fail(err, "--format: \"" + options.format + "\" is not one of table, json, csv");
        return kExitUsage;
    }
    Session session;
    if (!session.Start(options.wait, err)) return kExitNoLocalAddress;
    PrintCameras(out, options.all ? session.AllCameras() : session.Cameras(), *format);
    if (options.all) {
        if (const std::size_t left = session.List().IdentitiesLeftOut()) {
            err << "korvane-cli: " << left << " more cameras answered than the list of "
                << devicelist::kMaxIdentities << " holds; they are not listed\n";
        }
    }
    PrintSilence(err, session.List().Account(), devicelist::ReadNetworkFacts());
    if (const std::size_t leftOut = options.all ? 0 : session.List().LeftOutCount()) {
        Fail(err, "the list's limit of " + std::to_string(devicelist::kMaxRows) + " rows was reached; " +
                      std::to_string(leftOut) +
                      (leftOut >= devicelist::kMaxLeftOutCounted ? " or more" : "") +
                      " further cameras answered and were left out");
    }
    return kExitOk;
}

int Set(const Options& options, std::ostream& out, std::ostream& err) {
    NewSettings settings;
    std::string error;
    const auto address = [&](CLI::Option* option, const std::string& text, std::optional<std::string>& into) {
        if (option->count() == 0) return true;
        into = CheckAddress(option->get_name(), text, error);
        return into.has_value();
    };
    bool ok = true;
    if (options.dhcpOption->count() > 0)
        ok = (settings.dhcp = CheckSwitch("--dhcp", options.dhcp, error)).has_value();
    ok = ok && address(options.ipOption, options.ip, settings.ip);
    ok = ok && address(options.maskOption, options.mask, settings.mask);
    ok = ok && address(options.gatewayOption, options.gateway, settings.gateway);
    ok = ok && address(options.dnsOption, options.dns, settings.dns);
    if (ok && options.portOption->count() > 0)
        ok = (settings.port = CheckPort(options.port, error)).has_value();
    if (ok && options.userOption->count() > 0) {
        ok = CheckCredential("--user", options.user, error);
        settings.user = options.user;
    }
    if (ok && options.passwordStdin) {
        const std::optional<std::string> password = ReadPasswordFromStdin(error);
        ok = password && CheckCredential("the password", *password, error);
        if (ok) settings.password = *password;
    }
    if (ok) ok = CheckWait(options.wait, error);
    if (!ok) {
        Fail(err, error + "; nothing was sent");
        return kExitUsage;
    }

    Session session;
    if (!session.Start(options.wait, err)) return kExitNoLocalAddress;
    const auto found = FindTarget(session, options.target, err);
    if (const int* code = std::get_if<int>(&found)) return *code;
    const ListedCamera& camera = std::get<ListedCamera>(found);
    const device::DeviceRecord& current = camera.columns.entry.record;

    // Primed from the entry as the settings dialog is, then the given values replace them.
    device::DeviceRecord record = device::EmptyRecord();
    device::SetDhcp(record, settings.dhcp.value_or(device::IsDhcp(current)));
    device::WriteText(record.ip, settings.ip.value_or(std::string(ReadText(current.ip))));
    device::WriteText(record.mask, settings.mask.value_or(std::string(ReadText(current.mask))));
    device::WriteText(record.gateway, settings.gateway.value_or(std::string(ReadText(current.gateway))));
    device::WriteText(record.dns, settings.dns.value_or(std::string(ReadText(current.dns))));
    device::SetHttpPort(record, settings.port.value_or(device::GetHttpPort(current)));
    device::WriteText(record.user, settings.user);
    device::WriteText(record.password, settings.password);

    if (!RefuseUnsafeSettings(record, camera.columns.entry.protocol, err)) return kExitUsage;

    const std::string p2pId(ReadText(current.p2pId));
    if (const auto holder = devicelist::HolderOfNewAddress(session.List(), camera.columns.entry, record)) {
        if (!options.force) {
            Fail(err, std::string(ReadText(record.ip)) + " is in use by " + holder->linkAddress +
                          "; nothing was sent (--force sends it all the same)");
            return kExitAddressInUse;
        }
        err << "korvane-cli: " << ReadText(record.ip) << " is in use by " << holder->linkAddress
            << "; sending it all the same (--force)\n";
    }
    session.List().ApplyNetworkSettings(record, static_cast<int>(camera.row));
    err << "korvane-cli: sent the new settings to " << Shown(p2pId) << "; waiting for it to answer\n";
    return ReportChangedCamera(session, p2pId, record, options.wait, out, err);
}

int Match(const Options& options, std::ostream& out, std::ostream& err) {
    std::string error;
    if (!CheckWait(options.wait, error)) {
        Fail(err, error);
        return kExitUsage;
    }
    const std::optional<devicelist::Credentials> credentials = StoredCredentials(err);
    if (!credentials) return kExitFailed;
    if (options.all) return MatchAll(*credentials, options.wait, out, err);

    Session session;
    if (!session.Start(options.wait, err)) return kExitNoLocalAddress;
    const auto found = FindTarget(session, options.target, err);
    if (const int* code = std::get_if<int>(&found)) return *code;
    const ListedCamera& camera = std::get<ListedCamera>(found);
    const device::DeviceEntry& entry = camera.columns.entry;
    const std::string p2pId(ReadText(entry.record.p2pId));
    const std::string local = camera.localAddress.value_or("192.168.1.1");

    if (entry.sameSubnet == 1) {
        out << "Nothing sent: the camera " << Shown(p2pId) << " at " << Shown(ReadText(entry.record.ip))
            << " is already in a local subnet.\n";
        return kExitOk;
    }
    std::vector<discovery::AddressHolder> passedOver;
    const std::optional<device::DeviceRecord> sent =
        session.List().PlanMove(entry, *credentials, devicelist::UsedHostNumbers{}, &passedOver);
    for (const discovery::AddressHolder& holder : passedOver) {
        err << "korvane-cli: passed over " << discovery::FormatDottedQuad(holder.address) << ", in use by "
            << holder.linkAddress << '\n';
    }
    if (!sent) {
        Fail(err, "nothing sent: no host number from 10 to 254 is free in the subnet of " + local);
        return kExitFailed;
    }
    if (!RefuseUnsafeSettings(*sent, entry.protocol, err)) return kExitUsage;
    session.List().SendNetworkSettings(entry, *sent);
    session.List().RefreshDevices();
    err << "korvane-cli: sent " << ReadText(sent->ip) << " mask " << ReadText(sent->mask) << " gateway "
        << ReadText(sent->gateway) << " to " << Shown(p2pId) << " through " << local
        << "; waiting for it to answer\n";
    return ReportChangedCamera(session, p2pId, *sent, options.wait, out, err);
}

int Credentials(const Options& options, std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<std::string> password;
    bool ok = options.userOption->count() == 0 || CheckCredential("--user", options.user, error);
    if (ok && options.passwordStdin) {
        password = ReadPasswordFromStdin(error);
        ok = password && CheckCredential("the password", *password, error);
    }
    if (!ok) {
        Fail(err, error + "; nothing was stored");
        return kExitUsage;
    }

    const std::filesystem::path ini = IniPath();
    int code = kExitOk;
    if (options.userOption->count() > 0) {
        if (texts::SaveIpMatchUser(ini, options.user)) {
            out << "IP-match user name \"" << options.user << "\" saved in " << ini.string() << '\n';
        } else {
            Fail(err, "could not write the IP-match user name to " + ini.string());
            code = kExitFailed;
        }
    }
    if (password) {
        if (!texts::SecretServiceAvailable()) {
            Fail(err,
                 "password not stored: no Secret Service answers on this session's D-Bus (a desktop keyring "
                 "such as the one of the desktop session is needed); IP match keeps sending the empty "
                 "password");
            code = kExitFailed;
        } else if (!texts::StorePassword(*password)) {
            Fail(err,
                 "password not stored: the Secret Service refused it; IP match keeps sending the password "
                 "stored before, or the empty one");
            code = kExitFailed;
        } else if (password->empty()) {
            out << "IP-match password removed from the Secret Service; IP match sends an empty password\n";
        } else {
            out << "IP-match password stored in the Secret Service (never in a file)\n";
        }
    }
    if (options.userOption->count() == 0 && !password) {
        out << "IP-match user name: \"" << texts::LoadIpMatchUser(ini) << "\" (from " << ini.string()
            << ")\n";
        if (!texts::SecretServiceAvailable()) {
            out << "IP-match password: no Secret Service answers; IP match sends an empty password\n";
        } else if (texts::LoadPassword()) {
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
        "port 8600, MO_I protocol on port 10000), lists them and changes their network settings.",
        "korvane-cli"};
    app.set_version_flag("--version", std::string("korvane-cli ") + KORVANE_VERSION);
    app.require_subcommand(1);
    app.footer(
        "TARGET is a listed camera's current IP address or its P2P ID.\n"
        "Exit codes: 0 done; 1 target not found or ambiguous, camera not seen with the new settings after a "
        "change, or nothing stored; 2 bad command line or bad input (nothing sent); 3 no usable local IPv4 "
        "address; "
        "4 the new address is in use by another host (nothing sent).");

    // Standard output carries the table, JSON or CSV; the channels' console messages must not mix in.
    discovery::SetConsoleSink([](const char* line) { std::fprintf(stderr, "%s\n", line); });

    Options o;
    const char* waitHelp = "Seconds to wait for replies after each search (default 3, fractions allowed)";
    CLI::App* scan = app.add_subcommand("scan", "Search both protocols and list the cameras that answer");
    scan->add_option("--wait", o.wait, waitHelp);
    scan->add_option("--format", o.format, "table, json or csv (default table)");
    scan->add_flag("--all", o.all,
                   "Every camera that answered, also several at one address, with a conflict column");

    CLI::App* set = app.add_subcommand(
        "set", "Send new network settings to one camera, then search again and show it as it answers");
    set->add_option("TARGET", o.target, "The camera's IP address or P2P ID")->required();
    o.dhcpOption = set->add_option("--dhcp", o.dhcp, "on or off (default: as the camera reported)");
    o.ipOption = set->add_option("--ip", o.ip, "New IP address");
    o.maskOption = set->add_option("--mask", o.mask, "New subnet mask");
    o.gatewayOption = set->add_option("--gateway", o.gateway, "New gateway");
    o.dnsOption = set->add_option("--dns", o.dns, "New DNS server");
    o.portOption = set->add_option("--port", o.port, "New HTTP port, 0..65535");
    o.userOption = set->add_option("--user", o.user, "User name sent with the change (default admin)");
    set->add_flag("--password-stdin", o.passwordStdin,
                  "Read the password sent with the change from standard input (default: empty)");
    set->add_option("--wait", o.wait, waitHelp);
    set->add_flag("--force", o.force, "Send a new address even when another host answers for it");

    CLI::App* match = app.add_subcommand(
        "match",
        "IP match: move a camera of a foreign subnet into the subnet of the interface it answered on");
    CLI::Option* matchTarget = match->add_option("TARGET", o.target, "The camera's IP address or P2P ID");
    CLI::Option* matchAll = match->add_flag("--all", o.all,
                                            "Move every camera that needs it (foreign subnet, or sharing an "
                                            "address) to a free address of its own");
    matchTarget->excludes(matchAll);
    match->add_option("--wait", o.wait, waitHelp);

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

    for (CLI::App* command : {scan, set, match, apply, doctor}) {
        command->add_option("--search-port", o.searchPort,
                            "Search from fixed ports: DH from N..N+4, MO_I from N+5..N+9 (default: sys.ini "
                            "[SEARCH] PORT, else drawn anew; 0 draws them)");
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
                           first == "credentials" || first == "doctor";
        if (!first.empty() && first.front() != '-' && !known) {
            Fail(err, "unknown command \"" + first +
                          "\" (commands: scan, set, match, apply, credentials, doctor)");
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
        return Doctor(o.wait, out, err);
    }
    if (*set) return Set(o, out, err);
    if (*match) {
        if (!o.all && o.target.empty()) {
            Fail(err, "match: give a TARGET or --all");
            err << "Run korvane-cli --help for more information.\n";
            return kExitUsage;
        }
        return Match(o, out, err);
    }
    if (*apply) {
        ApplyOptions applyOptions;
        applyOptions.plan = o.plan;
        applyOptions.yes = o.yes;
        applyOptions.wait = o.wait;
        if (applyUser->count() > 0) applyOptions.user = o.user;
        applyOptions.passwordStdin = o.passwordStdin;
        return Apply(applyOptions, out, err);
    }
    o.userOption = credentialUser;
    return Credentials(o, out, err);
}

}  // namespace korvane::cli
