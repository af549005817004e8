#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/BroadcastSocket.h"
#include "platform/MulticastSocket.h"
#include "protocols/Source.h"
#include "protocols/onvif/WsDiscovery.h"
#include "transport/DuplicateFilter.h"

namespace korvane::onvif {

// ONVIF cameras by WS-Discovery: per local address (the channels' slots) a socket bound to it that
// sends the probes to the multicast group out of that interface, and one receiver thread for all
// of them. A ProbeMatch counts only when it relates to one of the last few searches' probes; each
// match becomes an entry whose identity is the camera's endpoint. Settings do not go this way
// (SendSettings does nothing): an ONVIF camera is changed at its device service over HTTP.
//
// A ProbeMatch is 1-2 KB and a search asks each camera six times (two probes, three rounds), so a
// few hundred cameras overrun a stock receive buffer unless it is emptied as fast as they send: each
// slot receives on a group of sockets at one port, the receiver thread only moves datagrams into a
// queue, and a parser thread reads them from there.
// A copy that reached a slot through its socket and through the capture helper is parsed once.
//
// Threads: as Source. The camera handler is called on the parser thread; it must return at once.
// The second and third round of a search's probes are sent by the receiver thread, so that Search
// returns after the first.
class OnvifSource : public protocols::Source {
public:
    using CameraHandler = std::function<void(const device::DeviceEntry&)>;

    // Probes are sent this many times per search, kRoundPause apart.
    static constexpr int kRounds = 3;
    static constexpr std::chrono::milliseconds kRoundPause{50};
    // The MessageIDs of this many probes (the last searches') are answered to.
    static constexpr std::size_t kRememberedProbes = 8;
    static constexpr int kReceiveBufferRequest = 4 * 1024 * 1024;
    // Sockets per slot, one port: their buffers add up (see MulticastSocket::CreateMember).
    static constexpr int kSocketsPerSlot = 4;
    // Bytes of datagrams waiting for the parser; beyond it they stay in the kernel's buffer.
    static constexpr std::size_t kQueueLimit = 8 * 1024 * 1024;

    // fixedPortBase: slot k binds transport::FixedSearchPort(base, kOnvifPortOffset, k); 0 draws
    // the ports, never one of `avoidedPorts` (the discovery ports: a reply to one of them must not be
    // mistaken for ours, and ours must not be mistaken for a search).
    OnvifSource(std::shared_ptr<const platform::LocalAddressSource> addresses, CameraHandler onCamera,
                std::uint16_t fixedPortBase = 0,
                std::vector<std::uint16_t> avoidedPorts = {kOnvifDiscoveryPort});
    ~OnvifSource() override;
    OnvifSource(const OnvifSource&) = delete;
    OnvifSource& operator=(const OnvifSource&) = delete;

    std::string_view Name() const override;
    std::int32_t Protocol() const override;
    std::uint16_t DiscoveryPort() const override;
    bool Open() override;
    int ReopenEndedSlots() override;
    bool AnySlotEnded() const override;
    std::vector<platform::AddressRow> SlotRows() const override;
    std::vector<std::string> LocalAddresses() const override;
    std::optional<transport::InterfaceAddress> InterfaceOf(std::int32_t socketIndex) const override;
    void Search() override;
    protocols::SettingsRoute SendSettings(const device::DeviceEntry& entry,
                                          const device::DeviceRecord& settings, bool byBroadcast) override;
    void AppendAccount(std::vector<protocols::SlotAccount>& slots) const override;
    std::vector<protocols::HelperSlot> HelperSlots() const override;
    bool DeliverCaptured(std::uint16_t destinationPort, std::uint32_t source, const std::uint8_t* bytes,
                         std::size_t length) override;

    // The entry of one match that came from `replySource` on the interface `local` of a computer
    // with `ownAddresses` (pure).
    static device::DeviceEntry EntryOf(const onvif::ProbeMatch& match, std::uint32_t replySource,
                                       const platform::AddressRow& local, std::int32_t socketIndex,
                                       std::span<const std::uint32_t> ownAddresses);

private:
    struct Slot {
        platform::AddressRow row;
        std::unique_ptr<platform::MulticastSocket> socket;
        // The further sockets of its port-sharing group; they only receive.
        std::vector<std::unique_ptr<platform::MulticastSocket>> members;
        // Per slot: the same bytes on two interfaces are two answers.
        transport::DuplicateFilter duplicates;
        std::atomic<std::uint16_t> port{0};
        int receiveBuffer = 0;
        std::atomic<bool> ended{false};
        std::optional<transport::SlotFailure> failure;
        std::atomic<std::uint64_t> sent{0}, fromSocket{0}, fromHelper{0}, accepted{0}, refused{0};
        std::array<std::atomic<std::uint64_t>, kSocketsPerSlot> perSocket{};
    };
    using Path = transport::ReplyPath;
    struct Queued {
        std::size_t slot = 0;
        Path path = Path::Socket;
        int member = 0;  // the socket of the slot's group
        std::uint32_t source = 0;
        std::vector<std::uint8_t> bytes;
    };

    bool OpenSlot(std::size_t index);
    void StartReceiver();
    void StopReceiver();
    void ReceiveLoop();
    void StartParser();
    void StopParser();
    void ParseLoop();
    // Empties `batch` into the queue; false when the queue was full and they were dropped
    // (pastLimit: taken all the same, for datagrams that have left the kernel's buffer).
    bool Enqueue(std::vector<Queued>& batch, bool pastLimit);
    bool QueueFull() const;
    void SendRound(const std::array<std::string, 2>& probes);
    // Sends the rounds that are due; the milliseconds until the next one, or -1 when none is left.
    int SendDueRounds();
    void Deliver(std::size_t slot, Path path, int member, std::uint32_t source, const std::uint8_t* bytes,
                 std::size_t length);

    std::shared_ptr<const platform::LocalAddressSource> m_addresses;
    CameraHandler m_onCamera;
    bool m_opened = false;
    bool m_openResult = false;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<std::string> m_localAddresses;
    // Every address of the computer when it opened: no XAddr naming one is contacted.
    std::vector<std::uint32_t> m_ownAddresses;
    std::uint16_t m_fixedPortBase;
    std::vector<std::uint16_t> m_avoidedPorts;

    platform::WakeSignal m_wake;
    platform::WakeSignal m_kick;
    std::thread m_receiver;

    mutable std::mutex m_queueLock;
    std::condition_variable m_queueReady;
    std::deque<Queued> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_queueWasFull = false;
    bool m_stopParser = false;
    std::thread m_parser;

    mutable std::mutex m_probeLock;
    std::deque<std::string> m_messageIds;
    std::array<std::string, 2> m_probes;
    int m_roundsLeft = 0;
    std::chrono::steady_clock::time_point m_nextRound;
};

}  // namespace korvane::onvif
