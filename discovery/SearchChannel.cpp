#include "discovery/SearchChannel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <vector>

#include "discovery/BroadcastSocket.h"
#include "discovery/DhProtocol.h"
#include "discovery/MoiProtocol.h"
#include "discovery/ReceiveRing.h"

namespace korvane::discovery {

namespace {

constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFF;
constexpr auto kPause = std::chrono::milliseconds(50);
// Datagrams taken from a socket in one system call.
constexpr std::size_t kReadBatch = 64;

using Validator = std::optional<AcceptedReply> (*)(const std::uint8_t* buffer, std::size_t received);

}  // namespace

std::uint16_t PortChooser::Next() {
    int port = m_draw(m_generator) % 65535;
    if (port < 1000) port += 1000;
    return static_cast<std::uint16_t>(port);
}

struct SearchChannel::Impl {
    Impl(std::shared_ptr<const LocalAddressSource> source, std::uint32_t seed)
        : addresses(std::move(source)), ports(seed) {}

    std::shared_ptr<const LocalAddressSource> addresses;
    PortChooser ports;

    std::uint16_t destinationPort = 0;
    Validator validator = nullptr;
    std::array<std::unique_ptr<BroadcastSocket>, kMaxSlots> sockets;
    std::array<std::atomic<bool>, kMaxSlots> stopFlags;
    // Per slot: the reader moves datagrams from the socket into the ring; the receiver takes them
    // from the ring, validates them and calls the callback.
    std::array<std::thread, kMaxSlots> readers;
    std::array<std::thread, kMaxSlots> receivers;
    std::array<std::unique_ptr<ReceiveRing>, kMaxSlots> rings;
    ReplyCallback replyCallback = nullptr;
    void* callbackContext = nullptr;
    std::array<std::uint32_t, kMaxSlots> tableRows{};
    std::optional<std::vector<AddressRow>> addressTable;
    WakeSignal wake;

    bool EnumerateLocalAddresses(std::vector<std::string>& list);
    bool OpenSocket(int slot, const std::vector<std::string>& list);
    void StartThreads(int slot);
    void ReadLoop(int slot);
    void ReceiveLoop(int slot);
    void HandOn(int slot, const std::uint8_t* buffer, std::size_t length);
};

bool SearchChannel::Impl::EnumerateLocalAddresses(std::vector<std::string>& list) {
    list.clear();
    addressTable = addresses->Fetch();
    if (!addressTable) return false;
    for (std::size_t row = 0; row < addressTable->size(); ++row) {
        std::string text = FormatDottedQuad((*addressTable)[row].address);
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

    auto socket = BroadcastSocket::Create(nullptr);
    if (!socket) return false;
    if (socket->AllowBroadcast() != 0) return false;
    if (const int error = socket->SetSendBufferSize(kSendBufferSize)) {
        std::printf("Error in setsockopt(SO_SNDBUF), errno=%ld\n", static_cast<long>(error));
        std::fflush(stdout);
    }
    if (const int error = socket->SetReceiveBufferSize(kReceiveBufferRequest)) {
        std::printf("Error in setsockopt(SO_RCVBUF), errno=%ld\n", static_cast<long>(error));
        std::fflush(stdout);
    }

    bool bound = false;
    for (int attempt = 0; attempt < kMaxBindAttempts && !bound; ++attempt) {
        bound = socket->BindAnyAddress(ports.Next()) == 0;
    }
    if (!bound) return false;

    const AddressRow& row = (*addressTable)[tableRows[slot]];
    socket->SetOutgoing(row.address, row.interfaceIndex);
    sockets[slot] = std::move(socket);

    stopFlags[slot].store(false);
    StartThreads(slot);
    return true;
}

void SearchChannel::Impl::StartThreads(int slot) {
    if (receivers[slot].joinable() || readers[slot].joinable()) return;
    try {
        if (!rings[slot]) rings[slot] = std::make_unique<ReceiveRing>(kReceiveRingEntries);
        rings[slot]->Restart();
        receivers[slot] = std::thread(&Impl::ReceiveLoop, this, slot);
        readers[slot] = std::thread(&Impl::ReadLoop, this, slot);
    } catch (const std::exception&) {
        // The slot keeps its socket for sending; its replies are not read.
        if (rings[slot]) rings[slot]->Stop();
        if (receivers[slot].joinable()) receivers[slot].join();
    }
}

// Only moves datagrams: the less it does per datagram, the less of a burst has to wait in the
// kernel's buffer, whose size an ordinary user cannot raise past net.core.rmem_max.
void SearchChannel::Impl::ReadLoop(int slot) {
    BroadcastSocket& socket = *sockets[slot];
    ReceiveRing& ring = *rings[slot];
    std::size_t lengths[kReadBatch];
    while (!stopFlags[slot].load()) {
        const auto waited = socket.Wait(wake);
        if (waited == BroadcastSocket::WaitResult::Woken) break;
        if (waited == BroadcastSocket::WaitResult::Failed) {
            stopFlags[slot].store(true);
            break;
        }
        for (;;) {
            std::uint8_t* into = nullptr;
            const std::size_t room = ring.Reserve(kReadBatch, &into);
            if (room == 0) {
                // The rest waits in the kernel's buffer until the receiver has caught up.
                if (!ring.WaitForRoom()) return;
                continue;
            }
            int error = 0;
            const std::size_t got = socket.ReceiveMany(into, kReceiveBufferSize, lengths, room, &error);
            if (got == 0) {
                // Any receive error but "nothing there" leaves the socket unusable.
                if (error != EAGAIN && error != EWOULDBLOCK && error != ENOMEM && error != ENOBUFS) {
                    stopFlags[slot].store(true);
                    return;
                }
                break;
            }
            ring.Publish(lengths, got);
        }
    }
}

void SearchChannel::Impl::ReceiveLoop(int slot) {
    ReceiveRing& ring = *rings[slot];
    std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    while (ring.Next(&buffer, &length)) {
        HandOn(slot, buffer, length);
        ring.Release();
    }
}

// Every datagram of slot `slot`, wherever it was read, goes through here. `buffer` holds
// kReceiveBufferSize bytes, `length` of them received.
void SearchChannel::Impl::HandOn(int slot, const std::uint8_t* buffer, std::size_t length) {
    // An empty datagram is no reply and ends nothing: anyone on the segment could send one.
    if (length == 0) return;
    length = std::min(length, kReceiveBufferSize);
    // The callee may read to the end of the buffer, and must find zeros past the datagram.
    std::uint8_t padded[kReceiveBufferSize];
    std::copy(buffer, buffer + length, padded);
    std::fill(padded + length, padded + kReceiveBufferSize, std::uint8_t{0});
    const auto reply = validator(padded, length);
    if (reply && replyCallback) {
        replyCallback(reply->command, reply->length, reply->payload, callbackContext, slot);
    }
}

SearchChannel::SearchChannel(std::shared_ptr<const LocalAddressSource> addresses,
                             std::optional<std::uint32_t> portSeed)
    : m_impl(std::make_unique<Impl>(std::move(addresses),
                                    portSeed ? *portSeed : static_cast<std::uint32_t>(std::time(nullptr)))) {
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

bool SearchChannel::Open(ChannelProtocol protocol) {
    m_impl->destinationPort = protocol == ChannelProtocol::Dh ? kDhPort : kMoiPort;
    m_impl->validator = protocol == ChannelProtocol::Dh ? &ValidateDhDatagram : &ValidateMoiDatagram;
    // Without a wake-up a receiver could never be ended, so no socket is opened.
    if (!m_impl->wake.Valid()) return false;
    m_impl->EnumerateLocalAddresses(m_localAddressList);
    if (m_localAddressList.empty()) return false;
    for (std::size_t slot = 0; slot < m_localAddressList.size(); ++slot) {
        if (!m_impl->OpenSocket(static_cast<int>(slot), m_localAddressList)) return false;
        std::this_thread::sleep_for(kPause);
    }
    return true;
}

bool SearchChannel::BroadcastSearch(const std::uint8_t* datagram, std::size_t length) {
    if (m_localAddressList.empty()) return false;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t slot = 0; slot < m_localAddressList.size(); ++slot) {
            if (auto& socket = m_impl->sockets[slot]) {
                socket->SendTo(kBroadcastAddress, m_impl->destinationPort, datagram, length);
            }
            std::this_thread::sleep_for(kPause);
        }
        std::this_thread::sleep_for(kPause);
    }
    return true;
}

void SearchChannel::SendOnSocket(int slot, const std::uint8_t* datagram, std::size_t length) {
    if (slot < 0 || slot >= kMaxSlots || !m_impl->sockets[slot]) return;
    m_impl->sockets[slot]->SendTo(kBroadcastAddress, m_impl->destinationPort, datagram, length);
}

std::optional<InterfaceAddress> SearchChannel::InterfaceOfSocket(int slot) const {
    if (!m_impl->addressTable || slot < 0 || static_cast<std::size_t>(slot) >= m_localAddressList.size()) {
        return std::nullopt;
    }
    const std::uint32_t row = m_impl->tableRows[slot];
    if (row >= m_impl->addressTable->size()) return std::nullopt;
    const AddressRow& entry = (*m_impl->addressTable)[row];
    return InterfaceAddress{entry.address, entry.mask};
}

bool SearchChannel::Close() {
    if (m_localAddressList.empty()) return false;
    for (auto& flag : m_impl->stopFlags) flag.store(true);
    m_impl->wake.Raise();
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        if (m_impl->rings[slot]) m_impl->rings[slot]->Stop();
        if (m_impl->readers[slot].joinable()) m_impl->readers[slot].join();
        if (m_impl->receivers[slot].joinable()) m_impl->receivers[slot].join();
        m_impl->sockets[slot].reset();
    }
    m_impl->wake.Reset();
    return true;
}

std::uint16_t SearchChannel::LocalPort(int slot) const {
    if (slot < 0 || slot >= kMaxSlots || !m_impl->sockets[slot]) return 0;
    return m_impl->sockets[slot]->LocalPort();
}

int SearchChannel::ReceiveBufferSize(int slot) const {
    if (slot < 0 || slot >= kMaxSlots || !m_impl->sockets[slot]) return 0;
    return m_impl->sockets[slot]->ReceiveBufferSize();
}

}  // namespace korvane::discovery
