#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "device/DeviceRecord.h"
#include "protocols/ProtocolRow.h"

// A protocol that exists only in the tests: its "segment" is a list of records in memory, a search
// hands each one on as an entry, and a settings change rewrites the camera's record there.
namespace korvane::testproto {

inline constexpr std::int32_t kProtocolTest = 7;
// User names and passwords this protocol carries.
inline constexpr std::size_t kTestCredentialBytes = 8;

// The cameras that answer this protocol; shared by the test and the sources it makes.
class TestSegment {
public:
    void Add(const device::DeviceRecord& record);
    std::vector<device::DeviceRecord> Cameras() const;
    // The change a source was given: the camera with `p2pId` takes the eight fields of `settings`.
    void Change(const device::DeviceRecord& camera, const device::DeviceRecord& settings);
    int Changes() const;

private:
    mutable std::mutex m_lock;
    std::vector<device::DeviceRecord> m_cameras;
    int m_changes = 0;
};

// The registry row: name "TP", short name "tp", kind "TP", no discovery port, no fixed search ports.
protocols::ProtocolRow TestRow(std::shared_ptr<TestSegment> segment);

}  // namespace korvane::testproto
