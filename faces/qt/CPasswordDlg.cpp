#include "faces/qt/CPasswordDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <utility>

#include "faces/qt/DialogBuilder.h"
#include "faces/qt/MessageBoxes.h"
#include "faces/qt/SecretLineEdit.h"
#include "util/SecretText.h"

namespace korvane::ui {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A password field's keystrokes, kept in wiped memory by the field itself.
util::SecretText SecretOf(const QLineEdit* edit) {
    return static_cast<const SecretLineEdit*>(edit)->Secret().Copy();
}

}  // namespace

CPasswordDlg::CPasswordDlg(window::MaintenanceTarget& target, texts::LanguageIndex language,
                           std::string_view user, QWidget* parent)
    : QDialog(parent),
      m_form(target),
      m_language(language),
      m_builder(std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgChangePassword))) {
    using texts::PasswordDialogText;
    const auto text = [language](PasswordDialogText which) {
        return FromUtf8(texts::PasswordDialog(language, which));
    };
    setWindowTitle(text(PasswordDialogText::Title));
    static constexpr std::array<std::pair<int, PasswordDialogText>, 4> kTexts{{
        {1070, PasswordDialogText::User},
        {1071, PasswordDialogText::Current},
        {1072, PasswordDialogText::New},
        {1073, PasswordDialogText::Again},
    }};
    for (const auto& [id, which] : kTexts) {
        if (auto* label = m_builder->ControlAs<QLabel>(id)) label->setText(text(which));
    }
    m_builder->ControlAs<QPushButton>(kIdOk)->setText(text(PasswordDialogText::Ok));
    m_builder->ControlAs<QPushButton>(kIdCancel)->setText(text(PasswordDialogText::Cancel));
    m_builder->ControlAs<QLineEdit>(kIdUser)->setText(FromUtf8(user));
    BindHandlers(*m_builder, {
                                 {kIdOk, ControlEvent::Clicked, [this] { OnOkClicked(); }},
                                 {kIdCancel, ControlEvent::Clicked, [this] { reject(); }},
                             });
    // The user is usually the stored one: the current password is what is typed first.
    m_builder->ControlAs<QLineEdit>(user.empty() ? kIdUser : kIdCurrent)->setFocus(Qt::OtherFocusReason);
}

CPasswordDlg::~CPasswordDlg() = default;

QWidget* CPasswordDlg::Control(int id) const {
    return m_builder->Control(id);
}

void CPasswordDlg::OnOkClicked() {
    const auto field = [this](int id) { return m_builder->ControlAs<QLineEdit>(id); };
    const QByteArray user = field(kIdUser)->text().toUtf8();
    const util::SecretText current = SecretOf(field(kIdCurrent));
    const util::SecretText next = SecretOf(field(kIdNew));
    const util::SecretText again = SecretOf(field(kIdAgain));
    const window::PasswordDialog::Form form{
        std::string_view(user.constData(), static_cast<std::size_t>(user.size())), current.View(),
        next.View(), again.View()};
    const auto refusal = m_form.Ok(form);
    if (!refusal) {
        QDialog::accept();
        return;
    }
    static constexpr std::array<int, 4> kFieldControls{kIdUser, kIdCurrent, kIdNew, kIdAgain};
    QLineEdit* wrong = field(kFieldControls[static_cast<std::size_t>(refusal->field)]);
    ShowMessageBox(this, QMessageBox::Warning, windowTitle(),
                   FromUtf8(texts::PasswordDialog(m_language, refusal->problem, refusal->limit)), m_language);
    wrong->setFocus(Qt::OtherFocusReason);
    wrong->selectAll();
}

void CPasswordDlg::accept() {}

}  // namespace korvane::ui
