#include "platform/CommandRunner.h"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/windows/Process.h"
#include "platform/windows/WideText.h"

namespace korvane::platform {

CommandResult RunCommand(const CommandSpec& command) {
    CommandResult result;
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!ChildOutputPipe(readEnd, writeEnd)) {
        result.startError = static_cast<int>(GetLastError());
        return result;
    }
    StartedProcess child;
    const DWORD error = StartProcess(command.program, command.arguments, nullptr, writeEnd,
                                     command.withStandardError ? writeEnd : nullptr, child);
    CloseHandle(writeEnd);
    if (error != 0) {
        CloseHandle(readEnd);
        result.startError = static_cast<int>(error);
        return result;
    }
    result.started = true;

    // The reader drains the pipe to its end, so a child never blocks on a full pipe.
    std::thread reader([&] {
        char buffer[16384];
        DWORD n = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            const std::size_t room = command.outputCap - std::min(command.outputCap, result.output.size());
            result.output.append(buffer, std::min<std::size_t>(room, n));
            if (n > room) result.outputCut = true;
        }
    });
    const auto deadline = static_cast<DWORD>(std::max<long long>(0, command.deadline.count()));
    if (WaitForSingleObject(child.process, deadline) == WAIT_TIMEOUT) {
        result.timedOut = true;
        TerminateJobObject(child.job ? child.job : child.process, 1);
        if (!child.job) TerminateProcess(child.process, 1);
        WaitForSingleObject(child.process, INFINITE);
    }
    // Whatever it started and left running still holds the pipe: ended with its job.
    if (child.job) TerminateJobObject(child.job, 1);
    reader.join();
    CloseHandle(readEnd);
    DWORD code = 0;
    if (!result.timedOut && GetExitCodeProcess(child.process, &code))
        result.exitStatus = static_cast<int>(code);
    CloseHandle(child.process);
    if (child.job) CloseHandle(child.job);
    return result;
}

bool IsExecutableFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system's own tools, from the system folder alone: never one that PATH or the current folder
// would find first.
std::optional<std::string> FindSystemTool(std::string_view name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    std::string path = Narrow(std::wstring_view(folder, length)) + "\\" + std::string(name) + ".exe";
    if (!IsExecutableFile(path)) return std::nullopt;
    return path;
}

}  // namespace korvane::platform
