#include "window/ColumnHeaders.h"

#include <array>

#include "texts/AddedTexts.h"
#include "texts/BatchTexts.h"
#include "texts/SharedAddressTexts.h"

namespace korvane::window {

namespace {

constexpr std::array<int, kListColumns> kColumnWidths{60, 120, 200, 200, 70, 120, 120, 120, 120, 110, 220};
// The text slots that head the original four columns.
constexpr std::array<int, 4> kColumnHeaderSlots{0, 2, 1, 3};
constexpr std::array<texts::AddedColumnText, 5> kAddedColumns{
    texts::AddedColumnText::Protocol, texts::AddedColumnText::Mac, texts::AddedColumnText::Model,
    texts::AddedColumnText::SerialNumber, texts::AddedColumnText::Firmware};

}  // namespace

std::string ColumnHeader(ListColumn column, texts::LanguageIndex language) {
    const auto index = static_cast<std::size_t>(column);
    if (index < kColumnHeaderSlots.size()) {
        texts::UiTextTable table{};
        texts::FillUiTexts(table, language);
        return std::string(table.Slot(kColumnHeaderSlots[index]));
    }
    if (column == ListColumn::SharedAddress) return texts::SharedAddressHeader(language);
    if (column == ListColumn::Assignment) return texts::BatchColumnHeader(language);
    const std::size_t added = index - kColumnHeaderSlots.size();
    return added < kAddedColumns.size() ? texts::AddedColumnHeader(language, kAddedColumns[added])
                                        : std::string();
}

int ColumnWidth(ListColumn column) {
    const auto index = static_cast<std::size_t>(column);
    return index < kColumnWidths.size() ? kColumnWidths[index] : 100;
}

}  // namespace korvane::window
