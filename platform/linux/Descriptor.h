#pragma once

#include <sys/socket.h>

#include <cerrno>

#include "platform/NativeHandle.h"

namespace korvane::platform {

// On Linux a NativeHandle is a file descriptor.
inline int Fd(NativeHandle handle) {
    return static_cast<int>(handle);
}

// 0, or the errno of the failed setsockopt.
inline int SetIntOption(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

}  // namespace korvane::platform
