#pragma once

#include <QString>

class QWidget;

namespace korvane::ui {

// A balloon at the lower edge of `field` saying why a keystroke was refused or changed; it goes
// away by itself or with the next click. Tests read it through QToolTip::text().
void ShowBalloon(QWidget* field, const QString& text);

}  // namespace korvane::ui
