#include "platform/windows/Process.h"

#include <memory>

#include "platform/windows/WideText.h"

namespace korvane::platform {

namespace {

HANDLE NulDevice(bool write) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inheritable, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

bool ChildOutputPipe(HANDLE& readEnd, HANDLE& writeEnd) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    return true;
}

DWORD StartProcess(const std::string& program, const std::vector<std::string>& arguments, HANDLE input,
                   HANDLE output, HANDLE errors, StartedProcess& started) {
    HANDLE opened[3] = {nullptr, nullptr, nullptr};
    HANDLE standard[3] = {input, output, errors};
    for (int i = 0; i < 3; ++i) {
        if (!standard[i]) standard[i] = opened[i] = NulDevice(i != 0);
    }
    const auto closeOpened = [&] {
        for (HANDLE h : opened) {
            if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
    };

    // Only the three handles are inherited, whatever else of ours is inheritable at the moment.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto storage = std::make_unique<unsigned char[]>(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        const DWORD error = GetLastError();
        closeOpened();
        return error;
    }
    HANDLE list[3];
    DWORD count = 0;
    for (HANDLE h : standard) {
        bool seen = false;
        for (DWORD i = 0; i < count; ++i) seen = seen || list[i] == h;
        if (!seen) list[count++] = h;
    }
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, count * sizeof(HANDLE),
                              nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard[0];
    startup.StartupInfo.hStdOutput = standard[1];
    startup.StartupInfo.hStdError = standard[2];
    startup.lpAttributeList = attributes;

    const std::wstring path = Widen(program);
    std::wstring line;
    AppendQuotedArgument(line, path);
    for (const std::string& argument : arguments) AppendQuotedArgument(line, Widen(argument));

    started.job = CreateJobObjectW(nullptr, nullptr);
    if (started.job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(started.job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    PROCESS_INFORMATION info{};
    const BOOL made = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                                     CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                                     nullptr, nullptr, &startup.StartupInfo, &info);
    const DWORD error = made ? 0 : GetLastError();
    DeleteProcThreadAttributeList(attributes);
    closeOpened();
    if (!made) {
        if (started.job) CloseHandle(started.job);
        started.job = nullptr;
        return error;
    }
    // In its job before it runs, so nothing it starts escapes the kill.
    if (started.job) AssignProcessToJobObject(started.job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    started.process = info.hProcess;
    return 0;
}

}  // namespace korvane::platform
