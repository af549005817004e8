#pragma once

#include <QString>

#include "texts/UiTexts.h"

class QWidget;

namespace korvane::ui {

// Asked before the network settings dialog sends an address that another host on the camera's
// segment answers for. Yes sends; No (the default, and Esc) returns to the dialog.
bool ConfirmAddressInUse(QWidget* parent, const QString& address, const QString& linkAddress,
                         texts::LanguageIndex language = 2);

}  // namespace korvane::ui
