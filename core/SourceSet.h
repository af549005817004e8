#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/SearchAccount.h"
#include "platform/LocalAddressTable.h"
#include "protocols/Source.h"
#include "transport/CaptureHelper.h"

namespace korvane::core {

// Every discovery source with what they share: the capture helper, the search worker and the
// account. A source is registered as a factory; adding a protocol is one more factory.
//
// Threads: every member may be called from any thread. Open, Refresh and Close change the sources
// and wait for a search under way to finish its current protocol; Search, SendSettings,
// InterfaceOf, LocalAddresses and Account never wait for a search, and never see a source that is
// being replaced. No member hands out a pointer to a source.
class SourceSet {
public:
    using Factory = std::function<std::unique_ptr<protocols::Source>()>;

    struct Options {
        std::vector<Factory> factories;
        // Where the channels were opened is compared with this to tell an address change.
        std::shared_ptr<const platform::LocalAddressSource> addresses;
        // The capture helper started beside the sources; empty: none.
        std::string captureHelper;
        // Search returns at once and a worker thread sends the searches one after another.
        bool searchInBackground = false;
    };

    explicit SourceSet(Options options);
    ~SourceSet();
    SourceSet(const SourceSet&) = delete;
    SourceSet& operator=(const SourceSet&) = delete;

    // Closes what is open, opens every source in registration order, then starts the helper on
    // their ports. True when every source opened.
    bool Open();
    // SourceSet opened on other addresses than the computer has now are opened anew; otherwise
    // slots whose receiver ended are reopened (and the helper told of their new ports).
    void Refresh();
    // Each source's search in registration order (blocks for the pacing unless in background;
    // then a request made while a search runs is served by one more search after it).
    void Search();
    // The worker stopped, the helper stopped, then the sources closed in registration order.
    // Safe to repeat.
    void Close();

    // The route Source::SendSettings took; NotSent when no source has the entry's protocol.
    protocols::SettingsRoute SendSettings(const device::DeviceEntry& entry,
                                          const device::DeviceRecord& settings, bool byBroadcast = false);
    // The address and mask of the local interface on which an entry's reply arrived.
    std::optional<transport::InterfaceAddress> InterfaceOf(const device::DeviceEntry& entry) const;
    // The first source's local addresses (every source opens on the same ones).
    std::vector<std::string> LocalAddresses() const;
    SearchAccount Account() const;

private:
    bool OpenLocked();
    void CloseLocked();
    void StartHelperLocked();
    bool AddressesChangedLocked() const;
    protocols::Source* SourceOf(const device::DeviceEntry& entry) const;
    void SearchNow();
    void RunWorker();
    void StopWorker();

    Options m_options;
    // Shared while a source is used, exclusive while the sources are replaced.
    mutable std::shared_mutex m_use;
    std::vector<std::unique_ptr<protocols::Source>> m_sources;
    transport::CaptureHelper m_helper;

    std::mutex m_workerLock;
    std::condition_variable m_workerWake;
    bool m_searchPending = false;
    bool m_stopWorker = false;
    std::atomic<bool> m_stopping{false};
    std::thread m_worker;
};

}  // namespace korvane::core
