#pragma once

#include <chrono>
#include <thread>

namespace korvane::testsupport {

// Polls `done` until it holds or `limit` has passed; true when it held. The limits are generous
// on purpose: a busy two-core machine or a sanitizer build is slow, and a test only waits for the
// full limit when it is about to fail anyway.
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10),
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace korvane::testsupport
