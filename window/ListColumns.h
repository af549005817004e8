#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/DeviceStore.h"

namespace korvane::window {

// The list's columns: the original four, then those added for working with the list.
enum class ListColumn {
    Kind,
    Name,
    Address,
    Identity,
    Protocol,
    Mac,
    Model,
    SerialNumber,
    Firmware,
    SharedAddress,
    Assignment,
};
inline constexpr int kListColumns = 11;

// What the window has learnt of a camera beyond its reply: the neighbour table's link-layer
// address, an ONVIF camera's basic information once read.
struct CameraFacts {
    std::string mac;
    std::string model;
    std::string serialNumber;
    std::string firmware;
};

// The cell's text as the list shows it, made safe to display and never cut. The model is the one a
// login read, else the one the reply told. `sharing`: how many
// listed cameras answer at the row's address when more than one does (ShownRows::SharingAddress).
// The assignment column is the window model's (WindowModel::Cell): empty here.
std::string CellText(const core::DeviceRow& row, const CameraFacts* facts, ListColumn column,
                     std::size_t sharing = 0);

// Negative, zero or positive as `a` goes before, with or after `b` by the column's meaning:
// addresses by their numbers, versions and other texts by their digit runs as numbers.
int CompareCells(const core::DeviceRow& a, const CameraFacts* aFacts, const core::DeviceRow& b,
                 const CameraFacts* bFacts, ListColumn column, std::size_t aSharing = 0,
                 std::size_t bSharing = 0);

// Whether any of the row's cells holds `filter`, letters of either case alike; an empty filter
// holds every row.
bool RowMatches(const core::DeviceRow& row, const CameraFacts* facts, std::string_view filter,
                std::size_t sharing = 0);

}  // namespace korvane::window
