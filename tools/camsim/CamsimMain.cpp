#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/LocalAddressTable.h"
#include "tools/camsim/Simulator.h"
#include "tools/netnsguard/NetnsGuard.h"

namespace {

// The text is handed to CLI::App as the program's description, so it is what --help prints. It is
// a raw string: quotes and line breaks stand as they are, and a closing parenthesis directly
// followed by a double quote would end it early. Ports, limits and generated values are written
// out here by hand, so a changed default or option has to be changed in this text too.
constexpr const char* kDescription =
    R"(korvane-camsim: simulated cameras of the DH, MO_I and ONVIF protocols on one network segment.

It listens on 0.0.0.0:8600 (DH) and 0.0.0.0:10000 (MO_I) with broadcasts allowed and answers every
search request with one reply per simulated camera of that protocol: by unicast to the sender, or by
broadcast to 255.255.255.255 at the sender's port (a camera outside the computer's subnet can answer
only so). A reply leaves after --delay plus a random 0..--jitter milliseconds.

A set request meant for one of its cameras changes that camera (DH: the request's record carries the
camera's p2pId; MO_I: the 13-byte P2P identifier matches the first 13 bytes of the camera's p2pId),
and later searches are answered with the new address, mask, gateway, DNS, HTTP port and (DH) DHCP
flag. A camera with "user"/"password" in its description takes a set request only with those
credentials. A DH camera answers a set request it took with a set acknowledgement (DH 02 08).
The simulator gives every camera's address (/32) to its interface (as for ONVIF cameras, below) and
moves it when a set request changes it, so that a set request sent to a camera's address arrives; a
camera with "ignoresUnicast" (--ignore-unicast for generated ones) takes set requests only when they
come by broadcast.

Cameras come from --cameras FILE.json, an array of objects with the keys
  protocol ("DH" or "MO_I"), ip, mask, gateway, dns, extraAddress (dotted quads), httpPort (number),
  p2pId, name, systemVersion, appVersion (texts; MO_I versions are four numbers, sent as four bytes),
  dhcp (bool), reply ("unicast" or "broadcast"), user, password (texts), settleMs (number: after
  taking a set request the camera answers searches with its settings from before for this long),
  ignoresUnicast (bool)
or are generated: --count N gives N cameras, (N+1)/2 DH and N/2 MO_I; --dh N --moi N --onvif N say
it exactly; with none of these there is one DH and one MO_I camera. Missing keys get generated values:
the camera's address is the subnet's host 1 + its position in the list (generated: DH first), the
mask is the subnet's, gateway and DNS are the subnet's last host, HTTP port 80, p2pId DHSIM00000001... or
MOISIM0000001..., name "DH Camera 1"... or "MO_I Camera 1"..., versions 2.800.0.5/3.1.0.7 (DH) and
1.2.3.4/1.0.4.2 (MO_I), DHCP off. SIGHUP reads the camera file again (forgetting changes made by
set requests); SIGTERM and SIGINT end the simulator.

ONVIF cameras (protocol "onvif" in the file, or --onvif N generated after the DH and MO_I ones) take
the keys name, hardware, ip, mask, gateway, dns, httpPort, dhcp, user, password (as above) and
  endpoint ("urn:uuid:..."), auth ("digest", "wsse", "both", "basic", "none" or "digest-rfc2069"),
  clockOffsetSeconds (number), rebootNeeded (bool), rebootMs (how long SystemReboot leaves it
  silent, default 0), xaddrs (list of URLs named instead of the
  camera's own), silent (bool: never answers probes), delayMs (its probe answers and HTTP answers
  come this much later), manufacturer, model, firmware, serial, hardwareId (texts), html401 (bool:
  a refused Digest login gets an HTML page), lateAnswers (a list of {"operation", "delayMs",
  "from"}: the answers to that operation leave delayMs later, from its from-th request past the login
  on (default 1); the request is taken when it arrives), faultOnSet (n: the n-th Set request past
  the login gets a SOAP fault, ter:Action, and changes nothing), hostile and floodCount (below).
Generated ones are "ONVIF Camera 1"..., endpoint urn:uuid:6b6f7276-616e-4500-8000-000000000001...,
serial ONVSIM0000001..., hardware and model KSIM-100, user admin, password admin, auth both.
The simulator gives each ONVIF camera's address (/32) to --onvif-if (default: the first interface
that is up and not loopback) and takes it away again at the end. It joins 239.255.255.250 on every
interface but loopback, listens on UDP --onvif-port (3702) and answers a WS-Discovery Probe whose
Types fit a camera (NetworkVideoTransmitter, Device, or none) with one ProbeMatch per camera, by
unicast from the camera's address to the probe's sender. Each camera's device service answers
SOAP 1.2 over HTTP at http://IP:HTTPPORT/onvif/device_service: GetSystemDateAndTime (no login; UTC
shifted by clockOffsetSeconds), GetDeviceInformation, GetNetworkInterfaces,
GetNetworkDefaultGateway, GetDNS, GetNetworkProtocols, GetCapabilities, GetServices, GetHostname,
SetNetworkInterfaces (answers RebootNeeded; without it the new address holds at once, with it after
SystemReboot), SetDNS, SetNetworkDefaultGateway, SetNetworkProtocols, SystemReboot (then silent for rebootMs),
SetSystemDateAndTime (Manual with UTC sets its clock; NTP), SetNTP, GetNTP, GetUsers, SetUser (the
camera's one user: a new password, kept until SIGHUP); a SOAP fault
(ter:ActionNotSupported) for anything else. Logins: digest = HTTP Digest with SHA-256 and MD5
offered (qop auth), wsse = UsernameToken PasswordDigest whose Created lies within 5 s of the
camera's clock (else a ter:NotAuthorized fault, HTTP 400), both = either, basic = only HTTP Basic,
none = no login, digest-rfc2069 = HTTP Digest with MD5 and no qop (RFC 2069), answered as such. Set requests change the camera until SIGHUP.
hostile (for robustness runs; --onvif-hostile sets it for generated cameras) answers a probe with
  huge: one ProbeMatch of about 63 000 bytes; deep: a ProbeMatch with 5000 nested elements;
  entity: a DOCTYPE with nested entities (10^10 expansions) referenced in Scopes;
  malformed: four datagrams: cut short, mismatched tags, an unbound prefix, not UTF-8;
  flood: floodCount (200) ProbeMatches with random endpoints and XAddrs.

--log FILE writes one line per received datagram (probes too), flushed per line:
  t=<ms since epoch> if=<arrival interface> src=<ip>:<port> dst=<ip> len=<n> hex=<lowercase hex>
and one line per ONVIF HTTP request:
  t=<ms> onvif=<operation> camera=<endpoint> src=<ip>:<port> dst=<ip>:<port>
  auth=<digest|wsse|basic|none|refused> status=<HTTP status> [values of a Set request: token=
  ipv4=<ip>/<prefix> dhcp=, gateway=, fromDhcp= dns=, <protocol>=<enabled>:<port>, type= utc=,
  type= server=, user= level= password=given (never the password)]; auth=restarting status=0 while
  it restarts
--ready-file FILE is written (with the process id) once all ports are bound.
--malformed N sends, before the replies to each search, N datagrams by unicast to the searcher that
no reply test may accept (short, wrong magic, wrong command or opcode, a too-small MO_I body length,
1500 bytes of garbage; none empty).

--flood RATE (for soak runs) sends every searcher, for --flood-hold ms after each of its searches,
RATE datagrams a second of the search's protocol: the cameras' replies in turn, of which
--flood-malformed percent are replaced by one cut short, padded past 1400 bytes, with a wrong magic,
a wrong command or opcode, or random bytes (none empty). A cut DH reply that keeps its four header
bytes, and a padded DH reply, still pass a receiver's test.

--burst answers each DH or MO_I search with all its replies at once, as fast as the kernel takes
them (sendmmsg, 64 a call), as real cameras that answer within a millisecond of each other do: each
camera's reply leaves from its own address, which the simulator gives to its interface (the first
that is up and not loopback, or --onvif-if) for as long as it runs; --delay and --jitter do not
apply to them. Without it the replies leave one by one from the simulator's loop.

It refuses to run in the machine's own network namespace; start it inside the lab, e.g.
  scripts/lab.sh --seg 192.168.1.100/24 --cam 0 'build/tools/korvane-camsim --count 4' -- COMMAND)";

bool ParseSubnet(const std::string& text, korvane::camsim::CameraDefaults& defaults) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return false;
    const auto address = korvane::platform::ParseDottedQuad(std::string_view(text).substr(0, slash));
    int prefix = -1;
    try {
        std::size_t used = 0;
        prefix = std::stoi(text.substr(slash + 1), &used);
        if (used != text.size() - slash - 1) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!address || prefix < 1 || prefix > 30) return false;
    defaults.network = *address;
    defaults.prefixLength = prefix;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{kDescription, "korvane-camsim"};
    app.get_formatter()->column_width(34);
    korvane::camsim::SimulatorOptions options;
    std::string subnet = "192.168.1.0/24";
    std::string reply = "unicast";
    int count = -1;
    bool ignoreUnicast = false;
    int dhCount = -1;
    int moiCount = -1;
    int onvifCount = -1;
    std::string hostile = "off";
    long long seed = -1;
    app.add_option("--cameras", options.camerasFile, "JSON file with the cameras");
    app.add_option("--count", count, "N generated cameras, half DH and half MO_I")
        ->check(CLI::Range(0, 65534));
    app.add_option("--dh", dhCount, "N generated DH cameras")->check(CLI::Range(0, 65534));
    app.add_option("--moi", moiCount, "N generated MO_I cameras")->check(CLI::Range(0, 65534));
    app.add_option("--onvif", onvifCount, "N generated ONVIF cameras")->check(CLI::Range(0, 65534));
    app.add_option("--onvif-hostile", hostile, "hostile answer of generated ONVIF cameras")
        ->capture_default_str()
        ->check(CLI::IsMember({"off", "huge", "deep", "entity", "malformed", "flood"}));
    app.add_option("--subnet", subnet, "subnet of generated addresses (A.B.C.D/LEN)")->capture_default_str();
    app.add_option("--reply", reply, "default reply addressing")
        ->capture_default_str()
        ->check(CLI::IsMember({"unicast", "broadcast"}));
    app.add_option("--delay", options.delayMs, "ms before each reply")
        ->capture_default_str()
        ->check(CLI::Range(0, 600000));
    app.add_option("--jitter", options.jitterMs, "up to this many random ms more per reply")
        ->capture_default_str()
        ->check(CLI::Range(0, 600000));
    app.add_option("--log", options.logFile, "log every received datagram and ONVIF request to FILE");
    app.add_option("--ready-file", options.readyFile, "write FILE once all ports are bound");
    app.add_option("--malformed", options.malformedPerSearch, "N malformed datagrams per search")
        ->capture_default_str()
        ->check(CLI::Range(0, 10000));
    app.add_option("--flood", options.floodPerSecond, "flood every searcher with RATE datagrams a second")
        ->capture_default_str()
        ->check(CLI::Range(0, 1000000));
    app.add_option("--flood-malformed", options.floodMalformedPercent,
                   "percent of the flood that is malformed")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
    app.add_option("--flood-hold", options.floodHoldMs, "ms a searcher is flooded after its last search")
        ->capture_default_str()
        ->check(CLI::Range(1, 600000));
    app.add_flag("--ignore-unicast", ignoreUnicast, "generated cameras take set requests only by broadcast");
    app.add_flag("--burst", options.burst,
                 "answer a search with all its replies at once (sendmmsg), each from its camera's address");
    app.add_option("--seed", seed, "seed of the jitter (default: the time)");
    app.add_option("--dh-port", options.dhPort, "DH port")->capture_default_str();
    app.add_option("--moi-port", options.moiPort, "MO_I port")->capture_default_str();
    app.add_option("--onvif-port", options.onvifPort, "WS-Discovery port")->capture_default_str();
    app.add_option("--onvif-if", options.onvifInterface, "interface that gets the ONVIF cameras' addresses");
    CLI11_PARSE(app, argc, argv);

    korvane::netnsguard::RequirePrivateNetworkNamespace(argv[0]);

    if (!ParseSubnet(subnet, options.defaults)) {
        std::fprintf(stderr, "korvane-camsim: --subnet wants A.B.C.D/LEN with LEN 1..30, not %s\n",
                     subnet.c_str());
        return 2;
    }
    options.defaults.reply =
        reply == "broadcast" ? korvane::camsim::ReplyMode::Broadcast : korvane::camsim::ReplyMode::Unicast;
    options.seed =
        seed >= 0 ? static_cast<std::uint32_t>(seed) : static_cast<std::uint32_t>(std::time(nullptr));

    const bool generated = count >= 0 || dhCount >= 0 || moiCount >= 0 || onvifCount >= 0;
    if (generated && !options.camerasFile.empty()) {
        std::fprintf(stderr, "korvane-camsim: give either --cameras or a count, not both\n");
        return 2;
    }
    if (count >= 0 && (dhCount >= 0 || moiCount >= 0)) {
        std::fprintf(stderr, "korvane-camsim: give either --count or --dh/--moi, not both\n");
        return 2;
    }
    if (!options.camerasFile.empty()) {
        auto cameras = korvane::camsim::LoadCameraFile(options.camerasFile, options.defaults);
        if (!cameras) return 2;
        options.cameras = std::move(*cameras);
    } else {
        if (!generated) {
            dhCount = 1;
            moiCount = 1;
        }
        if (count >= 0) {
            dhCount = (count + 1) / 2;
            moiCount = count / 2;
        }
        std::string error;
        auto cameras =
            korvane::camsim::GenerateCameras(dhCount < 0 ? 0 : dhCount, moiCount < 0 ? 0 : moiCount,
                                             options.defaults, &error, onvifCount < 0 ? 0 : onvifCount);
        if (!cameras) {
            std::fprintf(stderr, "korvane-camsim: %s\n", error.c_str());
            return 2;
        }
        const std::string kinds[] = {"off", "huge", "deep", "entity", "malformed", "flood"};
        for (auto& camera : *cameras) {
            for (int i = 0; i < 6; ++i) {
                if (hostile == kinds[i]) camera.onvif.hostile = static_cast<korvane::camsim::OnvifHostile>(i);
            }
            camera.ignoresUnicast = ignoreUnicast;
        }
        options.cameras = std::move(*cameras);
    }
    return korvane::camsim::RunSimulator(std::move(options));
}
