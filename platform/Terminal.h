#pragma once

#include <string>
#include <vector>

namespace korvane::platform {

// The console shows what the program writes as UTF-8 (Windows: its output code page; elsewhere
// terminals already do). Once, at the start of a console program.
void UseUtf8Console();

// The program's arguments in UTF-8, the program's name first (Windows: from the wide command line,
// since main's are in the ANSI code page and lose what it cannot hold).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Standard input is a terminal that a person types on.
bool StandardInputIsTerminal();

// One byte of standard input, read past the C library's buffer (which would keep a copy of a
// password): 1 read, 0 at the end, -1 on an error (LastError says which). An interrupted read is
// repeated.
int ReadStandardInputByte(char& byte);

// While it lives, what is typed on the terminal of standard input is not echoed. A signal that
// ends the program meanwhile puts echo back first, so a Ctrl-C does not leave the shell without
// it. Nothing changes when standard input is no terminal. One at a time.
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool m_active = false;
};

}  // namespace korvane::platform
