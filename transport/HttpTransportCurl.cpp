#include <curl/curl.h>

#include <mutex>
#include <string_view>

#include "transport/HttpTransport.h"
#include "transport/HttpUrl.h"

namespace korvane::transport {
namespace {

HttpError Failure(HttpErrorKind kind, std::string text) {
    return {kind, std::move(text)};
}

struct Transfer {
    std::size_t limit = 0;
    std::size_t received = 0;
    bool tooLarge = false;
    HttpResponse response;
};

bool Count(Transfer& transfer, std::size_t bytes) {
    transfer.received += bytes;
    if (transfer.received > transfer.limit) {
        transfer.tooLarge = true;
        return false;
    }
    return true;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (!Count(transfer, bytes)) return 0;
    transfer.response.body.append(data, bytes);
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (!Count(transfer, bytes)) return 0;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // A status line starts the headers of another response (a 100 Continue before the real one).
    if (line.starts_with("HTTP/")) {
        transfer.response.headers.clear();
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return bytes;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    transfer.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return bytes;
}

class CurlTransport : public HttpTransport {
public:
    explicit CurlTransport(HttpLimits limits) : m_limits(limits) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    HttpResult<HttpResponse> Post(const HttpRequest& request) override {
        if (!ParseNumericHttpUrl(request.url)) {
            return Failure(HttpErrorKind::Unreachable, "not an http:// URL with a numeric IPv4 host");
        }
        CURL* curl = curl_easy_init();
        if (!curl) return Failure(HttpErrorKind::Unreachable, "libcurl could not start a transfer");
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
        headers = curl_slist_append(headers, "Expect:");
        for (const auto& [name, value] : request.headers) {
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        }
        Transfer transfer;
        transfer.limit = m_limits.maxAnswer;

        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 0L);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_limits.connect.count()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_limits.whole.count()));
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_limits.maxAnswer));
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Sent from the caller's wiped buffer, not from a copy of curl's.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.View().data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.Size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t connectTime = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);

        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            return Failure(HttpErrorKind::TooLarge,
                           "the answer is larger than " + std::to_string(m_limits.maxAnswer) + " bytes");
        }
        switch (code) {
            case CURLE_OK:
                transfer.response.status = status;
                return std::move(transfer.response);
            case CURLE_OPERATION_TIMEDOUT:
                if (connectTime == 0) return Failure(HttpErrorKind::Unreachable, "no connection in time");
                return Failure(HttpErrorKind::Timeout, "no complete answer in time");
            case CURLE_GOT_NOTHING:
            case CURLE_WEIRD_SERVER_REPLY:
            case CURLE_UNSUPPORTED_PROTOCOL:
                return Failure(HttpErrorKind::BadAnswer, curl_easy_strerror(code));
            default:
                return Failure(HttpErrorKind::Unreachable, curl_easy_strerror(code));
        }
    }

private:
    HttpLimits m_limits;
};

}  // namespace

std::shared_ptr<HttpTransport> MakeCurlTransport(HttpLimits limits) {
    return std::make_shared<CurlTransport>(limits);
}

}  // namespace korvane::transport
