#include "platform/WakeSignal.h"

#include <windows.h>

namespace korvane::platform {

namespace {

HANDLE Event(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// A manual-reset event: it stays set for every waiter until Reset.
WakeSignal::WakeSignal() {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event) m_handle = reinterpret_cast<NativeHandle>(event);
}

WakeSignal::~WakeSignal() {
    if (m_handle != kNoHandle) CloseHandle(Event(m_handle));
}

void WakeSignal::Raise() {
    SetEvent(Event(m_handle));
}

void WakeSignal::Reset() {
    ResetEvent(Event(m_handle));
}

}  // namespace korvane::platform
