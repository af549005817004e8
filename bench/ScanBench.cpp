// Whole searches against simulated cameras, inside scripts/lab.sh: how many cameras one search
// lists, how long after the first search datagram the last row appears, how far that is above
// the floor that the search's own pacing sets, and whether the kernel dropped any reply. With
// --cost it measures the CPU time and peak memory of korvane-cli scan (and of the window) instead.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DeviceList.h"
#include "core/SubnetTest.h"
#include "device/DeviceRecord.h"
#include "platform/LocalAddressTable.h"
#include "platform/WatchedAddressSource.h"
#include "platform/linux/PacketInfo.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "texts/UiTexts.h"
#include "tools/netnsguard/NetnsGuard.h"
#include "transport/SearchChannel.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// FloorMs and the send plan of NaiveScan are both built from this pause in milliseconds, so "above
// floor" means something only while the measured search keeps the same gap between its datagrams.
constexpr int kPauseMs = 50;

// Where the subnet test reads the address table: "default" (what the device list uses unless told
// otherwise), "fresh" (a full read per reply) or "watched" (kept, re-read on announcements).
std::string g_subnetTable = "default";
// The first column of every row, and whether the table's header is printed (several runs can
// then make one table).
std::string g_tag = "-";
bool g_header = true;
// CPUs for the simulators (taskset -c), so that the cameras do not take the CPU that the program
// under measurement runs on, as real cameras do not; empty: wherever the system puts them.
std::string g_camsimCpus;
// Measure the naive scanner instead of the device list.
bool g_naive = false;
// The simulators were started by scripts/lab.sh (--cam), each writing
// $KORVANE_LAB_DIR/bench-cam<N>.ready, for a lab whose COMMAND may not enter the segments (--command-as).
bool g_externalCamsims = false;

// Ends with status 2, as main does for an unknown option. std::exit still flushes stdout, so table
// rows printed before the failure are kept.
[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "korvane-scanbench: %s\n", message.c_str());
    std::exit(2);
}

// An unset variable and an empty one both give "", so callers can build strings or call atoi
// without a null check.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "1,16,64" becomes {1, 16, 64}, and an empty text gives an empty list, hence no runs. Each item
// has to begin with a number, because std::stoi throws otherwise.
std::vector<int> IntList(const std::string& text) {
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) values.push_back(std::stoi(item));
    return values;
}

// The namespace's UDP counters (/proc/net/snmp is per network namespace).
struct UdpCounters {
    // These are running totals of the namespace, so one reading says nothing by itself. Callers
    // take one before and one after a search and use the difference.
    long long inDatagrams = 0;
    long long inErrors = 0;
    long long rcvbufErrors = 0;
};

// The kernel prints two lines that start with "Udp:", first the column names and then the values.
// The two are read in step and matched by name, so the order or number of columns may differ
// between kernels.
UdpCounters ReadUdpCounters() {
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names)) {
        // The colon belongs to the prefix: without it the "UdpLite:" lines would match too.
        if (names.rfind("Udp:", 0) != 0) continue;
        std::getline(snmp, values);
        std::stringstream n(names), v(values);
        std::string name, value;
        UdpCounters counters;
        // The first pair read is the "Udp:" label on both lines. It matches none of the names and
        // is passed over.
        while (n >> name && v >> value) {
            if (name == "InDatagrams") counters.inDatagrams = std::stoll(value);
            if (name == "InErrors") counters.inErrors = std::stoll(value);
            if (name == "RcvbufErrors") counters.rcvbufErrors = std::stoll(value);
        }
        return counters;
    }
    Die("no Udp line in /proc/net/snmp");
}

// `measured`: the program under measurement, which keeps a preloaded receive-buffer cap; the
// simulator does not.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& output, bool measured) {
    // The child replaces itself with argv[0], its stdout and stderr both going to `output`. The
    // parent returns at once and owns the pid: Camsim reaps it in its destructor, MeasureProgram
    // with wait4.
    const pid_t pid = fork();
    if (pid < 0) Die("fork failed");
    if (pid == 0) {
        // This changes the environment of the forked child alone; the benchmark keeps its own
        // LD_PRELOAD for later children.
        if (!measured) unsetenv("LD_PRELOAD");
        // The copies that dup2 makes on 1 and 2 lose the close-on-exec flag, so they survive execv
        // while this descriptor does not. Both share one file offset, so stdout and stderr follow
        // each other in the file instead of overwriting.
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path to the program.
        execv(args[0], args.data());
        // Reached only when execv failed. _exit leaves out the exit handlers and stdio buffers
        // copied from the parent, which would otherwise print pending table text twice.
        _exit(127);
    }
    return pid;
}

struct CameraSplit {
    int dh = 0;
    int moi = 0;
    int onvif = 0;
    int Total() const { return dh + moi + onvif; }
};

// korvane-camsim in one segment, answering with the cameras of `split` in `subnet`.
class Camsim {
public:
    Camsim(const std::string& binary, int segment, const CameraSplit& split, const std::string& subnet,
           int jitter, const std::string& extra) {
        const std::string dir = Env("KORVANE_LAB_DIR");
        m_ready = dir + "/bench-cam" + std::to_string(segment) + ".ready";
        unlink(m_ready.c_str());
        std::vector<std::string> argv{Env("KORVANE_LABEXEC"), std::to_string(segment)};
        if (!g_camsimCpus.empty()) argv.insert(argv.end(), {"taskset", "-c", g_camsimCpus});
        argv.insert(argv.end(),
                    {binary, "--dh", std::to_string(split.dh), "--moi", std::to_string(split.moi), "--onvif",
                     std::to_string(split.onvif), "--subnet", subnet, "--jitter", std::to_string(jitter),
                     "--seed", std::to_string(1000 + segment), "--ready-file", m_ready});
        std::stringstream more(extra);
        for (std::string word; more >> word;) argv.push_back(word);
        m_pid = Spawn(argv, dir + "/bench-cam" + std::to_string(segment) + ".log", false);
        // Each ONVIF camera's address is given to the interface before the simulator is ready.
        const auto until = Clock::now() + 10s + split.onvif * 5ms;
        struct stat info {};
        while (stat(m_ready.c_str(), &info) != 0) {
            if (Clock::now() > until || waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                Die("korvane-camsim in segment " + std::to_string(segment) + " did not start (see " + dir +
                    "/bench-cam" + std::to_string(segment) + ".log)");
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    ~Camsim() {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    Camsim(const Camsim&) = delete;
    Camsim& operator=(const Camsim&) = delete;

private:
    pid_t m_pid = -1;
    std::string m_ready;
};

// The index into `subnets` is the segment number. LabTopology makes sure there is exactly one
// entry per segment, so users index it without a check.
struct Topology {
    int segments = 0;
    std::vector<std::string> subnets;  // per segment: the cameras' subnet, A.B.C.D/LEN
};

// Outside the lab KORVANE_LAB_SEGMENTS is unset, atoi("") gives 0, and the check for at least one
// segment ends the program.
Topology LabTopology(const std::string& subnetList) {
    Topology topology;
    topology.segments = std::atoi(Env("KORVANE_LAB_SEGMENTS").c_str());
    std::stringstream in(subnetList);
    for (std::string s; std::getline(in, s, ',');) topology.subnets.push_back(s);
    if (topology.segments < 1) Die("run me inside scripts/lab.sh with at least one --seg");
    if (static_cast<int>(topology.subnets.size()) != topology.segments)
        Die("give one --subnets entry per segment");
    return topology;
}

// Which protocols the N cameras speak: "dh+moi" (half each), "onvif" (all) or "all" (a third each).
std::string g_mix = "dh+moi";

// What a program's row says of the cameras when they are not DH and MO_I only.
std::string MixTag() {
    return g_mix == "onvif" ? " (ONVIF cameras)" : g_mix == "all" ? " (a third each)" : "";
}

// Cameras per segment: each protocol's share spread as evenly as it goes; the earlier protocol
// (DH, then MO_I) and the earlier segment take the odd ones.
std::vector<CameraSplit> Spread(int n, int segments) {
    int dh = 0, moi = 0, onvif = 0;
    if (g_mix == "onvif") {
        onvif = n;
    } else if (g_mix == "all") {
        dh = (n + 2) / 3;
        moi = (n + 1) / 3;
        onvif = n / 3;
    } else {
        dh = (n + 1) / 2;
        moi = n / 2;
    }
    const auto share = [segments](int total, int k) {
        return total / segments + (k < total % segments ? 1 : 0);
    };
    std::vector<CameraSplit> split(static_cast<std::size_t>(segments));
    for (int k = 0; k < segments; ++k) split[k] = {share(dh, k), share(moi, k), share(onvif, k)};
    return split;
}

// When, after the first search datagram, the first datagram that reaches the last camera group
// leaves: DH goes first on slots 0..n-1, MO_I starts when the DH search has ended.
int FloorMs(const std::vector<CameraSplit>& split, int addresses) {
    int floor = 0;
    const int dhSearch = 2 * (kPauseMs * addresses + kPauseMs);
    for (int k = 0; k < static_cast<int>(split.size()); ++k) {
        if (split[k].dh > 0) floor = std::max(floor, kPauseMs * k);
        if (split[k].moi > 0) floor = std::max(floor, dhSearch + kPauseMs * k);
    }
    return floor;
}

// lastRowMs stays 0 if no row appeared, and fromHelper stays 0 for the naive scanner, which leaves
// the helper note out of the table.
struct ScanResult {
    std::size_t rows = 0;
    double lastRowMs = 0;
    long long delivered = 0;
    long long dropped = 0;
    std::uint64_t fromHelper = 0;
};

// One search with the device list core, as korvane-cli runs it.
ScanResult Scan(std::size_t expected, int settleMs) {
    texts::UiTextTable table{};
    texts::FillUiTexts(table, 2);
    core::DeviceListOptions options;
    if (g_subnetTable == "fresh") options.subnetAddresses = platform::SystemAddressSource();
    if (g_subnetTable == "watched") options.subnetAddresses = platform::WatchedSystemAddressSource();
    core::DeviceList list(table, options);
    std::atomic<long long> lastRow{0};
    Clock::time_point t0;
    list.SetRowsAddedNotifier([&] {
        const long long now =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        long long seen = lastRow.load();
        while (now > seen && !lastRow.compare_exchange_weak(seen, now)) {
        }
    });
    list.OpenChannels();
    const UdpCounters before = ReadUdpCounters();
    t0 = Clock::now();
    list.Search();
    // Both passes of both searches are out; every reply is due within the jitter. Past that,
    // wait until the list is complete or the settle time is over.
    const auto searched = Clock::now();
    while (Clock::now() - searched < std::chrono::milliseconds(settleMs)) {
        if (list.RowCount() >= expected && Clock::now() - searched > std::chrono::milliseconds(settleMs / 4))
            break;
        std::this_thread::sleep_for(2ms);
    }
    const UdpCounters after = ReadUdpCounters();
    ScanResult result;
    result.rows = list.RowCount();
    result.lastRowMs = static_cast<double>(lastRow.load()) / 1000.0;
    result.delivered = after.inDatagrams - before.inDatagrams;
    // InErrors counts the datagrams dropped for a full receive buffer (RcvbufErrors) among others.
    result.dropped = after.inErrors - before.inErrors;
    for (const auto& slot : list.Account().slots) result.fromHelper += slot.counts.fromHelper;
    list.Close();
    return result;
}

// A naive scanner, for comparison: per local address a DH and
// an MO_I socket with 8 KiB receive buffers, and one thread that sends the paced searches and, in
// their pauses, receives, validates, converts, scans every row for a duplicate and reads the
// address table afresh for the subnet test of every new camera.
ScanResult NaiveScan(std::size_t expected, int settleMs) {
    const auto table = platform::SystemAddressSource()->Fetch();
    if (!table) Die("no address table");
    std::vector<platform::AddressRow> local;
    for (const auto& row : *table) {
        if (platform::FormatDottedQuad(row.address) != "127.0.0.1" && local.size() < 5) local.push_back(row);
    }
    struct Socket {
        int fd = -1;
        bool dh = true;
        platform::AddressRow row;
    };
    std::vector<Socket> sockets;
    for (const bool dh : {true, false}) {
        for (const auto& row : local) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int one = 1, size = 8192;
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) Die("bind failed");
            sockets.push_back({fd, dh, row});
        }
    }
    const auto dhSearch = dh::BuildDhSearchRequest();
    const auto moiSearch = moi::BuildMoiSearchRequest();
    const int n = static_cast<int>(local.size());
    struct Send {
        int at;
        std::size_t socket;
    };
    std::vector<Send> plan;
    for (int protocol = 0; protocol < 2; ++protocol) {
        const int start = protocol * 2 * (kPauseMs * n + kPauseMs);
        for (int pass = 0; pass < 2; ++pass) {
            for (int k = 0; k < n; ++k) {
                plan.push_back({start + pass * (kPauseMs * n + kPauseMs) + kPauseMs * k,
                                static_cast<std::size_t>(protocol * n + k)});
            }
        }
    }
    std::vector<std::string> rows;
    long long lastRowUs = 0;
    std::vector<pollfd> watched;
    for (const auto& socket : sockets) watched.push_back({socket.fd, POLLIN, 0});
    std::uint8_t buffer[transport::kReceiveBufferSize];

    const UdpCounters before = ReadUdpCounters();
    const auto t0 = Clock::now();
    const auto elapsedMs = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    };
    const int searchEnd = 4 * (kPauseMs * n + kPauseMs);
    std::size_t next = 0;
    for (;;) {
        const int now = elapsedMs();
        while (next < plan.size() && plan[next].at <= now) {
            const Socket& socket = sockets[plan[next].socket];
            const auto& datagram = socket.dh ? std::vector<std::uint8_t>(dhSearch.begin(), dhSearch.end())
                                             : std::vector<std::uint8_t>(moiSearch.begin(), moiSearch.end());
            platform::SendThrough(socket.fd, 0xFFFFFFFF, socket.dh ? dh::kDhPort : moi::kMoiPort,
                                  datagram.data(), datagram.size(), socket.row.address,
                                  static_cast<int>(socket.row.interfaceIndex));
            ++next;
        }
        const int end = searchEnd + settleMs;
        if (now >= end || (now > searchEnd + settleMs / 4 && rows.size() >= expected)) break;
        const int until = next < plan.size() ? plan[next].at : std::min(end, now + 2);
        if (poll(watched.data(), watched.size(), std::max(0, until - now)) <= 0) continue;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (!(watched[i].revents & POLLIN)) continue;
            std::fill(std::begin(buffer), std::end(buffer), std::uint8_t{0});
            const ssize_t got = recv(watched[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) continue;
            const auto reply = sockets[i].dh
                                   ? dh::ValidateDhDatagram(buffer, static_cast<std::size_t>(got))
                                   : moi::ValidateMoiDatagram(buffer, static_cast<std::size_t>(got));
            if (!reply || (sockets[i].dh && reply->command != dh::kDhSearchReply)) continue;
            const device::DeviceRecord record = sockets[i].dh ? device::RecordFromBytes(reply->payload)
                                                              : moi::MoiReplyToRecord(reply->payload);
            const std::string_view ip = device::ReadText(record.ip);
            if (std::find(rows.begin(), rows.end(), ip) != rows.end()) continue;
            [[maybe_unused]] const bool same = core::InLocalSubnet(platform::SystemAddressSource()->Fetch(),
                                                                   ip, device::ReadText(record.mask));
            rows.emplace_back(ip);
            lastRowUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        }
    }
    const UdpCounters after = ReadUdpCounters();
    for (const auto& socket : sockets) close(socket.fd);
    ScanResult result;
    result.rows = rows.size();
    result.lastRowMs = static_cast<double>(lastRowUs) / 1000.0;
    result.delivered = after.inDatagrams - before.inDatagrams;
    result.dropped = after.inErrors - before.inErrors;
    return result;
}

// Takes a copy because it sorts. An even count gives the mean of the middle two: {10, 20, 40, 50}
// gives 30. The list must not be empty, which RunScans keeps by repeating at least once.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

void RunScans(const Topology& topology, const std::string& camsim, const std::vector<int>& counts,
              const std::vector<int>& jitters, int repeat, const std::string& camsimExtra) {
    const auto addresses = static_cast<int>(topology.segments);
    int granted = 0;
    if (g_naive) {
        granted = 2 * 8192;
    } else {
        transport::SearchChannel probe;
        probe.Open(dh::kDhChannel);
        granted = probe.ReceiveBufferSize(0);
    }
    if (g_header) {
        std::printf(
            "| setup | addresses | N | replies | receive buffer | searches listing all | listed ÷ N (worst) "
            "| "
            "last row ms (median) | "
            "floor ms | above floor ms (median) | replies delivered (mean) | replies dropped (mean) |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    }
    std::fflush(stdout);
    for (const int jitter : jitters) {
        for (const int n : counts) {
            const auto split = Spread(n, topology.segments);
            std::vector<std::unique_ptr<Camsim>> cams;
            for (int k = 0; k < topology.segments && !g_externalCamsims; ++k) {
                if (split[k].Total() == 0) continue;
                cams.push_back(
                    std::make_unique<Camsim>(camsim, k, split[k], topology.subnets[k], jitter, camsimExtra));
            }
            for (int k = 0; k < topology.segments && g_externalCamsims; ++k) {
                const std::string ready =
                    Env("KORVANE_LAB_DIR") + "/bench-cam" + std::to_string(k) + ".ready";
                const auto until = Clock::now() + 60s;
                struct stat info {};
                while (stat(ready.c_str(), &info) != 0) {
                    if (Clock::now() > until) Die(ready + " did not appear");
                    std::this_thread::sleep_for(5ms);
                }
            }
            const int floor = FloorMs(split, addresses);
            std::vector<double> last, above;
            std::size_t worst = static_cast<std::size_t>(n);
            long long delivered = 0, dropped = 0;
            std::uint64_t fromHelper = 0;
            int complete = 0;
            for (int r = 0; r < repeat; ++r) {
                const ScanResult result = g_naive ? NaiveScan(static_cast<std::size_t>(n), jitter + 1000)
                                                  : Scan(static_cast<std::size_t>(n), jitter + 1000);
                worst = std::min(worst, result.rows);
                if (result.rows == static_cast<std::size_t>(n)) ++complete;
                last.push_back(result.lastRowMs);
                above.push_back(result.lastRowMs - floor);
                delivered += result.delivered;
                dropped += result.dropped;
                fromHelper += result.fromHelper;
            }
            // Whether the capture helper ran: the replies it saw, per search.
            const std::string tag =
                fromHelper ? g_tag + " (helper saw " +
                                 std::to_string(fromHelper / static_cast<std::uint64_t>(repeat)) + ")"
                           : g_tag;
            std::printf("| %s | %d | %d | %s | %d | %d/%d | %.3f | %.1f | %d | %.1f | %lld | %lld |\n",
                        tag.c_str(), addresses, n,
                        jitter ? ("0..+" + std::to_string(jitter) + " ms").c_str() : "burst", granted,
                        complete, repeat, static_cast<double>(worst) / n, Median(last), floor, Median(above),
                        delivered / repeat, dropped / repeat);
            std::fflush(stdout);
        }
    }
}

struct Cost {
    double cpuSeconds = 0;
    long maxRssKib = 0;
    long long delivered = 0;
    long long dropped = 0;
    std::string output;
};

Cost MeasureProgram(const std::vector<std::string>& argv) {
    const std::string out = Env("KORVANE_LAB_DIR") + "/bench-program.out";
    const UdpCounters before = ReadUdpCounters();
    const pid_t pid = Spawn(argv, out, true);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would mix in the
    // simulators reaped earlier.
    if (wait4(pid, &status, 0, &usage) != pid) Die("wait4 failed");
    const UdpCounters after = ReadUdpCounters();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die(argv[0] + " failed; see " + out);
    Cost cost;
    cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Linux gives ru_maxrss in KiB; RunCosts divides by 1024 for MiB.
    cost.maxRssKib = usage.ru_maxrss;
    cost.delivered = after.inDatagrams - before.inDatagrams;
    cost.dropped = after.inErrors - before.inErrors;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    cost.output = text.str();
    return cost;
}

// The program's messages on stderr share its output file; they start with the program's name.
std::size_t CsvRows(const std::string& csv) {
    std::size_t lines = 0;
    std::stringstream in(csv);
    for (std::string line; std::getline(in, line);) lines += line.rfind("korvane-cli:", 0) == 0 ? 0 : 1;
    // One line is the CSV header: a message, the header and three rows count as 4 lines and give
    // 3. The test keeps an empty output from wrapping around below zero.
    return lines > 0 ? lines - 1 : 0;
}

std::vector<std::string> Messages(const std::string& output) {
    std::vector<std::string> messages;
    std::stringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("korvane-cli:", 0) == 0) messages.push_back(line);
    }
    return messages;
}

// JSON: one object per row, each with its "ip"; a table: a header line and one line per row.
std::size_t JsonRows(const std::string& json) {
    std::size_t rows = 0;
    for (std::size_t at = json.find("\"ip\""); at != std::string::npos; at = json.find("\"ip\"", at + 1))
        ++rows;
    return rows;
}

std::size_t WindowRows(const std::string& output) {
    // Reads the number behind the first "rows=", so "rows=64" gives 64; the 5 is the length of
    // that text. Output without it counts as no rows.
    const auto at = output.find("rows=");
    return at == std::string::npos ? 0 : static_cast<std::size_t>(std::atol(output.c_str() + at + 5));
}

void RunCosts(const Topology& topology, const std::string& camsim, const std::vector<int>& counts,
              const std::string& cli, const std::string& window, double wait, const std::string& camsimExtra,
              const std::string& formats) {
    struct Program {
        std::string name;
        std::vector<std::string> argv;
        std::size_t (*rows)(const std::string&);
    };
    std::vector<Program> programs;
    std::stringstream wanted(formats);
    for (std::string format; std::getline(wanted, format, ',');) {
        const std::string name =
            (formats == "csv" ? "korvane-cli scan" : "korvane-cli scan --format " + format) + MixTag();
        programs.push_back({name,
                            {cli, "scan", "--wait", std::to_string(wait), "--format", format},
                            format == "json" ? &JsonRows : &CsvRows});
    }
    if (!window.empty()) {
        programs.push_back(
            {"window (offscreen)" + MixTag(), {window, "--wait", std::to_string(wait)}, &WindowRows});
    }
    if (g_header) {
        std::printf(
            "| program | N | rows | CPU s | peak RSS MiB | replies delivered | replies dropped | "
            "CPU µs per reply above N=0 |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
    }
    std::fflush(stdout);
    std::vector<std::string> said;
    for (const auto& program : programs) {
        double baseline = -1;
        for (const int n : counts) {
            const auto split = Spread(n, topology.segments);
            std::vector<std::unique_ptr<Camsim>> cams;
            for (int k = 0; k < topology.segments; ++k) {
                if (split[k].Total() == 0) continue;
                cams.push_back(
                    std::make_unique<Camsim>(camsim, k, split[k], topology.subnets[k], 0, camsimExtra));
            }
            const Cost cost = MeasureProgram(program.argv);
            if (n == 0) baseline = cost.cpuSeconds;
            char perReply[32] = "-";
            // Below a few hundred replies the difference drowns in the noise of start-up and exit.
            if (n > 0 && baseline >= 0 && cost.delivered >= 500) {
                std::snprintf(perReply, sizeof perReply, "%.1f",
                              (cost.cpuSeconds - baseline) * 1e6 / static_cast<double>(cost.delivered));
            }
            std::printf("| %s | %d | %zu | %.3f | %.1f | %lld | %lld | %s |\n", program.name.c_str(), n,
                        program.rows(cost.output), cost.cpuSeconds,
                        static_cast<double>(cost.maxRssKib) / 1024.0, cost.delivered, cost.dropped, perReply);
            std::fflush(stdout);
            for (const std::string& message : Messages(cost.output)) {
                said.push_back("N = " + std::to_string(n) + ": `" + message + "`");
            }
        }
    }
    if (!said.empty()) std::printf("\nOn stderr:\n\n");
    for (const std::string& line : said) std::printf("- %s\n", line.c_str());
    std::fflush(stdout);
}

void Usage() {
    std::printf(
        "korvane-scanbench [--counts 1,16,...] [--jitters 0,200] [--repeat R] --subnets A/L,... --camsim "
        "PATH\n"
        "                  [--camsim-args 'ARGS'] [--subnet-table default|fresh|watched]\n"
        "                  [--tag TEXT] [--no-header] [--camsim-cpus LIST] [--naive] [--formats "
        "csv,json,table] [--mix dh+moi|onvif|all] [--cost --cli PATH "
        "[--window "
        "PATH] [--wait S]]\n"
        "                  [--external-camsims]   (simulators started by lab.sh --cam, see "
        "g_externalCamsims)\n"
        "Runs inside scripts/lab.sh, one --subnets entry (the cameras' subnet) per lab segment.\n");
}

}  // namespace

int main(int argc, char** argv) {
    korvane::netnsguard::RequirePrivateNetworkNamespace(argv[0]);
    std::string counts = "1,16,64,254,1000", jitters = "0,200", subnets, camsim, cli, window, camsimExtra;
    std::string formats = "csv";
    int repeat = 3;
    double wait = 1.0;
    bool cost = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Die(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--counts")
            counts = next();
        else if (arg == "--jitters")
            jitters = next();
        else if (arg == "--repeat")
            repeat = std::max(1, std::stoi(next()));
        else if (arg == "--subnets")
            subnets = next();
        else if (arg == "--camsim")
            camsim = next();
        else if (arg == "--camsim-args")
            camsimExtra = next();
        else if (arg == "--subnet-table")
            g_subnetTable = next();
        else if (arg == "--tag")
            g_tag = next();
        else if (arg == "--no-header")
            g_header = false;
        else if (arg == "--camsim-cpus")
            g_camsimCpus = next();
        else if (arg == "--naive")
            g_naive = true;
        else if (arg == "--external-camsims")
            g_externalCamsims = true;
        else if (arg == "--cost")
            cost = true;
        else if (arg == "--cli")
            cli = next();
        else if (arg == "--window")
            window = next();
        else if (arg == "--wait")
            wait = std::stod(next());
        else if (arg == "--formats")
            formats = next();
        else if (arg == "--mix")
            g_mix = next();
        else if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else {
            Usage();
            return 2;
        }
    }
    if (camsim.empty()) Die("--camsim is needed");
    if (g_mix != "dh+moi" && g_mix != "onvif" && g_mix != "all") Die("--mix wants dh+moi, onvif or all");
    if (g_mix != "dh+moi" && !cost)
        Die("--mix onvif and all are for --cost: the searches count DH and MO_I rows");
    if (g_subnetTable != "default" && g_subnetTable != "fresh" && g_subnetTable != "watched") {
        Die("--subnet-table wants default, fresh or watched");
    }
    const Topology topology = LabTopology(subnets);
    if (cost) {
        if (cli.empty()) Die("--cost needs --cli");
        RunCosts(topology, camsim, IntList(counts), cli, window, wait, camsimExtra, formats);
    } else {
        RunScans(topology, camsim, IntList(counts), IntList(jitters), repeat, camsimExtra);
    }
    return 0;
}
