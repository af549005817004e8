#include "faces/qt/CNetCfgDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <array>
#include <utility>

#include "core/SettingsGathering.h"
#include "faces/qt/AddressInUseQuestion.h"
#include "faces/qt/Balloon.h"
#include "faces/qt/DialogBuilder.h"
#include "faces/qt/IpAddressEdit.h"
#include "faces/qt/MessageBoxes.h"
#include "faces/qt/SecretLineEdit.h"
#include "texts/AddedTexts.h"

namespace korvane::ui {

namespace {

// Digits only; a number over 65535 is let through and then turned into 65535 with a balloon, so
// the 16-bit port field never receives a number it would cut and the user sees why.
class PortValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*pos*/) const override {
        if (input.size() > 9) return Invalid;
        for (QChar c : input) {
            if (c < u'0' || c > u'9') return Invalid;
        }
        return Acceptable;
    }
};

// Refuses a text whose UTF-8 form would not fit a record field with its terminator.
class Utf8LengthValidator : public QValidator {
public:
    Utf8LengthValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}

    State validate(QString& input, int& /*pos*/) const override {
        return input.toUtf8().size() <= m_maxBytes ? Acceptable : Invalid;
    }

private:
    int m_maxBytes;
};

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void SetControlText(QWidget* control, std::string_view text) {
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(qtext);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(qtext);
    }
}

constexpr std::array<int, 4> kAddressIds = {CNetCfgDlg::kIdIp, CNetCfgDlg::kIdMask, CNetCfgDlg::kIdGateway,
                                            CNetCfgDlg::kIdDns};

}  // namespace

CNetCfgDlg::CNetCfgDlg(NetworkSettingsTarget& owner, QWidget* parent)
    : QDialog(parent),
      m_form(owner),
      m_builder(std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgNetCfg))) {
    if (auto* port = m_builder->ControlAs<QLineEdit>(kIdPort)) {
        port->setValidator(new PortValidator(port));
        connect(port, &QLineEdit::textEdited, this, [this, port](const QString& text) {
            if (const long long value = text.toLongLong(); value > 65535) {
                port->setText(QStringLiteral("65535"));
                ShowBalloon(port, FromUtf8(texts::OutOfRangeBalloon(m_form.Language(), value, 0, 65535)));
            }
        });
    }
    m_builder->ControlAs<SecretLineEdit>(kIdPassword)->SetMaxBytes(kMaxCredentialBytes);
    for (int id : {kIdUser, kIdPassword}) {
        if (auto* edit = m_builder->ControlAs<QLineEdit>(id)) {
            if (id == kIdUser) edit->setValidator(new Utf8LengthValidator(kMaxCredentialBytes, edit));
            connect(edit, &QLineEdit::inputRejected, this, [this, edit] {
                ShowBalloon(edit,
                            FromUtf8(texts::TooManyBytesBalloon(m_form.Language(), kMaxCredentialBytes)));
            });
        }
    }

    BindHandlers(*m_builder, {
                                 {kIdDhcp, ControlEvent::Clicked, [this] { OnDhcpClicked(); }},
                                 {kIdOk, ControlEvent::Clicked, [this] { OnOkClicked(); }},
                                 {kIdCancel, ControlEvent::Clicked, [this] { OnCancelClicked(); }},
                             });
}

CNetCfgDlg::~CNetCfgDlg() {
    StopAsking();
}

QWidget* CNetCfgDlg::Control(int id) const {
    return m_builder->Control(id);
}

IpAddressEdit* CNetCfgDlg::AddressControl(int id) const {
    return m_builder->ControlAs<IpAddressEdit>(id);
}

void CNetCfgDlg::SetNetParams(std::string_view ip, std::uint8_t dhcp, std::string_view mask,
                              std::string_view gateway, std::string_view dns, std::uint16_t httpPort, int row,
                              texts::LanguageIndex language) {
    m_form.SetNetParams(ip, dhcp, mask, gateway, dns, httpPort, row, language);
}

void CNetCfgDlg::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CNetCfgDlg::OnInitDialog() {
    ShowSettings();
    const std::array<const std::string*, 4> texts = {&m_form.Ip(), &m_form.Mask(), &m_form.Gateway(),
                                                     &m_form.Dns()};
    for (std::size_t i = 0; i < kAddressIds.size(); ++i) {
        if (auto* control = AddressControl(kAddressIds[i])) control->SetAddressText(*texts[i]);
    }
    for (int id : kAddressIds) {
        if (auto* control = AddressControl(id)) control->SetLanguage(m_form.Language());
    }
    if (m_form.Dhcp()) EnableAddressControls(false);
    PlaceTexts();
    if (QWidget* first = Control(kIdDhcp)) first->setFocus(Qt::TabFocusReason);
}

void CNetCfgDlg::ShowSettings() {
    m_builder->ControlAs<QCheckBox>(kIdDhcp)->setChecked(m_form.Dhcp());
    m_builder->ControlAs<QLineEdit>(kIdPort)->setText(QString::fromStdString(m_form.Port()));
    m_builder->ControlAs<QLineEdit>(kIdUser)->setText(QString::fromStdString(m_form.User()));
    m_builder->ControlAs<SecretLineEdit>(kIdPassword)->ClearSecret();
}

core::NetworkSettingsForm CNetCfgDlg::FormOfControls() const {
    core::NetworkSettingsForm form;
    form.dhcp = m_builder->ControlAs<QCheckBox>(kIdDhcp)->isChecked();
    const std::array<core::NetworkSettingsForm::AddressFields*, 4> addresses = {&form.ip, &form.mask,
                                                                                &form.gateway, &form.dns};
    for (std::size_t i = 0; i < kAddressIds.size(); ++i) {
        if (const IpAddressEdit* control = AddressControl(kAddressIds[i]))
            *addresses[i] = control->FieldValues();
    }
    form.port = m_builder->ControlAs<QLineEdit>(kIdPort)->text().toStdString();
    form.user = m_builder->ControlAs<QLineEdit>(kIdUser)->text().toStdString();
    form.password = m_builder->ControlAs<SecretLineEdit>(kIdPassword)->Secret().Copy();
    return form;
}

void CNetCfgDlg::PlaceTexts() {
    using texts::NetCfgText;
    static constexpr std::pair<int, NetCfgText> kPlaces[] = {
        {kIdDhcp, NetCfgText::DhcpCheckBox}, {1022, NetCfgText::IpLabel},
        {1023, NetCfgText::MaskLabel},       {1024, NetCfgText::GatewayLabel},
        {1025, NetCfgText::DnsLabel},        {1026, NetCfgText::PortLabel},
        {1027, NetCfgText::UserLabel},       {1028, NetCfgText::PasswordLabel},
        {kIdOk, NetCfgText::OkButton},       {kIdCancel, NetCfgText::CancelButton},
    };
    for (const auto& [id, which] : kPlaces) {
        if (const auto text = texts::NetCfgDialogText(m_form.Language(), which))
            SetControlText(Control(id), *text);
    }
    if (const auto title = texts::NetCfgDialogText(m_form.Language(), NetCfgText::Title)) {
        setWindowTitle(QString::fromUtf8(title->data(), static_cast<qsizetype>(title->size())));
    }
}

void CNetCfgDlg::EnableAddressControls(bool enable) {
    for (int id : kAddressIds) {
        if (QWidget* control = Control(id)) control->setEnabled(enable);
    }
}

void CNetCfgDlg::OnDhcpClicked() {
    EnableAddressControls(!m_builder->ControlAs<QCheckBox>(kIdDhcp)->isChecked());
}

void CNetCfgDlg::OnOkClicked() {
    const auto outcome =
        m_form.Ok(FormOfControls(),
                  [dialog = QPointer<CNetCfgDlg>(this)](const NetworkSettingsTarget::HolderReply& reply) {
                      if (dialog) dialog->OnHolderAnswered(reply);
                  });
    if (outcome.step == window::NetworkSettingsDialog::Step::Asking) {
        // The segment is asked off the window thread; the dialog takes no input until it answers.
        m_filtering = true;
        qApp->installEventFilter(this);
        return;
    }
    Follow(outcome);
}

void CNetCfgDlg::OnHolderAnswered(const NetworkSettingsTarget::HolderReply& reply) {
    StopAsking();
    // Closed while the question was out (the close box): nothing is sent.
    Follow(m_form.HolderAnswered(reply, isVisible()));
}

void CNetCfgDlg::StopAsking() {
    if (!m_filtering) return;
    m_filtering = false;
    qApp->removeEventFilter(this);
}

void CNetCfgDlg::Follow(const window::NetworkSettingsDialog::Outcome& outcome) {
    using Step = window::NetworkSettingsDialog::Step;
    switch (outcome.step) {
        case Step::Refused:
            ShowRefusal(*outcome.refusal);
            break;
        case Step::Confirm: {
            const bool send =
                ConfirmAddressInUse(this, QString::fromStdString(outcome.question->address),
                                    QString::fromStdString(outcome.question->linkAddress), m_form.Language());
            Follow(m_form.Confirmed(send));
            break;
        }
        case Step::Close:
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        case Step::Nothing:
        case Step::Asking:
            break;
    }
}

bool CNetCfgDlg::eventFilter(QObject* watched, QEvent* event) {
    if (!m_filtering || !watched->isWidgetType()) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == this || isAncestorOf(widget)) return true;
            break;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void CNetCfgDlg::ShowRefusal(const window::NetworkSettingsDialog::Refusal& refusal) {
    static constexpr std::array<int, 7> kFieldControls = {kIdIp,   kIdMask, kIdGateway, kIdDns,
                                                          kIdPort, kIdUser, kIdPassword};
    QWidget* control = Control(kFieldControls[static_cast<std::size_t>(refusal.field)]);
    ShowMessageBox(this, QMessageBox::Warning, windowTitle(), FromUtf8(m_form.RefusalText(refusal)),
                   m_form.Language());
    if (control != nullptr) {
        control->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
        // An address control's first field gets the focus; its text is chosen once the dialog is
        // active again, ready to be typed over.
        if (auto* address = qobject_cast<IpAddressEdit*>(control)) {
            QTimer::singleShot(0, address, [address] { address->Field(0)->selectAll(); });
        }
    }
}

void CNetCfgDlg::OnCancelClicked() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CNetCfgDlg::accept() {}

}  // namespace korvane::ui
