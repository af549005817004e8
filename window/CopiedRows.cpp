#include "window/CopiedRows.h"

#include "util/NameDisplay.h"

namespace korvane::window {

std::string CopiedRowsText(const WindowModel& model, const std::vector<int>& rows) {
    std::string text;
    for (const int row : rows) {
        const core::DeviceRow* shown = model.Rows().Row(row);
        if (shown == nullptr) continue;
        const device::DeviceRecord& record = shown->entry.record;
        std::vector<std::string> cells;
        for (const ListColumn column :
             {ListColumn::Kind, ListColumn::Name, ListColumn::Address, ListColumn::Identity})
            cells.push_back(model.Cell(row, column));
        for (const std::string_view field : {device::ReadText(record.ip), device::ReadText(record.mask),
                                             device::ReadText(record.gateway), device::ReadText(record.dns)})
            cells.push_back(util::ToDisplayText(field));
        cells.push_back(std::to_string(device::GetHttpPort(record)));
        cells.push_back(record.dhcp != 0 ? "1" : "0");
        cells.push_back(util::ToDisplayText(device::ReadText(record.systemVersion)));
        cells.push_back(util::ToDisplayText(device::ReadText(record.appVersion)));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) text += '\t';
            text += cells[i];
        }
        text += '\n';
    }
    return text;
}

}  // namespace korvane::window
