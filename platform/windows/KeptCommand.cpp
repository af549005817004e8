#include "platform/KeptCommand.h"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/windows/Process.h"

namespace korvane::platform {

namespace {

HANDLE Win(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

void CloseNative(NativeHandle& handle) {
    if (handle != kNoHandle) CloseHandle(Win(handle));
    handle = kNoHandle;
}

std::size_t Waiting(NativeHandle pipe) {
    DWORD available = 0;
    if (!PeekNamedPipe(Win(pipe), nullptr, 0, nullptr, &available, nullptr)) return SIZE_MAX;
    return available;
}

}  // namespace

// Windows passes no sockets by number to a child (there is no capture helper here to take them).
std::unique_ptr<KeptCommand> KeptCommand::Start(const KeptCommandSpec& command, int* error) {
    const auto fail = [error](DWORD number) -> std::unique_ptr<KeptCommand> {
        if (error) *error = static_cast<int>(number);
        return nullptr;
    };
    if (!command.passed.empty()) return fail(ERROR_NOT_SUPPORTED);
    HANDLE output[2] = {nullptr, nullptr}, errors[2] = {nullptr, nullptr};
    if (!ChildOutputPipe(output[0], output[1])) return fail(GetLastError());
    if (!ChildOutputPipe(errors[0], errors[1])) {
        const DWORD number = GetLastError();
        CloseHandle(output[0]);
        CloseHandle(output[1]);
        return fail(number);
    }
    StartedProcess child;
    const DWORD failure =
        StartProcess(command.program, command.arguments, nullptr, output[1], errors[1], child);
    CloseHandle(output[1]);
    CloseHandle(errors[1]);
    if (failure != 0) {
        CloseHandle(output[0]);
        CloseHandle(errors[0]);
        return fail(failure);
    }
    std::unique_ptr<KeptCommand> started(new KeptCommand);
    // The job's handle: closing it ends the command and all it started.
    started->m_process = reinterpret_cast<std::intptr_t>(child.job ? child.job : child.process);
    if (child.job) {
        CloseHandle(child.process);
    }
    started->m_output = reinterpret_cast<NativeHandle>(output[0]);
    started->m_errors = reinterpret_cast<NativeHandle>(errors[0]);
    return started;
}

KeptCommand::~KeptCommand() {
    End();
    CloseNative(m_errors);
}

// Anonymous pipes cannot be waited on beside an event: their fill is looked at every few ms.
KeptCommand::ReadResult KeptCommand::ReadOutput(std::uint8_t* into, std::size_t length,
                                                const WakeSignal* wake,
                                                std::optional<std::chrono::steady_clock::time_point> end) {
    while (length > 0) {
        if (wake && WaitForSingleObject(Win(wake->Handle()), 0) == WAIT_OBJECT_0) return ReadResult::Woken;
        if (end && std::chrono::steady_clock::now() >= *end) return ReadResult::TimedOut;
        const std::size_t available = Waiting(m_output);
        if (available == SIZE_MAX) return ReadResult::Ended;
        if (available == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        DWORD got = 0;
        const DWORD want =
            static_cast<DWORD>(std::min({length, available, static_cast<std::size_t>(1u << 20)}));
        if (!ReadFile(Win(m_output), into, want, &got, nullptr) || got == 0) return ReadResult::Ended;
        into += got;
        length -= got;
    }
    return ReadResult::Done;
}

std::string KeptCommand::WaitingErrors() {
    std::string text;
    if (m_errors == kNoHandle) return text;
    char buffer[512];
    for (std::size_t available;
         (available = Waiting(m_errors)) > 0 && available != SIZE_MAX && text.size() <= 4096;) {
        DWORD got = 0;
        if (!ReadFile(Win(m_errors), buffer, static_cast<DWORD>(std::min(available, sizeof buffer)), &got,
                      nullptr) ||
            got == 0)
            break;
        text.append(buffer, got);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void KeptCommand::Kill() {
    if (m_ended) return;
    if (!TerminateJobObject(Win(m_process), 1)) TerminateProcess(Win(m_process), 1);
}

std::optional<int> KeptCommand::End() {
    CloseNative(m_output);
    if (m_ended) return std::nullopt;
    m_ended = true;
    Kill();
    CloseHandle(Win(m_process));
    return std::nullopt;
}

}  // namespace korvane::platform
