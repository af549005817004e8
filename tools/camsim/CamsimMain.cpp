#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <string>

#include "discovery/LocalAddressTable.h"
#include "tools/netnsguard/NetnsGuard.h"
#include "tools/camsim/Simulator.h"

namespace {

constexpr const char* kDescription =
    R"(korvane-camsim: simulated cameras of both discovery protocols on one network segment.

It listens on 0.0.0.0:8600 (DH) and 0.0.0.0:10000 (MO_I) with broadcasts allowed and answers every
search request with one reply per simulated camera of that protocol: by unicast to the sender, or by
broadcast to 255.255.255.255 at the sender's port (a camera outside the computer's subnet can answer
only so). A reply leaves after --delay plus a random 0..--jitter milliseconds.

A set request meant for one of its cameras changes that camera (DH: the request's record carries the
camera's p2pId; MO_I: the 13-byte P2P identifier matches the first 13 bytes of the camera's p2pId),
and later searches are answered with the new address, mask, gateway, DNS, HTTP port and (DH) DHCP
flag. A camera with "user"/"password" in its description takes a set request only with those
credentials. A DH camera answers a set request it took with a set acknowledgement (DH 02 08).

Cameras come from --cameras FILE.json, an array of objects with the keys
  protocol ("DH" or "MO_I"), ip, mask, gateway, dns, extraAddress (dotted quads), httpPort (number),
  p2pId, name, systemVersion, appVersion (texts; MO_I versions are four numbers, sent as four bytes),
  dhcp (bool), reply ("unicast" or "broadcast"), user, password (texts)
or are generated: --count N gives N cameras, (N+1)/2 DH and N/2 MO_I; --dh N --moi N say it
exactly; with none of these there is one camera of each protocol. Missing keys get generated values:
the camera's address is the subnet's host 1 + its position in the list (generated: DH first), the
mask is the subnet's, gateway and DNS are the subnet's last host, HTTP port 80, p2pId DHSIM00000001... or
MOISIM0000001..., name "DH Camera 1"... or "MO_I Camera 1"..., versions 2.800.0.5/3.1.0.7 (DH) and
1.2.3.4/1.0.4.2 (MO_I), DHCP off. SIGHUP reads the camera file again (forgetting changes made by
set requests); SIGTERM and SIGINT end the simulator.

--log FILE writes one line per received datagram, flushed per line:
  t=<ms since epoch> if=<arrival interface> src=<ip>:<port> dst=<ip> len=<n> hex=<lowercase hex>
--ready-file FILE is written (with the process id) once both ports are bound.
--malformed N sends, before the replies to each search, N datagrams by unicast to the searcher that
no reply test may accept (short, wrong magic, wrong command or opcode, a too-small MO_I body length,
1500 bytes of garbage; none empty).

--flood RATE (for soak runs) sends every searcher, for --flood-hold ms after each of its searches,
RATE datagrams a second of the search's protocol: the cameras' replies in turn, of which
--flood-malformed percent are replaced by one cut short, padded past 1400 bytes, with a wrong magic,
a wrong command or opcode, or random bytes (none empty). A cut DH reply that keeps its four header
bytes, and a padded DH reply, still pass a receiver's test.

It refuses to run in the machine's own network namespace; start it inside the lab, e.g.
  scripts/lab.sh --seg 192.168.1.100/24 --cam 0 'build/tools/korvane-camsim --count 4' -- COMMAND)";

bool ParseSubnet(const std::string& text, korvane::camsim::CameraDefaults& defaults) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return false;
    const auto address = korvane::discovery::ParseDottedQuad(std::string_view(text).substr(0, slash));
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
    int dhCount = -1;
    int moiCount = -1;
    long long seed = -1;
    app.add_option("--cameras", options.camerasFile, "JSON file with the cameras");
    app.add_option("--count", count, "N generated cameras, half DH and half MO_I")
        ->check(CLI::Range(0, 65534));
    app.add_option("--dh", dhCount, "N generated DH cameras")->check(CLI::Range(0, 65534));
    app.add_option("--moi", moiCount, "N generated MO_I cameras")->check(CLI::Range(0, 65534));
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
    app.add_option("--log", options.logFile, "log every received datagram to FILE");
    app.add_option("--ready-file", options.readyFile, "write FILE once both ports are bound");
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
    app.add_option("--seed", seed, "seed of the jitter (default: the time)");
    app.add_option("--dh-port", options.dhPort, "DH port")->capture_default_str();
    app.add_option("--moi-port", options.moiPort, "MO_I port")->capture_default_str();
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

    const bool generated = count >= 0 || dhCount >= 0 || moiCount >= 0;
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
        auto cameras = korvane::camsim::GenerateCameras(
            dhCount < 0 ? 0 : dhCount, moiCount < 0 ? 0 : moiCount, options.defaults, &error);
        if (!cameras) {
            std::fprintf(stderr, "korvane-camsim: %s\n", error.c_str());
            return 2;
        }
        options.cameras = std::move(*cameras);
    }
    return korvane::camsim::RunSimulator(std::move(options));
}
