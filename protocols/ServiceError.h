#pragma once

#include <string>

#include "util/Result.h"

namespace korvane::protocols {

// Why a request to a camera's device service failed.
enum class ServiceErrorKind {
    Unreachable,       // no connection (refused, no route, connect timed out, a URL we do not contact)
    Timeout,           // connected, but the whole request took longer than its limit
    LoginRefused,      // the camera refused the user and password (also an HTML 401 page)
    BasicOnly,         // the camera offers only HTTP Basic, which would send the password in the clear
    DigestWithoutQop,  // the camera offers only Digest without qop=auth (RFC 2069), open to tables made in
                       // advance
    TooLarge,          // the answer passed its size limit
    BadAnswer,         // not the answer that was asked for
    Fault,  // a fault other than "not authorized" that the camera reported; `text` holds its reason
};

struct ServiceError {
    ServiceErrorKind kind = ServiceErrorKind::BadAnswer;
    std::string text;  // English detail for logs and the command line
};

template <class T>
using ServiceResult = util::Result<T, ServiceError>;

}  // namespace korvane::protocols
