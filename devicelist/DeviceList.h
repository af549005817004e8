#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceRecord.h"
#include "devicelist/SearchAccount.h"
#include "discovery/LocalAddressTable.h"
#include "discovery/NeighbourProbe.h"
#include "discovery/SearchChannel.h"
#include "discovery/WatchedAddressSource.h"
#include "texts/UiTexts.h"

namespace korvane::devicelist {

// One list row: its four column texts and the entry it owns.
struct DeviceRow {
    std::string kind;     // column 0: "H", "J" or "AJ"
    std::string name;     // column 1: the name converted for display
    std::string address;  // column 2: "%s:%d" or the subnet-mismatch text
    std::string p2pId;    // column 3
    device::DeviceEntry entry;
};

// The user name and password that IP match sends.
struct Credentials {
    std::string user = "admin";
    std::string password;
};

// The most rows the list holds: anyone on a segment can answer a search with any number of
// made-up cameras, and the list must not grow without bound.
inline constexpr std::size_t kMaxRows = 10000;
// How many different addresses past kMaxRows are told apart for LeftOutCount.
inline constexpr std::size_t kMaxLeftOutCounted = 100000;

enum class IpMatchResult { NoRow, AlreadyInSubnet, NoFreeHostNumber, Sent };

class UsedHostNumbers;

// How many cameras the identity list keeps; later identities are counted, not kept.
inline constexpr std::size_t kMaxIdentities = 10000;

struct DeviceListOptions {
    // Where the channels find the local addresses they open sockets on.
    std::shared_ptr<const discovery::LocalAddressSource> channelAddresses = discovery::SystemAddressSource();
    // Where the subnet test reads the address table for every reply. The default is read again only
    // after the kernel announces a change, so a change still counts from the next reply on.
    std::shared_ptr<const discovery::LocalAddressSource> subnetAddresses =
        discovery::WatchedSystemAddressSource();
    // Asks a segment whether a host holds an address before IP match or a change hands it out;
    // null, or a probe that cannot run, leaves IP match choosing among the cameras' numbers only.
    std::shared_ptr<const discovery::NeighbourProbe> neighbourProbe = discovery::SystemNeighbourProbe();
    // The capture helper started beside the channels; empty: none.
    std::string captureHelper = discovery::CaptureHelper::DefaultPath();
    // Search returns at once and a worker thread sends the searches, one after another with their
    // pacing; the window sets this so that its thread never waits for the pacing.
    bool searchInBackground = false;
};

// The cameras found so far and everything done to them: the two search channels (DH first,
// MO_I second), the rows with their entries, and the list lock that guards them. The window and
// korvane-cli each own one; neither the receivers nor any holder of the lock ever waits for the
// owner's thread.
class DeviceList {
public:
    // `texts` is the owner's table; slot 8 is read under the list lock, and the owner changes the
    // table only through RefillTexts.
    explicit DeviceList(texts::UiTextTable& texts, DeviceListOptions options = {});
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // Called on a receiver thread after a row was added, once the list lock is released. It must
    // return at once (post a queued call, set a flag) and never wait for another thread.
    void SetRowsAddedNotifier(std::function<void()> notify);

    // Creates both channels, installs the reply handlers and opens them: DH, then MO_I, then starts
    // the capture helper on their ports when there is one. Channels left open from before are closed
    // first. True when both opened; Account() says why not.
    bool OpenChannels();
    // DH search, then MO_I search (blocks for the searches' pacing unless searchInBackground; then a
    // request made while a search runs is served by one more search after it).
    void Search();
    // The close sequence: the search worker stopped, DH channel destroyed, then MO_I, then the list
    // cleared. Safe to repeat.
    void Close();

    static std::int32_t OnDhReply(std::uint16_t command, std::int32_t length, const std::uint8_t* payload,
                                  void* context, std::int32_t socketIndex);
    static std::int32_t OnMoiReply(std::uint16_t command, std::int32_t length, const std::uint8_t* payload,
                                   void* context, std::int32_t socketIndex);

    void AddDevice(const device::DeviceRecord& record, std::int32_t socketIndex, std::int32_t protocol);
    void ClearDeviceList();
    // Clears the list and searches again. When the computer's addresses changed since the channels
    // were opened, they are opened anew on the new ones first; a slot whose receiver ended is reopened.
    void RefreshDevices();

    // What the channels and the helper did since they were opened (owner's thread).
    SearchAccount Account() const;

    // IP match on row `row` (-1: no row selected, nothing happens). Rebuilds the list whenever a
    // row was given, also when nothing was sent. When a request was sent and `sent` is given, it
    // receives the record as sent.
    IpMatchResult IpMatch(int row, const Credentials& credentials, device::DeviceRecord* sent = nullptr);
    // Writes the eight fields of `record` into row `row`'s entry, sends it in the entry's
    // protocol, then rebuilds the list. A row that does not exist changes and sends nothing, and
    // the list is left as it is.
    void ApplyNetworkSettings(device::DeviceRecord record, int row);

    // Beside the one row per address: every camera that answered since the list was last
    // cleared, once per identity (protocol + P2P ID; the address when the P2P ID is empty), in the
    // order they first answered, at most kMaxIdentities of them.
    std::vector<DeviceRow> Identities() const;
    // Identities that answered when the list of them was full.
    std::size_t IdentitiesLeftOut() const;

    // What IP match would send to the camera of `entry` (a row's or an identity's), whatever
    // subnet it is in now: its record with a free host number of the subnet of the interface it
    // answered on, that subnet's mask and gateway, the credentials and DHCP off. Numbers of the
    // list's cameras in a local subnet, of `alsoUsed`, and held by a host on the segment are passed
    // over; `passedOver` receives those hosts. Nullopt when no number is free. Sends nothing.
    std::optional<device::DeviceRecord> PlanMove(
        const device::DeviceEntry& entry, const Credentials& credentials, const UsedHostNumbers& alsoUsed,
        std::vector<discovery::AddressHolder>* passedOver = nullptr) const;
    // Sends the eight fields of `record` to the camera of `entry` in its protocol on the socket its
    // reply arrived on; the list is left as it is.
    void SendNetworkSettings(const device::DeviceEntry& entry, const device::DeviceRecord& record);
    // Who holds `address` (host order) on the segment `entry` answered on: nullopt when that cannot
    // be asked, an empty holder when nobody answered.
    std::optional<std::optional<discovery::AddressHolder>> HolderOf(const device::DeviceEntry& entry,
                                                                    std::uint32_t address) const;

    // The language change: FillUiTexts under the list lock.
    void RefillTexts(texts::LanguageIndex language);

    // Readers; each returns copies taken under the lock.
    std::size_t RowCount() const;
    std::optional<DeviceRow> Row(std::size_t index) const;
    std::vector<DeviceRow> Rows() const;
    // The rows from `first` on. `generation` counts the clears of the list: when the caller's
    // generation is not the current one, the list was emptied since, and all rows come back.
    struct Snapshot {
        std::uint64_t generation = 0;
        std::size_t first = 0;
        std::vector<DeviceRow> rows;
    };
    Snapshot RowsSince(std::uint64_t generation, std::size_t first) const;
    // Cameras (different addresses) that answered while the list held kMaxRows rows and were
    // therefore not listed, since the list was last emptied; stops at kMaxLeftOutCounted.
    std::size_t LeftOutCount() const;

    // The local addresses the searches leave from, as dotted quads, slot order (a copy).
    std::vector<std::string> LocalAddresses() const;

    // Being replaced: use Account() and LocalAddresses().
    discovery::SearchChannel* DhChannel() const;
    discovery::SearchChannel* MoiChannel() const;
    // The address and mask of the local interface on which an entry's reply arrived.
    std::optional<discovery::InterfaceAddress> InterfaceOf(const device::DeviceEntry& entry) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace korvane::devicelist
