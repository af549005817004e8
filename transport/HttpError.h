#pragma once

#include <string>

#include "util/Result.h"

namespace korvane::transport {

enum class HttpErrorKind {
    Unreachable,  // no connection (refused, no route, connect timed out, a URL we do not contact)
    Timeout,      // connected, but the whole request took longer than its limit
    TooLarge,     // the answer passed its size limit
    BadAnswer,    // no HTTP at all
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::BadAnswer;
    std::string text;  // English detail for logs and the command line
};

template <class T>
using HttpResult = util::Result<T, HttpError>;

}  // namespace korvane::transport
