#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceStore.h"
#include "core/MovePlan.h"
#include "core/SearchAccount.h"
#include "core/SourceSet.h"
#include "device/DeviceRecord.h"
#include "platform/LocalAddressTable.h"
#include "platform/NeighbourProbe.h"
#include "platform/WatchedAddressSource.h"
#include "protocols/Registry.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "texts/UiTexts.h"
#include "transport/HttpTransport.h"
#include "transport/SearchChannel.h"

namespace korvane::core {

struct DeviceListOptions {
    // Where the channels find the local addresses they open sockets on.
    std::shared_ptr<const platform::LocalAddressSource> channelAddresses = platform::SystemAddressSource();
    // Where the subnet test reads the address table for every new row. The default is read again
    // only after the kernel announces a change, so a change still counts from the next reply on.
    std::shared_ptr<const platform::LocalAddressSource> subnetAddresses =
        platform::WatchedSystemAddressSource();
    // Asks a segment whether a host holds an address before IP match or a change hands it out;
    // null, or a probe that cannot run, leaves IP match choosing among the cameras' numbers only.
    std::shared_ptr<const platform::NeighbourProbe> neighbourProbe = platform::SystemNeighbourProbe();
    // The capture helper started beside the channels; empty: none.
    std::string captureHelper = transport::CaptureHelper::DefaultPath();
    // Search returns at once and a worker thread sends the searches, one after another with their
    // pacing; the window sets this so that its thread never waits for the pacing.
    bool searchInBackground = false;
    // Where the channels' console messages go; null: standard output.
    transport::ConsoleSink console = nullptr;
    // Fixed search ports from this base (transport::kSearchPortSpan of them); 0 draws them.
    std::uint16_t searchPortBase = 0;
    // The protocols searched, rows of the program's registry (builtin::Protocols()); each one
    // chosen here is a registered source, opened and searched in this order.
    protocols::ProtocolSet protocols = builtin::Protocols().All();
    // How cameras' device services are reached (a protocol with settings by device service).
    std::shared_ptr<transport::HttpTransport> serviceTransport = transport::MakeCurlTransport();
};

// The cameras found so far and everything done to them, for one owner (the window, or a
// korvane-cli command): the list (DeviceStore), the discovery sources (one per chosen protocol)
// with the capture helper and the search worker, and IP match's plan.
//
// Threads:
// - Receiver threads call AddDevice and AddEntry (through each source's entry handler); they never
//   wait for another thread, and the notifier they call must return at once.
// - The owner's thread calls RefillTexts and the constructor and destructor.
// - Every other member may be called from any thread. OpenChannels, RefreshDevices and Close
//   replace or close the sources and wait for a search under way to finish its current protocol;
//   PlanMove and HolderOf take the probe's wait (seconds); the rest return at once.
class DeviceList {
public:
    // `texts` is the owner's table, filled before OpenChannels and changed afterwards only through
    // RefillTexts. The list keeps its own copy of the text that rows outside every local subnet
    // show, taken at construction, OpenChannels and RefillTexts.
    explicit DeviceList(texts::UiTextTable& texts, DeviceListOptions options = {});
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // Called on a receiver thread after a row was added. It must return at once (post a queued
    // call, set a flag) and never wait for another thread.
    void SetRowsAddedNotifier(std::function<void()> notify);

    // Opens every source anew (in the options' order), then starts the capture helper on their ports.
    // True when all opened; Account() says why not.
    bool OpenChannels();
    // Each source's search in order (blocks for the pacing unless searchInBackground).
    void Search();
    // The close sequence: the search worker stopped, the sources closed in order, the list
    // cleared. Safe to repeat.
    void Close();

    void AddDevice(const device::DeviceRecord& record, std::int32_t socketIndex, std::int32_t protocol);
    void AddEntry(const device::DeviceEntry& entry);
    void ClearDeviceList();
    // Clears the list and searches again. When the computer's addresses changed since the sources
    // were opened, they are opened anew on the new ones first; a slot whose receiver ended is reopened.
    void RefreshDevices();

    SearchAccount Account() const;

    // Writes the network fields of `record` into row `row`'s entry, sends the eight fields with
    // the login in the entry's protocol, wipes the password, then rebuilds the list. A row that
    // does not exist changes and sends nothing (NotSent).
    protocols::SettingsRoute ApplyNetworkSettings(device::DeviceRecord record, int row);
    // The same for camera `camera` of CamerasSince.
    protocols::SettingsRoute ApplyCameraSettings(device::DeviceRecord record, int camera);

    // Beside the one row per address: every camera that answered since the list was last cleared,
    // once per identity (IdentityKey), in the order they first answered, at most kMaxIdentities.
    std::vector<DeviceRow> Identities() const;
    std::size_t IdentitiesLeftOut() const;

    // IP match's plan (core::IpMatch) for the camera of `entry` (a row's or an identity's), whatever subnet
    // it is in now: numbers of the list's cameras in a local subnet and of `alsoUsed` are passed over besides
    // those the probe finds held. Sends nothing.
    std::optional<device::DeviceRecord> PlanMove(
        const device::DeviceEntry& entry, const device::Credentials& credentials,
        const UsedHostNumbers& alsoUsed, std::vector<platform::AddressHolder>* passedOver = nullptr) const;
    // Sends the eight fields of `record` to the camera of `entry` in its protocol (the route:
    // Source::SendSettings); the list is left as it is.
    protocols::SettingsRoute SendNetworkSettings(const device::DeviceEntry& entry,
                                                 const device::DeviceRecord& record,
                                                 bool byBroadcast = false);
    // Who holds `address` (host order) on the segment `entry` answered on: nullopt when that cannot
    // be asked, an empty holder when nobody answered.
    // What the neighbour table holds now for the rows in a local subnet: the link-layer address by
    // identity key (device::IdentityKey). Nothing is sent; a camera the computer has not talked
    // with is not there.
    std::map<std::string, std::string> KnownLinkAddresses(const std::vector<DeviceRow>& rows) const;
    std::optional<std::optional<platform::AddressHolder>> HolderOf(const device::DeviceEntry& entry,
                                                                   std::uint32_t address) const;

    // The language change: the owner's table refilled (owner's thread).
    void RefillTexts(texts::LanguageIndex language);

    // Readers; each returns copies.
    std::size_t RowCount() const;
    std::optional<DeviceRow> Row(std::size_t index) const;
    std::vector<DeviceRow> Rows() const;
    using Snapshot = DeviceStore::Snapshot;
    Snapshot RowsSince(std::uint64_t generation, std::size_t first) const;
    // Every camera once, several at one address each with its own row (DeviceStore::CamerasSince),
    // as the window lists them; the notifier also hears of a new camera at a listed address.
    Snapshot CamerasSince(std::uint64_t generation, std::size_t first) const;
    // Cameras (different addresses) that answered while the list held kMaxRows rows and were
    // therefore not listed, since the list was last emptied; stops at kMaxLeftOutCounted.
    std::size_t LeftOutCount() const;

    // The local addresses the searches leave from, as dotted quads, slot order.
    std::vector<std::string> LocalAddresses() const;
    // The address and mask of the local interface on which an entry's reply arrived.
    std::optional<transport::InterfaceAddress> InterfaceOf(const device::DeviceEntry& entry) const;
    // How device services are reached (DeviceListOptions::serviceTransport).
    std::shared_ptr<transport::HttpTransport> ServiceTransport() const { return m_options.serviceTransport; }

private:
    protocols::SettingsRoute SendChange(device::DeviceRecord& record, const std::optional<DeviceRow>& before,
                                        const std::function<bool(device::DeviceEntry*)>& change);

    texts::UiTextTable& m_texts;
    DeviceListOptions m_options;
    DeviceStore m_store;
    std::shared_ptr<const std::function<void()>> m_notifier;
    mutable std::mutex m_notifierLock;
    // Last: destroyed first, so that no receiver runs into the members above.
    std::unique_ptr<SourceSet> m_sources;
};

}  // namespace korvane::core
