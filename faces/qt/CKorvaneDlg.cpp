#include "faces/qt/CKorvaneDlg.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "faces/qt/ArrangedRowsModel.h"
#include "faces/qt/CAboutDlg.h"
#include "faces/qt/CBaseParamDlg.h"
#include "faces/qt/CBatchAddrDlg.h"
#include "faces/qt/CClockDlg.h"
#include "faces/qt/CCredentialsDlg.h"
#include "faces/qt/CNetCfgDlg.h"
#include "faces/qt/CPasswordDlg.h"
#include "faces/qt/DeviceListModel.h"
#include "faces/qt/DialogBuilder.h"
#include "faces/qt/EmptyListHint.h"
#include "faces/qt/MessageBoxes.h"
#include "faces/qt/TaskRunner.h"
#include "res/Resources.h"
#include "texts/AddedTexts.h"
#include "window/ColumnHeaders.h"
#include "window/CopiedRows.h"
#include "window/Message.h"

namespace korvane::ui {

namespace {

const QColor kBackground(241, 240, 240);

constexpr int kSlotTitle = 4;
constexpr int kSlotLanguageLabel = 5;
constexpr int kSlotRefresh = 6;
constexpr int kSlotIpMatch = 7;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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

// How long the window gives its own work at the close before it goes; work still running then ends
// on its own into a dropped result.
constexpr std::chrono::milliseconds kCloseWait{1000};

}  // namespace

CKorvaneDlg::CKorvaneDlg(CKorvaneDlgOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)) {
    window::WindowModelOptions model;
    model.settingsPath = m_options.settingsPath;
    if (m_options.openUrl)
        model.openUrl = [open = m_options.openUrl](const std::string& url) {
            return open(QUrl(FromUtf8(url)));
        };
    model.runCommand = m_options.runCommand;
    model.ipMatchCredentials = m_options.ipMatchCredentials;
    model.secretStoreAvailable = m_options.secretStoreAvailable;
    model.keepCredentials = m_options.keepCredentials;
    model.deviceListOptions = m_options.deviceListOptions;

    m_builder = std::make_unique<DialogBuilder>(this, res::Dialog(res::kDlgMain));
    m_list = m_builder->ControlAs<QTreeView>(kIdList);
    m_languageSelector = m_builder->ControlAs<QComboBox>(kIdLanguage);
    m_languageLabel = m_builder->ControlAs<QLabel>(kIdLanguageLabel);
    m_refreshButton = m_builder->ControlAs<QPushButton>(kIdRefresh);
    m_ipMatchButton = m_builder->ControlAs<QPushButton>(kIdIpMatch);

    m_tasks = std::make_unique<TaskRunner>();
    m_window = std::make_unique<window::WindowModel>(std::move(model), *m_tasks, *this);
    if (!m_options.readNetworkFacts) {
        core::NetworkFactsOptions facts;
        facts.searchPortBase = m_window->SearchPortBase();
        m_options.readNetworkFacts = [facts] { return core::ReadNetworkFacts(facts); };
    }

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
    m_window->Rows().SetWatcher({});
    // The dialog's own destructor hides the list, which asks its model for rows once more; by then
    // the window model those rows live in is gone.
    m_list->setModel(nullptr);
}

QWidget* CKorvaneDlg::Control(int id) const {
    return m_builder->Control(id);
}

core::DeviceList& CKorvaneDlg::Devices() {
    return m_window->Devices();
}

const texts::UiTextTable& CKorvaneDlg::Texts() const {
    return m_window->Texts();
}

void CKorvaneDlg::OnInitDialog() {
    // The window manager owns the title-bar menu here; About is on the list's context menu.
    setWindowIcon(QIcon(FromUtf8(res::ImagePath(res::kIconMain))));

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::Button, kBackground);
    setPalette(palette);
    setAutoFillBackground(true);

    m_model = new DeviceListModel(m_window->Rows(), this);
    m_model->SetCells(window::kListColumns, [this](int row, int column) {
        return FromUtf8(m_window->Cell(row, static_cast<window::ListColumn>(column)));
    });
    // As rich text, so that the tip wraps, also between Chinese characters.
    m_model->SetToolTips([this](int row) {
        const QString tip = FromUtf8(m_window->RowToolTip(row));
        return tip.isEmpty() ? tip : QStringLiteral("<p>%1</p>").arg(tip.toHtmlEscaped());
    });
    m_arranged = new ArrangedRowsModel(*m_window, this);
    m_arranged->setSourceModel(m_model);
    m_list->setModel(m_arranged);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAllColumnsShowFocus(false);
    m_list->setItemDelegate(new SelectedRowsOnlyDelegate(m_list));
    // The columns stay in the order of the list's definition; a click on a header sorts by it.
    m_list->header()->setSectionsMovable(false);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(false);
    connect(m_list->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { OnHeaderClicked(column); });
    auto* copy = new QShortcut(QKeySequence::Copy, m_list);
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { OnCopy(); });
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < window::kListColumns; ++column) {
        m_list->header()->resizeSection(column, window::ColumnWidth(static_cast<window::ListColumn>(column)));
    }

    for (const auto name : texts::LanguageNames()) m_languageSelector->addItem(FromUtf8(name));
    m_languageSelector->setCurrentIndex(Language());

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

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_window->SetSelection(SelectedSourceRows()); });

    // The window may grow; the list grows with it, and the template's layout with the status line
    // under it is its smallest size.
    m_statusLine = new QLabel(this);
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setFrameShape(QFrame::StyledPanel);
    m_statusLine->setFrameShadow(QFrame::Sunken);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_filter = new QLineEdit(this);
    m_filter->setClearButtonEnabled(true);
    connect(m_filter, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_window->SetFilter(text.toStdString()); });
    m_builder->SetAnchors(kIdList, DialogBuilder::GrowWidth | DialogBuilder::GrowHeight);
    for (const int id : {kIdLanguage, kIdLanguageLabel})
        m_builder->SetAnchors(id, DialogBuilder::FollowBottom);
    for (const int id : {kIdIpMatch, kIdRefresh})
        m_builder->SetAnchors(id, DialogBuilder::FollowBottom | DialogBuilder::FollowRight);
    m_builder->MakeResizable(m_statusLine->sizeHint().height() + 2 * m_builder->DluToPixelsY(2));
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(m_options.emptyListHintDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { m_window->SearchSettled(); });

    ApplyUiTexts();
    m_hint = new EmptyListHint(
        m_list, m_window->SharedDevices(), [this] { return Language(); }, *m_tasks,
        m_options.readNetworkFacts, m_options.emptyListHintDelayMs);
    m_window->Start();
}

void CKorvaneDlg::ApplyUiTexts() {
    const texts::UiTextTable& table = Texts();
    QStringList headers;
    for (int column = 0; column < window::kListColumns; ++column)
        headers << FromUtf8(window::ColumnHeader(static_cast<window::ListColumn>(column), Language()));
    m_model->SetHeaders(headers);
    m_filter->setPlaceholderText(FromUtf8(texts::FilterPlaceholder(Language())));
    m_languageLabel->setText(FromUtf8(table.Slot(kSlotLanguageLabel)));
    m_refreshButton->setText(FromUtf8(table.Slot(kSlotRefresh)));
    m_ipMatchButton->setText(FromUtf8(table.Slot(kSlotIpMatch)));
    setWindowTitle(FromUtf8(table.Slot(kSlotTitle)));
}

void CKorvaneDlg::DrawNewRows() {
    m_window->DrawNewRows();
}

int CKorvaneDlg::SelectedRow() const {
    return m_window->SelectedRow();
}

std::vector<int> CKorvaneDlg::SelectedSourceRows() const {
    std::vector<std::pair<int, int>> rows;  // shown, source
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.emplace_back(index.row(), m_arranged->mapToSource(index).row());
    std::sort(rows.begin(), rows.end());
    std::vector<int> source;
    for (const auto& row : rows) source.push_back(row.second);
    return source;
}

void CKorvaneDlg::OnHeaderClicked(int column) {
    const auto chosen = static_cast<window::ListColumn>(column);
    // A second click on the same header turns the order round.
    const bool ascending = m_window->SortColumn() != chosen || !m_window->SortAscending();
    m_window->SortBy(chosen, ascending);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CKorvaneDlg::ArrangementChanged() {
    m_model->CellsChanged();
    m_arranged->Rearrange();
    WidenColumn(window::ListColumn::Assignment);
}

void CKorvaneDlg::WidenColumn(window::ListColumn which) {
    const int column = static_cast<int>(which);
    const int before = m_list->columnWidth(column);
    m_list->resizeColumnToContents(column);
    m_list->header()->resizeSection(column, std::max(before, m_list->columnWidth(column)));
}

QString CKorvaneDlg::SelectedRowsText() const {
    return FromUtf8(window::CopiedRowsText(*m_window, SelectedSourceRows()));
}

void CKorvaneDlg::OnIpMatch() {
    m_window->Execute(window::Command::IpMatch);
}

void CKorvaneDlg::RefreshDevices() {
    m_window->Execute(window::Command::Refresh);
}

void CKorvaneDlg::OnListDoubleClick() {
    m_window->Execute(window::Command::OpenWebPage);
}

void CKorvaneDlg::OnListRightClick() {
    QMenu menu(this);
    // Unavailable maintenance entries stay listed, greyed and saying why.
    const std::function<void(QMenu&, const std::vector<window::MenuItem>&)> fill =
        [&fill](QMenu& into, const std::vector<window::MenuItem>& items) {
            into.setToolTipsVisible(true);
            for (const window::MenuItem& item : items) {
                if (!item.submenu.empty()) {
                    fill(*into.addMenu(FromUtf8(item.text)), item.submenu);
                } else if (item.command == 0) {
                    into.addSeparator();
                } else {
                    QAction* action = into.addAction(FromUtf8(item.text));
                    action->setData(item.command);
                    action->setEnabled(item.enabled);
                    if (!item.why.empty()) action->setToolTip(FromUtf8(item.why));
                }
            }
        };
    fill(menu, window::ContextMenuItems(*m_window));
    const QAction* chosen = menu.exec(QCursor::pos());
    if (chosen != nullptr) OnCommand(chosen->data().toInt());
}

void CKorvaneDlg::OnCommand(int command) {
    switch (command) {
        case kCmdCopy:
            OnCopy();
            return;
        case kCmdExportCsv:
            OnExport(window::ExportFormat::Csv);
            return;
        case kCmdExportJson:
            OnExport(window::ExportFormat::Json);
            return;
        case kCmdMatchAll:
            m_window->Execute(window::Command::MatchAll);
            return;
        case kCmdAssignAddresses:
            m_window->Execute(window::Command::AssignAddresses);
            return;
        default:
            break;
    }
    if (const auto which = window::CommandOfMenuItem(command)) m_window->Execute(*which);
}

void CKorvaneDlg::OnCopy() {
    const QString text = SelectedRowsText();
    if (text.isEmpty()) return;
    QGuiApplication::clipboard()->setText(text);
    m_window->NoteCopied(static_cast<std::size_t>(text.count(QLatin1Char('\n'))));
}

void CKorvaneDlg::OnExport(window::ExportFormat format) {
    const std::optional<std::filesystem::path> path =
        m_options.chooseExportFile ? m_options.chooseExportFile(format) : ChooseExportFile(format);
    if (path) m_window->ExportList(format, *path);
}

std::optional<std::filesystem::path> CKorvaneDlg::ChooseExportFile(window::ExportFormat format) {
    const bool json = format == window::ExportFormat::Json;
    const auto entry = json ? texts::ListMenuText::ExportJson : texts::ListMenuText::ExportCsv;
    QString title = FromUtf8(texts::ListMenuEntry(Language(), entry));
    title.remove(QChar(0x2026));
    QFileDialog dialog(this, title.trimmed(), QString(),
                       json ? QStringLiteral("JSON (*.json)") : QStringLiteral("CSV (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(json ? QStringLiteral("json") : QStringLiteral("csv"));
    dialog.selectFile(json ? QStringLiteral("cameras.json") : QStringLiteral("cameras.csv"));
    // The same dialog on every desktop, and one that a test can reach.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

void CKorvaneDlg::OnBasicInfo() {
    m_window->Execute(window::Command::BasicInfo);
}

void CKorvaneDlg::OnNetworkSettings() {
    m_window->Execute(window::Command::NetworkSettings);
}

void CKorvaneDlg::OnClearArpCache() {
    m_window->Execute(window::Command::ClearArpCache);
}

void CKorvaneDlg::OnAbout() {
    m_window->Execute(window::Command::About);
}

void CKorvaneDlg::OnLanguageChanged() {
    m_window->ChangeLanguage(m_languageSelector->currentIndex());
}

void CKorvaneDlg::SearchRequested() {
    m_searchTimer->stop();
    if (m_hint) m_hint->SearchRequested();
}

void CKorvaneDlg::SearchStarted() {
    if (m_window->CurrentStatus().kind == window::Status::Kind::Searching) m_searchTimer->start();
    if (m_hint) m_hint->SearchStarted();
}

void CKorvaneDlg::RowsArrived() {
    WidenColumn(window::ListColumn::Identity);
    if (m_hint) m_hint->RowsArrived();
}

void CKorvaneDlg::TextsChanged() {
    ApplyUiTexts();
    StatusChanged();
}

void CKorvaneDlg::StatusChanged() {
    const window::Status& status = m_window->CurrentStatus();
    m_statusLine->setText(FromUtf8(window::StatusText(status, Language())));
    QPalette palette = m_statusLine->palette();
    palette.setColor(QPalette::WindowText,
                     status.Bad() ? QColor(160, 0, 0) : this->palette().color(QPalette::WindowText));
    m_statusLine->setPalette(palette);
    m_progress->setVisible(status.Busy());
    PlaceAddedControls();
}

void CKorvaneDlg::PlaceAddedControls() {
    if (m_statusLine == nullptr) return;
    const int margin = m_builder->DluToPixelsX(7);
    const int gap = m_builder->DluToPixelsY(2);
    const int height = m_statusLine->sizeHint().height();
    const int top = this->height() - gap - height;
    // Beside the grip that makes the window larger.
    const int right = width() - margin;
    int left = margin;
    if (m_progress->isVisible()) {
        const int barWidth = m_builder->DluToPixelsX(60);
        m_progress->setGeometry(left, top, barWidth, height);
        left += barWidth + gap;
    }
    m_statusLine->setGeometry(left, top, std::max(0, right - left), height);
    // Right of the logo, above the list's right edge.
    const QRect logo = Control(kIdLogo)->geometry();
    const QRect list = m_list->geometry();
    const int filterWidth = m_builder->DluToPixelsX(110);
    const int filterHeight = m_filter->sizeHint().height();
    m_filter->setGeometry(list.right() + 1 - filterWidth, logo.center().y() - filterHeight / 2, filterWidth,
                          filterHeight);
}

void CKorvaneDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceAddedControls();
}

void CKorvaneDlg::BusyChanged() {
    // The person waits for an ONVIF camera's answer before its dialog opens.
    const bool busy = m_window->OnvifReadPending();
    if (busy == m_busyCursor) return;
    m_busyCursor = busy;
    if (busy) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

void CKorvaneDlg::ShowMessage(const window::Message& message) {
    const QString title = FromUtf8(window::TitleText(message.title, Language()));
    const QString text = FromUtf8(window::MessageText(message, Language()));
    if (message.kind == window::Message::Kind::SearchPortBase) {
        // Said as the window comes up; the search goes on from drawn ports meanwhile.
        auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
        NameStandardButtons(*box, Language());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    } else if (message.kind == window::Message::Kind::WaitsForRestart) {
        ShowMessageBox(this, QMessageBox::Information, title, text, Language());
    } else {
        ShowMessageBox(this, QMessageBox::Warning, title, text, Language());
    }
}

void CKorvaneDlg::Ask(const window::Question& question, std::function<void(bool)> answer) {
    // The text may quote what a camera calls its address; the box shows it as plain text.
    answer(AskYesNo(this, FromUtf8(window::QuestionTitle(question, Language())),
                    FromUtf8(window::QuestionText(question, Language())), Language()));
}

void CKorvaneDlg::ShowVersions(std::string_view systemVersion, std::string_view appVersion) {
    CBaseParamDlg dlg(this);
    dlg.SetVersions(systemVersion, appVersion, Language());
    dlg.exec();
}

void CKorvaneDlg::ShowOnvifInformation(const protocols::DeviceInformation& information) {
    CBaseParamDlg dlg(this, CBaseParamDlg::Layout::Onvif);
    dlg.SetOnvifInformation(information, Language());
    dlg.exec();
}

void CKorvaneDlg::OpenNetworkSettings(const window::NetworkSettingsRequest& request) {
    const device::DeviceRecord& record = request.record;
    CNetCfgDlg dlg(*m_window, this);
    dlg.SetProtocol(request.protocol);
    if (request.user) dlg.SetUser(*request.user);
    dlg.SetNetParams(device::ReadText(record.ip), record.dhcp, device::ReadText(record.mask),
                     device::ReadText(record.gateway), device::ReadText(record.dns),
                     device::GetHttpPort(record), request.row, Language());
    dlg.exec();
    m_window->NetworkSettingsClosed();
}

void CKorvaneDlg::OpenBatchAddressing(const window::BatchAddressRequest& request) {
    CBatchAddrDlg dlg(request, *m_window, this);
    dlg.exec();
}

void CKorvaneDlg::ShowAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CKorvaneDlg::OpenClockDialog(const window::MaintenanceDialogRequest& /*request*/) {
    CClockDlg dlg(*m_window, Language(), this);
    dlg.exec();
}

void CKorvaneDlg::OpenPasswordDialog(const window::MaintenanceDialogRequest& request) {
    CPasswordDlg dlg(*m_window, Language(), request.user, this);
    dlg.exec();
}

void CKorvaneDlg::AskCredentials(const window::CredentialsRequest& request,
                                 std::function<void(std::optional<window::CredentialsEntered>)> answer) {
    CCredentialsDlg dlg(request, Language(), this);
    dlg.exec();
    answer(dlg.TakeEntered());
}

void CKorvaneDlg::CloseSequence() {
    if (m_window->Closed()) return;
    m_window->Close(kCloseWait);
    BusyChanged();
}

void CKorvaneDlg::done(int result) {
    // The window goes at once, even while an IP match still waits for the segment's answer.
    hide();
    CloseSequence();
    QDialog::done(result);
}

}  // namespace korvane::ui
