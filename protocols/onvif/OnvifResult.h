#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvane::onvif {

enum class OnvifErrorKind {
    Unreachable,       // no connection (refused, no route, connect timed out, a URL we do not contact)
    Timeout,           // connected, but the whole request took longer than its limit
    LoginRefused,      // the camera refused the user and password (also an HTML 401 page)
    BasicOnly,         // the camera offers only HTTP Basic, which would send the password in the clear
    DigestWithoutQop,  // the camera offers only Digest without qop=auth (RFC 2069), open to tables made in
                       // advance
    TooLarge,          // the answer passed its size limit
    BadAnswer,         // not the SOAP answer that was asked for
    Fault,             // a SOAP fault other than "not authorized"; `text` holds its reason
};

struct OnvifError {
    OnvifErrorKind kind = OnvifErrorKind::BadAnswer;
    std::string text;  // English detail for logs and the command line
};

// A value or an error, as the device-service calls return them.
template <class T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(OnvifError error) : m_error(std::move(error)) {}
    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    const OnvifError& error() const { return m_error; }

private:
    std::optional<T> m_value;
    OnvifError m_error;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(OnvifError error) : m_ok(false), m_error(std::move(error)) {}
    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    const OnvifError& error() const { return m_error; }

private:
    bool m_ok = true;
    OnvifError m_error;
};

inline OnvifError MakeOnvifError(OnvifErrorKind kind, std::string text) {
    return {kind, std::move(text)};
}

}  // namespace korvane::onvif
