#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace korvane::platform {

ErrorKind KindOf(int number) {
    switch (number) {
        case 0:
            return ErrorKind::None;
        case EAGAIN:  // EWOULDBLOCK too
            return ErrorKind::WouldBlock;
        case EINTR:
            return ErrorKind::Interrupted;
        case ENOMEM:
        case ENOBUFS:
            return ErrorKind::NoBuffers;
        case EADDRINUSE:
            return ErrorKind::AddressInUse;
        case ENOENT:
            return ErrorKind::NotFound;
        case EACCES:
            return ErrorKind::AccessDenied;
        default:
            return ErrorKind::Other;
    }
}

SystemError ErrorFromNumber(int number) {
    SystemError error;
    error.kind = KindOf(number);
    error.number = number;
    const char* name = strerrorname_np(number);
    error.name = name ? name : "error " + std::to_string(number);
    error.text = std::strerror(number);
    return error;
}

SystemError LastError() {
    return ErrorFromNumber(errno);
}

}  // namespace korvane::platform
