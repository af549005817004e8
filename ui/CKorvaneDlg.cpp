#include "ui/CKorvaneDlg.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "device/DeviceRecord.h"
#include "devicelist/AddressInUse.h"
#include "devicelist/HostNumber.h"
#include "devicelist/NameDisplay.h"
#include "discovery/LocalAddressTable.h"
#include "res/Resources.h"
#include "texts/SecretStore.h"
#include "texts/Settings.h"
#include "ui/CAboutDlg.h"
#include "ui/CBaseParamDlg.h"
#include "ui/CNetCfgDlg.h"
#include "ui/DialogBuilder.h"
#include "ui/EmptyListHint.h"

namespace korvane::ui {

namespace {

const QColor kBackground(241, 240, 240);

// Column widths in pixels, and the text slot that heads each column.
constexpr std::array<int, 4> kColumnWidths{60, 120, 200, 200};
// Columns and text slots are not in the same order: column 1 is headed by slot 2 and column 2 by
// slot 1.
constexpr std::array<int, 4> kColumnHeaderSlots{0, 2, 1, 3};

constexpr int kSlotTitle = 4;
constexpr int kSlotLanguageLabel = 5;
constexpr int kSlotRefresh = 6;
constexpr int kSlotIpMatch = 7;
// Context menu entry i takes its text from slot 9 + i, so the entries and the slots must stay in
// the same order.
constexpr int kSlotFirstMenuEntry = 9;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void OpenInBrowser(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

// Starts the command and forgets it: its result is ignored, and the window must not wait for it.
void StartCommand(const QString& program, const QStringList& arguments) {
    auto* process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) process->deleteLater();
    });
    QTimer::singleShot(15000, process, [process] { process->kill(); });
    process->start(program, arguments);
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
    return FromUtf8(devicelist::ToDisplayText(text));
}

// The system folders only: the command must not depend on the user's PATH.
QString IpTool() {
    const QString found = QStandardPaths::findExecutable(
        QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                               QStringLiteral("/sbin"), QStringLiteral("/bin")});
    return found.isEmpty() ? QStringLiteral("/usr/sbin/ip") : found;
}

}  // namespace

// Background threads post their results through this; once the window is gone, nothing is posted.
struct CKorvaneDlg::CallbackRelay {
    std::mutex lock;
    CKorvaneDlg* window = nullptr;

    void Post(std::function<void(CKorvaneDlg&)> call) {
        std::lock_guard guard(lock);
        if (window == nullptr) return;
        CKorvaneDlg* target = window;
        // A posted call whose receiver is deleted before it runs is dropped by Qt.
        QMetaObject::invokeMethod(
            target, [target, call = std::move(call)] { call(*target); }, Qt::QueuedConnection);
    }
    void Detach() {
        std::lock_guard guard(lock);
        window = nullptr;
    }
};

CKorvaneDlg::CKorvaneDlg(CKorvaneDlgOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)) {
    m_settingsPath =
        m_options.settingsPath.empty() ? texts::SettingsPath(texts::ExecutableDir()) : m_options.settingsPath;
    if (!m_options.openUrl) m_options.openUrl = OpenInBrowser;
    if (!m_options.runCommand) m_options.runCommand = StartCommand;
    m_options.deviceListOptions.searchInBackground = true;
    // Fixed search ports, for a firewall rule that names them; a base that does not fit draws them.
    if (m_options.deviceListOptions.searchPortBase == 0) {
        const auto base = texts::LoadSearchPortBase(m_settingsPath);
        if (base && discovery::SearchPortBaseFits(static_cast<long>(*base)))
            m_options.deviceListOptions.searchPortBase = static_cast<std::uint16_t>(*base);
    }
    m_relay = std::make_shared<CallbackRelay>();
    m_relay->window = this;
    if (!m_options.ipMatchCredentials) {
        const std::filesystem::path path = m_settingsPath;
        m_options.ipMatchCredentials = [path] {
            devicelist::Credentials credentials;
            credentials.user = texts::LoadIpMatchUser(path);
            credentials.password = texts::LoadPassword().value_or(std::string());
            return credentials;
        };
    }

    m_builder = std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgMain));
    m_list = m_builder->ControlAs<QTreeWidget>(kIdList);
    m_languageSelector = m_builder->ControlAs<QComboBox>(kIdLanguage);
    m_languageLabel = m_builder->ControlAs<QLabel>(kIdLanguageLabel);
    m_refreshButton = m_builder->ControlAs<QPushButton>(kIdRefresh);
    m_ipMatchButton = m_builder->ControlAs<QPushButton>(kIdIpMatch);

    m_devices = std::make_unique<devicelist::DeviceList>(m_texts, m_options.deviceListOptions);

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
    m_relay->Detach();
    CloseSequence();
}

QWidget* CKorvaneDlg::Control(int id) const {
    return m_builder->Control(id);
}

void CKorvaneDlg::OnInitDialog() {
    // The window manager owns the title-bar menu here; About is on the list's context menu.
    setWindowIcon(QIcon(FromUtf8(res::ImagePath(res::kIconMain))));

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::Button, kBackground);
    setPalette(palette);
    setAutoFillBackground(true);

    m_language = texts::LoadLanguageSetting(m_settingsPath);
    texts::FillUiTexts(m_texts, m_language);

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
    m_list->setColumnCount(static_cast<int>(kColumnWidths.size()));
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

    m_devices->SetRowsAddedNotifier([this] {
        if (!m_drawPending.exchange(true)) {
            QMetaObject::invokeMethod(this, &CKorvaneDlg::DrawNewRows, Qt::QueuedConnection);
        }
    });
    m_devices->OpenChannels();
    m_devices->Search();
    m_hint = new EmptyListHint(
        m_list, *m_devices, [this] { return m_language; }, m_options.emptyListHintDelayMs);
    m_hint->SearchStarted();
}

void CKorvaneDlg::ApplyUiTexts() {
    QTreeWidgetItem* header = m_list->headerItem();
    for (int column = 0; column < static_cast<int>(kColumnHeaderSlots.size()); ++column) {
        header->setText(column, FromUtf8(m_texts.Slot(kColumnHeaderSlots[static_cast<std::size_t>(column)])));
    }
    m_languageLabel->setText(FromUtf8(m_texts.Slot(kSlotLanguageLabel)));
    m_refreshButton->setText(FromUtf8(m_texts.Slot(kSlotRefresh)));
    m_ipMatchButton->setText(FromUtf8(m_texts.Slot(kSlotIpMatch)));
    setWindowTitle(FromUtf8(m_texts.Slot(kSlotTitle)));
}

void CKorvaneDlg::DrawNewRows() {
    m_drawPending.store(false);
    const auto snapshot = m_devices->RowsSince(m_drawnGeneration, m_drawnCount);
    if (snapshot.generation != m_drawnGeneration) {
        m_list->clear();
        m_drawnGeneration = snapshot.generation;
        m_drawnCount = 0;
    }
    if (snapshot.first != m_drawnCount) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(snapshot.rows.size()));
    for (const auto& row : snapshot.rows) {
        items.append(new QTreeWidgetItem(QStringList{FromUtf8(row.kind), FromUtf8(row.name),
                                                     DisplayText(row.address), DisplayText(row.p2pId)}));
    }
    m_list->addTopLevelItems(items);
    m_drawnCount += snapshot.rows.size();
    if (m_hint && m_drawnCount > 0) m_hint->RowsArrived();
}

int CKorvaneDlg::SelectedRow() const {
    int lowest = -1;
    // The selection model does not promise row order, so the lowest is searched for: rows 5, 2 and
    // 7 give 2. No selection gives -1, which callers pass on to the model and then test for a null
    // row.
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
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        const auto entry = m_devices->Row(static_cast<std::size_t>(row));
        if (item == nullptr || !entry) continue;
        const device::DeviceRecord& record = entry->entry.record;
        QStringList cells;
        for (int column = 0; column < m_list->columnCount(); ++column) cells << item->text(column);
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

void CKorvaneDlg::OnIpMatch() {
    const int row = SelectedRow();
    if (row < 0) return;
    const auto selected = m_devices->Row(static_cast<std::size_t>(row));
    if (!selected) return;
    // A camera already in a subnet of ours is sent nothing, so it needs no password.
    if (selected->entry.sameSubnet == 1 || m_credentials) {
        MatchRow(row, m_credentials.value_or(devicelist::Credentials{}));
        return;
    }
    // The password store may take seconds: the match waits for it off the window's thread and then
    // finds its camera again, wherever its row is by then.
    CameraIdentity identity;
    identity.protocol = selected->entry.protocol;
    identity.p2pId = std::string(device::ReadText(selected->entry.record.p2pId));
    identity.ip = std::string(device::ReadText(selected->entry.record.ip));
    identity.generation = m_drawnGeneration;
    identity.row = row;
    m_pendingMatch = std::move(identity);
    StartCredentialsRead();
}

void CKorvaneDlg::MatchRow(int row, const devicelist::Credentials& credentials) {
    const auto selected = m_devices->Row(static_cast<std::size_t>(row));
    if (!selected) return;
    if (selected->entry.sameSubnet == 1) {
        m_devices->IpMatch(row, credentials);
        DrawNewRows();
        return;
    }
    // Asking the segment which host numbers are taken can take seconds: that runs off the window's
    // thread, and the request leaves from here when the answer is back. One match at a time.
    if (m_planBusy) return;
    if (m_planning.joinable()) m_planning.join();
    m_planBusy = true;
    devicelist::DeviceList* devices = m_devices.get();
    m_planning = std::thread([devices, entry = selected->entry, credentials, relay = m_relay] {
        const std::optional<device::DeviceRecord> planned =
            devices->PlanMove(entry, credentials, devicelist::UsedHostNumbers{});
        relay->Post([entry, planned](CKorvaneDlg& window) { window.OnMovePlanned(entry, planned); });
    });
}

void CKorvaneDlg::OnMovePlanned(const device::DeviceEntry& entry,
                                const std::optional<device::DeviceRecord>& planned) {
    m_planBusy = false;
    if (planned) m_devices->SendNetworkSettings(entry, *planned);
    m_devices->RefreshDevices();
    DrawNewRows();
}

void CKorvaneDlg::StartCredentialsRead() {
    if (m_readingCredentials || m_credentials) return;
    m_readingCredentials = true;
    std::thread([relay = m_relay, read = m_options.ipMatchCredentials] {
        std::optional<devicelist::Credentials> credentials;
        try {
            credentials = read();
        } catch (const std::exception&) {
            // Read again when it is next needed.
        }
        relay->Post([credentials](CKorvaneDlg& window) { window.OnCredentialsRead(credentials); });
    }).detach();
}

void CKorvaneDlg::OnCredentialsRead(const std::optional<devicelist::Credentials>& credentials) {
    m_readingCredentials = false;
    m_credentials = credentials;
    if (!m_pendingMatch || !m_credentials) {
        m_pendingMatch.reset();
        return;
    }
    const CameraIdentity wanted = *std::exchange(m_pendingMatch, std::nullopt);
    const auto snapshot = m_devices->RowsSince(wanted.generation, 0);
    const auto matches = [&](const devicelist::DeviceRow& row) {
        return row.entry.protocol == wanted.protocol &&
               device::ReadText(row.entry.record.p2pId) == wanted.p2pId &&
               device::ReadText(row.entry.record.ip) == wanted.ip;
    };
    int found = -1;
    if (snapshot.generation == wanted.generation && wanted.row >= 0 &&
        static_cast<std::size_t>(wanted.row) < snapshot.rows.size() &&
        matches(snapshot.rows[static_cast<std::size_t>(wanted.row)])) {
        found = wanted.row;
    }
    for (std::size_t i = 0; found < 0 && i < snapshot.rows.size(); ++i) {
        if (matches(snapshot.rows[i])) found = static_cast<int>(i);
    }
    if (found >= 0) MatchRow(found, *m_credentials);
}

void CKorvaneDlg::ApplyNetworkSettings(const device::DeviceRecord& record, int row) {
    m_devices->ApplyNetworkSettings(record, row);
    DrawNewRows();
}

std::optional<std::string> CKorvaneDlg::HolderOfNewAddress(const device::DeviceRecord& record, int row) {
    const auto selected = m_devices->Row(static_cast<std::size_t>(row));
    if (!selected) return std::nullopt;
    // The segment answers within seconds; the window keeps painting meanwhile, and the dialog that
    // asks takes no input until the answer is there.
    std::optional<discovery::AddressHolder> holder;
    QEventLoop loop;
    std::thread asker([&] {
        holder = devicelist::HolderOfNewAddress(*m_devices, selected->entry, record);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    asker.join();
    if (!holder) return std::nullopt;
    return holder->linkAddress;
}

void CKorvaneDlg::RefreshDevices() {
    m_devices->RefreshDevices();
    if (m_hint) m_hint->SearchStarted();
    DrawNewRows();
}

void CKorvaneDlg::OnListDoubleClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    const auto entry = m_devices->Row(static_cast<std::size_t>(row));
    if (!entry) return;
    const std::string_view ip = device::ReadText(entry->entry.record.ip);
    if (!discovery::ParseDottedQuad(ip)) return;
    const unsigned port = device::GetHttpPort(entry->entry.record);
    m_options.openUrl(QUrl(QStringLiteral("http://%1:%2").arg(FromUtf8(ip)).arg(port)));
}

void CKorvaneDlg::OnListRightClick() {
    QMenu menu(this);
    const auto& entries = res::ContextMenu129();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QAction* action = menu.addAction(FromUtf8(m_texts.Slot(kSlotFirstMenuEntry + static_cast<int>(i))));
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
    const int row = SelectedRow();
    if (row < 0) return;
    const auto entry = m_devices->Row(static_cast<std::size_t>(row));
    if (!entry) return;
    CBaseParamDlg dlg(this);
    dlg.SetVersions(device::ReadText(entry->entry.record.systemVersion),
                    device::ReadText(entry->entry.record.appVersion), m_language);
    dlg.exec();
}

void CKorvaneDlg::OnNetworkSettings() {
    const int row = SelectedRow();
    if (row < 0) return;
    const auto entry = m_devices->Row(static_cast<std::size_t>(row));
    if (!entry) return;
    const device::DeviceRecord& record = entry->entry.record;
    CNetCfgDlg dlg(this);
    dlg.SetProtocol(entry->entry.protocol);
    dlg.SetNetParams(device::ReadText(record.ip), record.dhcp, device::ReadText(record.mask),
                     device::ReadText(record.gateway), device::ReadText(record.dns),
                     device::GetHttpPort(record), row, m_language);
    dlg.exec();
}

void CKorvaneDlg::OnClearArpCache() {
    m_options.runCommand(IpTool(), {QStringLiteral("-s"), QStringLiteral("-s"), QStringLiteral("neigh"),
                                    QStringLiteral("flush"), QStringLiteral("all")});
}

void CKorvaneDlg::OnAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CKorvaneDlg::OnLanguageChanged() {
    m_language = m_languageSelector->currentIndex();
    m_devices->RefillTexts(m_language);
    ApplyUiTexts();
    RefreshDevices();
    texts::SaveLanguageSetting(m_settingsPath, m_language);
}

void CKorvaneDlg::CloseSequence() {
    // The planning thread uses the device list; what it would post is dropped from here on.
    m_relay->Detach();
    if (m_planning.joinable()) m_planning.join();
    m_devices->Close();
    m_list->clear();
    m_drawnCount = 0;
}

void CKorvaneDlg::done(int result) {
    // The window goes at once, even while an IP match still waits for the segment's answer.
    hide();
    // May wait up to kCloseWait for running work, which is why the window is hidden first;
    // QDialog::done then ends the modal loop.
    CloseSequence();
    QDialog::done(result);
}

}  // namespace korvane::ui
