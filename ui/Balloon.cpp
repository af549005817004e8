#include "ui/Balloon.h"

#include <QToolTip>
#include <QWidget>

namespace korvane::ui {

void ShowBalloon(QWidget* field, const QString& text) {
    if (field == nullptr) return;
    // Hidden first, so that the same text shown again is placed anew at this field.
    QToolTip::hideText();
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), text, field, QRect(), 5000);
}

}  // namespace korvane::ui
