#include "platform/Terminal.h"

#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

#include <atomic>

#include "platform/windows/WideText.h"

namespace korvane::platform {

namespace {

HANDLE Input() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

// The console's input mode before echo went off, for the Ctrl-C handler.
std::atomic<DWORD> g_savedMode{0};

BOOL WINAPI RestoreEcho(DWORD) {
    SetConsoleMode(Input(), g_savedMode.load());
    return FALSE;  // the next handler (the default one) ends the program
}

}  // namespace

void UseUtf8Console() {
    SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

int ReadStandardInputByte(char& byte) {
    DWORD got = 0;
    if (!ReadFile(Input(), &byte, 1, &got, nullptr)) {
        // A pipe whose writer closed is the end of input, not an error.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<int>(got);
}

bool StandardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(Input(), &mode) != 0;
}

EchoOff::EchoOff() {
    DWORD mode = 0;
    if (!GetConsoleMode(Input(), &mode)) return;
    m_active = true;
    g_savedMode.store(mode);
    SetConsoleCtrlHandler(RestoreEcho, TRUE);
    SetConsoleMode(Input(), mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

EchoOff::~EchoOff() {
    if (!m_active) return;
    SetConsoleMode(Input(), g_savedMode.load());
    SetConsoleCtrlHandler(RestoreEcho, FALSE);
}

}  // namespace korvane::platform
