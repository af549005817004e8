#include "faces/qt/CNetCfgDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <array>
#include <utility>

#include "core/SettingsCheck.h"
#include "core/SettingsGathering.h"
#include "faces/qt/AddressInUseQuestion.h"
#include "faces/qt/Balloon.h"
#include "faces/qt/DialogBuilder.h"
#include "faces/qt/IpAddressEdit.h"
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

texts::SettingsFieldText FieldOfIssue(core::SettingsField field) {
    using core::SettingsField;
    switch (field) {
        case SettingsField::Ip:
            return texts::SettingsFieldText::Ip;
        case SettingsField::Mask:
            return texts::SettingsFieldText::Mask;
        case SettingsField::Gateway:
            return texts::SettingsFieldText::Gateway;
        case SettingsField::Port:
            return texts::SettingsFieldText::Port;
        case SettingsField::User:
            return texts::SettingsFieldText::User;
        case SettingsField::Password:
            return texts::SettingsFieldText::Password;
    }
    return texts::SettingsFieldText::Ip;
}

static_assert(static_cast<int>(texts::SettingsProblemText::TooLongForProtocol) ==
              static_cast<int>(core::SettingsProblem::TooLongForProtocol));

// An address text as a record field holds it: up to the first NUL, at most 16 bytes.
std::string FieldText(std::string_view text) {
    text = text.substr(0, 16);
    return std::string(text.substr(0, text.find('\0')));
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
      m_owner(owner),
      m_builder(std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgNetCfg))) {
    if (auto* port = m_builder->ControlAs<QLineEdit>(kIdPort)) {
        port->setValidator(new PortValidator(port));
        connect(port, &QLineEdit::textEdited, this, [this, port](const QString& text) {
            if (const long long value = text.toLongLong(); value > 65535) {
                port->setText(QStringLiteral("65535"));
                ShowBalloon(port, FromUtf8(texts::OutOfRangeBalloon(m_language, value, 0, 65535)));
            }
        });
    }
    for (int id : {kIdUser, kIdPassword}) {
        if (auto* edit = m_builder->ControlAs<QLineEdit>(id)) {
            edit->setValidator(new Utf8LengthValidator(kMaxCredentialBytes, edit));
            connect(edit, &QLineEdit::inputRejected, this, [this, edit] {
                ShowBalloon(edit, FromUtf8(texts::TooManyBytesBalloon(m_language, kMaxCredentialBytes)));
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
    if (m_asking) qApp->removeEventFilter(this);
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
    m_dhcp = dhcp != 0 ? 1 : 0;
    m_ipText = FieldText(ip);
    m_maskText = FieldText(mask);
    m_gatewayText = FieldText(gateway);
    m_dnsText = FieldText(dns);
    m_portText = std::to_string(httpPort);
    m_row = row;
    m_language = language;
}

void CNetCfgDlg::SetUser(std::string_view user) {
    m_user = std::string(user);
}

void CNetCfgDlg::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CNetCfgDlg::OnInitDialog() {
    DoDataExchange(false);
    const std::array<const std::string*, 4> texts = {&m_ipText, &m_maskText, &m_gatewayText, &m_dnsText};
    for (std::size_t i = 0; i < kAddressIds.size(); ++i) {
        if (auto* control = AddressControl(kAddressIds[i])) control->SetAddressText(*texts[i]);
    }
    for (int id : kAddressIds) {
        if (auto* control = AddressControl(id)) control->SetLanguage(m_language);
    }
    if (m_dhcp == 1) EnableAddressControls(false);
    PlaceTexts();
    if (QWidget* first = Control(kIdDhcp)) first->setFocus(Qt::TabFocusReason);
}

void CNetCfgDlg::DoDataExchange(bool fromControls) {
    auto* dhcp = m_builder->ControlAs<QCheckBox>(kIdDhcp);
    auto* port = m_builder->ControlAs<QLineEdit>(kIdPort);
    auto* user = m_builder->ControlAs<QLineEdit>(kIdUser);
    auto* password = m_builder->ControlAs<QLineEdit>(kIdPassword);
    if (fromControls) {
        m_dhcp = dhcp->isChecked() ? 1 : 0;
        m_portText = port->text().toStdString();
        m_user = user->text().toStdString();
        m_password = password->text().toStdString();
    } else {
        dhcp->setChecked(m_dhcp != 0);
        port->setText(QString::fromStdString(m_portText));
        user->setText(QString::fromStdString(m_user));
        password->setText(QString::fromStdString(m_password));
    }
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
        if (const auto text = texts::NetCfgDialogText(m_language, which)) SetControlText(Control(id), *text);
    }
    if (const auto title = texts::NetCfgDialogText(m_language, NetCfgText::Title)) {
        setWindowTitle(QString::fromUtf8(title->data(), static_cast<qsizetype>(title->size())));
    }
}

void CNetCfgDlg::EnableAddressControls(bool enable) {
    for (int id : kAddressIds) {
        if (QWidget* control = Control(id)) control->setEnabled(enable);
    }
}

void CNetCfgDlg::OnDhcpClicked() {
    DoDataExchange(true);
    EnableAddressControls(m_dhcp == 0);
}

void CNetCfgDlg::OnOkClicked() {
    // The row index is only good until the list is rebuilt, which applying does; a second press
    // before the posted close arrives must not reach whatever camera is in that row by then.
    if (m_applied || m_asking) return;

    DoDataExchange(true);
    core::NetworkSettingsForm form;
    form.dhcp = m_dhcp == 1;
    const std::array<core::NetworkSettingsForm::AddressFields*, 4> addresses = {&form.ip, &form.mask,
                                                                                &form.gateway, &form.dns};
    for (std::size_t i = 0; i < kAddressIds.size(); ++i) {
        if (const IpAddressEdit* control = AddressControl(kAddressIds[i]))
            *addresses[i] = control->FieldValues();
    }
    form.port = m_portText;
    form.user = m_user;
    form.password = m_password;
    const device::DeviceRecord record = core::GatherNetworkSettings(form);
    if (!CheckSettings(record, form)) return;
    // The segment is asked off the window thread; the dialog takes no input until it answers.
    m_asking = true;
    qApp->installEventFilter(this);
    m_owner.AskHolderOfNewAddress(
        record, m_row,
        [dialog = QPointer<CNetCfgDlg>(this), record](const std::optional<std::string>& holder) {
            if (dialog) dialog->OnHolderAnswered(record, holder);
        });
}

void CNetCfgDlg::OnHolderAnswered(const device::DeviceRecord& record,
                                  const std::optional<std::string>& holder) {
    if (!m_asking) return;
    m_asking = false;
    qApp->removeEventFilter(this);
    // Closed while the question was out (the close box): nothing is sent.
    if (!isVisible()) return;
    if (holder) {
        const QString address = QString::fromUtf8(device::ReadText(record.ip));
        if (!ConfirmAddressInUse(this, address, QString::fromStdString(*holder), m_language)) return;
    }
    m_applied = true;
    m_owner.ApplyNetworkSettings(record, m_row);
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool CNetCfgDlg::eventFilter(QObject* watched, QEvent* event) {
    if (!m_asking || !watched->isWidgetType()) return QDialog::eventFilter(watched, event);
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

bool CNetCfgDlg::CheckSettings(const device::DeviceRecord& record, const core::NetworkSettingsForm& form) {
    using texts::SettingsFieldText;
    using texts::SettingsProblemText;
    struct Refusal {
        SettingsFieldText field;
        SettingsProblemText problem;
    };
    std::optional<Refusal> refusal;
    // A blank part would be sent as 0; with DHCP on the fixed addresses are kept as they are.
    if (!form.dhcp) {
        const std::array<const core::NetworkSettingsForm::AddressFields*, 4> addresses = {
            &form.ip, &form.mask, &form.gateway, &form.dns};
        const std::array<SettingsFieldText, 4> fields = {SettingsFieldText::Ip, SettingsFieldText::Mask,
                                                         SettingsFieldText::Gateway, SettingsFieldText::Dns};
        for (std::size_t i = 0; i < addresses.size() && !refusal; ++i) {
            for (const auto& part : *addresses[i]) {
                if (!part) {
                    refusal = Refusal{fields[i], SettingsProblemText::NotAnAddress};
                    break;
                }
            }
        }
    }
    if (const auto issue = core::FirstSettingsIssue(record, m_protocol)) {
        const SettingsFieldText field = FieldOfIssue(issue->field);
        if (!refusal || static_cast<int>(field) < static_cast<int>(refusal->field)) {
            refusal = Refusal{field, static_cast<SettingsProblemText>(issue->problem)};
        }
    }
    if (!refusal) return true;

    static constexpr std::array<int, 7> kFieldControls = {kIdIp,   kIdMask, kIdGateway, kIdDns,
                                                          kIdPort, kIdUser, kIdPassword};
    QWidget* control = Control(kFieldControls[static_cast<std::size_t>(refusal->field)]);
    const std::string message = texts::SettingsMessage(m_language, refusal->field, refusal->problem);
    QMessageBox::warning(this, windowTitle(), FromUtf8(message));
    if (control != nullptr) {
        control->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
        // An address control's first field gets the focus; its text is chosen once the dialog is
        // active again, ready to be typed over.
        if (auto* address = qobject_cast<IpAddressEdit*>(control)) {
            QTimer::singleShot(0, address, [address] { address->Field(0)->selectAll(); });
        }
    }
    return false;
}

void CNetCfgDlg::OnCancelClicked() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CNetCfgDlg::accept() {}

}  // namespace korvane::ui
