#include "faces/win32/BatchDialog.h"

#include <commctrl.h>

#include <array>
#include <string>
#include <utility>

#include "faces/win32/Wide.h"
#include "texts/BatchTexts.h"

namespace korvane::win32 {

namespace {

constexpr std::array<int, 4> kAddressIds = {BatchDialog::kIdStart, BatchDialog::kIdMask,
                                            BatchDialog::kIdGateway, BatchDialog::kIdDns};

}  // namespace

BatchDialog::BatchDialog(window::BatchAddressRequest request, window::WindowModel& model)
    : Dialog(res::Dialog(res::kDlgBatchAddresses), request.language),
      m_form(std::move(request)),
      m_model(model) {}

void BatchDialog::OnInit() {
    const window::BatchAddressRequest& opened = m_form.Request();
    const std::array<const std::string*, 4> addresses = {&opened.start, &opened.mask, &opened.gateway,
                                                         &opened.dns};
    for (std::size_t i = 0; i < kAddressIds.size(); ++i) SetAddress(kAddressIds[i], *addresses[i]);
    SetText(kIdUser, opened.user);
    using texts::BatchDialogText;
    static constexpr std::pair<int, BatchDialogText> kPlaces[] = {
        {1061, BatchDialogText::StartLabel},      {1062, BatchDialogText::MaskLabel},
        {1063, BatchDialogText::GatewayLabel},    {1064, BatchDialogText::DnsLabel},
        {1065, BatchDialogText::UserLabel},       {1066, BatchDialogText::PasswordLabel},
        {kIdHint, BatchDialogText::PasswordHint}, {1068, BatchDialogText::InUseHint},
    };
    for (const auto& [id, which] : kPlaces) {
        SetText(id, texts::BatchDialog(opened.language, which));
        FitText(id);
    }
    SetText(kIdCameras,
            texts::BatchDialog(opened.language, BatchDialogText::Cameras, std::to_string(opened.cameras)));
    SetText(kIdOk, texts::BatchDialog(opened.language, BatchDialogText::OkButton));
    SetText(kIdCancel, texts::BatchDialog(opened.language, BatchDialogText::CancelButton));
    SetTitle(texts::BatchDialog(opened.language, BatchDialogText::Title));
}

bool BatchDialog::OnCommand(int id, int code) {
    if (id == kIdCancel && code == BN_CLICKED) {
        End(IDCANCEL);
        return true;
    }
    if ((id != kIdOk && id != IDOK) || code != BN_CLICKED) return false;
    core::NetworkSettingsForm form;
    form.ip = AddressFields(kIdStart);
    form.mask = AddressFields(kIdMask);
    form.gateway = AddressFields(kIdGateway);
    form.dns = AddressFields(kIdDns);
    form.user = Narrow(TextOf(Control(kIdUser)));
    form.password = SecretOf(kIdPassword);
    const window::BatchAddressDialog::Outcome outcome = m_form.Ok(form);
    if (outcome.step == window::BatchAddressDialog::Step::Close) {
        ClearSecret(kIdPassword);
        m_model.AssignAddresses(m_form.Settings());
        End(IDOK);
        return true;
    }
    const window::BatchAddressDialog::Refusal& refusal = *outcome.refusal;
    static constexpr std::array<int, 7> kFieldControls = {kIdStart, kIdMask, kIdGateway, kIdDns,
                                                          kIdStart, kIdUser, kIdPassword};
    const int field = kFieldControls[static_cast<std::size_t>(refusal.field)];
    MessageBoxW(Handle(), Widen(m_form.RefusalText(refusal)).c_str(), TextOf(Handle()).c_str(),
                MB_OK | MB_ICONWARNING);
    SetFocus(Control(field));
    if (field == kIdUser || field == kIdPassword) {
        SendMessageW(Control(field), EM_SETSEL, 0, -1);
    } else {
        SendMessageW(Control(field), IPM_SETFOCUS, 0, 0);
    }
    return true;
}

bool BatchDialog::OnMessage(UINT message, WPARAM, LPARAM, INT_PTR&) {
    if (message == WM_DESTROY) ClearSecret(kIdPassword);
    return false;
}

}  // namespace korvane::win32
