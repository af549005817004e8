#pragma once

#include <string>

namespace korvane::platform {

// What callers tell apart; every other error is Other and shown by its name.
enum class ErrorKind {
    None,
    WouldBlock,    // nothing there without waiting
    Interrupted,   // a signal interrupted the call
    NoBuffers,     // the system is short of memory or buffers for now
    AddressInUse,  // a bind to a port that another socket holds
    NotFound,      // no such file or program
    AccessDenied,  // no permission
    Other,
};

// An error number of the platform (errno on Linux), its kind and how to show it.
struct SystemError {
    ErrorKind kind = ErrorKind::None;
    int number = 0;
    std::string name;  // "EADDRINUSE"; "error N" where the platform has no name for it
    std::string text;  // the system's own description

    // "EADDRINUSE (Address already in use)"
    std::string Describe() const;
};

SystemError ErrorFromNumber(int number);
// The error of the last failed call of this thread (errno on Linux).
SystemError LastError();
ErrorKind KindOf(int number);

}  // namespace korvane::platform
