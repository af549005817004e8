#include "faces/qt/CBatchAddrDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <utility>

#include "faces/qt/DialogBuilder.h"
#include "faces/qt/IpAddressEdit.h"
#include "faces/qt/MessageBoxes.h"
#include "faces/qt/SecretLineEdit.h"
#include "res/Resources.h"
#include "texts/BatchTexts.h"
#include "util/SecretText.h"

namespace korvane::ui {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr std::array<int, 4> kAddressIds = {CBatchAddrDlg::kIdStart, CBatchAddrDlg::kIdMask,
                                            CBatchAddrDlg::kIdGateway, CBatchAddrDlg::kIdDns};

}  // namespace

CBatchAddrDlg::CBatchAddrDlg(window::BatchAddressRequest request, window::WindowModel& window,
                             QWidget* parent)
    : QDialog(parent),
      m_form(std::move(request)),
      m_window(window),
      m_builder(std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgBatchAddresses))) {
    BindHandlers(*m_builder,
                 {
                     {kIdOk, ControlEvent::Clicked, [this] { OnOkClicked(); }},
                     {kIdCancel, ControlEvent::Clicked,
                      [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }},
                 });
    const window::BatchAddressRequest& opened = m_form.Request();
    const std::array<const std::string*, 4> addresses = {&opened.start, &opened.mask, &opened.gateway,
                                                         &opened.dns};
    for (std::size_t i = 0; i < kAddressIds.size(); ++i) {
        if (auto* control = AddressControl(kAddressIds[i])) {
            control->SetAddressText(*addresses[i]);
            control->SetLanguage(opened.language);
        }
    }
    m_builder->ControlAs<QLineEdit>(kIdUser)->setText(FromUtf8(opened.user));
    // Its German notes grow the dialog; the grown texts keep a margin on the right.
    m_builder->KeepLeftMarginOnTheRight();
    PlaceTexts();
    if (auto* start = AddressControl(kIdStart)) start->setFocus(Qt::TabFocusReason);
}

CBatchAddrDlg::~CBatchAddrDlg() = default;

QWidget* CBatchAddrDlg::Control(int id) const {
    return m_builder->Control(id);
}

IpAddressEdit* CBatchAddrDlg::AddressControl(int id) const {
    return m_builder->ControlAs<IpAddressEdit>(id);
}

void CBatchAddrDlg::PlaceTexts() {
    using texts::BatchDialogText;
    const window::BatchAddressRequest& request = m_form.Request();
    static constexpr std::pair<int, BatchDialogText> kPlaces[] = {
        {1061, BatchDialogText::StartLabel},      {1062, BatchDialogText::MaskLabel},
        {1063, BatchDialogText::GatewayLabel},    {1064, BatchDialogText::DnsLabel},
        {1065, BatchDialogText::UserLabel},       {1066, BatchDialogText::PasswordLabel},
        {kIdHint, BatchDialogText::PasswordHint}, {1068, BatchDialogText::InUseHint},
    };
    for (const auto& [id, which] : kPlaces) {
        if (auto* label = qobject_cast<QLabel*>(Control(id)))
            label->setText(FromUtf8(texts::BatchDialog(request.language, which)));
    }
    if (auto* label = qobject_cast<QLabel*>(Control(kIdCameras)))
        label->setText(FromUtf8(
            texts::BatchDialog(request.language, BatchDialogText::Cameras, std::to_string(request.cameras))));
    m_builder->ControlAs<QPushButton>(kIdOk)->setText(
        FromUtf8(texts::BatchDialog(request.language, BatchDialogText::OkButton)));
    m_builder->ControlAs<QPushButton>(kIdCancel)->setText(
        FromUtf8(texts::BatchDialog(request.language, BatchDialogText::CancelButton)));
    setWindowTitle(FromUtf8(texts::BatchDialog(request.language, BatchDialogText::Title)));
}

core::NetworkSettingsForm CBatchAddrDlg::FormOfControls() const {
    core::NetworkSettingsForm form;
    const std::array<core::NetworkSettingsForm::AddressFields*, 4> addresses = {&form.ip, &form.mask,
                                                                                &form.gateway, &form.dns};
    for (std::size_t i = 0; i < kAddressIds.size(); ++i) {
        if (const IpAddressEdit* control = AddressControl(kAddressIds[i]))
            *addresses[i] = control->FieldValues();
    }
    form.user = m_builder->ControlAs<QLineEdit>(kIdUser)->text().toStdString();
    form.password = m_builder->ControlAs<SecretLineEdit>(kIdPassword)->Secret().Copy();
    return form;
}

void CBatchAddrDlg::OnOkClicked() {
    core::NetworkSettingsForm form = FormOfControls();
    const window::BatchAddressDialog::Outcome outcome = m_form.Ok(form);
    if (outcome.step == window::BatchAddressDialog::Step::Close) {
        m_window.AssignAddresses(m_form.Settings());
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    const window::BatchAddressDialog::Refusal& refusal = *outcome.refusal;
    static constexpr std::array<int, 7> kFieldControls = {kIdStart, kIdMask, kIdGateway, kIdDns,
                                                          kIdStart, kIdUser, kIdPassword};
    QWidget* control = Control(kFieldControls[static_cast<std::size_t>(refusal.field)]);
    ShowMessageBox(this, QMessageBox::Warning, windowTitle(), FromUtf8(m_form.RefusalText(refusal)),
                   m_form.Request().language);
    if (control == nullptr) return;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
    if (auto* address = qobject_cast<IpAddressEdit*>(control))
        QTimer::singleShot(0, address, [address] { address->Field(0)->selectAll(); });
}

void CBatchAddrDlg::accept() {}

}  // namespace korvane::ui
