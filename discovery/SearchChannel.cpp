#include "discovery/SearchChannel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <system_error>

#include "discovery/BroadcastSocket.h"
#include "discovery/DhProtocol.h"
#include "discovery/MoiProtocol.h"

namespace korvane::discovery {

namespace {

constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFF;
constexpr auto kPause = std::chrono::milliseconds(50);

using Validator = std::optional<AcceptedReply> (*)(const std::uint8_t* buffer, std::size_t received);

void WriteToStdout(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

std::atomic<ConsoleSink> g_consoleSink{&WriteToStdout};

void Console(const char* call, int error) {
    char line[96];
    std::snprintf(line, sizeof line, "Error in %s, errno=%ld", call, static_cast<long>(error));
    g_consoleSink.load()(line);
}

struct Counters {
    std::atomic<std::uint64_t> sent{0}, fromSocket{0}, fromHelper{0}, accepted{0}, refused{0};
};

}  // namespace

void SetConsoleSink(ConsoleSink sink) {
    g_consoleSink.store(sink ? sink : &WriteToStdout);
}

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
    std::array<std::thread, kMaxSlots> receivers;
    ReplyCallback replyCallback = nullptr;
    void* callbackContext = nullptr;
    std::array<std::uint32_t, kMaxSlots> tableRows{};
    std::optional<std::vector<AddressRow>> addressTable;
    WakeSignal wake;

    std::optional<ChannelProtocol> protocol;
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
    void ReceiveLoop(int slot);
    // The one path of every received datagram: `buffer` holds kReceiveBufferSize bytes, zero past
    // `received`.
    void Deliver(int slot, ReplyPath path, const std::uint8_t* buffer, std::size_t received);
};

void SearchChannel::Impl::Deliver(int slot, ReplyPath path, const std::uint8_t* buffer,
                                  std::size_t received) {
    // Closing no longer makes an empty datagram (an eventfd wakes the receivers), so one is just
    // an empty datagram from someone else and carries nothing.
    if (received == 0) return;
    Counters& count = counts[slot];
    ++(path == ReplyPath::Socket ? count.fromSocket : count.fromHelper);
    if (!duplicates[slot].Admit(path, buffer, received)) return;
    const auto reply = validator(buffer, received);
    if (!reply) {
        ++count.refused;
        return;
    }
    ++count.accepted;
    if (replyCallback) replyCallback(reply->command, reply->length, reply->payload, callbackContext, slot);
}

std::vector<AddressRow> SearchChannel::SlotRows(const std::vector<AddressRow>& table) {
    std::vector<AddressRow> rows;
    for (const AddressRow& row : table) {
        if (rows.size() < kMaxSlots && FormatDottedQuad(row.address) != "127.0.0.1") rows.push_back(row);
    }
    return rows;
}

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

    failures[slot].reset();
    int error = 0;
    auto socket = BroadcastSocket::Create(&error);
    if (!socket) {
        failures[slot] = SlotFailure{"socket", error};
        return false;
    }
    if ((error = socket->AllowBroadcast()) != 0) {
        failures[slot] = SlotFailure{"setsockopt(SO_BROADCAST)", error};
        return false;
    }
    if ((error = socket->SetSendBufferSize(kSendBufferSize)) != 0) Console("setsockopt(SO_SNDBUF)", error);
    if ((error = socket->SetReceiveBufferSize(kReceiveBufferRequest)) != 0)
        Console("setsockopt(SO_RCVBUF)", error);

    bool bound = false;
    for (int attempt = 0; attempt < kMaxBindAttempts && !bound; ++attempt) {
        error = socket->BindAnyAddress(ports.Next());
        bound = error == 0;
    }
    if (!bound) {
        failures[slot] = SlotFailure{"bind", error};
        return false;
    }

    const AddressRow& row = (*addressTable)[tableRows[slot]];
    socket->SetOutgoing(row.address, row.interfaceIndex);
    slotPorts[slot].store(socket->LocalPort());
    sockets[slot] = std::move(socket);

    ended[slot].store(false);
    stopFlags[slot].store(false);
    if (!receivers[slot].joinable()) {
        try {
            receivers[slot] = std::thread(&Impl::ReceiveLoop, this, slot);
        } catch (const std::system_error&) {
            // The slot keeps its socket for sending; its replies are not read.
        }
    }
    return true;
}

void SearchChannel::Impl::ReceiveLoop(int slot) {
    BroadcastSocket& socket = *sockets[slot];
    std::uint8_t buffer[kReceiveBufferSize];
    while (!stopFlags[slot].load()) {
        const auto waited = socket.Wait(wake);
        if (waited == BroadcastSocket::WaitResult::Woken) break;
        if (waited == BroadcastSocket::WaitResult::Failed) {
            ended[slot].store(true);
            break;
        }
        std::fill(std::begin(buffer), std::end(buffer), std::uint8_t{0});
        int error = 0;
        const auto received = socket.Receive(buffer, sizeof buffer, &error);
        if (!received && error == EAGAIN) continue;
        // Only a socket error ends the receiver; RefreshDevices reopens the slot.
        if (!received) {
            ended[slot].store(true);
            break;
        }
        Deliver(slot, ReplyPath::Socket, buffer, *received);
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
    // The receivers of the first Open read the validator and the slots; nothing of theirs changes.
    if (m_impl->opened) return m_impl->openResult;
    m_impl->opened = true;
    m_impl->protocol = protocol;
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
    if (slot < 0 || slot >= kMaxSlots || !m_impl->sockets[slot]) return;
    if (m_impl->sockets[slot]->SendTo(kBroadcastAddress, m_impl->destinationPort, datagram, length) == 0) {
        ++m_impl->counts[slot].sent;
    }
}

std::optional<InterfaceAddress> SearchChannel::InterfaceOfSocket(int slot) const {
    const std::optional<AddressRow> entry = SlotAddress(slot);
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
        if (m_impl->receivers[slot].joinable()) m_impl->receivers[slot].join();
        m_impl->slotPorts[slot].store(0);
        m_impl->sockets[slot].reset();
    }
    m_impl->wake.Reset();
    return true;
}

bool SearchChannel::DeliverCaptured(std::uint16_t destinationPort, std::uint32_t, const std::uint8_t* bytes,
                                    std::size_t length) {
    if (destinationPort == 0 || !m_impl->validator) return false;
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        if (m_impl->slotPorts[slot].load() != destinationPort) continue;
        std::uint8_t buffer[kReceiveBufferSize] = {};
        // As a receive into the slot's buffer would, a longer datagram is cut at its end.
        const std::size_t kept = std::min(length, sizeof buffer);
        std::copy_n(bytes, kept, buffer);
        m_impl->Deliver(slot, ReplyPath::Helper, buffer, kept);
        return true;
    }
    return false;
}

bool SearchChannel::ReceiverEnded(int slot) const {
    return slot >= 0 && slot < kMaxSlots && m_impl->ended[slot].load();
}

int SearchChannel::ReopenEndedSlots() {
    int reopened = 0;
    for (int slot = 0; slot < kMaxSlots && static_cast<std::size_t>(slot) < m_localAddressList.size();
         ++slot) {
        if (!m_impl->ended[slot].load()) continue;
        if (m_impl->receivers[slot].joinable()) m_impl->receivers[slot].join();
        m_impl->slotPorts[slot].store(0);
        m_impl->sockets[slot].reset();
        if (m_impl->OpenSocket(slot, m_localAddressList)) ++reopened;
    }
    return reopened;
}

std::optional<ChannelProtocol> SearchChannel::Protocol() const {
    return m_impl->protocol;
}

std::optional<AddressRow> SearchChannel::SlotAddress(int slot) const {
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
    return SlotCounts{c.sent.load(), c.fromSocket.load(), c.fromHelper.load(), c.accepted.load(),
                      c.refused.load()};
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

}  // namespace korvane::discovery
