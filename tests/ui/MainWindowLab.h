#pragma once

// What the main window's tests share: simulated cameras in the lab's segments, a fresh window with
// its own sys.ini, and waiting on the event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "faces/qt/CKorvaneDlg.h"
#include "platform/NeighbourProbe.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/WaitUntil.h"

namespace korvane::testing {

using namespace std::chrono_literals;

// The bounds of the waits: the work waited for plus room for a loaded machine (two shared cores, a
// sanitizer build). A test waits a whole bound only when it is about to fail.
inline constexpr std::chrono::milliseconds kLoadRoom = 10s;
// What the window does on the window thread in answer to an event: nothing that waits.
inline constexpr std::chrono::milliseconds kEventWait = kLoadRoom;
// A search on the lab's two segments: DH, then MO_I, each sent twice with 50 ms per local address
// (under 1 s), and the cameras' answers.
inline constexpr std::chrono::milliseconds kSearchWork = 1s;
inline constexpr std::chrono::milliseconds kSearchWait = kSearchWork + kLoadRoom;
// The address probe's wait for a free address, before a set request leaves.
inline constexpr std::chrono::milliseconds kProbeWork = 3s;
// A set request (IP match or the settings dialog): its probe, the request, the search after it.
inline constexpr std::chrono::milliseconds kRoundTripWait = kProbeWork + kSearchWork + kLoadRoom;

// Longer than any test keeps a dialog open on purpose: it waits at most kRoundTripWait for one.
inline constexpr std::chrono::milliseconds kModalBound = 2 * kRoundTripWait;

// The shared wait, turning the event loop meanwhile: rows and results arrive as posted calls.
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = kEventWait) {
    return testsupport::WaitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        },
        limit, 5ms);
}

// One korvane-camsim in a segment of the lab (the shared launcher), with its log of received
// datagrams.
class Camsim {
public:
    Camsim(int segment, const QString& folder, const QString& camerasJson, const QStringList& extra = {}) {
        std::vector<std::string> arguments;
        if (!camerasJson.isEmpty()) {  // otherwise `extra` says how many cameras to make up
            const QString cameras = QStringLiteral("%1/cameras%2.json").arg(folder).arg(segment);
            QFile file(cameras);
            if (file.open(QIODevice::WriteOnly)) file.write(camerasJson.toUtf8());
            arguments = {"--cameras", cameras.toStdString()};
        }
        for (const QString& argument : extra) arguments.push_back(argument.toStdString());
        m_process = std::make_unique<testsupport::SimulatorProcess>(segment, arguments);
    }
    bool Started() const { return m_process->Started(); }
    const std::string& Failure() const { return m_process->Failure(); }

    // Datagrams received so far with this length (and these bytes, in hex, somewhere in them).
    int Received(int length, const QString& containing = {}) const {
        const std::string needle = containing.toStdString();
        int count = 0;
        for (const auto& line : m_process->Log()) {
            if (line.len == static_cast<std::size_t>(length) &&
                (needle.empty() || line.hex.find(needle) != std::string::npos))
                ++count;
        }
        return count;
    }

    // The ONVIF requests the cameras received so far, each from "onvif=" on.
    QStringList OnvifRequests() const {
        QStringList lines;
        QFile file(QString::fromStdString(m_process->LogPath()));
        if (!file.open(QIODevice::ReadOnly)) return lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (const qsizetype at = line.indexOf(QStringLiteral(" onvif=")); at >= 0)
                lines << line.mid(at + 1);
        }
        return lines;
    }
    // How many of them contain every one of `parts`.
    int OnvifRequestsWith(const QStringList& parts) const {
        int count = 0;
        for (const QString& line : OnvifRequests()) {
            bool all = true;
            for (const QString& part : parts) all = all && line.contains(part);
            count += all ? 1 : 0;
        }
        return count;
    }

    // The lengths of the datagrams received so far, in the order they arrived.
    QList<int> Lengths() const {
        QList<int> lengths;
        for (const auto& line : m_process->Log()) lengths << static_cast<int>(line.len);
        return lengths;
    }

private:
    std::unique_ptr<testsupport::SimulatorProcess> m_process;
};

inline constexpr int kDhSetLength = 324;
inline constexpr int kMoiSetLength = 84;
// The MO_I search ends every search (DH first, then MO_I): once a camera has it, whatever the
// window sent before that search has arrived too.
inline constexpr int kMoiSearchLength = 27;
inline constexpr int kDhSearchLength = 4;

// "admin" and its terminator, as the set requests carry the user name.
inline const QString kAdminHex = QStringLiteral("61646d696e00");

// The locale a user's session gives the window, as LANG alone, for the life of the object.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* lang) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                           ? std::optional<QByteArray>(qgetenv(name))
                                           : std::nullopt);
            qunsetenv(name);
        }
        qputenv("LANG", lang);
    }
    ~ScopedLocale() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("KORVANE_LABEXEC"))
            << "run under scripts/lab.sh (CTest does)";
        // The password store must not reach a desktop's keyring from a test.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // A failed step can leave a modal dialog or message box that nothing answers: one that stays
        // open longer than any test keeps one (the longest wait for an answer, twice) fails the test
        // and is closed, so that the test ends instead of hanging. It is the same dialog open all that
        // time, not whatever is open when a clock ticks.
        auto* guard = new QTimer;
        m_watchers.emplace_back(guard);
        guard->setInterval(250);
        QObject::connect(guard, &QTimer::timeout,
                         [seen = QPointer<QWidget>(), since = QElapsedTimer()]() mutable {
                             QWidget* modal = QApplication::activeModalWidget();
                             if (modal == nullptr || modal != seen) {
                                 seen = modal;
                                 since.start();
                                 return;
                             }
                             if (since.elapsed() < std::chrono::milliseconds(kModalBound).count()) return;
                             ADD_FAILURE() << "a " << modal->metaObject()->className() << " stayed open for "
                                           << since.elapsed() << " ms with nothing answering it; closed";
                             modal->close();
                             seen = nullptr;
                         });
        guard->start();
    }
    void TearDown() override {
        m_watchers.clear();
        m_window.reset();
    }

    QString Folder() const { return m_folder.path(); }
    std::filesystem::path IniPath() const {
        return std::filesystem::path(m_folder.path().toStdString()) / "sys.ini";
    }

    void WriteIni(const QString& content) {
        QFile file(QString::fromStdString(IniPath().string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }
    QString ReadIni() const {
        QFile file(QString::fromStdString(IniPath().string()));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }

    std::unique_ptr<Camsim> StartCameras(int segment, const QString& json, const QStringList& extra = {}) {
        auto camsim = std::make_unique<Camsim>(segment, Folder(), json, extra);
        EXPECT_TRUE(camsim->Started()) << "segment " << segment << ": " << camsim->Failure();
        return camsim;
    }

    ui::CKorvaneDlg& OpenWindow() {
        ui::CKorvaneDlgOptions options;
        options.settingsPath = IniPath();
        // Called on a pool thread: the address goes to the test's thread.
        options.openUrl = [this](const QUrl& url) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this, url] { m_openedUrls.push_back(url.toString()); },
                Qt::QueuedConnection);
            return m_urlOpening.load();
        };
        options.runCommand = [commands = m_commands](const platform::CommandSpec& command) {
            QStringList line{QString::fromStdString(command.program)};
            for (const std::string& argument : command.arguments) line << QString::fromStdString(argument);
            std::lock_guard guard(commands->lock);
            commands->run.push_back(line);
            platform::CommandResult done;
            done.started = true;
            done.exitStatus = 0;
            return done;
        };
        if (m_readNetworkFacts) options.readNetworkFacts = m_readNetworkFacts;
        if (m_hintDelayMs >= 0) options.emptyListHintDelayMs = m_hintDelayMs;
        if (!m_captureHelper.empty()) options.deviceListOptions.captureHelper = m_captureHelper;
        if (m_ipMatchCredentials) options.ipMatchCredentials = m_ipMatchCredentials;
        // No keyring in the lab: a login given in the window is kept until it closes.
        options.secretStoreAvailable = [] { return false; };
        options.keepCredentials = [](const device::Credentials&) { return false; };
        // The save dialog's answer, set by the test before it chooses an export (none: cancelled).
        options.chooseExportFile = [this](window::ExportFormat format) {
            m_exportsAsked.push_back(format);
            return m_exportPath;
        };
        options.deviceListOptions.neighbourProbe = m_neighbourProbe;
        m_window = std::make_unique<ui::CKorvaneDlg>(std::move(options));
        m_window->show();
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }

    ui::CKorvaneDlg& Window() { return *m_window; }
    QTreeView* List() { return m_window->List(); }
    int RowCount() { return List()->model()->rowCount(); }
    QString Text(int row, int column) { return List()->model()->index(row, column).data().toString(); }

    // The shown row whose identifier column holds `p2pId`; -1 when there is none.
    int RowOf(const QString& p2pId) {
        for (int i = 0; i < RowCount(); ++i) {
            if (Text(i, 3) == p2pId) return i;
        }
        return -1;
    }
    bool WaitForRow(const QString& p2pId, std::chrono::milliseconds limit = kSearchWait) {
        return WaitUntil([&] { return RowOf(p2pId) >= 0; }, limit);
    }
    QString Cell(const QString& p2pId, int column) {
        const int row = RowOf(p2pId);
        return row < 0 ? QString() : Text(row, column);
    }
    // True when a row of the camera shows `text` in `column`. A camera that was just moved can show
    // twice for a moment: a reply to a search sent before the move may arrive after it.
    bool Shows(const QString& p2pId, int column, const QString& text) {
        for (int i = 0; i < RowCount(); ++i) {
            if (Text(i, 3) == p2pId && Text(i, column) == text) return true;
        }
        return false;
    }
    // The middle of a row's name cell, in the list's viewport.
    QPoint RowPoint(int row) { return List()->visualRect(List()->model()->index(row, 1)).center(); }
    // A click on the row, as a person chooses one camera.
    void SelectOnly(int row) { ClickList(Qt::LeftButton, RowPoint(row)); }
    // Waits until the device list has no channel work queued or under way (a refresh, a match).
    bool WaitForChannelWork() {
        return WaitUntil([&] { return !m_window->ChannelWorkPending(); }, kRoundTripWait);
    }
    // The commands the window ran so far.
    std::vector<QStringList> Commands() {
        std::lock_guard guard(m_commands->lock);
        return m_commands->run;
    }

    // Arms a watcher that hands the next popup menu or modal dialog other than `passOver` (one that
    // is open already) to `inspect` and then closes it unless `inspect` did; the caller then runs
    // what opens it. A watcher that saw nothing is dropped at the end of the test.
    void WhenOpen(std::function<void(QWidget*)> inspect, QWidget* passOver = nullptr) {
        auto* timer = new QTimer;
        m_watchers.emplace_back(timer);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, inspect, passOver] {
            QWidget* shown = QApplication::activePopupWidget();
            if (shown == nullptr) shown = QApplication::activeModalWidget();
            if (shown == nullptr || shown == passOver) return;
            timer->stop();
            inspect(shown);
            if (shown->isVisible() && QApplication::activePopupWidget() == shown) shown->close();
        });
        timer->start();
    }

    // Mouse input as the window system delivers it, so that a right button press also asks for
    // the context menu and two quick clicks make a double-click.
    void ClickList(Qt::MouseButton button, QPoint inViewport, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(m_window->windowHandle(), button, modifiers, ToWindow(inViewport));
    }
    void DoubleClickList(QPoint inViewport) {
        QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, {}, ToWindow(inViewport));
    }
    // A click on a control of the window at its centre, where the window system finds it.
    void ClickControl(int id) {
        QWidget* control = m_window->Control(id);
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                          control->mapTo(m_window.get(), control->rect().center()));
    }
    QPoint ToWindow(QPoint inViewport) { return List()->viewport()->mapTo(m_window.get(), inViewport); }
    QPoint BelowTheRows() { return QPoint(100, List()->viewport()->height() - 5); }

    // Lets every call posted so far run, such as the drawing of rows a receiver announced.
    static void DrainPostedCalls() {
        bool drained = false;
        QMetaObject::invokeMethod(
            qApp, [&drained] { drained = true; }, Qt::QueuedConnection);
        WaitUntil([&] { return drained; }, kEventWait);
    }

    // Closes the window for good; what a background thread finishes afterwards must find nothing.
    void DestroyWindow() { m_window.reset(); }

    // When set, the window reads its IP-match credentials through this (on a background thread).
    std::function<device::Credentials()> m_ipMatchCredentials;
    std::optional<std::filesystem::path> m_exportPath;
    std::vector<window::ExportFormat> m_exportsAsked;
    // Which addresses a host on the segment holds. Fixed here (none, unless a test names some): the
    // kernel's neighbour table has its own tests, and a free address would cost each change the
    // probe's whole wait.
    std::shared_ptr<const platform::NeighbourProbe> m_neighbourProbe =
        std::make_shared<platform::FixedNeighbourProbe>(std::map<std::uint32_t, std::string>{});
    // When set, the empty list's hint reads the network facts through this (on a pool thread).
    std::function<core::NetworkFacts()> m_readNetworkFacts;
    // When set, the capture helper the channels start.
    std::string m_captureHelper;
    // When set, how long after a search the empty list is checked.
    int m_hintDelayMs = -1;
    std::vector<QString> m_openedUrls;
    std::atomic<platform::UrlOpening> m_urlOpening{platform::UrlOpening::Opened};
    struct RunCommands {
        std::mutex lock;
        std::vector<QStringList> run;
    };
    std::shared_ptr<RunCommands> m_commands = std::make_shared<RunCommands>();

private:
    // Without a sys.ini the window starts in the locale's language: the tests' texts are those of
    // language 0 whatever locale the machine runs them in.
    ScopedLocale m_locale{"zh_CN.UTF-8"};
    QTemporaryDir m_folder;
    std::unique_ptr<ui::CKorvaneDlg> m_window;
    std::vector<std::unique_ptr<QTimer>> m_watchers;
};

inline QStringList ActionTexts(QWidget* popup) {
    QStringList texts;
    if (auto* menu = qobject_cast<QMenu*>(popup)) {
        for (const QAction* action : menu->actions()) texts << action->text();
    }
    return texts;
}

}  // namespace korvane::testing

// So that failed expectations print Qt strings readably.
inline std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}
