#include "transport/SearchChannel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/BroadcastSocket.h"
#include "platform/SystemError.h"
#include "transport/ReceiveRing.h"

namespace korvane::transport {

namespace {

constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFF;
constexpr auto kPause = std::chrono::milliseconds(50);
// Datagrams taken from a socket in one system call.
constexpr std::size_t kReadBatch = 64;
// Marks a ring entry's length as a datagram from the capture helper.
constexpr std::size_t kFromHelper = ~(~std::size_t{0} >> 1);
// A ring entry's length carries the number of the group's socket that received it from this bit on.
constexpr int kSocketShift = 40;
constexpr std::size_t kLengthMask = (std::size_t{1} << kSocketShift) - 1;
static_assert(kSocketsPerSlot >= 1 && kSocketsPerSlot <= DuplicateFilter::kMaxSockets);

void WriteToStdout(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void Console(ConsoleSink sink, const char* call, int error) {
    char line[96];
    std::snprintf(line, sizeof line, "Error in %s, errno=%ld", call, static_cast<long>(error));
    sink(line);
}

struct Counters {
    std::atomic<std::uint64_t> sent{0}, fromSocket{0}, fromHelper{0}, accepted{0}, refused{0}, groupCopies{0};
    std::array<std::atomic<std::uint64_t>, kSocketsPerSlot> perSocket{};
};

}  // namespace

std::uint16_t FixedSearchPort(std::uint16_t base, int portOffset, int slot) {
    return static_cast<std::uint16_t>(base + portOffset + slot);
}

PortChooser::PortChooser(std::vector<std::uint16_t> avoided, platform::RandomSource random)
    : m_random(std::move(random)), m_avoided(std::move(avoided)) {}

std::uint16_t PortChooser::Next() {
    for (;;) {
        std::array<std::uint8_t, 2> bytes{};
        m_random(bytes);
        int port = ((bytes[0] << 8) | bytes[1]) & 0x7fff;
        port %= 65535;
        if (port < kDrawnPortFirst) port += kDrawnPortFirst;
        if (std::find(m_avoided.begin(), m_avoided.end(), port) == m_avoided.end())
            return static_cast<std::uint16_t>(port);
    }
}

struct SearchChannel::Impl {
    Impl(std::shared_ptr<const platform::LocalAddressSource> source, platform::RandomSource random)
        : addresses(std::move(source)), ports({}, std::move(random)) {}

    std::shared_ptr<const platform::LocalAddressSource> addresses;
    PortChooser ports;
    std::uint16_t fixedBase = 0;

    std::uint16_t destinationPort = 0;
    Validator validator = nullptr;
    // The group's first socket, which sends; the others only receive.
    std::array<std::unique_ptr<platform::BroadcastSocket>, kMaxSlots> sockets;
    std::array<std::vector<std::unique_ptr<platform::BroadcastSocket>>, kMaxSlots> sharing;
    std::array<std::atomic<bool>, kMaxSlots> stopFlags;
    // Per slot: the reader moves datagrams from the socket into the ring; the receiver takes them
    // from the ring, validates them and calls the callback.
    std::array<std::array<std::thread, kSocketsPerSlot>, kMaxSlots> readers;
    std::array<std::thread, kMaxSlots> receivers;
    std::array<std::unique_ptr<ReceiveRing>, kMaxSlots> rings;
    // The ring's producers, the sockets' readers and the capture helper's, each hold this from
    // Reserve to Publish (a receive that never waits, or a copy).
    std::array<std::mutex, kMaxSlots> producers;
    ReplyCallback replyCallback = nullptr;
    void* callbackContext = nullptr;
    ConsoleSink console = &WriteToStdout;
    std::array<std::uint32_t, kMaxSlots> tableRows{};
    std::optional<std::vector<platform::AddressRow>> addressTable;
    platform::WakeSignal wake;

    std::optional<DatagramProtocol> protocol;
    bool opened = false;
    bool openResult = false;
    std::array<std::optional<SlotFailure>, kMaxSlots> failures;
    // Read by the helper's reader thread; written only while that slot has no receiver.
    std::array<std::atomic<std::uint16_t>, kMaxSlots> slotPorts{};
    std::array<std::atomic<bool>, kMaxSlots> ended{};
    std::array<Counters, kMaxSlots> counts;
    std::array<DuplicateFilter, kMaxSlots> duplicates;

    bool EnumerateLocalAddresses(std::vector<std::string>& list);
    bool OpenSocket(int slot, const std::vector<std::string>& list);
    void OpenSharing(int slot);
    void DropSockets(int slot);
    platform::BroadcastSocket* Member(int slot, int member) {
        if (member == 0) return sockets[slot].get();
        const auto index = static_cast<std::size_t>(member - 1);
        return index < sharing[slot].size() ? sharing[slot][index].get() : nullptr;
    }
    void StartThreads(int slot);
    void StopThreads(int slot);
    void ReadLoop(int slot, int member);
    void ReceiveLoop(int slot);
    // The one path of every received datagram, from a socket of the group (`member`) or the capture
    // helper: `length` bytes at `buffer`.
    void Deliver(int slot, ReplyPath path, int member, const std::uint8_t* buffer, std::size_t length);
};

void SearchChannel::Impl::Deliver(int slot, ReplyPath path, int member, const std::uint8_t* buffer,
                                  std::size_t length) {
    // Closing no longer makes an empty datagram (an eventfd wakes the receivers), so one is just
    // an empty datagram from someone else and carries nothing.
    if (length == 0) return;
    length = std::min(length, kReceiveBufferSize);
    Counters& count = counts[slot];
    if (path == ReplyPath::Socket && member >= 0 && member < kSocketsPerSlot)
        ++count.perSocket[static_cast<std::size_t>(member)];
    bool groupCopy = false;
    const bool admitted =
        duplicates[slot].Admit(path, member, buffer, length, DuplicateFilter::Clock::now(), &groupCopy);
    // A broadcast reply reaches every socket of the group: the socket path received it once.
    if (groupCopy)
        ++count.groupCopies;
    else
        ++(path == ReplyPath::Socket ? count.fromSocket : count.fromHelper);
    if (!admitted) return;
    // The callee may read to the end of the buffer, and must find zeros past the datagram.
    std::uint8_t padded[kReceiveBufferSize];
    std::copy(buffer, buffer + length, padded);
    std::fill(padded + length, padded + kReceiveBufferSize, std::uint8_t{0});
    const auto reply = validator(padded, length);
    if (!reply) {
        ++count.refused;
        return;
    }
    ++count.accepted;
    if (replyCallback) replyCallback(reply->command, reply->length, reply->payload, callbackContext, slot);
}

std::vector<platform::AddressRow> SearchChannel::SlotRows(const std::vector<platform::AddressRow>& table) {
    std::vector<platform::AddressRow> rows;
    for (const platform::AddressRow& row : table) {
        if (rows.size() < kMaxSlots && platform::FormatDottedQuad(row.address) != "127.0.0.1")
            rows.push_back(row);
    }
    return rows;
}

bool SearchChannel::Impl::EnumerateLocalAddresses(std::vector<std::string>& list) {
    list.clear();
    addressTable = addresses->Fetch();
    if (!addressTable) return false;
    for (std::size_t row = 0; row < addressTable->size(); ++row) {
        std::string text = platform::FormatDottedQuad((*addressTable)[row].address);
        if (text == "127.0.0.1") continue;
        if (list.size() < kMaxSlots) {
            tableRows[list.size()] = static_cast<std::uint32_t>(row);
            list.push_back(std::move(text));
        }
    }
    return !list.empty();
}

bool SearchChannel::Impl::OpenSocket(int slot, const std::vector<std::string>& list) {
    if (slot < 0 || slot >= kMaxSlots || static_cast<std::size_t>(slot) >= list.size()) return false;
    if (sockets[slot]) return true;

    failures[slot].reset();
    int error = 0;
    auto socket = platform::BroadcastSocket::Create(&error);
    if (!socket) {
        failures[slot] = SlotFailure{"socket", error};
        return false;
    }
    if ((error = socket->AllowBroadcast()) != 0) {
        failures[slot] = SlotFailure{"setsockopt(SO_BROADCAST)", error};
        return false;
    }
    if ((error = socket->SetSendBufferSize(kSendBufferSize)) != 0)
        Console(console, "setsockopt(SO_SNDBUF)", error);
    if ((error = socket->SetReceiveBufferSize(kReceiveBufferRequest)) != 0)
        Console(console, "setsockopt(SO_RCVBUF)", error);

    // Before the bind: where the platform binds each slot's socket to its address, this names it.
    const platform::AddressRow& row = (*addressTable)[tableRows[slot]];
    socket->SetOutgoing(row.address, row.interfaceIndex);
    bool bound = false;
    if (fixedBase != 0 && protocol) {
        // A fixed port that is taken is not swapped for another: a firewall rule names it.
        error = socket->BindAnyAddress(FixedSearchPort(fixedBase, protocol->portOffset, slot));
        bound = error == 0;
    }
    for (int attempt = 0; fixedBase == 0 && attempt < kMaxBindAttempts && !bound; ++attempt) {
        error = socket->BindAnyAddress(ports.Next());
        bound = error == 0;
    }
    if (!bound) {
        failures[slot] = SlotFailure{"bind", error};
        return false;
    }

    slotPorts[slot].store(socket->LocalPort());
    sockets[slot] = std::move(socket);
    OpenSharing(slot);

    ended[slot].store(false);
    stopFlags[slot].store(false);
    StartThreads(slot);
    return true;
}

// The group's further sockets, where the platform has groups. A socket that cannot join is left
// out: the slot works with fewer.
void SearchChannel::Impl::OpenSharing(int slot) {
    sharing[slot] = sockets[slot]->OpenReceivers(kSocketsPerSlot - 1, kReceiveBufferRequest);
}

void SearchChannel::Impl::DropSockets(int slot) {
    slotPorts[slot].store(0);
    sockets[slot].reset();
    sharing[slot].clear();
}

void SearchChannel::Impl::StartThreads(int slot) {
    if (receivers[slot].joinable() || readers[slot][0].joinable()) return;
    try {
        if (!rings[slot]) {
            auto ring = std::make_unique<ReceiveRing>(kReceiveRingEntries);
            std::lock_guard guard(producers[slot]);
            rings[slot] = std::move(ring);
        }
        rings[slot]->Restart();
        receivers[slot] = std::thread(&Impl::ReceiveLoop, this, slot);
        for (int member = 0; member < kSocketsPerSlot; ++member) {
            if (Member(slot, member))
                readers[slot][static_cast<std::size_t>(member)] =
                    std::thread(&Impl::ReadLoop, this, slot, member);
        }
    } catch (const std::exception&) {
        // The slot keeps its socket for sending; its replies are not read.
        StopThreads(slot);
    }
}

// The caller has raised the wake-up or the reader has ended by itself.
void SearchChannel::Impl::StopThreads(int slot) {
    if (rings[slot]) rings[slot]->Stop();
    for (auto& reader : readers[slot]) {
        if (reader.joinable()) reader.join();
    }
    if (receivers[slot].joinable()) receivers[slot].join();
}

// Only moves datagrams: the less it does per datagram, the less of a burst has to wait in the
// kernel's buffer, whose size an ordinary user cannot raise past net.core.rmem_max.
void SearchChannel::Impl::ReadLoop(int slot, int member) {
    platform::BroadcastSocket& socket = *Member(slot, member);
    const std::size_t tag = static_cast<std::size_t>(member) << kSocketShift;
    // A broadcast reply reaches every socket of the group: the further sockets' copies may fill only
    // half the ring, so that they never crowd out the first socket's datagrams or the capture
    // helper's, which find a full ring dropped.
    ReceiveRing& ring = *rings[slot];
    const std::size_t fillLimit = member == 0 ? ring.Capacity() : ring.Capacity() / 2;
    std::size_t lengths[kReadBatch];
    while (!stopFlags[slot].load()) {
        const auto waited = socket.Wait(wake);
        if (waited == platform::BroadcastSocket::WaitResult::Woken) break;
        if (waited == platform::BroadcastSocket::WaitResult::Failed) {
            ended[slot].store(true);
            break;
        }
        for (;;) {
            std::unique_lock producer(producers[slot]);
            std::uint8_t* into = nullptr;
            const std::size_t room = ring.Reserve(kReadBatch, &into, fillLimit);
            if (room == 0) {
                producer.unlock();
                // The rest waits in the kernel's buffer until the receiver has caught up.
                if (!ring.WaitForRoom(fillLimit)) return;
                continue;
            }
            int error = 0;
            const std::size_t got = socket.ReceiveMany(into, kReceiveBufferSize, lengths, room, &error);
            for (std::size_t i = 0; i < got && tag != 0; ++i) lengths[i] |= tag;
            ring.Publish(lengths, got);
            producer.unlock();
            if (got == 0) {
                // Only a socket error ends the reader; RefreshDevices reopens the slot.
                const platform::ErrorKind kind = platform::KindOf(error);
                if (kind != platform::ErrorKind::WouldBlock && kind != platform::ErrorKind::NoBuffers) {
                    ended[slot].store(true);
                    return;
                }
                break;
            }
        }
    }
}

void SearchChannel::Impl::ReceiveLoop(int slot) {
    ReceiveRing& ring = *rings[slot];
    std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    while (ring.Next(&buffer, &length)) {
        const ReplyPath path = (length & kFromHelper) ? ReplyPath::Helper : ReplyPath::Socket;
        const int member = static_cast<int>((length & ~kFromHelper) >> kSocketShift);
        Deliver(slot, path, member, buffer, length & kLengthMask);
        ring.Release();
    }
}

SearchChannel::SearchChannel(std::shared_ptr<const platform::LocalAddressSource> addresses,
                             platform::RandomSource portRandom)
    : m_impl(std::make_unique<Impl>(std::move(addresses), std::move(portRandom))) {
    for (auto& flag : m_impl->stopFlags) flag.store(true);
}

SearchChannel::~SearchChannel() {
    Close();
    m_impl->addressTable.reset();
    m_localAddressList.clear();
}

void SearchChannel::SetReplyCallback(ReplyCallback callback, void* context) {
    m_impl->replyCallback = callback;
    m_impl->callbackContext = context;
}

void SearchChannel::SetConsole(ConsoleSink sink) {
    m_impl->console = sink ? sink : &WriteToStdout;
}

void SearchChannel::SetFixedPortBase(std::uint16_t base) {
    m_impl->fixedBase = base;
}

void SearchChannel::SetAvoidedPorts(std::vector<std::uint16_t> ports) {
    m_impl->ports.Avoid(std::move(ports));
}

bool SearchChannel::Open(const DatagramProtocol& protocol) {
    // The receivers of the first Open read the validator and the slots; nothing of theirs changes.
    if (m_impl->opened) return m_impl->openResult;
    m_impl->opened = true;
    m_impl->protocol = protocol;
    m_impl->destinationPort = protocol.destinationPort;
    m_impl->validator = protocol.validator;
    // Without a wake-up a receiver could never be ended, so no socket is opened.
    if (!m_impl->wake.Valid()) return false;
    m_impl->EnumerateLocalAddresses(m_localAddressList);
    if (m_localAddressList.empty()) return false;
    for (std::size_t slot = 0; slot < m_localAddressList.size(); ++slot) {
        if (!m_impl->OpenSocket(static_cast<int>(slot), m_localAddressList)) return false;
        std::this_thread::sleep_for(kPause);
    }
    m_impl->openResult = true;
    return true;
}

bool SearchChannel::BroadcastSearch(const std::uint8_t* datagram, std::size_t length) {
    if (m_localAddressList.empty()) return false;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t slot = 0; slot < m_localAddressList.size(); ++slot) {
            if (auto& socket = m_impl->sockets[slot]) {
                if (socket->SendTo(kBroadcastAddress, m_impl->destinationPort, datagram, length) == 0) {
                    ++m_impl->counts[slot].sent;
                }
            }
            std::this_thread::sleep_for(kPause);
        }
        std::this_thread::sleep_for(kPause);
    }
    return true;
}

void SearchChannel::SendOnSocket(int slot, const std::uint8_t* datagram, std::size_t length) {
    SendToAddress(slot, kBroadcastAddress, datagram, length);
}

void SearchChannel::SendToAddress(int slot, std::uint32_t address, const std::uint8_t* datagram,
                                  std::size_t length) {
    if (slot < 0 || slot >= kMaxSlots || !m_impl->sockets[slot]) return;
    if (m_impl->sockets[slot]->SendTo(address, m_impl->destinationPort, datagram, length) == 0) {
        ++m_impl->counts[slot].sent;
    }
}

std::optional<InterfaceAddress> SearchChannel::InterfaceOfSocket(int slot) const {
    const std::optional<platform::AddressRow> entry = SlotAddress(slot);
    if (!entry) return std::nullopt;
    return InterfaceAddress{entry->address, entry->mask};
}

bool SearchChannel::Close() {
    m_impl->opened = false;
    m_impl->openResult = false;
    if (m_localAddressList.empty()) return false;
    for (auto& flag : m_impl->stopFlags) flag.store(true);
    m_impl->wake.Raise();
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        m_impl->StopThreads(slot);
        m_impl->DropSockets(slot);
    }
    m_impl->wake.Reset();
    return true;
}

bool SearchChannel::DeliverCaptured(std::uint16_t destinationPort, std::uint32_t, const std::uint8_t* bytes,
                                    std::size_t length) {
    if (destinationPort == 0 || !m_impl->validator) return false;
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        if (m_impl->slotPorts[slot].load() != destinationPort) continue;
        std::lock_guard producer(m_impl->producers[slot]);
        ReceiveRing* ring = m_impl->rings[slot].get();
        std::uint8_t* into = nullptr;
        if (!ring || ring->Reserve(1, &into) == 0) return true;
        // As a receive into the slot's buffer would, a longer datagram is cut at its end.
        const std::size_t kept = std::min(length, kReceiveBufferSize);
        std::copy(bytes, bytes + kept, into);
        const std::size_t marked = kept | kFromHelper;
        ring->Publish(&marked, 1);
        return true;
    }
    return false;
}

std::vector<platform::HelperSocket> SearchChannel::HelperSockets() const {
    std::vector<platform::HelperSocket> sockets;
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        const std::optional<platform::AddressRow> row = SlotAddress(slot);
        if (row && m_impl->sockets[slot])
            sockets.push_back({m_impl->sockets[slot]->Handle(), row->interfaceIndex});
    }
    return sockets;
}

bool SearchChannel::ReceiverEnded(int slot) const {
    return slot >= 0 && slot < kMaxSlots && m_impl->ended[slot].load();
}

int SearchChannel::ReopenEndedSlots() {
    int reopened = 0;
    for (int slot = 0; slot < kMaxSlots && static_cast<std::size_t>(slot) < m_localAddressList.size();
         ++slot) {
        if (!m_impl->ended[slot].load()) continue;
        m_impl->StopThreads(slot);
        m_impl->DropSockets(slot);
        if (m_impl->OpenSocket(slot, m_localAddressList)) ++reopened;
    }
    return reopened;
}

std::optional<DatagramProtocol> SearchChannel::Protocol() const {
    return m_impl->protocol;
}

std::optional<platform::AddressRow> SearchChannel::SlotAddress(int slot) const {
    if (!m_impl->addressTable || slot < 0 || static_cast<std::size_t>(slot) >= m_localAddressList.size()) {
        return std::nullopt;
    }
    const std::uint32_t row = m_impl->tableRows[slot];
    if (row >= m_impl->addressTable->size()) return std::nullopt;
    return (*m_impl->addressTable)[row];
}

SlotCounts SearchChannel::Counts(int slot) const {
    if (slot < 0 || slot >= kMaxSlots) return {};
    const Counters& c = m_impl->counts[slot];
    SlotCounts counts{c.sent.load(),     c.fromSocket.load(), c.fromHelper.load(),
                      c.accepted.load(), c.refused.load(),    c.groupCopies.load()};
    for (std::size_t member = 0; member < c.perSocket.size(); ++member)
        counts.perSocket[member] = c.perSocket[member].load();
    return counts;
}

std::optional<SlotFailure> SearchChannel::Failure(int slot) const {
    if (slot < 0 || slot >= kMaxSlots) return std::nullopt;
    return m_impl->failures[slot];
}

std::uint16_t SearchChannel::LocalPort(int slot) const {
    if (slot < 0 || slot >= kMaxSlots || !m_impl->sockets[slot]) return 0;
    return m_impl->sockets[slot]->LocalPort();
}

int SearchChannel::ReceiveBufferSize(int slot) const {
    if (slot < 0 || slot >= kMaxSlots || !m_impl->sockets[slot]) return 0;
    return m_impl->sockets[slot]->ReceiveBufferSize();
}

}  // namespace korvane::transport
