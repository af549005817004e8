#include "tests/channel/ChannelLab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "discovery/PacketInfo.h"

extern char** environ;

namespace korvane::channeltest {

namespace {

// With inet_ntop, not the discovery layer's formatter, so that a fault there cannot hide here.
std::string AddressText(std::uint32_t hostOrder) {
    const in_addr address{htonl(hostOrder)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace

std::string Hex(const std::uint8_t* data, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xF]);
    }
    return out;
}

std::string LabDir() {
    const char* dir = std::getenv("KORVANE_LAB_DIR");
    return dir ? dir : "/tmp";
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
}

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool ParseLogLine(const std::string& text, LogLine& line) {
    std::istringstream in(text);
    std::string field;
    int seen = 0;
    while (in >> field) {
        const auto eq = field.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = field.substr(0, eq);
        const std::string value = field.substr(eq + 1);
        if (key == "t") {
            line.t = std::stoll(value);
        } else if (key == "if") {
            line.iface = value;
        } else if (key == "src") {
            const auto colon = value.rfind(':');
            line.src = value.substr(0, colon);
            line.srcPort = static_cast<unsigned>(std::stoul(value.substr(colon + 1)));
        } else if (key == "dst") {
            line.dst = value;
        } else if (key == "len") {
            line.len = std::stoul(value);
        } else if (key == "hex") {
            line.hex = value;
        }
        ++seen;
    }
    return seen == 6;
}

std::atomic<int> g_camsimCount{0};

}  // namespace

CamSim::CamSim(int segment, std::vector<std::string> arguments) {
    const std::string stem = LabDir() + "/camsim" + std::to_string(g_camsimCount++);
    m_logPath = stem + ".log";
    const std::string readyPath = stem + ".ready";
    const std::string outputPath = stem + ".out";
    std::vector<std::string> command = {Env("KORVANE_LABEXEC"), std::to_string(segment),
                                        Env("KORVANE_BUILD_DIR") + "/tools/korvane-camsim"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {"--log", m_logPath, "--ready-file", readyPath});
    std::vector<char*> argv;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        m_failure = "cannot start " + command[0] + ": " + std::strerror(spawned);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat info {};
        if (stat(readyPath.c_str(), &info) == 0) {
            m_started = true;
            return;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            std::ifstream output(outputPath);
            std::stringstream text;
            text << output.rdbuf();
            m_failure = "korvane-camsim ended early: " + text.str();
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
    m_failure = "korvane-camsim did not get ready";
}

CamSim::~CamSim() {
    Stop();
}

void CamSim::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

void CamSim::Signal(int signal) const {
    if (m_pid > 0) kill(m_pid, signal);
}

std::vector<LogLine> CamSim::Log() const {
    std::vector<LogLine> lines;
    std::ifstream file(m_logPath);
    std::string text;
    while (std::getline(file, text)) {
        LogLine line;
        if (ParseLogLine(text, line)) lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<LogLine> CamSim::WaitForLog(const std::function<bool(const std::vector<LogLine>&)>& predicate,
                                        std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto lines = Log();
        if (predicate(lines) || std::chrono::steady_clock::now() >= deadline) return lines;
        std::this_thread::sleep_for(10ms);
    }
}

std::int32_t ReplyCollector::Callback(std::uint16_t command, std::int32_t length, const std::uint8_t* payload,
                                      void* context, std::int32_t socketIndex) {
    auto* self = static_cast<ReplyCollector*>(context);
    Reply reply;
    reply.command = command;
    reply.length = length;
    reply.socketIndex = socketIndex;
    reply.at = std::chrono::steady_clock::now();
    const std::size_t readable = command == 1 ? 65 : 320;
    reply.payload.assign(payload, payload + readable);
    if (command == 1) {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", payload[34], payload[35], payload[36], payload[37]);
        reply.ip = text;
    } else {
        reply.ip.assign(reinterpret_cast<const char*>(payload),
                        strnlen(reinterpret_cast<const char*>(payload), 16));
    }
    {
        std::lock_guard lock(self->m_mutex);
        self->m_replies.push_back(reply);
    }
    self->m_changed.notify_all();
    if (self->onReply) self->onReply(reply);
    return 0;
}

std::vector<Reply> ReplyCollector::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_replies;
}

std::size_t ReplyCollector::Count() const {
    std::lock_guard lock(m_mutex);
    return m_replies.size();
}

bool ReplyCollector::WaitForCount(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_replies.size() >= count; });
}

Capture::Capture(std::uint16_t port) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    const int on = 1;
    setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    const int buffer = 4 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

Capture::~Capture() {
    if (m_fd >= 0) close(m_fd);
}

std::vector<Captured> Capture::Drain(std::chrono::milliseconds quiet) {
    std::vector<Captured> out;
    if (m_fd < 0) return out;
    for (;;) {
        pollfd watched{m_fd, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(quiet.count())) <= 0) return out;
        std::uint8_t buffer[2048];
        discovery::DatagramArrival arrival;
        const auto n = discovery::ReceiveWithArrival(m_fd, buffer, sizeof buffer, 0, &arrival);
        if (!n) return out;
        Captured item;
        item.src = AddressText(arrival.source);
        item.srcPort = arrival.sourcePort;
        item.dst = AddressText(arrival.destination);
        item.data.assign(buffer, buffer + *n);
        out.push_back(std::move(item));
    }
}

void SendDatagram(const std::string& address, std::uint16_t port, const std::vector<std::uint8_t>& data) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &destination.sin_addr);
    sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
           sizeof destination);
    close(fd);
}

std::vector<std::uint8_t> DhReplyWithIp(const std::string& ip) {
    std::vector<std::uint8_t> datagram(324, 0);
    datagram[0] = 0x44;
    datagram[1] = 0x48;
    datagram[2] = 0x01;
    datagram[3] = 0x08;
    std::memcpy(datagram.data() + 4, ip.data(), std::min<std::size_t>(ip.size(), 15));
    return datagram;
}

}  // namespace korvane::channeltest
