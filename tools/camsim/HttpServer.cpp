/*
 * Serves HTTP without threads or blocking, driven by the caller's poll loop. AppendPollFds adds
 * the listeners and then the connections, and Process reads the results back by position, so
 * neither list may change between the two calls. A connection carries one request and one reply:
 * Read collects and parses, the handler makes the reply, Write sends it once its time has come,
 * and the connection closes.
 */
#include "tools/camsim/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvane::camsim {

namespace {

constexpr std::size_t kMaxConnections = 128;
// Counted from the accept and not extended by arriving data, so a client that sends its request
// byte by byte is cut off too.
constexpr auto kIdleLimit = std::chrono::seconds(10);

}  // namespace

HttpServer::~HttpServer() {
    for (auto& connection : m_connections) close(connection.fd);
    for (const auto& [port, fd] : m_listeners) close(fd);
}

// Returns 0 or the errno of the failed step. A port already listened on counts as success, so
// several cameras can share it.
int HttpServer::Listen(std::uint16_t port) {
    for (const auto& listener : m_listeners) {
        if (listener.first == port) return 0;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || listen(fd, 64) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        close(fd);
        return error;
    }
    m_listeners.emplace_back(port, fd);
    return 0;
}

void HttpServer::AppendPollFds(std::vector<pollfd>& fds) const {
    for (const auto& listener : m_listeners) fds.push_back({listener.second, POLLIN, 0});
    const auto now = Clock::now();
    for (const auto& connection : m_connections) {
        // A reply held back for its delay waits for the clock, not for the socket.
        short events = POLLIN;
        if (connection.answered) events = connection.sendAt <= now ? POLLOUT : 0;
        fds.push_back({connection.fd, events, 0});
    }
}

// The entry at first has to be the first one that AppendPollFds added.
void HttpServer::Process(const std::vector<pollfd>& fds, std::size_t first) {
    std::size_t index = first;
    // Accepting waits until the end: a new connection in m_connections could move the others and
    // would have no entry in fds.
    std::vector<int> ready;
    for (const auto& listener : m_listeners) {
        if (index < fds.size() && fds[index].revents) ready.push_back(listener.second);
        ++index;
    }
    const std::size_t known = m_connections.size();
    const auto now = Clock::now();
    for (std::size_t i = 0; i < known && index < fds.size(); ++i, ++index) {
        Connection& connection = m_connections[i];
        const short events = fds[index].revents;
        if (connection.answered) {
            if (connection.sendAt <= now && (events & (POLLOUT | POLLERR | POLLHUP))) Write(connection);
        } else if (events) {
            Read(connection);
        }
        // The deadline covers waiting for a request; an answered connection may be held longer by
        // its reply's delay.
        if (connection.fd >= 0 && !connection.answered && now > connection.deadline) Close(connection);
    }
    // A delayed reply whose time came while poll waited on something else.
    for (Connection& connection : m_connections) {
        // Only replies not yet begun are started here; a partly sent one waits for the socket to
        // become writable.
        if (connection.fd >= 0 && connection.answered && connection.sendAt <= now && connection.written == 0)
            Write(connection);
    }
    // The actions are moved out before their connections are erased and run last, when no loop is
    // using the lists any more. They run once the connection is closed, even if the reply could
    // not be sent in full.
    std::vector<std::function<void()>> afterwards;
    for (Connection& connection : m_connections) {
        if (connection.fd < 0 && connection.after) afterwards.push_back(std::move(connection.after));
    }
    std::erase_if(m_connections, [](const Connection& c) { return c.fd < 0; });
    for (const int listener : ready) Accept(listener);
    for (auto& after : afterwards) after();
}

int HttpServer::TimeoutMs() const {
    if (m_connections.empty()) return -1;
    const auto now = Clock::now();
    auto next = Clock::time_point::max();
    for (const auto& connection : m_connections) {
        next = std::min(next, connection.answered ? connection.sendAt : connection.deadline);
    }
    // Rounded up, because rounding 0.3 ms down to 0 would make the loop spin until the time is
    // reached.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

void HttpServer::Accept(int listener) {
    for (;;) {
        sockaddr_in remote{};
        socklen_t length = sizeof remote;
        const int fd =
            accept4(listener, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // Above the limit a connection is accepted and closed at once; left in the queue, it would
        // keep the listener readable and wake poll again and again.
        if (m_connections.size() >= kMaxConnections) {
            close(fd);
            continue;
        }
        sockaddr_in local{};
        length = sizeof local;
        // The listener is bound to all addresses, so only the connection's local address tells the
        // handler which one the client called.
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        Connection connection;
        connection.fd = fd;
        connection.peer = {ntohl(local.sin_addr.s_addr), ntohs(local.sin_port), ntohl(remote.sin_addr.s_addr),
                           ntohs(remote.sin_port)};
        connection.deadline = Clock::now() + kIdleLimit;
        m_connections.push_back(std::move(connection));
    }
}

void HttpServer::Read(Connection& connection) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            Close(connection);
            return;
        }
        if (n < 0) break;
        connection.in.append(buffer, static_cast<std::size_t>(n));
        // Bounds the memory one connection can take; the last read may overshoot by up to one
        // buffer.
        if (connection.in.size() > kMaxHeaderBytes + kMaxBodyBytes + 4) break;
    }
    bool bad = false;
    std::size_t used = 0;
    const auto request = ParseHttpRequest(connection.in, &bad, &used);
    if (bad) {
        HttpResponse response;
        response.status = 400;
        connection.out = response.Serialize();
        connection.answered = true;
        connection.sendAt = Clock::now();
        return;
    }
    // The request is still incomplete: what has arrived stays in the buffer, and parsing starts
    // over when more comes.
    if (!request) return;
    Reply reply = m_handler(connection.peer, *request);
    connection.out = std::move(reply.bytes);
    connection.after = std::move(reply.after);
    connection.answered = true;
    // The handler has already run by now; the delay holds back only its finished bytes.
    connection.sendAt = Clock::now() + std::chrono::milliseconds(reply.delayMs);
}

void HttpServer::Write(Connection& connection) {
    while (connection.written < connection.out.size()) {
        const ssize_t n = send(connection.fd, connection.out.data() + connection.written,
                               connection.out.size() - connection.written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // The socket's buffer is full; written keeps the place, and a later Process goes on from
        // there.
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) break;
        connection.written += static_cast<std::size_t>(n);
    }
    shutdown(connection.fd, SHUT_WR);
    Close(connection);
}

// Only marks the connection, since callers still hold references into the list; Process erases it
// afterwards.
void HttpServer::Close(Connection& connection) {
    close(connection.fd);
    connection.fd = -1;
}

}  // namespace korvane::camsim
