#include "faces/qt/CCredentialsDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <utility>

#include "faces/qt/DialogBuilder.h"
#include "faces/qt/MessageBoxes.h"
#include "faces/qt/SecretLineEdit.h"
#include "res/Resources.h"
#include "settings/Settings.h"

namespace korvane::ui {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CCredentialsDlg::CCredentialsDlg(window::CredentialsRequest request, texts::LanguageIndex language,
                                 QWidget* parent)
    : QDialog(parent),
      m_form(std::move(request), language),
      m_builder(std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgCredentials))) {
    auto* user = m_builder->ControlAs<QLineEdit>(kIdUser);
    user->setMaxLength(static_cast<int>(settings::kMaxCredentialBytes));
    user->setText(FromUtf8(m_form.Request().user));
    m_builder->ControlAs<SecretLineEdit>(kIdPassword)->SetMaxBytes(settings::kMaxCredentialBytes);
    for (const int id : {kIdTopLine, kIdKeptLine}) m_builder->ControlAs<QLabel>(id)->setWordWrap(true);
    auto* forAll = m_builder->ControlAs<QCheckBox>(kIdForAll);
    forAll->setVisible(m_form.HasForAllBox());
    connect(forAll, &QCheckBox::toggled, this, [this](bool ticked) {
        m_builder->ControlAs<QLabel>(kIdKeptLine)->setText(FromUtf8(m_form.KeptLine(ticked)));
    });
    BindHandlers(*m_builder, {
                                 {kIdOk, ControlEvent::Clicked, [this] { OnOkClicked(); }},
                                 {kIdCancel, ControlEvent::Clicked, [this] { reject(); }},
                             });
    PlaceTexts();
    // A camera's own request asks for the password first: the user name is usually known.
    QWidget* first = m_form.Request().user.empty() ? static_cast<QWidget*>(user) : Control(kIdPassword);
    first->setFocus(Qt::OtherFocusReason);
}

CCredentialsDlg::~CCredentialsDlg() {
    m_builder->ControlAs<SecretLineEdit>(kIdPassword)->ClearSecret();
}

QWidget* CCredentialsDlg::Control(int id) const {
    return m_builder->Control(id);
}

void CCredentialsDlg::PlaceTexts() {
    using texts::CredentialsText;
    static constexpr std::pair<int, CredentialsText> kPlaces[] = {
        {kIdUserLabel, CredentialsText::UserLabel},  {kIdPasswordLabel, CredentialsText::PasswordLabel},
        {kIdForAll, CredentialsText::ForAllCameras}, {kIdOk, CredentialsText::OkButton},
        {kIdCancel, CredentialsText::CancelButton},
    };
    for (const auto& [id, which] : kPlaces) {
        QWidget* control = Control(id);
        if (auto* label = qobject_cast<QLabel*>(control)) label->setText(FromUtf8(m_form.Text(which)));
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(FromUtf8(m_form.Text(which)));
    }
    m_builder->ControlAs<QLabel>(kIdTopLine)->setText(FromUtf8(m_form.TopLine()));
    m_builder->ControlAs<QLabel>(kIdKeptLine)->setText(FromUtf8(m_form.KeptLine(false)));
    setWindowTitle(FromUtf8(m_form.Text(CredentialsText::Title)));
}

void CCredentialsDlg::OnOkClicked() {
    auto* password = m_builder->ControlAs<SecretLineEdit>(kIdPassword);
    const std::string user = m_builder->ControlAs<QLineEdit>(kIdUser)->text().toStdString();
    window::CredentialsDialog::Outcome outcome =
        m_form.Ok(user, password->Secret().Copy(), m_builder->ControlAs<QCheckBox>(kIdForAll)->isChecked());
    if (outcome.refusal) {
        ShowMessageBox(this, QMessageBox::Warning, windowTitle(), FromUtf8(*outcome.refusal),
                       m_form.Language());
        return;
    }
    password->ClearSecret();
    m_entered = std::move(outcome.entered);
    QDialog::accept();
}

std::optional<window::CredentialsEntered> CCredentialsDlg::TakeEntered() {
    return std::exchange(m_entered, std::nullopt);
}

void CCredentialsDlg::accept() {
    OnOkClicked();
}

}  // namespace korvane::ui
