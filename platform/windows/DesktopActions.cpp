#include "platform/DesktopActions.h"

#include <windows.h>

// After windows.h, whose types they use.
#include <objbase.h>
#include <shellapi.h>

#include "platform/windows/WideText.h"

namespace korvane::platform {

UrlOpening OpenUrl(const std::string& url, const CommandStarter&) {
    // Only a web page: anything else the shell would open as a file or a program.
    if (url.rfind("http://", 0) != 0 || url.find_first_of("\"\r\n") != std::string::npos)
        return UrlOpening::Failed;
    // The shell may hand the URL to a COM server; this thread's apartment lasts for the call.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring wide = Widen(url);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) CoUninitialize();
    if (result > 32) return UrlOpening::Opened;
    return result == SE_ERR_NOASSOC ? UrlOpening::NoBrowser : UrlOpening::Failed;
}

// arp -d * empties the cache of every interface and needs administrator rights; the IP helper's
// FlushIpNetTable2 would do it without a program, but Wine aborts the process on it.
bool ClearArpCache(const CommandStarter& start) {
    const std::optional<std::string> arp = FindSystemTool("arp");
    if (!arp) return false;
    CommandSpec command;
    command.program = *arp;
    command.arguments = {"-d", "*"};
    command.deadline = std::chrono::milliseconds(15000);
    command.outputCap = 4096;
    return start(command).Succeeded();
}

}  // namespace korvane::platform
