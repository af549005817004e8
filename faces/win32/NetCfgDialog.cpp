#include "faces/win32/NetCfgDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "faces/win32/Wide.h"
#include "texts/AddedTexts.h"
#include "util/SecretText.h"

namespace korvane::win32 {

namespace {

constexpr std::array<int, 4> kAddressIds = {NetCfgDialog::kIdIp, NetCfgDialog::kIdMask,
                                            NetCfgDialog::kIdGateway, NetCfgDialog::kIdDns};

}  // namespace

NetCfgDialog::NetCfgDialog(window::NetworkSettingsTarget& target, texts::LanguageIndex language)
    : Dialog(res::Dialog(res::kDlgNetCfg), language),
      m_form(target),
      m_alive(std::make_shared<NetCfgDialog*>(this)) {}

NetCfgDialog::~NetCfgDialog() {
    *m_alive = nullptr;
    util::WipeBytes(m_lastPassword.data(), m_lastPassword.size() * sizeof(wchar_t));
}

void NetCfgDialog::Open(const window::NetworkSettingsRequest& request) {
    const device::DeviceRecord& record = request.record;
    m_form.SetProtocol(request.protocol);
    if (request.user) m_form.SetUser(*request.user);
    m_form.SetNetParams(device::ReadText(record.ip), record.dhcp, device::ReadText(record.mask),
                        device::ReadText(record.gateway), device::ReadText(record.dns),
                        device::GetHttpPort(record), request.row, Language());
}

void NetCfgDialog::OnInit() {
    CheckDlgButton(Handle(), kIdDhcp, m_form.Dhcp() ? BST_CHECKED : BST_UNCHECKED);
    SetText(kIdPort, m_form.Port());
    SetText(kIdUser, m_form.User());
    SetText(kIdPassword, "");
    m_lastUser = TextOf(Control(kIdUser));
    const std::array<const std::string*, 4> addresses = {&m_form.Ip(), &m_form.Mask(), &m_form.Gateway(),
                                                         &m_form.Dns()};
    for (std::size_t i = 0; i < kAddressIds.size(); ++i) SetAddress(kAddressIds[i], *addresses[i]);
    if (m_form.Dhcp()) EnableAddressControls(false);

    using texts::NetCfgText;
    static constexpr std::pair<int, NetCfgText> kPlaces[] = {
        {kIdDhcp, NetCfgText::DhcpCheckBox}, {1022, NetCfgText::IpLabel},
        {1023, NetCfgText::MaskLabel},       {1024, NetCfgText::GatewayLabel},
        {1025, NetCfgText::DnsLabel},        {1026, NetCfgText::PortLabel},
        {1027, NetCfgText::UserLabel},       {1028, NetCfgText::PasswordLabel},
        {kIdOk, NetCfgText::OkButton},       {kIdCancel, NetCfgText::CancelButton},
    };
    for (const auto& [id, which] : kPlaces) {
        if (const auto text = texts::NetCfgDialogText(Language(), which)) SetText(id, *text);
        if (id != kIdOk && id != kIdCancel) FitText(id);
    }
    if (const auto title = texts::NetCfgDialogText(Language(), NetCfgText::Title)) SetTitle(*title);
}

core::NetworkSettingsForm NetCfgDialog::FormOfControls() const {
    core::NetworkSettingsForm form;
    form.dhcp = IsDlgButtonChecked(Handle(), kIdDhcp) == BST_CHECKED;
    form.ip = AddressFields(kIdIp);
    form.mask = AddressFields(kIdMask);
    form.gateway = AddressFields(kIdGateway);
    form.dns = AddressFields(kIdDns);
    form.port = Narrow(TextOf(Control(kIdPort)));
    form.user = Narrow(TextOf(Control(kIdUser)));
    return form;
}

bool NetCfgDialog::OnCommand(int id, int code) {
    switch (id) {
        case kIdDhcp:
            if (code == BN_CLICKED)
                EnableAddressControls(IsDlgButtonChecked(Handle(), kIdDhcp) != BST_CHECKED);
            return true;
        case kIdPort:
            if (code == EN_CHANGE) CheckPort();
            return true;
        case kIdUser:
        case kIdPassword:
            if (code == EN_CHANGE) CheckCredential(id);
            return true;
        case kIdOk:
        case IDOK: {
            if (code != BN_CLICKED || m_asking) return true;
            core::NetworkSettingsForm form = FormOfControls();
            // The password leaves the control into wiped memory, and the control is emptied once it went.
            form.password = SecretOf(kIdPassword);
            const auto outcome =
                m_form.Ok(form, [alive = std::weak_ptr<NetCfgDialog*>(m_alive)](
                                    const window::NetworkSettingsTarget::HolderReply& reply) {
                    if (const auto self = alive.lock(); self && *self != nullptr)
                        (*self)->OnHolderAnswered(reply);
                });
            if (outcome.step == window::NetworkSettingsDialog::Step::Asking) {
                // The segment is asked off the window thread; the dialog takes no input until it answers.
                m_asking = true;
                EnableWindow(Handle(), FALSE);
                return true;
            }
            Follow(outcome);
            return true;
        }
        case kIdCancel:
            if (code == BN_CLICKED) End(IDCANCEL);
            return true;
        default:
            return false;
    }
}

bool NetCfgDialog::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/, INT_PTR& /*result*/) {
    if (message == WM_DESTROY) {
        ClearSecret(kIdPassword);
    }
    return false;
}

void NetCfgDialog::OnHolderAnswered(const window::NetworkSettingsTarget::HolderReply& reply) {
    m_asking = false;
    const bool open = Handle() != nullptr;
    if (open) EnableWindow(Handle(), TRUE);
    // Closed while the question was out: nothing is sent.
    Follow(m_form.HolderAnswered(reply, open));
}

void NetCfgDialog::Follow(const window::NetworkSettingsDialog::Outcome& outcome) {
    using Step = window::NetworkSettingsDialog::Step;
    switch (outcome.step) {
        case Step::Refused:
            ShowRefusal(*outcome.refusal);
            break;
        case Step::Confirm: {
            const std::string title = texts::AddressInUseTitle(Language());
            const std::string text = texts::AddressInUseQuestion(Language(), outcome.question->address,
                                                                 outcome.question->linkAddress);
            const int chosen = MessageBoxW(Handle(), Widen(text).c_str(), Widen(title).c_str(),
                                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
            Follow(m_form.Confirmed(chosen == IDYES));
            break;
        }
        case Step::Close:
            ClearSecret(kIdPassword);
            End(IDOK);
            break;
        case Step::Nothing:
        case Step::Asking:
            break;
    }
}

void NetCfgDialog::ShowRefusal(const window::NetworkSettingsDialog::Refusal& refusal) {
    static constexpr std::array<int, 7> kFieldControls = {kIdIp,   kIdMask, kIdGateway, kIdDns,
                                                          kIdPort, kIdUser, kIdPassword};
    const int id = kFieldControls[static_cast<std::size_t>(refusal.field)];
    MessageBoxW(Handle(), Widen(m_form.RefusalText(refusal)).c_str(), TextOf(Handle()).c_str(),
                MB_OK | MB_ICONWARNING);
    HWND control = Control(id);
    if (control == nullptr) return;
    SetFocus(control);
    // An address control's first field gets the focus, ready to be typed over.
    if (std::find(kAddressIds.begin(), kAddressIds.end(), id) != kAddressIds.end()) {
        SendMessageW(control, IPM_SETFOCUS, 0, 0);
    } else {
        SendMessageW(control, EM_SETSEL, 0, -1);
    }
}

void NetCfgDialog::EnableAddressControls(bool enable) {
    for (const int id : kAddressIds) EnableWindow(Control(id), enable ? TRUE : FALSE);
}

void NetCfgDialog::CheckPort() {
    // A number over 65535 becomes 65535 with a balloon, so the 16-bit field never gets a number
    // it would cut and the person sees why.
    const std::wstring text = TextOf(Control(kIdPort));
    const long long value = text.empty() ? 0 : std::wcstoll(text.c_str(), nullptr, 10);
    if (value <= 65535) return;
    SetText(kIdPort, "65535");
    Balloon(kIdPort, texts::OutOfRangeBalloon(Language(), value, 0, 65535));
}

void NetCfgDialog::CheckCredential(int id) {
    // A text whose UTF-8 form would not fit the record field is refused as typed.
    std::wstring& last = id == kIdUser ? m_lastUser : m_lastPassword;
    std::wstring text = TextOf(Control(id));
    const std::size_t bytes = Narrow(text).size();
    util::WipeBytes(text.data(), text.size() * sizeof(wchar_t));
    if (bytes <= static_cast<std::size_t>(kMaxCredentialBytes)) {
        util::WipeBytes(last.data(), last.size() * sizeof(wchar_t));
        last = TextOf(Control(id));
        return;
    }
    SetWindowTextW(Control(id), last.c_str());
    SendMessageW(Control(id), EM_SETSEL, static_cast<WPARAM>(last.size()), static_cast<LPARAM>(last.size()));
    Balloon(id, texts::TooManyBytesBalloon(Language(), kMaxCredentialBytes));
}

void NetCfgDialog::Balloon(int id, const std::string& text) {
    const std::wstring wide = Widen(text);
    EDITBALLOONTIP tip{};
    tip.cbStruct = sizeof(tip);
    tip.pszTitle = L"";
    tip.pszText = wide.c_str();
    tip.ttiIcon = TTI_NONE;
    if (SendMessageW(Control(id), EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip)) == FALSE)
        MessageBeep(MB_OK);
}

}  // namespace korvane::win32
