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
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "discovery/NeighbourProbe.h"
#include "ui/CKorvaneDlg.h"

namespace korvane::testing {

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// One korvane-camsim in a segment of the lab, with its log of received datagrams.
class Camsim {
public:
    Camsim(int segment, const QString& folder, const QString& camerasJson, const QStringList& extra = {})
        : m_log(QStringLiteral("%1/camsim%2.log").arg(folder).arg(segment)) {
        const QString ready = QStringLiteral("%1/ready%2").arg(folder).arg(segment);
        QFile::remove(ready);
        QFile::remove(m_log);
        QStringList arguments{QString::number(segment),       Program(), QStringLiteral("--log"), m_log,
                              QStringLiteral("--ready-file"), ready};
        if (!camerasJson.isEmpty()) {  // otherwise `extra` says how many cameras to make up
            const QString cameras = QStringLiteral("%1/cameras%2.json").arg(folder).arg(segment);
            QFile file(cameras);
            if (file.open(QIODevice::WriteOnly)) file.write(camerasJson.toUtf8());
            arguments << QStringLiteral("--cameras") << cameras;
        }
        arguments += extra;
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(qEnvironmentVariable("KORVANE_LABEXEC"), arguments);
        m_started = m_process.waitForStarted(5000) && WaitUntil([&] { return QFile::exists(ready); }, 5000);
    }
    ~Camsim() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
    }
    bool Started() const { return m_started; }

    // Datagrams received so far with this length.
    int Received(int length, const QString& containing = {}) const {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly)) return 0;
        int count = 0;
        const QString needle = QStringLiteral(" len=%1 ").arg(length);
        QTextStream in(&file);
        for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
            if (line.contains(needle) && (containing.isEmpty() || line.contains(containing))) ++count;
        }
        return count;
    }

    // The lengths of the datagrams received so far, in the order they arrived.
    QList<int> Lengths() const {
        QList<int> lengths;
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly)) return lengths;
        QTextStream in(&file);
        const QRegularExpression length(QStringLiteral(" len=(\\d+) "));
        for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
            if (const auto match = length.match(line); match.hasMatch()) lengths << match.captured(1).toInt();
        }
        return lengths;
    }

    static QString Program() { return qEnvironmentVariable("KORVANE_BUILD_DIR") + "/tools/korvane-camsim"; }

private:
    QString m_log;
    QProcess m_process;
    bool m_started = false;
};

inline constexpr int kDhSetLength = 324;
inline constexpr int kMoiSetLength = 84;
// The MO_I search ends every search (DH first, then MO_I): once a camera has it, whatever the
// window sent before that search has arrived too.
inline constexpr int kMoiSearchLength = 27;
inline constexpr int kDhSearchLength = 4;

// "admin" and its terminator, as the set requests carry the user name.
inline const QString kAdminHex = QStringLiteral("61646d696e00");

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("KORVANE_LABEXEC"))
            << "run under scripts/lab.sh (CTest does)";
        // The password store must not reach a desktop's keyring from a test.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // A failed step can leave a modal dialog or message box that nothing answers: it is closed
        // after a while, so that the test fails instead of hanging.
        auto* guard = new QTimer;
        m_watchers.emplace_back(guard);
        guard->setInterval(15000);
        QObject::connect(guard, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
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
        EXPECT_TRUE(camsim->Started()) << "korvane-camsim did not come up in segment " << segment;
        return camsim;
    }

    ui::CKorvaneDlg& OpenWindow() {
        ui::CKorvaneDlgOptions options;
        options.settingsPath = IniPath();
        options.openUrl = [this](const QUrl& url) { m_openedUrls.push_back(url.toString()); };
        options.runCommand = [this](const QString& program, const QStringList& arguments) {
            m_commands.push_back(QStringList{program} + arguments);
        };
        if (m_ipMatchCredentials) options.ipMatchCredentials = m_ipMatchCredentials;
        options.deviceListOptions.neighbourProbe = m_neighbourProbe;
        m_window = std::make_unique<ui::CKorvaneDlg>(std::move(options));
        m_window->show();
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }

    ui::CKorvaneDlg& Window() { return *m_window; }
    QTreeWidget* List() { return m_window->List(); }

    // The drawn row whose identifier column holds `p2pId`; -1 when there is none.
    int RowOf(const QString& p2pId) {
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            if (List()->topLevelItem(i)->text(3) == p2pId) return i;
        }
        return -1;
    }
    bool WaitForRow(const QString& p2pId, int timeoutMs = 5000) {
        return WaitUntil([&] { return RowOf(p2pId) >= 0; }, timeoutMs);
    }
    QString Cell(const QString& p2pId, int column) {
        const int row = RowOf(p2pId);
        return row < 0 ? QString() : List()->topLevelItem(row)->text(column);
    }
    QPoint RowPoint(int row) { return List()->visualItemRect(List()->topLevelItem(row)).center(); }
    void SelectOnly(int row) {
        List()->clearSelection();
        List()->topLevelItem(row)->setSelected(true);
    }

    // Arms a watcher that hands the next popup menu or modal dialog to `inspect` and then closes it
    // unless `inspect` did; the caller then runs what opens it. A watcher that saw nothing is
    // dropped at the end of the test.
    void WhenOpen(std::function<void(QWidget*)> inspect) {
        auto* timer = new QTimer;
        m_watchers.emplace_back(timer);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
            QWidget* shown = QApplication::activePopupWidget();
            if (shown == nullptr) shown = QApplication::activeModalWidget();
            if (shown == nullptr) return;
            timer->stop();
            inspect(shown);
            if (shown->isVisible() && QApplication::activePopupWidget() == shown) shown->close();
        });
        timer->start();
    }

    // Mouse input as the window system delivers it, so that a right button press also asks for
    // the context menu and two quick clicks make a double-click.
    void ClickList(Qt::MouseButton button, QPoint inViewport) {
        QTest::mouseClick(m_window->windowHandle(), button, {}, ToWindow(inViewport));
    }
    void DoubleClickList(QPoint inViewport) {
        QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, {}, ToWindow(inViewport));
    }
    QPoint ToWindow(QPoint inViewport) { return List()->viewport()->mapTo(m_window.get(), inViewport); }
    QPoint BelowTheRows() { return QPoint(100, List()->viewport()->height() - 5); }

    // Lets every call posted so far run, such as the drawing of rows a receiver announced.
    static void DrainPostedCalls() {
        bool drained = false;
        QMetaObject::invokeMethod(
            qApp, [&drained] { drained = true; }, Qt::QueuedConnection);
        WaitUntil([&] { return drained; });
    }

    // Closes the window for good; what a background thread finishes afterwards must find nothing.
    void DestroyWindow() { m_window.reset(); }

    // When set, the window reads its IP-match credentials through this (on a background thread).
    std::function<devicelist::Credentials()> m_ipMatchCredentials;
    // Which addresses a host on the segment holds. Fixed here (none, unless a test names some): the
    // kernel's neighbour table has its own tests, and a free address would cost each change the
    // probe's whole wait.
    std::shared_ptr<const discovery::NeighbourProbe> m_neighbourProbe =
        std::make_shared<discovery::FixedNeighbourProbe>(std::map<std::uint32_t, std::string>{});
    std::vector<QString> m_openedUrls;
    std::vector<QStringList> m_commands;

private:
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
