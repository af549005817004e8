#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/camsim/OnvifDevice.h"

namespace korvane::camsim {

// A small HTTP/1.1 server on the simulator's poll loop: one request per connection, answered and
// closed; bounded in connections, request size and idle time.
class HttpServer {
public:
    using Clock = std::chrono::steady_clock;
    struct Peer {
        std::uint32_t local = 0;  // host order
        std::uint16_t localPort = 0;
        std::uint32_t remote = 0;
        std::uint16_t remotePort = 0;
    };
    struct Reply {
        std::string bytes;
        int delayMs = 0;
        // Runs once the reply is written out and the connection closed.
        std::function<void()> after;
    };
    using Handler = std::function<Reply(const Peer&, const HttpRequest&)>;

    explicit HttpServer(Handler handler) : m_handler(std::move(handler)) {}
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 0.0.0.0:port unless it already does; 0 or the error number.
    int Listen(std::uint16_t port);
    void AppendPollFds(std::vector<pollfd>& fds) const;
    // Handles what poll reported for the entries that AppendPollFds added from `first` on.
    void Process(const std::vector<pollfd>& fds, std::size_t first);
    // Milliseconds until a delayed reply is due or an idle connection times out; -1 for none.
    int TimeoutMs() const;

private:
    struct Connection {
        int fd = -1;
        Peer peer;
        std::string in;
        std::string out;
        std::size_t written = 0;
        bool answered = false;
        Clock::time_point sendAt;
        Clock::time_point deadline;
        std::function<void()> after;
    };

    void Accept(int listener);
    void Read(Connection& connection);
    void Write(Connection& connection);
    void Close(Connection& connection);

    Handler m_handler;
    std::vector<std::pair<std::uint16_t, int>> m_listeners;
    std::vector<Connection> m_connections;
};

}  // namespace korvane::camsim
