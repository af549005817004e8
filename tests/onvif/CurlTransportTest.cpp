#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocols/onvif/OnvifClient.h"
#include "tests/onvif/OnvifAnswers.h"
#include "tests/onvif/OnvifTestSupport.h"
#include "transport/HttpTransport.h"

// The libcurl transport against a small HTTP/1.1 server on the lab's loopback: one connection at a
// time, one request per connection, the answer chosen by the request's path.
namespace korvane::transport {
namespace {

using onviftest::CountingRandom;

class TinyServer {
public:
    TinyServer() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address has port 0, so the kernel picks a free one and getsockname reads it back
        // into the same structure. The socket listens before the thread starts, so a client can
        // connect as soon as the constructor returns. On a failure no thread is started, which the
        // destructor allows for.
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listen, 16) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "the test server cannot listen";
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~TinyServer() {
        m_stop = true;
        // The join comes before m_held is read, because until then the server thread may still add
        // to it.
        if (m_thread.joinable()) m_thread.join();
        for (const int fd : m_held) close(fd);
        if (m_listen >= 0) close(m_listen);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::string> Paths() {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }
    std::string LastRequest() {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // Waiting in steps of 50 ms lets an idle thread notice m_stop soon, where a plain
            // accept could block forever.
            if (poll(&p, 1, 50) <= 0) continue;
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // A client that stops in the middle of its request holds up the only server thread for
            // at most 5 seconds per read.
            timeval limit{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            Serve(fd);
        }
    }

    // Each extra header must bring its own line end, because the blank line that closes the
    // headers follows directly.
    static std::string Response(const std::string& status, const std::string& body,
                                const std::string& extraHeaders = {}) {
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

    void Serve(int fd) {
        std::string request;
        char buffer[4096];
        std::size_t headerEnd = std::string::npos;
        std::size_t contentLength = 0;
        while (true) {
            if (headerEnd == std::string::npos &&
                (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
                const auto at = request.find("Content-Length: ");
                // The name with its colon and space is 16 characters long, and stoul stops at the
                // line end. A match beyond the headers would be body text and is ignored; without
                // the header the body counts as empty.
                if (at != std::string::npos && at < headerEnd)
                    contentLength = std::stoul(request.substr(at + 16));
            }
            // The 4 is the blank line's "\r\n\r\n". For the body "<x/>" the request is complete at
            // headerEnd + 8 bytes.
            if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + contentLength) break;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(fd);
                return;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // Skips "POST ", 5 characters, and stops at the next space: in "POST /ok HTTP/1.1" that
        // space is at 8, so 3 characters are taken, "/ok".
        const std::string path = request.substr(5, request.find(' ', 5) - 5);
        {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(path);
            m_last = request;
        }
        std::string answer;
        if (path == "/ok") {
            answer = Response("200 OK", onvifanswers::DeviceInformation());
        } else if (path == "/big") {
            answer = Response("200 OK", std::string(300 * 1024, 'x'));
        } else if (path == "/big-chunked") {
            answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            // 40 chunks of 0x2000 bytes make 327680 bytes with no length announced, so only
            // counting what arrives can reveal the size. The answer to /big announces its 307200
            // bytes up front.
            for (int i = 0; i < 40; ++i) answer += "2000\r\n" + std::string(0x2000, 'y') + "\r\n";
            answer += "0\r\n\r\n";
        } else if (path == "/redirect") {
            answer = Response("302 Found", "", "Location: /ok\r\n");
        } else if (path == "/basic") {
            answer =
                Response("401 Unauthorized", "<html>401</html>", "WWW-Authenticate: Basic realm=\"IPC\"\r\n");
        } else if (path == "/onvif/device_service") {
            // Expected Authorization computed independently for these credentials, nonce and cnonce.
            const bool authorized =
                request.find(
                    "Authorization: Digest username=\"admin\", realm=\"cam\", uri=\"/onvif/device_service\", "
                    "algorithm=SHA-256, nonce=\"abc123\", nc=00000001, "
                    "cnonce=\"000102030405060708090a0b0c0d0e0f\", "
                    "qop=auth, "
                    "response=\"c2a665e53a2ecc16f6470b87c4f8a5a4557dc58f1da56631515363daa8592a36\", "
                    "opaque=\"xyz\"\r\n") != std::string::npos;
            answer = authorized
                         ? Response("200 OK", onvifanswers::DeviceInformation())
                         : Response("401 Unauthorized", "",
                                    "WWW-Authenticate: Digest realm=\"cam\", qop=\"auth\", nonce=\"abc123\", "
                                    "algorithm=MD5\r\nWWW-Authenticate: Digest realm=\"cam\", qop=\"auth\", "
                                    "nonce=\"abc123\", algorithm=SHA-256, opaque=\"xyz\"\r\n");
        } else if (path == "/stall-after-headers") {
            // Announces 1000 bytes and sends 7. The connection is held open, so the client sees a
            // stall and not an early end.
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\npartial";
            send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            m_held.push_back(fd);
            return;
        } else {  // "/silent": the request is read, no answer ever comes
            m_held.push_back(fd);
            return;
        }
        // A client that gives up on a large answer may already have closed; without MSG_NOSIGNAL
        // that would raise SIGPIPE and end the whole test program.
        send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(fd);
    }

    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<int> m_held;  // only the server thread touches it until the join
    // Guards m_paths and m_last, which the server thread writes while a test may read them.
    std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::string m_last;
};

HttpRequest Soap(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.contentType = "application/soap+xml; charset=utf-8";
    request.body = util::SecretText("<x/>");
    return request;
}

TEST(CurlTransport, PostsAndReadsTheAnswer) {
    TinyServer server;
    // A proxy in the environment is not used (it names a closed port).
    setenv("http_proxy", "http://127.0.0.1:9/", 1);
    setenv("HTTP_PROXY", "http://127.0.0.1:9/", 1);
    HttpRequest request = Soap(server.Url("/ok"));
    request.headers.emplace_back("X-Test", "1");
    const auto result = MakeCurlTransport()->Post(request);
    // The environment belongs to the whole process, so it is restored before the first ASSERT,
    // which could leave the test early.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(200, result.value().status);
    EXPECT_EQ(onvifanswers::DeviceInformation(), result.value().body);
    const std::string sent = server.LastRequest();
    EXPECT_EQ(0u, sent.find("POST /ok HTTP/1.1\r\n"));
    EXPECT_NE(std::string::npos, sent.find("\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"));
    EXPECT_NE(std::string::npos, sent.find("\r\nX-Test: 1\r\n"));
    EXPECT_EQ(std::string::npos, sent.find("Expect:"));
    // The body must be the very end of the request: it is 4 characters long and so starts at size
    // - 4.
    EXPECT_EQ(sent.size() - 4, sent.find("<x/>"));
}

// One transport shared by several threads, as the pool's tasks share it.
TEST(CurlTransport, OneTransportManyThreads) {
    TinyServer server;
    const auto transport = MakeCurlTransport();
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    // 4 threads with 5 posts each make the 20 answers expected below. The server takes one
    // connection at a time, and the others wait in its listen queue of 16.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                const auto result = transport->Post(Soap(server.Url("/ok")));
                if (result && result.value().status == 200) ++answered;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(20, answered.load());
}

TEST(CurlTransport, RedirectIsNotFollowed) {
    TinyServer server;
    const auto result = MakeCurlTransport()->Post(Soap(server.Url("/redirect")));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(302, result.value().status);
    // The list of paths shows that no second request for /ok was made; the status alone would not
    // prove it.
    EXPECT_EQ(std::vector<std::string>{"/redirect"}, server.Paths());
}

TEST(CurlTransport, AnswersPastTheCapAreTooLarge) {
    TinyServer server;
    for (const char* path : {"/big", "/big-chunked"}) {
        const auto result = MakeCurlTransport()->Post(Soap(server.Url(path)));
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(transport::HttpErrorKind::TooLarge, result.error().kind)
            << path << ": " << result.error().text;
    }
}

TEST(CurlTransport, SilentCameraTimesOut) {
    TinyServer server;
    const auto transport =
        MakeCurlTransport(HttpLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(800)});
    for (const char* path : {"/silent", "/stall-after-headers"}) {
        const auto result = transport->Post(Soap(server.Url(path)));
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(transport::HttpErrorKind::Timeout, result.error().kind)
            << path << ": " << result.error().text;
    }
}

TEST(CurlTransport, UnreachableAndRefusedUrls) {
    const auto transport = MakeCurlTransport();
    // A closed port, and an address on the lab's segment that no host holds (connect limit 2 s).
    for (const char* url : {"http://127.0.0.1:9/", "http://192.168.1.77/onvif/device_service"}) {
        const auto result = transport->Post(Soap(url));
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(transport::HttpErrorKind::Unreachable, result.error().kind)
            << url << ": " << result.error().text;
    }
    for (const char* url : {"https://127.0.0.1/", "http://localhost/", "http://127.1/", "ftp://127.0.0.1/",
                            "http://127.0.0.1:0/", "http://127.0.0.1/a b"}) {
        const auto result = transport->Post(Soap(url));
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(transport::HttpErrorKind::Unreachable, result.error().kind) << url;
    }
}

TEST(CurlTransport, ClientLoginsOverHttp) {
    TinyServer server;
    onvif::OnvifClientOptions options;
    options.random = CountingRandom;
    onvif::OnvifClient digest(server.Url("/onvif/device_service"), device::Credentials{"admin", "pass word"},
                              MakeCurlTransport(), options);
    const auto info = digest.GetDeviceInformation();
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_EQ("Acme", info.value().manufacturer);

    onvif::OnvifClient basic(server.Url("/basic"), device::Credentials{"admin", "secret"},
                             MakeCurlTransport(), options);
    const auto refused = basic.GetDeviceInformation();
    ASSERT_FALSE(refused);
    EXPECT_EQ(onvif::OnvifErrorKind::BasicOnly, refused.error().kind);
    EXPECT_EQ(std::string::npos, server.LastRequest().find("Authorization"));
}

}  // namespace
}  // namespace korvane::transport
