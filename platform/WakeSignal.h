#pragma once

#include "platform/NativeHandle.h"

namespace korvane::platform {

// Wakes every thread that waits on it beside a socket or a pipe; stays set once raised.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    bool Valid() const { return m_handle != kNoHandle; }
    void Raise();
    void Reset();
    NativeHandle Handle() const { return m_handle; }

private:
    NativeHandle m_handle = kNoHandle;
};

}  // namespace korvane::platform
