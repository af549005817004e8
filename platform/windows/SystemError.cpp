#include "platform/SystemError.h"

#include <windows.h>
#include <winsock2.h>

#include "platform/windows/WideText.h"

namespace korvane::platform {

namespace {

// The names Windows' headers give the errors that sockets, files and processes report here.
const char* NameOf(int number) {
    switch (number) {
#define KORVANE_NAME(e) \
    case e:             \
        return #e;
        KORVANE_NAME(WSAEINTR)
        KORVANE_NAME(WSAEBADF)
        KORVANE_NAME(WSAEACCES)
        KORVANE_NAME(WSAEFAULT)
        KORVANE_NAME(WSAEINVAL)
        KORVANE_NAME(WSAEMFILE)
        KORVANE_NAME(WSAEWOULDBLOCK)
        KORVANE_NAME(WSAEINPROGRESS)
        KORVANE_NAME(WSAENOTSOCK)
        KORVANE_NAME(WSAEDESTADDRREQ)
        KORVANE_NAME(WSAEMSGSIZE)
        KORVANE_NAME(WSAEPROTOTYPE)
        KORVANE_NAME(WSAENOPROTOOPT)
        KORVANE_NAME(WSAEPROTONOSUPPORT)
        KORVANE_NAME(WSAEOPNOTSUPP)
        KORVANE_NAME(WSAEAFNOSUPPORT)
        KORVANE_NAME(WSAEADDRINUSE)
        KORVANE_NAME(WSAEADDRNOTAVAIL)
        KORVANE_NAME(WSAENETDOWN)
        KORVANE_NAME(WSAENETUNREACH)
        KORVANE_NAME(WSAENETRESET)
        KORVANE_NAME(WSAECONNABORTED)
        KORVANE_NAME(WSAECONNRESET)
        KORVANE_NAME(WSAENOBUFS)
        KORVANE_NAME(WSAEISCONN)
        KORVANE_NAME(WSAENOTCONN)
        KORVANE_NAME(WSAETIMEDOUT)
        KORVANE_NAME(WSAECONNREFUSED)
        KORVANE_NAME(WSAEHOSTUNREACH)
        KORVANE_NAME(WSANOTINITIALISED)
        KORVANE_NAME(ERROR_FILE_NOT_FOUND)
        KORVANE_NAME(ERROR_PATH_NOT_FOUND)
        KORVANE_NAME(ERROR_ACCESS_DENIED)
        KORVANE_NAME(ERROR_INVALID_HANDLE)
        KORVANE_NAME(ERROR_NOT_ENOUGH_MEMORY)
        KORVANE_NAME(ERROR_OUTOFMEMORY)
        KORVANE_NAME(ERROR_INVALID_PARAMETER)
        KORVANE_NAME(ERROR_NOT_SUPPORTED)
        KORVANE_NAME(ERROR_BAD_EXE_FORMAT)
        KORVANE_NAME(ERROR_SHARING_VIOLATION)
        KORVANE_NAME(ERROR_ALREADY_EXISTS)
        KORVANE_NAME(ERROR_NOT_FOUND)
#undef KORVANE_NAME
        default:
            return nullptr;
    }
}

}  // namespace

ErrorKind KindOf(int number) {
    switch (number) {
        case 0:
            return ErrorKind::None;
        case WSAEWOULDBLOCK:
            return ErrorKind::WouldBlock;
        case WSAEINTR:
            return ErrorKind::Interrupted;
        case WSAENOBUFS:
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ErrorKind::NoBuffers;
        case WSAEADDRINUSE:
            return ErrorKind::AddressInUse;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ErrorKind::NotFound;
        case WSAEACCES:
        case ERROR_ACCESS_DENIED:
            return ErrorKind::AccessDenied;
        default:
            return ErrorKind::Other;
    }
}

SystemError ErrorFromNumber(int number) {
    SystemError error;
    error.kind = KindOf(number);
    error.number = number;
    const char* name = NameOf(number);
    error.name = name ? name : "error " + std::to_string(number);
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(number), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length > 0 && text) {
        std::wstring_view message(text, length);
        while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                    message.back() == L'.' || message.back() == L' '))
            message.remove_suffix(1);
        error.text = Narrow(message);
    }
    if (text) LocalFree(text);
    return error;
}

SystemError LastError() {
    return ErrorFromNumber(static_cast<int>(GetLastError()));
}

}  // namespace korvane::platform
