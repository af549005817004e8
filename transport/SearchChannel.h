#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/HelperSocket.h"
#include "platform/LocalAddressTable.h"
#include "platform/RandomBytes.h"
#include "transport/DatagramProtocol.h"
#include "transport/DuplicateFilter.h"

namespace korvane::transport {

inline constexpr int kMaxSlots = 5;
inline constexpr std::size_t kReceiveBufferSize = 1400;

inline constexpr int kMaxBindAttempts = 100;
inline constexpr int kSendBufferSize = 8192;
// Room for a burst of 1000 replies of 324 bytes: the kernel charges each datagram with its whole
// buffer (1280 bytes on loopback and veth, up to about 4 KiB behind network cards) and grants
// twice the size asked for, capped at net.core.rmem_max.
inline constexpr int kReceiveBufferRequest = 1000 * 2048;
// Datagrams a slot keeps between its socket reader and the thread that validates them: the socket
// is emptied as fast as the kernel fills it, so a burst need not fit into the kernel's buffer.
inline constexpr std::size_t kReceiveRingEntries = 1024;

// Sockets per slot, one port-sharing group (SO_REUSEPORT) at the slot's port: the kernel spreads
// unicast replies over them by sender, so a burst has this many times the kernel's per-socket
// buffer (net.core.rmem_max) to wait in. The first socket sends; every one has its own reader.
inline constexpr int kSocketsPerSlot = 4;

// Where a channel's console messages go (a failed setsockopt). The default writes each line to
// standard output; a program whose standard output carries data sends them elsewhere.
using ConsoleSink = void (*)(const char* line);

// Why a slot could not be opened: the call that failed and its error number.
struct SlotFailure {
    std::string call;
    int error = 0;
};

// What one slot did since it was opened.
struct SlotCounts {
    std::uint64_t sent = 0;
    std::uint64_t fromSocket = 0;
    std::uint64_t fromHelper = 0;
    std::uint64_t accepted = 0;
    std::uint64_t refused = 0;
    // Further copies of a broadcast datagram that more than one socket of the slot's group received;
    // fromSocket counts each datagram once.
    std::uint64_t groupCopies = 0;
    // Datagrams each socket of the group read, copies included: the group's own account of how
    // the kernel spread a burst (a group that never formed shows everything on socket 0).
    std::array<std::uint64_t, DuplicateFilter::kMaxSockets> perSocket{};
};

// Draws local ports: r uniform in 0..32767, port = r mod 65535, plus 1000 when below 1000; a draw
// that gives one of `avoided` is drawn again. The avoided ports are the discovery ports: a search
// socket bound to one of them would also receive every broadcast anyone sends there. Every r comes
// from `random` (the kernel's unless a test gives its own): a port that an outsider can work out
// lets him answer in the camera's place.
inline constexpr std::uint16_t kDrawnPortFirst = 1000;
inline constexpr std::uint16_t kDrawnPortLast = 32767;
class PortChooser {
public:
    explicit PortChooser(std::vector<std::uint16_t> avoided = {},
                         platform::RandomSource random = platform::SystemRandom);
    std::uint16_t Next();
    void Avoid(std::vector<std::uint16_t> avoided) { m_avoided = std::move(avoided); }

private:
    platform::RandomSource m_random;
    std::vector<std::uint16_t> m_avoided;
};

// Fixed search ports, for a firewall rule that admits replies to Korvane's ports only: each
// protocol has its offset in the span (a multiple of kMaxSlots) and its slot k binds
// base+offset+k. A base of 0 draws the ports (PortChooser). Each channel is given its base
// (SearchChannel::SetFixedPortBase).
inline constexpr int kSearchPortSpan = 3 * kMaxSlots;
// The port slot `slot` of the protocol at `portOffset` binds for `base` (not 0).
std::uint16_t FixedSearchPort(std::uint16_t base, int portOffset, int slot);

// Called on a receiver thread for every accepted reply. The payload is valid only during the
// call; every byte from it to the end of the 1400-byte receive buffer may be read (zero past the
// datagram). The result is ignored. Must never wait for the thread that calls Close.
using ReplyCallback = std::int32_t (*)(std::uint16_t command, std::int32_t length,
                                       const std::uint8_t* payload, void* context, std::int32_t socketIndex);

using platform::InterfaceAddress;

// The transport of one discovery protocol: a slot per local address (at most five), each a group of
// kSocketsPerSlot sockets at one port (the first broadcasts the searches), per socket a reader
// thread that moves datagrams out of it into the slot's ring, and per slot a receiver thread that
// validates them and hands replies on through the ReplyCallback.
class SearchChannel {
public:
    // The drawn ports' random source: the kernel's unless a test gives its own.
    explicit SearchChannel(
        std::shared_ptr<const platform::LocalAddressSource> addresses = platform::SystemAddressSource(),
        platform::RandomSource portRandom = platform::SystemRandom);
    ~SearchChannel();
    SearchChannel(const SearchChannel&) = delete;
    SearchChannel& operator=(const SearchChannel&) = delete;

    // Set before Open and left alone while receivers run.
    void SetReplyCallback(ReplyCallback callback, void* context);
    // Set before Open; null: standard output.
    void SetConsole(ConsoleSink sink);
    // Set before Open: the fixed ports' base (see kSearchPortSpan); 0 draws the ports.
    void SetFixedPortBase(std::uint16_t base);
    // Set before Open: ports a drawn port must not be (PortChooser).
    void SetAvoidedPorts(std::vector<std::uint16_t> ports);

    // A second Open on an open channel changes nothing and returns the first one's result.
    bool Open(const DatagramProtocol& protocol);
    bool BroadcastSearch(const std::uint8_t* datagram, std::size_t length);
    // Broadcasts `datagram` to the protocol's port from slot `slot`'s socket.
    void SendOnSocket(int slot, const std::uint8_t* datagram, std::size_t length);
    // Sends `datagram` from slot `slot`'s socket to `address` (host order) at the protocol's port.
    void SendToAddress(int slot, std::uint32_t address, const std::uint8_t* datagram, std::size_t length);
    std::optional<InterfaceAddress> InterfaceOfSocket(int slot) const;
    bool Close();

    // The open slots' sockets with their interfaces, for the capture helper to watch for. Owner's
    // thread; valid until the channel closes or reopens a slot.
    std::vector<platform::HelperSocket> HelperSockets() const;
    // A datagram that the capture helper saw arrive for `destinationPort`: queued for the slot that
    // owns the port, whose receiver passes it through the same validator and callback as its
    // socket's datagrams, unless the socket already handed on the same copy. Never waits for the
    // receiver: a full queue drops it. False when no slot owns the port. Any thread.
    bool DeliverCaptured(std::uint16_t destinationPort, std::uint32_t source, const std::uint8_t* bytes,
                         std::size_t length);
    // Slots whose receiver ended on a socket error get a fresh socket and receiver; the number reopened.
    int ReopenEndedSlots();
    bool ReceiverEnded(int slot) const;

    std::optional<DatagramProtocol> Protocol() const;
    // The address-table row of slot k (address, mask, interface), while the channel is open.
    std::optional<platform::AddressRow> SlotAddress(int slot) const;
    SlotCounts Counts(int slot) const;
    // Why slot k did not open, when it did not.
    std::optional<SlotFailure> Failure(int slot) const;

    // The rows of an address table that get a slot, slot k first: at most five, 127.0.0.1 skipped.
    static std::vector<platform::AddressRow> SlotRows(const std::vector<platform::AddressRow>& table);

    // The local addresses in use, as dotted-quad texts; entry k belongs to slot k.
    const std::vector<std::string>& LocalAddressList() const { return m_localAddressList; }
    // The local port of slot k's socket, or 0 when the slot is empty.
    std::uint16_t LocalPort(int slot) const;
    // The receive buffer size the system granted slot k's socket, or 0 when the slot is empty.
    int ReceiveBufferSize(int slot) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::vector<std::string> m_localAddressList;
};

}  // namespace korvane::transport
