#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace korvane::platform {

// A started child: its process and the job that holds it and every process it starts, so a kill
// ends them all. The handles are the caller's to close.
struct StartedProcess {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
};

// Starts `program` with `arguments` (quoted as the C runtime splits them) without a shell; the child
// inherits exactly the three standard handles given (nullptr: the NUL device). 0, or the error.
DWORD StartProcess(const std::string& program, const std::vector<std::string>& arguments, HANDLE input,
                   HANDLE output, HANDLE errors, StartedProcess& started);

// A pipe whose read end is ours alone and whose write end the child may inherit.
bool ChildOutputPipe(HANDLE& readEnd, HANDLE& writeEnd);

}  // namespace korvane::platform
