#include <iostream>

#include "app/cli/CliCommands.h"
#include "platform/Terminal.h"

int main(int argc, char** argv) {
    korvane::platform::UseUtf8Console();
    return korvane::cli::Run(argc, argv, std::cout, std::cerr);
}
