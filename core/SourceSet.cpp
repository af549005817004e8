#include "core/SourceSet.h"

#include <algorithm>

namespace korvane::core {

SourceSet::SourceSet(Options options) : m_options(std::move(options)) {}

SourceSet::~SourceSet() {
    Close();
}

bool SourceSet::Open() {
    std::unique_lock guard(m_use);
    return OpenLocked();
}

bool SourceSet::OpenLocked() {
    CloseLocked();
    bool all = true;
    for (const Factory& make : m_options.factories) {
        std::unique_ptr<protocols::Source> source = make();
        if (!source) continue;
        all = source->Open() && all;
        m_sources.push_back(std::move(source));
    }
    StartHelperLocked();
    return all && !m_sources.empty();
}

void SourceSet::CloseLocked() {
    // The helper's reader hands datagrams to the sources, so it ends first.
    m_helper.Stop();
    // Destroying a source waits for its receivers, so after this no reply of theirs arrives.
    for (std::unique_ptr<protocols::Source>& source : m_sources) source.reset();
    m_sources.clear();
}

void SourceSet::StartHelperLocked() {
    m_helper.Stop();
    if (m_options.captureHelper.empty() || m_sources.empty()) return;
    // The helper watches for what these sockets would receive, and learns ports and addresses from them.
    std::vector<platform::HelperSocket> sockets;
    std::vector<protocols::Source*> byPort;
    for (const std::unique_ptr<protocols::Source>& source : m_sources) {
        for (const protocols::HelperSlot& slot : source->HelperSlots()) sockets.push_back(slot);
        byPort.push_back(source.get());
    }
    // The helper is stopped before any of these sources goes, so the pointers outlive its reader.
    m_helper.Start(m_options.captureHelper, sockets, [byPort](const transport::CapturedDatagram& d) {
        for (protocols::Source* source : byPort) {
            if (source->DiscoveryPort() != d.header.sourcePort) continue;
            source->DeliverCaptured(d.header.destinationPort, d.header.source, d.bytes, d.header.length);
            return;
        }
    });
}

bool SourceSet::AddressesChangedLocked() const {
    if (m_sources.empty() || !m_options.addresses) return false;
    const auto table = m_options.addresses->Fetch();
    const std::vector<platform::AddressRow> now =
        table ? transport::SearchChannel::SlotRows(*table) : std::vector<platform::AddressRow>{};
    const std::vector<platform::AddressRow> opened = m_sources.front()->SlotRows();
    if (now.size() != opened.size()) return true;
    for (std::size_t slot = 0; slot < now.size(); ++slot) {
        if (opened[slot].address != now[slot].address ||
            opened[slot].interfaceIndex != now[slot].interfaceIndex)
            return true;
    }
    return false;
}

void SourceSet::Refresh() {
    {
        // Most refreshes change nothing and must not wait for a search under way.
        std::shared_lock look(m_use);
        const bool ended =
            std::any_of(m_sources.begin(), m_sources.end(),
                        [](const std::unique_ptr<protocols::Source>& s) { return s->AnySlotEnded(); });
        if (m_sources.empty() || (!ended && !AddressesChangedLocked())) return;
    }
    std::unique_lock guard(m_use);
    if (AddressesChangedLocked()) {
        OpenLocked();
        return;
    }
    int reopened = 0;
    for (const std::unique_ptr<protocols::Source>& source : m_sources) reopened += source->ReopenEndedSlots();
    // A reopened slot listens on a new port, which the helper must be told.
    if (reopened > 0 && m_helper.Status().state == transport::HelperState::Running) StartHelperLocked();
}

void SourceSet::SearchNow() {
    std::size_t count = 0;
    {
        std::shared_lock guard(m_use);
        count = m_sources.size();
    }
    // One protocol at a time, so that a reopening waits at most for one protocol's pacing.
    for (std::size_t i = 0; i < count; ++i) {
        if (m_stopping.load()) return;
        std::shared_lock guard(m_use);
        if (i < m_sources.size()) m_sources[i]->Search();
    }
}

void SourceSet::RunWorker() {
    std::unique_lock guard(m_workerLock);
    for (;;) {
        m_workerWake.wait(guard, [this] { return m_stopWorker || m_searchPending; });
        if (m_stopWorker) return;
        m_searchPending = false;
        guard.unlock();
        SearchNow();
        guard.lock();
    }
}

void SourceSet::StopWorker() {
    {
        std::lock_guard guard(m_workerLock);
        m_stopWorker = true;
        m_stopping.store(true);
    }
    m_workerWake.notify_all();
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard guard(m_workerLock);
    m_stopWorker = false;
    m_searchPending = false;
    m_stopping.store(false);
}

void SourceSet::Search() {
    if (!m_options.searchInBackground) {
        SearchNow();
        return;
    }
    {
        std::lock_guard guard(m_workerLock);
        m_searchPending = true;
        if (!m_worker.joinable()) m_worker = std::thread([this] { RunWorker(); });
    }
    m_workerWake.notify_one();
}

void SourceSet::Close() {
    // A search under way ends after its current protocol; no source is used after this.
    StopWorker();
    std::unique_lock guard(m_use);
    CloseLocked();
}

protocols::Source* SourceSet::SourceOf(const device::DeviceEntry& entry) const {
    for (const std::unique_ptr<protocols::Source>& source : m_sources) {
        if (source->Protocol() == entry.protocol) return source.get();
    }
    return nullptr;
}

protocols::SettingsRoute SourceSet::SendSettings(const device::DeviceEntry& entry,
                                               const device::DeviceRecord& settings, bool byBroadcast) {
    std::shared_lock guard(m_use);
    protocols::Source* source = SourceOf(entry);
    return source ? source->SendSettings(entry, settings, byBroadcast) : protocols::SettingsRoute::NotSent;
}

std::optional<transport::InterfaceAddress> SourceSet::InterfaceOf(const device::DeviceEntry& entry) const {
    std::shared_lock guard(m_use);
    const protocols::Source* source = SourceOf(entry);
    if (!source) return std::nullopt;
    return source->InterfaceOf(entry.socketIndex);
}

std::vector<std::string> SourceSet::LocalAddresses() const {
    std::shared_lock guard(m_use);
    if (m_sources.empty()) return {};
    return m_sources.front()->LocalAddresses();
}

SearchAccount SourceSet::Account() const {
    std::shared_lock guard(m_use);
    SearchAccount account;
    account.helper = m_helper.Status();
    account.channelsOpen = !m_sources.empty();
    for (const std::unique_ptr<protocols::Source>& source : m_sources) source->AppendAccount(account.slots);
    return account;
}

}  // namespace korvane::core
