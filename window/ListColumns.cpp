#include "window/ListColumns.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "device/Identity.h"
#include "platform/LocalAddressTable.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "util/NameDisplay.h"

namespace korvane::window {

namespace {

using device::ReadText;

std::string Firmware(const core::DeviceRow& row, const CameraFacts* facts) {
    if (facts != nullptr && !facts->firmware.empty()) return facts->firmware;
    const device::DeviceRecord& record = row.entry.record;
    const std::string_view system = ReadText(record.systemVersion);
    const std::string_view app = ReadText(record.appVersion);
    if (app.empty()) return std::string(system);
    if (system.empty()) return std::string(app);
    return std::string(system) + " / " + std::string(app);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Digit runs compare as numbers ("2.10" after "2.9"), other characters without case.
int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            std::string_view na = a.substr(i, ei - i);
            std::string_view nb = b.substr(j, ej - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (const int c = na.compare(nb); c != 0) return c;
            i = ei;
            j = ej;
            continue;
        }
        const char ca = Lower(a[i]);
        const char cb = Lower(b[j]);
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// A row outside every local subnet shows the mismatch text; it still sorts by its address.
std::uint64_t AddressKey(const core::DeviceRow& row) {
    const std::optional<std::uint32_t> ip = platform::ParseDottedQuad(ReadText(row.entry.record.ip));
    const std::uint64_t address = ip ? *ip : 0xFFFFFFFFull + 1;
    return (address << 16) | device::GetHttpPort(row.entry.record);
}

}  // namespace

std::string CellText(const core::DeviceRow& row, const CameraFacts* facts, ListColumn column,
                     std::size_t sharing) {
    switch (column) {
        case ListColumn::Kind:
            return row.kind;
        case ListColumn::Name:
            return row.name;
        case ListColumn::Address:
            return util::ToDisplayText(row.address);
        case ListColumn::Identity:
            return util::ToDisplayText(row.p2pId);
        case ListColumn::Protocol:
            return std::string(builtin::Protocols().Name(row.entry.protocol));
        case ListColumn::Mac:
            return facts ? facts->mac : std::string();
        case ListColumn::Model:
            // What a login read is the camera's own word; the reply's scope stands until then.
            return util::ToDisplayText(facts != nullptr && !facts->model.empty() ? facts->model
                                                                                 : row.entry.model);
        case ListColumn::SerialNumber:
            return facts ? util::ToDisplayText(facts->serialNumber) : std::string();
        case ListColumn::Firmware:
            return util::ToDisplayText(Firmware(row, facts));
        case ListColumn::SharedAddress:
            return sharing > 1 ? std::to_string(sharing) : std::string();
        case ListColumn::Assignment:
            break;
    }
    return {};
}

int CompareCells(const core::DeviceRow& a, const CameraFacts* aFacts, const core::DeviceRow& b,
                 const CameraFacts* bFacts, ListColumn column, std::size_t aSharing, std::size_t bSharing) {
    if (column == ListColumn::Address) {
        const std::uint64_t ka = AddressKey(a);
        const std::uint64_t kb = AddressKey(b);
        return ka < kb ? -1 : ka > kb ? 1 : 0;
    }
    return NaturalCompare(CellText(a, aFacts, column, aSharing), CellText(b, bFacts, column, bSharing));
}

bool RowMatches(const core::DeviceRow& row, const CameraFacts* facts, std::string_view filter,
                std::size_t sharing) {
    if (filter.empty()) return true;
    const auto same = [](char x, char y) { return Lower(x) == Lower(y); };
    for (int column = 0; column < kListColumns; ++column) {
        const std::string text = CellText(row, facts, static_cast<ListColumn>(column), sharing);
        if (std::search(text.begin(), text.end(), filter.begin(), filter.end(), same) != text.end())
            return true;
    }
    // A row outside every subnet shows the mismatch text in place of its address.
    const std::string_view ip = ReadText(row.entry.record.ip);
    return std::search(ip.begin(), ip.end(), filter.begin(), filter.end(), same) != ip.end();
}

}  // namespace korvane::window
