#include "faces/qt/CKorvaneDlg.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

#include "core/AddressInUse.h"
#include "core/HostNumber.h"
#include "core/OnvifDevices.h"
#include "core/Provisioning.h"
#include "device/DeviceRecord.h"
#include "faces/qt/CAboutDlg.h"
#include "faces/qt/CBaseParamDlg.h"
#include "faces/qt/CNetCfgDlg.h"
#include "faces/qt/DeviceListModel.h"
#include "faces/qt/DialogBuilder.h"
#include "faces/qt/EmptyListHint.h"
#include "faces/qt/TaskRunner.h"
#include "platform/CommandRunner.h"
#include "platform/LocalAddressTable.h"
#include "res/Resources.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "texts/AddedTexts.h"
#include "util/NameDisplay.h"

namespace korvane::ui {

namespace {

const QColor kBackground(241, 240, 240);

// Column widths in pixels, and the text slot that heads each column.
constexpr std::array<int, 4> kColumnWidths{60, 120, 200, 200};
constexpr std::array<int, 4> kColumnHeaderSlots{0, 2, 1, 3};

constexpr int kSlotTitle = 4;
constexpr int kSlotLanguageLabel = 5;
constexpr int kSlotRefresh = 6;
constexpr int kSlotIpMatch = 7;
constexpr int kSlotFirstMenuEntry = 9;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void OpenInBrowser(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

// An unselected row is drawn without the focus frame, so that the current row of a list that has
// the focus does not look selected when nothing is.
class SelectedRowsOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected)) option->state &= ~QStyle::State_HasFocus;
    }
};

QString DisplayText(std::string_view text) {
    return FromUtf8(util::ToDisplayText(text));
}

// How long the window gives its own work at the close before it goes; work still running then ends
// on its own into a dropped result.
constexpr std::chrono::milliseconds kCloseWait{1000};

// The command the ARP flush runs; its result is ignored (it needs administrator rights).
platform::CommandSpec ArpFlushCommand(const std::string& ip) {
    platform::CommandSpec command;
    command.program = ip;
    command.arguments = {"-s", "-s", "neigh", "flush", "all"};
    command.deadline = std::chrono::milliseconds(15000);
    command.outputCap = 4096;
    return command;
}

// A device-service call whose failure is an answer like any other, so that its result always
// comes back to the window (a task that throws delivers nothing).
template <class Call>
auto AnswerOf(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::exception& error) {
        return onvif::MakeOnvifError(onvif::OnvifErrorKind::BadAnswer, error.what());
    }
}

texts::OnvifFailureText FailureText(onvif::OnvifErrorKind kind) {
    using onvif::OnvifErrorKind;
    using texts::OnvifFailureText;
    switch (kind) {
        case OnvifErrorKind::LoginRefused:
            return OnvifFailureText::LoginRefused;
        case OnvifErrorKind::BasicOnly:
            return OnvifFailureText::BasicOnly;
        case OnvifErrorKind::Unreachable:
            return OnvifFailureText::Unreachable;
        case OnvifErrorKind::Timeout:
            return OnvifFailureText::Timeout;
        case OnvifErrorKind::Fault:
            return OnvifFailureText::Fault;
        case OnvifErrorKind::TooLarge:
        case OnvifErrorKind::BadAnswer:
            break;
    }
    return OnvifFailureText::BadAnswer;
}

}  // namespace

struct CKorvaneDlg::Core {
    texts::UiTextTable texts{};
    // Declared after the table it reads, so that it goes first.
    std::unique_ptr<core::DeviceList> devices;
    // A drawing of new rows is posted and not yet run.
    std::atomic<bool> drawPending{false};
};

CKorvaneDlg::CKorvaneDlg(CKorvaneDlgOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)) {
    m_settingsPath = m_options.settingsPath.empty() ? settings::SettingsPath(settings::ExecutableDir())
                                                    : m_options.settingsPath;
    if (!m_options.openUrl) m_options.openUrl = OpenInBrowser;
    if (!m_options.runCommand) m_options.runCommand = platform::RunCommand;
    m_options.deviceListOptions.searchInBackground = true;
    // Fixed search ports, for a firewall rule that names them; a base that does not fit draws them
    // and is said once the window is up.
    if (m_options.deviceListOptions.searchPortBase == 0) {
        m_searchPortBase = core::CheckSearchPortBase(std::nullopt, m_settingsPath);
        m_options.deviceListOptions.searchPortBase = m_searchPortBase.base;
    }
    if (!m_options.readNetworkFacts) {
        core::NetworkFactsOptions facts;
        facts.searchPortBase = m_options.deviceListOptions.searchPortBase;
        m_options.readNetworkFacts = [facts] { return core::ReadNetworkFacts(facts); };
    }
    if (!m_options.ipMatchCredentials) {
        const std::filesystem::path path = m_settingsPath;
        m_options.ipMatchCredentials = [path] {
            core::Credentials credentials;
            credentials.user = settings::LoadIpMatchUser(path);
            credentials.password = settings::LoadPassword().value_or(std::string());
            return credentials;
        };
    }

    m_builder = std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgMain));
    m_list = m_builder->ControlAs<QTreeView>(kIdList);
    m_languageSelector = m_builder->ControlAs<QComboBox>(kIdLanguage);
    m_languageLabel = m_builder->ControlAs<QLabel>(kIdLanguageLabel);
    m_refreshButton = m_builder->ControlAs<QPushButton>(kIdRefresh);
    m_ipMatchButton = m_builder->ControlAs<QPushButton>(kIdIpMatch);

    m_core = std::make_shared<Core>();
    m_core->devices = std::make_unique<core::DeviceList>(m_core->texts, m_options.deviceListOptions);
    m_tasks = std::make_unique<TaskRunner>();

    BindHandlers(*m_builder,
                 {
                     {kIdRefresh, ControlEvent::Clicked, [this] { RefreshDevices(); }},
                     {kIdList, ControlEvent::DoubleClicked, [this] { OnListDoubleClick(); }},
                     {kIdList, ControlEvent::RightClicked, [this] { OnListRightClick(); }},
                     {kIdLanguage, ControlEvent::SelectionChanged, [this] { OnLanguageChanged(); }},
                     {kIdIpMatch, ControlEvent::Clicked, [this] { OnIpMatch(); }},
                 });
    OnInitDialog();
}

CKorvaneDlg::~CKorvaneDlg() {
    CloseSequence();
}

QWidget* CKorvaneDlg::Control(int id) const {
    return m_builder->Control(id);
}

core::DeviceList& CKorvaneDlg::Devices() {
    return *m_core->devices;
}

const texts::UiTextTable& CKorvaneDlg::Texts() const {
    return m_core->texts;
}

bool CKorvaneDlg::ChannelWorkPending() const {
    return m_tasks->InOrderBusy();
}

void CKorvaneDlg::OnInitDialog() {
    // The window manager owns the title-bar menu here; About is on the list's context menu.
    setWindowIcon(QIcon(FromUtf8(res::ImagePath(res::kIconMain))));

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::Button, kBackground);
    setPalette(palette);
    setAutoFillBackground(true);

    m_language = settings::LoadLanguageSetting(m_settingsPath);
    texts::FillUiTexts(m_core->texts, m_language);

    m_model = new DeviceListModel(this);
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAllColumnsShowFocus(false);
    m_list->setItemDelegate(new SelectedRowsOnlyDelegate(m_list));
    // The columns stay in the order of the list's definition.
    m_list->header()->setSectionsMovable(false);
    auto* copy = new QShortcut(QKeySequence::Copy, m_list);
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] {
        if (const QString text = SelectedRowsText(); !text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    });
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < static_cast<int>(kColumnWidths.size()); ++column) {
        m_list->header()->resizeSection(column, kColumnWidths[static_cast<std::size_t>(column)]);
    }

    for (const auto name : texts::LanguageNames()) m_languageSelector->addItem(FromUtf8(name));
    m_languageSelector->setCurrentIndex(m_language);

    // The label stands on the selector's text line.
    const QRect selector = m_languageSelector->geometry();
    const QRect label = m_languageLabel->geometry();
    m_builder->SetBaseGeometry(kIdLanguageLabel,
                               QRect(label.x(), selector.y(), label.width(), selector.height()));
    m_languageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label takes the room of its widest language, so the window keeps one width in all.
    int widest = 0;
    for (texts::LanguageIndex language = 0; language < texts::kLanguageCount; ++language) {
        texts::UiTextTable table{};
        texts::FillUiTexts(table, language);
        widest = std::max(widest, m_languageLabel->fontMetrics().horizontalAdvance(
                                      FromUtf8(table.Slot(kSlotLanguageLabel))));
    }
    m_languageLabel->setMinimumWidth(widest + 2 * m_languageLabel->frameWidth() + 2);

    ApplyUiTexts();
    StartCredentialsRead();
    if (m_searchPortBase.result == core::PortBaseResult::DoesNotFit) {
        auto* box = new QMessageBox(
            QMessageBox::Warning, windowTitle(),
            FromUtf8(texts::SearchPortBaseMessage(m_language, "sys.ini [SEARCH] PORT", m_searchPortBase.given,
                                                  transport::kSearchPortSpan)),
            QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }

    // Receiver threads call this; the core outlives them, and the poster drops what arrives once
    // the window has closed.
    m_core->devices->SetRowsAddedNotifier([core = m_core.get(), post = m_tasks->Poster(), this] {
        if (!core->drawPending.exchange(true)) post([this] { DrawNewRows(); });
    });
    const std::shared_ptr<core::DeviceList> devices(m_core, m_core->devices.get());
    m_hint = new EmptyListHint(
        m_list, devices, [this] { return m_language; }, *m_tasks, m_options.readNetworkFacts,
        m_options.emptyListHintDelayMs);
    // Opening the channels starts the capture helper, which may take seconds to answer.
    m_hint->SearchRequested();
    m_tasks->RunInOrder(
        [devices] {
            devices->OpenChannels();
            devices->Search();
        },
        [this] { OnListRebuilt(); });
}

void CKorvaneDlg::ApplyUiTexts() {
    QStringList headers;
    for (const int slot : kColumnHeaderSlots) headers << FromUtf8(m_core->texts.Slot(slot));
    m_model->SetHeaders(headers);
    m_languageLabel->setText(FromUtf8(m_core->texts.Slot(kSlotLanguageLabel)));
    m_refreshButton->setText(FromUtf8(m_core->texts.Slot(kSlotRefresh)));
    m_ipMatchButton->setText(FromUtf8(m_core->texts.Slot(kSlotIpMatch)));
    setWindowTitle(FromUtf8(m_core->texts.Slot(kSlotTitle)));
}

void CKorvaneDlg::DrawNewRows() {
    m_core->drawPending.store(false);
    if (m_closed) return;
    m_model->Update(m_core->devices->RowsSince(m_model->Generation(), m_model->Count()));
    if (m_hint && m_model->Count() > 0) m_hint->RowsArrived();
}

void CKorvaneDlg::OnListRebuilt() {
    m_hint->SearchStarted();
    DrawNewRows();
}

int CKorvaneDlg::SelectedRow() const {
    int lowest = -1;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
        if (lowest < 0 || index.row() < lowest) lowest = index.row();
    }
    return lowest;
}

QString CKorvaneDlg::SelectedRowsText() const {
    QList<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int row : rows) {
        const core::DeviceRow* shown = m_model->Row(row);
        if (shown == nullptr) continue;
        const device::DeviceRecord& record = shown->entry.record;
        QStringList cells;
        for (int column = 0; column < DeviceListModel::kColumns; ++column)
            cells << m_model->Text(row, column);
        cells << DisplayText(device::ReadText(record.ip)) << DisplayText(device::ReadText(record.mask))
              << DisplayText(device::ReadText(record.gateway)) << DisplayText(device::ReadText(record.dns))
              << QString::number(device::GetHttpPort(record)) << QString::number(record.dhcp != 0 ? 1 : 0)
              << DisplayText(device::ReadText(record.systemVersion))
              << DisplayText(device::ReadText(record.appVersion));
        text += cells.join(QLatin1Char('\t'));
        text += QLatin1Char('\n');
    }
    return text;
}

std::optional<CKorvaneDlg::CameraIdentity> CKorvaneDlg::IdentityOfRow(int row) const {
    const core::DeviceRow* shown = m_model->Row(row);
    if (shown == nullptr) return std::nullopt;
    CameraIdentity identity;
    identity.protocol = shown->entry.protocol;
    identity.p2pId = std::string(device::ReadText(shown->entry.record.p2pId));
    identity.ip = std::string(device::ReadText(shown->entry.record.ip));
    identity.generation = m_model->Generation();
    identity.row = row;
    return identity;
}

void CKorvaneDlg::OnIpMatch() {
    const int row = SelectedRow();
    const std::optional<CameraIdentity> camera = IdentityOfRow(row);
    if (!camera) return;
    // A camera already in a subnet of ours is sent nothing, so it needs no password.
    if (m_model->Row(row)->entry.sameSubnet == 1 || m_credentials) {
        MatchCamera(*camera, m_credentials.value_or(core::Credentials{}));
        return;
    }
    // The password store may take seconds: the match waits for it, then finds its camera again.
    m_pendingMatch = camera;
    StartCredentialsRead();
}

void CKorvaneDlg::MatchCamera(const CameraIdentity& camera, const core::Credentials& credentials) {
    if (m_matchBusy) return;
    m_matchBusy = true;
    // Asking the segment which host numbers are taken takes seconds; the request leaves once the
    // answer is there, on the camera's row as the list has it by then.
    const std::shared_ptr<core::DeviceList> devices(m_core, m_core->devices.get());
    m_tasks->RunInOrder(
        [devices, camera, credentials] {
            const auto found = core::FindShownCamera(*devices, camera);
            if (!found) return false;
            const device::DeviceEntry& entry = found->second.entry;
            if (entry.sameSubnet == 1) {
                devices->IpMatch(found->first, credentials);
                return true;
            }
            if (entry.protocol == device::kProtocolOnvif) {
                // Through the camera's device service, as korvane-cli's match moves it.
                const core::MatchOutcome moved =
                    core::MoveCamera(*devices, entry, credentials, core::UsedHostNumbers{});
                if (moved.result != core::MatchResult::Sent) devices->RefreshDevices();
                return true;
            }
            if (const auto planned = devices->PlanMove(entry, credentials, core::UsedHostNumbers{}))
                devices->SendNetworkSettings(entry, *planned);
            devices->RefreshDevices();
            return true;
        },
        [this](bool rebuilt) {
            m_matchBusy = false;
            if (rebuilt) OnListRebuilt();
        });
}

void CKorvaneDlg::StartCredentialsRead() {
    if (m_readingCredentials || m_credentials) return;
    m_readingCredentials = true;
    m_tasks->Run(
        [read = m_options.ipMatchCredentials]() -> std::optional<core::Credentials> {
            try {
                return read();
            } catch (const std::exception&) {
                return std::nullopt;  // read again when it is next needed
            }
        },
        [this](std::optional<core::Credentials> credentials) { OnCredentialsRead(credentials); });
}

void CKorvaneDlg::OnCredentialsRead(const std::optional<core::Credentials>& credentials) {
    m_readingCredentials = false;
    m_credentials = credentials;
    if (auto then = std::exchange(m_afterCredentials, nullptr)) then();
    if (!m_pendingMatch || !m_credentials) {
        m_pendingMatch.reset();
        return;
    }
    MatchCamera(*std::exchange(m_pendingMatch, std::nullopt), *m_credentials);
}

void CKorvaneDlg::ApplyNetworkSettings(const device::DeviceRecord& record, int row) {
    std::optional<CameraIdentity> camera = m_settingsCamera;
    if (!camera || camera->row != row) camera = IdentityOfRow(row);
    if (!camera) return;
    if (camera->protocol == device::kProtocolOnvif) {
        ApplyOnvifSettings(record, *camera);
        return;
    }
    const std::shared_ptr<core::DeviceList> devices(m_core, m_core->devices.get());
    m_tasks->RunInOrder(
        [devices, camera = *camera, record] {
            const auto found = core::FindShownCamera(*devices, camera);
            if (!found) return false;
            devices->ApplyNetworkSettings(record, found->first);
            return true;
        },
        [this](bool rebuilt) {
            if (rebuilt) OnListRebuilt();
        });
}

void CKorvaneDlg::AskHolderOfNewAddress(const device::DeviceRecord& record, int row, HolderAnswer answer) {
    std::optional<CameraIdentity> camera = m_settingsCamera;
    if (!camera || camera->row != row) camera = IdentityOfRow(row);
    if (!camera) {
        answer(std::nullopt);
        return;
    }
    // The segment answers within seconds; the window keeps painting meanwhile.
    const std::shared_ptr<core::DeviceList> devices(m_core, m_core->devices.get());
    m_tasks->RunInOrder(
        [devices, camera = *camera, record]() -> std::optional<std::string> {
            const auto found = core::FindShownCamera(*devices, camera);
            if (!found) return std::nullopt;
            const auto holder = core::HolderOfNewAddress(*devices, found->second.entry, record);
            if (!holder) return std::nullopt;
            return holder->linkAddress;
        },
        [answer = std::move(answer)](const std::optional<std::string>& holder) { answer(holder); });
}

void CKorvaneDlg::RefreshDevices() {
    if (m_closed) return;
    m_model->ClearUntilNextGeneration();
    m_hint->SearchRequested();
    const std::shared_ptr<core::DeviceList> devices(m_core, m_core->devices.get());
    m_tasks->RunInOrder([devices] { devices->RefreshDevices(); }, [this] { OnListRebuilt(); });
}

void CKorvaneDlg::OnListDoubleClick() {
    const core::DeviceRow* shown = m_model->Row(SelectedRow());
    if (shown == nullptr) return;
    const std::string_view ip = device::ReadText(shown->entry.record.ip);
    if (!platform::ParseDottedQuad(ip)) return;
    const unsigned port = device::GetHttpPort(shown->entry.record);
    m_options.openUrl(QUrl(QStringLiteral("http://%1:%2").arg(FromUtf8(ip)).arg(port)));
}

void CKorvaneDlg::OnListRightClick() {
    QMenu menu(this);
    const auto& entries = res::ContextMenu129();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QAction* action =
            menu.addAction(FromUtf8(m_core->texts.Slot(kSlotFirstMenuEntry + static_cast<int>(i))));
        action->setData(entries[i].command);
    }
    if (SelectedRow() < 0) {
        // Basic information and network settings need a camera.
        menu.removeAction(menu.actions().at(0));
        menu.removeAction(menu.actions().at(0));
    }
    const QAction* chosen = menu.exec(QCursor::pos());
    if (chosen != nullptr) OnCommand(chosen->data().toInt());
}

void CKorvaneDlg::OnCommand(int command) {
    switch (command) {
        case res::kCmdBasicInfo:
            OnBasicInfo();
            break;
        case res::kCmdNetworkSettings:
            OnNetworkSettings();
            break;
        case res::kCmdRefresh:
            RefreshDevices();
            break;
        case res::kCmdClearArpCache:
            OnClearArpCache();
            break;
        case res::kCmdAbout:
            OnAbout();
            break;
        default:
            break;
    }
}

void CKorvaneDlg::OnBasicInfo() {
    const core::DeviceRow* shown = m_model->Row(SelectedRow());
    if (shown == nullptr) return;
    if (shown->entry.protocol == device::kProtocolOnvif) {
        ShowOnvifInformation(shown->entry);
        return;
    }
    const std::string systemVersion(device::ReadText(shown->entry.record.systemVersion));
    const std::string appVersion(device::ReadText(shown->entry.record.appVersion));
    CBaseParamDlg dlg(this);
    dlg.SetVersions(systemVersion, appVersion, m_language);
    dlg.exec();
}

void CKorvaneDlg::OnNetworkSettings() {
    const int row = SelectedRow();
    const core::DeviceRow* shown = m_model->Row(row);
    const std::optional<CameraIdentity> camera = IdentityOfRow(row);
    if (shown == nullptr || !camera) return;
    // A copy: the view may take new rows while the dialog is open.
    const device::DeviceEntry entry = shown->entry;
    if (entry.protocol == device::kProtocolOnvif) {
        ShowOnvifSettings(entry, *camera);
        return;
    }
    OpenSettingsDialog(*camera, entry.record, std::nullopt);
}

void CKorvaneDlg::OpenSettingsDialog(const CameraIdentity& camera, const device::DeviceRecord& record,
                                     const std::optional<std::string>& user) {
    m_settingsCamera = camera;
    CNetCfgDlg dlg(this);
    dlg.SetProtocol(camera.protocol);
    if (user) dlg.SetUser(*user);
    dlg.SetNetParams(device::ReadText(record.ip), record.dhcp, device::ReadText(record.mask),
                     device::ReadText(record.gateway), device::ReadText(record.dns),
                     device::GetHttpPort(record), camera.row, m_language);
    dlg.exec();
    m_settingsCamera.reset();
}

void CKorvaneDlg::WithCredentials(std::function<void()> then) {
    if (m_credentials) {
        then();
        return;
    }
    m_afterCredentials = std::move(then);
    StartCredentialsRead();
}

core::OnvifAccess CKorvaneDlg::OnvifAccessWith(const core::Credentials& credentials) const {
    core::OnvifAccess access;
    access.transport = m_core->devices->OnvifTransport();
    access.credentials = {credentials.user, credentials.password};
    return access;
}

bool CKorvaneDlg::BeginOnvifRead() {
    if (m_onvifReading || m_closed) return false;
    m_onvifReading = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    return true;
}

void CKorvaneDlg::EndOnvifRead() {
    if (!m_onvifReading) return;
    m_onvifReading = false;
    QGuiApplication::restoreOverrideCursor();
}

void CKorvaneDlg::ShowOnvifInformation(const device::DeviceEntry& camera) {
    if (!BeginOnvifRead()) return;
    WithCredentials([this, camera] {
        m_tasks->Run(
            [camera, access = OnvifAccessWith(m_credentials.value_or(core::Credentials{}))] {
                return AnswerOf([&] { return core::OnvifInformation(camera, access); });
            },
            [this](const onvif::Result<onvif::DeviceInformation>& information) {
                EndOnvifRead();
                if (!information) {
                    ShowOnvifFailure(information.error(), false, BasicInfoTitle());
                    return;
                }
                CBaseParamDlg dlg(this, CBaseParamDlg::Layout::Onvif);
                dlg.SetOnvifInformation(information.value(), m_language);
                dlg.exec();
            });
    });
}

void CKorvaneDlg::ShowOnvifSettings(const device::DeviceEntry& camera, const CameraIdentity& identity) {
    if (!BeginOnvifRead()) return;
    WithCredentials([this, camera, identity] {
        const core::Credentials credentials = m_credentials.value_or(core::Credentials{});
        m_tasks->Run(
            [camera, access = OnvifAccessWith(credentials)] {
                return AnswerOf([&] { return core::OnvifSettings(camera, access); });
            },
            [this, identity, user = credentials.user](const onvif::Result<onvif::NetworkSettings>& settings) {
                EndOnvifRead();
                if (!settings) {
                    ShowOnvifFailure(settings.error(), false, NetCfgTitle());
                    return;
                }
                OpenSettingsDialog(identity, core::RecordOfSettings(settings.value()), user);
            });
    });
}

void CKorvaneDlg::ApplyOnvifSettings(const device::DeviceRecord& record, const CameraIdentity& camera) {
    // The dialog's user name and password are the login for the change.
    core::Credentials login;
    login.user = std::string(device::ReadText(record.user));
    login.password = std::string(device::ReadText(record.password));
    struct Applied {
        bool found = false;
        device::DeviceEntry camera{};
        core::OnvifSend sent;
    };
    const std::shared_ptr<core::DeviceList> devices(m_core, m_core->devices.get());
    m_tasks->RunInOrder(
        [devices, camera, record, login] {
            Applied applied;
            const auto found = core::FindShownCamera(*devices, camera);
            if (!found) return applied;
            applied.found = true;
            applied.camera = found->second.entry;
            try {
                applied.sent = core::SendOnvifRecord(*devices, applied.camera, record, login);
            } catch (const std::exception& error) {
                applied.sent.error = onvif::MakeOnvifError(onvif::OnvifErrorKind::BadAnswer, error.what());
                applied.sent.partlySent = true;
            }
            // Settings that hold now: the camera is looked for where it went.
            if (!applied.sent.error && !applied.sent.waitsForRestart) devices->RefreshDevices();
            return applied;
        },
        [this, login](const Applied& applied) {
            if (!applied.found) return;
            if (applied.sent.error) {
                ShowOnvifFailure(*applied.sent.error, applied.sent.partlySent, NetCfgTitle());
                return;
            }
            if (applied.sent.waitsForRestart) {
                AskOnvifRestart(applied.camera, login);
                return;
            }
            OnListRebuilt();
        });
}

void CKorvaneDlg::AskOnvifRestart(const device::DeviceEntry& camera, const core::Credentials& login) {
    const QString title = FromUtf8(texts::RestartTitle(m_language));
    if (QMessageBox::question(this, title, FromUtf8(texts::RestartQuestion(m_language)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        QMessageBox::information(this, title, FromUtf8(texts::WaitsForRestartNote(m_language)));
        return;
    }
    if (m_closed) return;
    const std::shared_ptr<core::DeviceList> devices(m_core, m_core->devices.get());
    m_tasks->RunInOrder(
        [devices, camera, access = OnvifAccessWith(login)] {
            auto restarted = AnswerOf([&] { return core::RestartOnvifCamera(camera, access); });
            if (restarted) devices->RefreshDevices();
            return restarted;
        },
        [this, title](const onvif::Result<void>& restarted) {
            if (!restarted) {
                // The settings went out and wait for a restart that did not come.
                ShowOnvifFailure(restarted.error(), true, title);
                return;
            }
            OnListRebuilt();
        });
}

void CKorvaneDlg::ShowOnvifFailure(const onvif::OnvifError& error, bool partlySent, const QString& title) {
    const std::string reason = util::ToShortDisplayText(error.text, 120);
    QMessageBox::warning(
        this, title,
        FromUtf8(texts::OnvifFailureMessage(m_language, FailureText(error.kind), partlySent, reason)));
}

QString CKorvaneDlg::BasicInfoTitle() const {
    return FromUtf8(texts::BasicInfoDialogText(m_language, texts::BasicInfoText::Title).value_or(""));
}

QString CKorvaneDlg::NetCfgTitle() const {
    return FromUtf8(texts::NetCfgDialogText(m_language, texts::NetCfgText::Title).value_or(""));
}

void CKorvaneDlg::OnClearArpCache() {
    const std::optional<std::string> ip = platform::FindSystemTool("ip");
    if (!ip) return;
    m_tasks->Run([run = m_options.runCommand, command = ArpFlushCommand(*ip)] { run(command); }, [] {});
}

void CKorvaneDlg::OnAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CKorvaneDlg::OnLanguageChanged() {
    m_language = m_languageSelector->currentIndex();
    m_core->devices->RefillTexts(m_language);
    ApplyUiTexts();
    RefreshDevices();
    settings::SaveLanguageSetting(m_settingsPath, m_language);
}

void CKorvaneDlg::CloseSequence() {
    if (m_closed) return;
    m_closed = true;
    m_afterCredentials = nullptr;
    EndOnvifRead();
    m_model->Clear();
    // Pending results are dropped; the channels close after the channel work under way, which is
    // given a moment and otherwise left to end on its own, holding the core until then.
    m_tasks->Close(kCloseWait, [core = m_core] { core->devices->Close(); });
}

void CKorvaneDlg::done(int result) {
    // The window goes at once, even while an IP match still waits for the segment's answer.
    hide();
    CloseSequence();
    QDialog::done(result);
}

}  // namespace korvane::ui
