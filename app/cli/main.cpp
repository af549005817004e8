/*
 * Hands the arguments and both output streams to Run and returns its exit code.
 */
#include <iostream>

#include "app/cli/CliCommands.h"

int main(int argc, char** argv) {
    return korvane::cli::Run(argc, argv, std::cout, std::cerr);
}
