#include <iostream>
#include <string>
#include <vector>

#include "app/cli/CliCommands.h"
#include "platform/Terminal.h"

int main(int argc, char** argv) {
    korvane::platform::UseUtf8Console();
    std::vector<std::string> arguments = korvane::platform::Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return korvane::cli::Run(static_cast<int>(arguments.size()), pointers.data(), std::cout, std::cerr);
}
