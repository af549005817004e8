#include "ui/CKorvaneDlg.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <array>
#include <utility>

#include "device/DeviceRecord.h"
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

// Waits for the command, as the window's thread must, but not without end.
void RunAndWait(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return;
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

// The system folders only: the command must not depend on the user's PATH.
QString IpTool() {
    const QString found = QStandardPaths::findExecutable(
        QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                               QStringLiteral("/sbin"), QStringLiteral("/bin")});
    return found.isEmpty() ? QStringLiteral("/usr/sbin/ip") : found;
}

}  // namespace

CKorvaneDlg::CKorvaneDlg(CKorvaneDlgOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)) {
    m_settingsPath =
        m_options.settingsPath.empty() ? texts::SettingsPath(texts::ExecutableDir()) : m_options.settingsPath;
    if (!m_options.openUrl) m_options.openUrl = OpenInBrowser;
    if (!m_options.runCommand) m_options.runCommand = RunAndWait;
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
    m_list->setAllColumnsShowFocus(true);
    m_list->setColumnCount(static_cast<int>(kColumnWidths.size()));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < static_cast<int>(kColumnWidths.size()); ++column) {
        m_list->header()->resizeSection(column, kColumnWidths[static_cast<std::size_t>(column)]);
    }

    for (const auto name : texts::LanguageNames()) m_languageSelector->addItem(FromUtf8(name));
    m_languageSelector->setCurrentIndex(m_language);

    ApplyUiTexts();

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
        items.append(new QTreeWidgetItem(
            QStringList{FromUtf8(row.kind), FromUtf8(row.name), FromUtf8(row.address), FromUtf8(row.p2pId)}));
    }
    m_list->addTopLevelItems(items);
    m_drawnCount += snapshot.rows.size();
    if (m_hint && m_drawnCount > 0) m_hint->RowsArrived();
}

int CKorvaneDlg::SelectedRow() const {
    int lowest = -1;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
        if (lowest < 0 || index.row() < lowest) lowest = index.row();
    }
    return lowest;
}

void CKorvaneDlg::OnIpMatch() {
    const int row = SelectedRow();
    if (row < 0) return;
    m_devices->IpMatch(row, m_options.ipMatchCredentials());
    DrawNewRows();
}

void CKorvaneDlg::ApplyNetworkSettings(const device::DeviceRecord& record, int row) {
    m_devices->ApplyNetworkSettings(record, row);
    DrawNewRows();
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
    m_devices->Close();
    m_list->clear();
    m_drawnCount = 0;
}

void CKorvaneDlg::done(int result) {
    CloseSequence();
    QDialog::done(result);
}

}  // namespace korvane::ui
