#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/camsim/SimCamera.h"

namespace korvane::camsim {

struct SimulatorOptions {
    std::vector<SimCamera> cameras;
    // Re-read on SIGHUP when set.
    std::string camerasFile;
    CameraDefaults defaults;
    int delayMs = 0;
    int jitterMs = 0;
    int malformedPerSearch = 0;
    std::uint32_t seed = 0;
    std::string logFile;
    std::string readyFile;
    // Flood mode (see Flood.h); off while floodPerSecond is 0.
    int floodPerSecond = 0;
    int floodMalformedPercent = 50;
    int floodHoldMs = 3000;
    // Burst mode: a search's replies leave at once, as fast as the kernel takes them (sendmmsg in
    // batches), each DH/MO_I camera's from its own address (given to the interface, as real cameras
    // answer from theirs); --delay and --jitter do not apply to them.
    bool burst = false;
    std::uint16_t dhPort = 8600;
    std::uint16_t moiPort = 10000;
    std::uint16_t onvifPort = 3702;
    // Where the ONVIF cameras' addresses go; empty: the first interface that is up and not loopback.
    std::string onvifInterface;
};

// The cameras of a JSON file; says why on standard error and gives nullopt when it cannot.
std::optional<std::vector<SimCamera>> LoadCameraFile(const std::string& path, const CameraDefaults& defaults);

// Plays the cameras on the discovery ports (and the ONVIF cameras' device services) until SIGTERM or
// SIGINT; returns the exit status.
int RunSimulator(SimulatorOptions options);

}  // namespace korvane::camsim
