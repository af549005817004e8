// korvane-cli with a neighbour probe that finds every address free at once, for the tests of
// everything but the probe: each free address costs the real probe its whole bound (about 3 s).
// The real probe keeps its own tests (channel_neighbour_probe_test, cli_provision_test).
#include <iostream>
#include <map>
#include <memory>

#include "app/cli/CliCommands.h"
#include "app/cli/CliSession.h"
#include "platform/NeighbourProbe.h"

int main(int argc, char** argv) {
    korvane::cli::UseNeighbourProbe(
        std::make_shared<korvane::platform::FixedNeighbourProbe>(std::map<std::uint32_t, std::string>{}));
    return korvane::cli::Run(argc, argv, std::cout, std::cerr);
}
