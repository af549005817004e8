#include "faces/qt/CAboutDlg.h"

#include <QKeyEvent>

#include "faces/qt/DialogBuilder.h"

namespace korvane::ui {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent), m_builder(std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgAbout))) {
    // The copyright line, grown to fit its text, keeps the icon's left margin on the right too.
    m_builder->KeepLeftMarginOnTheRight();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
        QDialog::accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace korvane::ui
