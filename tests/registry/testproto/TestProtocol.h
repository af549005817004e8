#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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
    // No cameras, no changes counted: a case that counts starts from here.
    void Clear();
    // The change a source was given: the camera with `p2pId` takes the eight fields of `settings`,
    // unless it ignores changes sent to its own address and this one was.
    void Change(const device::DeviceRecord& camera, const device::DeviceRecord& settings,
                bool byBroadcast = false);
    int Changes() const;
    // The camera with `p2pId` takes only the changes sent by broadcast from now on.
    void IgnoreChangesToCamera(const std::string& p2pId);
    // The changes sent to the camera with `p2pId` by broadcast.
    int Broadcasts(const std::string& p2pId) const;

private:
    mutable std::mutex m_lock;
    std::vector<device::DeviceRecord> m_cameras;
    int m_changes = 0;
    std::set<std::string> m_ignoringChangesToCamera;
    std::map<std::string, int> m_broadcasts;
};

// The registry row: name "TP", short name "tp", kind "TP", no discovery port, no fixed search ports.
protocols::ProtocolRow TestRow(std::shared_ptr<TestSegment> segment);

// The segment of the test protocol as the program's registry has it: added to builtin::Protocols()
// on first use, once for the whole test program, whichever test files it holds.
std::shared_ptr<TestSegment> RegisteredTestSegment();

}  // namespace korvane::testproto
