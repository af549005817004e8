#include "faces/qt/Balloon.h"

#include <QToolTip>
#include <QWidget>

namespace korvane::ui {

void ShowBalloon(QWidget* field, const QString& text) {
    if (field == nullptr) return;
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), text, field, QRect(), 5000);
}

}  // namespace korvane::ui
