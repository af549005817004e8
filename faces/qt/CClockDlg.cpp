#include "faces/qt/CClockDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "faces/qt/DialogBuilder.h"
#include "faces/qt/MessageBoxes.h"
#include "texts/MaintenanceTexts.h"

namespace korvane::ui {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CClockDlg::CClockDlg(window::MaintenanceTarget& target, texts::LanguageIndex language, QWidget* parent)
    : QDialog(parent),
      m_form(target),
      m_language(language),
      m_builder(std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgSetClock))) {
    using texts::ClockDialogText;
    const auto text = [language](ClockDialogText which) {
        return FromUtf8(texts::ClockDialog(language, which));
    };
    // Its German explanation grows the dialog; the grown text keeps a margin on the right.
    m_builder->KeepLeftMarginOnTheRight();
    setWindowTitle(text(ClockDialogText::Title));
    m_builder->ControlAs<QLabel>(kIdExplanation)->setText(text(ClockDialogText::Explanation));
    auto* useNtp = m_builder->ControlAs<QCheckBox>(kIdUseNtp);
    useNtp->setText(text(ClockDialogText::UseNtp));
    m_builder->ControlAs<QPushButton>(kIdOk)->setText(text(ClockDialogText::Ok));
    m_builder->ControlAs<QPushButton>(kIdCancel)->setText(text(ClockDialogText::Cancel));
    auto* server = m_builder->ControlAs<QLineEdit>(kIdServer);
    connect(useNtp, &QCheckBox::toggled, server, [server](bool on) {
        server->setEnabled(on);
        if (on) server->setFocus(Qt::OtherFocusReason);
    });
    BindHandlers(*m_builder, {
                                 {kIdOk, ControlEvent::Clicked, [this] { OnOkClicked(); }},
                                 {kIdCancel, ControlEvent::Clicked, [this] { reject(); }},
                             });
}

CClockDlg::~CClockDlg() = default;

QWidget* CClockDlg::Control(int id) const {
    return m_builder->Control(id);
}

void CClockDlg::OnOkClicked() {
    const bool useNtp = m_builder->ControlAs<QCheckBox>(kIdUseNtp)->isChecked();
    auto* server = m_builder->ControlAs<QLineEdit>(kIdServer);
    const std::string name = server->text().trimmed().toStdString();
    if (m_form.Ok(useNtp, name)) {
        QDialog::accept();
        return;
    }
    ShowMessageBox(this, QMessageBox::Warning, windowTitle(),
                   FromUtf8(texts::ClockDialog(m_language, texts::ClockDialogText::BadServer)), m_language);
    server->setFocus(Qt::OtherFocusReason);
    server->selectAll();
}

void CClockDlg::accept() {}

}  // namespace korvane::ui
