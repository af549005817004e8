#pragma once

#include <string>
#include <vector>

namespace korvane::platform {

// argv for posix_spawn: the program, its arguments, a null; valid while both are.
inline std::vector<char*> ArgumentVector(const std::string& program,
                                         const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace korvane::platform
