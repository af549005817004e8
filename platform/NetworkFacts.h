#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/LocalAddressTable.h"

// The computer's set-up as the diagnosis of a silent search needs it, read with the platform's tools.
namespace korvane::platform {

// Where the capture helper lies. cap_net_raw may only be given to a file that no one but root can
// replace: the file and every folder above it owned by root and not writable by group or others.
enum class HelperPlace { Missing, RootOwned, OthersCanWrite };

// What the computer's set-up says about replies reaching Korvane.
struct NetworkFacts {
    struct Interface {
        std::string name;
        bool carrier = true;
        int rpFilter = 0;  // the value in force: the larger of "all" and the interface's own
        bool defaultRouteHere = false;
        int rpFilterOwn = 0;
        std::vector<InterfaceAddress> addresses;
    };
    std::vector<Interface> interfaces;
    bool defaultRoute = false;
    std::vector<std::string> routes;  // "DEST/LEN via GW dev IF" lines
    long rmemMax = 0;
    int rpFilterAll = 0;

    // Unknown: `nft -j list ruleset` ran past its deadline, printed more than it may or printed no
    // ruleset; nothing follows from a part of a ruleset. Firewalld and Ufw: read from the ruleset
    // when their chains drop the replies, otherwise guessed when the ruleset cannot be read.
    // WindowsBlocks: the Windows Firewall's profile in force blocks inbound traffic and no rule of
    // Korvane's admits the replies (firewallChain names the profile).
    enum class Firewall { None, InputDrop, Unreadable, Firewalld, Ufw, Unknown, WindowsBlocks };
    Firewall firewall = Firewall::None;
    // The firewall's ruleset as its tool printed it (Linux: `nft -j list ruleset`), when it was read
    // in full; the core reads firewall, chain and detail from it.
    std::string ruleset;
    bool rulesetRead = false;
    // Read from the ruleset: "FAMILY TABLE CHAIN" of the input hook's chain that drops the replies.
    std::string firewallChain;
    // For Unknown: why ("timed out after 2000 ms", "printed more than 1048576 bytes").
    std::string firewallDetail;

    // The helper's path that was checked, and where it lies.
    std::string helperPath;
    HelperPlace helperPlace = HelperPlace::Missing;
    // For OthersCanWrite: the first file or folder on the helper's path that is not root's alone.
    std::string helperUnsafePath;
    // The fixed search ports' base (sys.ini [SEARCH] PORT, --search-port); 0: the ports are drawn.
    std::uint16_t searchPortBase = 0;

    // What the platform has at all: Windows has neither a capture helper nor a reverse-path filter
    // nor a system cap on receive buffers (rmemMax stays 0 there).
    bool captureHelper = true;
    bool reversePathFilter = true;
    bool receiveBufferCap = true;
    // The running program, which a Windows Firewall rule names.
    std::string programPath;

    const Interface* Find(const std::string& name) const {
        for (const Interface& i : interfaces) {
            if (i.name == name) return &i;
        }
        return nullptr;
    }
};

// Where ReadNetworkFacts looks; tests give a fake `nft`, D-Bus client or /proc.
struct NetworkFactsOptions {
    std::string nftProgram;       // empty: the system's nft
    std::string dbusSendProgram;  // empty: the system's dbus-send; "-": the bus is not asked
    std::chrono::milliseconds deadline{2000};
    // The fixed search ports' base in use (0: drawn), which a narrow rule may name.
    std::uint16_t searchPortBase = 0;
    std::size_t outputCap = 1u << 20;
    // Linux: empty for the system's /proc and /etc/ufw/ufw.conf.
    std::string procRoot;
    std::string ufwConf;
    std::string helperPath;  // empty: CaptureHelperPath()
};

// Reads the facts of the namespace this process runs in. The firewall ruleset is read with
// `nft -j list ruleset` (which needs root), within the deadline; without it a firewalld that owns its
// name on the system bus (or a root process that runs the firewalld program) or an enabled ufw
// whose configuration only root can write is looked for.
NetworkFacts ReadNetworkFacts(const NetworkFactsOptions& options = {});
// The place check alone, for `path`.
HelperPlace PlaceOfHelper(const std::string& path, std::string* unsafePath = nullptr);

}  // namespace korvane::platform
