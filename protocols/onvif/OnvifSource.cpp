#include "protocols/onvif/OnvifSource.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "platform/SystemError.h"
#include "transport/HttpUrl.h"

namespace korvane::onvif {

using platform::AddressRow;
using platform::MulticastSocket;

static_assert(OnvifSource::kSocketsPerSlot >= 1 &&
              OnvifSource::kSocketsPerSlot <= transport::DuplicateFilter::kMaxSockets);

namespace {

constexpr std::size_t kMaxDatagram = 64 * 1024;
// Datagrams one socket gives per wake-up, so that a flooded interface does not starve the others.
constexpr int kReadBatch = 64;

}  // namespace

OnvifSource::OnvifSource(std::shared_ptr<const platform::LocalAddressSource> addresses,
                         CameraHandler onCamera, std::uint16_t fixedPortBase,
                         std::vector<std::uint16_t> avoidedPorts)
    : m_addresses(std::move(addresses)),
      m_onCamera(std::move(onCamera)),
      m_fixedPortBase(fixedPortBase),
      m_avoidedPorts(std::move(avoidedPorts)) {}

OnvifSource::~OnvifSource() {
    StopReceiver();
    StopParser();
}

std::string_view OnvifSource::Name() const {
    return kOnvifName;
}

std::int32_t OnvifSource::Protocol() const {
    return kProtocolOnvif;
}

std::uint16_t OnvifSource::DiscoveryPort() const {
    return onvif::kOnvifDiscoveryPort;
}

bool OnvifSource::OpenSlot(std::size_t index) {
    Slot& slot = *m_slots[index];
    slot.failure.reset();
    slot.members.clear();
    slot.socket.reset();
    slot.port.store(0);
    transport::PortChooser ports(m_avoidedPorts);
    const char* call = "bind";
    int error = 0;
    // A fixed port that another program holds is not swapped for a drawn one: the firewall rule
    // names the fixed ones only.
    const int attempts = m_fixedPortBase != 0 ? 1 : transport::kMaxBindAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::uint16_t port =
            m_fixedPortBase != 0
                ? transport::FixedSearchPort(m_fixedPortBase, kOnvifPortOffset, static_cast<int>(index))
                : ports.Next();
        if (std::find(m_avoidedPorts.begin(), m_avoidedPorts.end(), port) != m_avoidedPorts.end()) continue;
        call = "bind";
        slot.socket = MulticastSocket::Create(slot.row.address, port, kReceiveBufferRequest, &call, &error);
        if (slot.socket || std::string_view(call) != "bind" ||
            platform::KindOf(error) != platform::ErrorKind::AddressInUse)
            break;
    }
    if (!slot.socket) {
        slot.failure = transport::SlotFailure{call, error};
        return false;
    }
    const std::uint16_t bound = slot.socket->LocalPort();
    // Without a group the slot still works, with one socket's buffer.
    slot.members = slot.socket->OpenReceivers(kSocketsPerSlot - 1, kReceiveBufferRequest);
    slot.port.store(bound);
    slot.receiveBuffer = slot.socket->ReceiveBufferSize();
    slot.ended.store(false);
    return true;
}

bool OnvifSource::Open() {
    if (m_opened) return m_openResult;
    m_opened = true;
    // Without a wake-up the receiver could never be ended, so no socket is opened.
    if (!m_wake.Valid() || !m_kick.Valid() || !m_addresses) return false;
    const auto table = m_addresses->Fetch();
    if (!table) return false;
    for (const AddressRow& row : *table) m_ownAddresses.push_back(row.address);
    bool all = true;
    for (const AddressRow& row : transport::SearchChannel::SlotRows(*table)) {
        auto slot = std::make_unique<Slot>();
        slot->row = row;
        m_slots.push_back(std::move(slot));
        all = OpenSlot(m_slots.size() - 1) && all;
        m_localAddresses.push_back(platform::FormatDottedQuad(row.address));
    }
    StartParser();
    StartReceiver();
    m_openResult = all && !m_slots.empty();
    return m_openResult;
}

int OnvifSource::ReopenEndedSlots() {
    int reopened = 0;
    bool any = false;
    for (const auto& slot : m_slots) any = any || slot->ended.load();
    if (!any) return 0;
    StopReceiver();
    for (std::size_t k = 0; k < m_slots.size(); ++k) {
        if (m_slots[k]->ended.load() && OpenSlot(k)) ++reopened;
    }
    StartReceiver();
    return reopened;
}

void OnvifSource::StartReceiver() {
    if (m_receiver.joinable()) return;
    try {
        m_receiver = std::thread(&OnvifSource::ReceiveLoop, this);
    } catch (const std::exception&) {
        // The sockets still send; their answers are not read.
        for (const auto& slot : m_slots) slot->ended.store(true);
    }
}

void OnvifSource::StopReceiver() {
    if (!m_receiver.joinable()) return;
    m_wake.Raise();
    m_receiver.join();
    m_wake.Reset();
}

void OnvifSource::StartParser() {
    if (m_parser.joinable()) return;
    try {
        m_parser = std::thread(&OnvifSource::ParseLoop, this);
    } catch (const std::exception&) {
        // Nothing would read the queue: the receiver is not started either.
        for (const auto& slot : m_slots) slot->ended.store(true);
    }
}

void OnvifSource::StopParser() {
    if (!m_parser.joinable()) return;
    {
        std::lock_guard guard(m_queueLock);
        m_stopParser = true;
    }
    m_queueReady.notify_all();
    m_parser.join();
}

bool OnvifSource::QueueFull() const {
    std::lock_guard guard(m_queueLock);
    return m_queuedBytes >= kQueueLimit;
}

bool OnvifSource::Enqueue(std::vector<Queued>& batch, bool pastLimit) {
    if (batch.empty()) return true;
    {
        std::lock_guard guard(m_queueLock);
        if (!pastLimit && m_queuedBytes >= kQueueLimit) {
            batch.clear();
            return false;
        }
        for (Queued& one : batch) {
            m_queuedBytes += one.bytes.size();
            m_queue.push_back(std::move(one));
        }
        if (m_queuedBytes >= kQueueLimit) m_queueWasFull = true;
    }
    batch.clear();
    m_queueReady.notify_one();
    return true;
}

void OnvifSource::ParseLoop() {
    for (;;) {
        Queued next;
        bool roomAgain = false;
        {
            std::unique_lock lock(m_queueLock);
            m_queueReady.wait(lock, [this] { return m_stopParser || !m_queue.empty(); });
            if (m_stopParser) return;
            next = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= next.bytes.size();
            if (m_queueWasFull && m_queuedBytes < kQueueLimit / 2) {
                m_queueWasFull = false;
                roomAgain = true;
            }
        }
        // The receiver stopped reading its sockets while the queue was full.
        if (roomAgain) m_kick.Raise();
        Deliver(next.slot, next.path, next.member, next.source, next.bytes.data(), next.bytes.size());
    }
}

void OnvifSource::ReceiveLoop() {
    if (!m_parser.joinable()) return;
    std::vector<std::uint8_t> buffer(kMaxDatagram);
    // Socket m of slot k at k * kSocketsPerSlot + m.
    const std::size_t group = static_cast<std::size_t>(kSocketsPerSlot);
    std::vector<MulticastSocket*> sockets(m_slots.size() * group);
    std::unique_ptr<bool[]> readable(new bool[sockets.size() + 1]());
    std::vector<Queued> batch;
    for (;;) {
        // A full queue leaves the datagrams in the kernel's buffer until the parser has caught up.
        const bool full = QueueFull();
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            const Slot& slot = *m_slots[k];
            const bool off = full || slot.ended.load();
            sockets[k * group] = off ? nullptr : slot.socket.get();
            for (std::size_t m = 1; m < group; ++m)
                sockets[k * group + m] = off || m > slot.members.size() ? nullptr : slot.members[m - 1].get();
        }
        const int timeout = SendDueRounds();
        const auto waited = MulticastSocket::WaitAny(sockets, std::span<bool>(readable.get(), sockets.size()),
                                                     m_wake, m_kick, timeout);
        if (waited == MulticastSocket::WaitResult::Woken || waited == MulticastSocket::WaitResult::Failed)
            return;
        if (waited == MulticastSocket::WaitResult::Kicked) m_kick.Reset();
        if (waited != MulticastSocket::WaitResult::Readable) continue;
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if (!readable[i] || !sockets[i]) continue;
            const std::size_t k = i / group;
            for (int n = 0; n < kReadBatch; ++n) {
                int error = 0;
                const auto datagram = sockets[i]->Receive(buffer.data(), buffer.size(), &error);
                if (!datagram) {
                    // Only a socket error ends the slot; RefreshDevices reopens it.
                    const platform::ErrorKind kind = platform::KindOf(error);
                    if (kind != platform::ErrorKind::WouldBlock && kind != platform::ErrorKind::NoBuffers)
                        m_slots[k]->ended.store(true);
                    break;
                }
                ++m_slots[k]->fromSocket;
                ++m_slots[k]->perSocket[i % group];
                batch.push_back(
                    {k, Path::Socket, static_cast<int>(i % group), datagram->source,
                     std::vector<std::uint8_t>(
                         buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(datagram->length))});
            }
        }
        // Taken from the socket, so queued even past the limit; the next wait reads no more.
        Enqueue(batch, true);
    }
}

void OnvifSource::SendRound(const std::array<std::string, 2>& probes) {
    for (const auto& slot : m_slots) {
        if (!slot->socket) continue;
        for (const std::string& probe : probes) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(probe.data());
            if (slot->socket->SendTo(onvif::kOnvifDiscoveryGroupAddress, onvif::kOnvifDiscoveryPort, bytes,
                                     probe.size()) == 0)
                ++slot->sent;
        }
    }
}

int OnvifSource::SendDueRounds() {
    std::array<std::string, 2> probes;
    {
        std::lock_guard guard(m_probeLock);
        if (m_roundsLeft == 0) return -1;
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextRound) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_nextRound - now);
            return static_cast<int>(left.count());
        }
        --m_roundsLeft;
        m_nextRound = now + kRoundPause;
        probes = m_probes;
    }
    SendRound(probes);
    return static_cast<int>(kRoundPause.count());
}

void OnvifSource::Search() {
    const onvif::Probe transmitter = onvif::BuildProbe(onvif::ProbeType::NetworkVideoTransmitter);
    const onvif::Probe device = onvif::BuildProbe(onvif::ProbeType::Device);
    const std::array<std::string, 2> probes{transmitter.text, device.text};
    {
        std::lock_guard guard(m_probeLock);
        m_messageIds.push_back(transmitter.messageId);
        m_messageIds.push_back(device.messageId);
        while (m_messageIds.size() > kRememberedProbes) m_messageIds.pop_front();
        m_probes = probes;
        m_roundsLeft = kRounds - 1;
        m_nextRound = std::chrono::steady_clock::now() + kRoundPause;
    }
    SendRound(probes);
    m_kick.Raise();
}

protocols::SettingsRoute OnvifSource::SendSettings(const device::DeviceEntry&, const device::DeviceRecord&,
                                                   bool) {
    return protocols::SettingsRoute::NotSent;
}

device::DeviceEntry OnvifSource::EntryOf(const onvif::ProbeMatch& match, std::uint32_t replySource,
                                         const AddressRow& local, std::int32_t socketIndex,
                                         std::span<const std::uint32_t> ownAddresses) {
    device::DeviceEntry entry{};
    entry.record = device::EmptyRecord();
    entry.socketIndex = socketIndex;
    entry.sameSubnet = 0;
    entry.protocol = kProtocolOnvif;
    entry.identity = match.address;
    std::uint32_t host = replySource;
    std::uint16_t port = 80;
    if (const auto chosen = onvif::ChooseXAddr(match.xaddrs, replySource, local.address, local.mask,
                                               ownAddresses, &entry.serviceRefusal)) {
        host = chosen->host;
        port = chosen->port;
        entry.serviceUrl = chosen->url;
    } else {
        // Nothing may be contacted; the row still shows where the answer came from.
        for (const std::string& xaddr : match.xaddrs) {
            if (const auto url = transport::ParseNumericHttpUrl(xaddr)) {
                port = url->port;
                break;
            }
        }
    }
    device::WriteText(entry.record.ip, platform::FormatDottedQuad(host));
    // Discovery does not tell the camera's mask; the interface's puts the row in that subnet
    // exactly when the address lies in it.
    device::WriteText(entry.record.mask, platform::FormatDottedQuad(local.mask));
    device::SetHttpPort(entry.record, port);
    device::WriteText(entry.record.name, onvif::CameraNameFromScopes(match.scopes));
    // As long as a record's name may be: at the row cap every byte counts.
    entry.model = onvif::CameraModelFromScopes(match.scopes).substr(0, sizeof(entry.record.name) - 1);
    return entry;
}

void OnvifSource::Deliver(std::size_t slot, Path path, int member, std::uint32_t source,
                          const std::uint8_t* bytes, std::size_t length) {
    Slot& s = *m_slots[slot];
    if (length == 0) return;
    if (!s.duplicates.Admit(path, member, bytes, length)) return;
    std::vector<std::string> ours;
    {
        std::lock_guard guard(m_probeLock);
        ours.assign(m_messageIds.begin(), m_messageIds.end());
    }
    const std::vector<onvif::ProbeMatch> matches =
        onvif::ParseProbeMatches(std::string_view(reinterpret_cast<const char*>(bytes), length), ours);
    if (matches.empty()) {
        ++s.refused;
        return;
    }
    ++s.accepted;
    if (!m_onCamera) return;
    for (const onvif::ProbeMatch& match : matches) {
        try {
            m_onCamera(EntryOf(match, source, s.row, static_cast<std::int32_t>(slot), m_ownAddresses));
        } catch (const std::exception&) {
            // A row that cannot be stored is dropped, as a refused one is.
        }
    }
}

bool OnvifSource::AnySlotEnded() const {
    for (const auto& slot : m_slots) {
        if (slot->ended.load()) return true;
    }
    return false;
}

std::vector<AddressRow> OnvifSource::SlotRows() const {
    std::vector<AddressRow> rows;
    for (const auto& slot : m_slots) rows.push_back(slot->row);
    return rows;
}

std::vector<std::string> OnvifSource::LocalAddresses() const {
    return m_localAddresses;
}

std::optional<transport::InterfaceAddress> OnvifSource::InterfaceOf(std::int32_t socketIndex) const {
    if (socketIndex < 0 || static_cast<std::size_t>(socketIndex) >= m_slots.size()) return std::nullopt;
    const AddressRow& row = m_slots[static_cast<std::size_t>(socketIndex)]->row;
    return transport::InterfaceAddress{row.address, row.mask};
}

void OnvifSource::AppendAccount(std::vector<protocols::SlotAccount>& slots) const {
    for (std::size_t k = 0; k < m_slots.size(); ++k) {
        const Slot& s = *m_slots[k];
        protocols::SlotAccount entry;
        entry.protocol = std::string(Name());
        entry.slot = static_cast<int>(k);
        entry.address = m_localAddresses[k];
        entry.interfaceName = s.row.interfaceName;
        entry.localPort = s.port.load();
        entry.receiveBuffer = s.receiveBuffer;
        entry.receiverEnded = s.ended.load();
        entry.counts.sent = s.sent.load();
        entry.counts.fromSocket = s.fromSocket.load();
        entry.counts.fromHelper = s.fromHelper.load();
        entry.counts.accepted = s.accepted.load();
        entry.counts.refused = s.refused.load();
        for (std::size_t member = 0; member < s.perSocket.size(); ++member)
            entry.counts.perSocket[member] = s.perSocket[member].load();
        entry.failure = s.failure;
        slots.push_back(std::move(entry));
    }
}

std::vector<protocols::HelperSlot> OnvifSource::HelperSlots() const {
    std::vector<protocols::HelperSlot> slots;
    for (const auto& slot : m_slots) {
        if (slot->port.load() != 0 && slot->socket)
            slots.push_back({slot->socket->Handle(), slot->row.interfaceIndex});
    }
    return slots;
}

bool OnvifSource::DeliverCaptured(std::uint16_t destinationPort, std::uint32_t source,
                                  const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t k = 0; k < m_slots.size(); ++k) {
        if (m_slots[k]->port.load() != destinationPort) continue;
        ++m_slots[k]->fromHelper;
        std::vector<Queued> one;
        one.push_back({k, Path::Helper, 0, source, std::vector<std::uint8_t>(bytes, bytes + length)});
        // A full queue drops the helper's copy; the socket's stays in the kernel's buffer.
        Enqueue(one, false);
        return true;
    }
    return false;
}

}  // namespace korvane::onvif
