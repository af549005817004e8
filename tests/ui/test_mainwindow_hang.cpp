// The window while what it waits for hangs: a capture helper that never says it is ready, and a
// firewall ruleset that never comes. The window shows, paints and closes on Esc meanwhile.
#include <QEvent>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "faces/qt/EmptyListHint.h"
#include "tests/ui/MainWindowLab.h"

namespace korvane::testing {
namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count() const { return m_count; }

private:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_count;
        return false;
    }
    int m_count = 0;
};

// The network facts as a hung `nft list ruleset` delivers them: not until the test lets it.
struct HeldFacts {
    std::mutex lock;
    std::condition_variable wake;
    bool released = false;
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};

    void Release() {
        {
            std::lock_guard guard(lock);
            released = true;
        }
        wake.notify_all();
    }
};

class HungWorkTest : public MainWindowTest {
protected:
    void TearDown() override {
        m_facts->Release();
        MainWindowTest::TearDown();
        if (m_facts->entered) WaitUntil([&] { return m_facts->returned.load(); });
    }

    // A helper that starts, writes its process number into a file, and never writes its ready
    // frame; the channels give up on it at their start deadline and kill it.
    void UseHungHelper() {
        const QString script = Folder() + "/hung-helper";
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "echo $$ > %1/helper-started.part\n"
                                  "mv %1/helper-started.part %1/helper-started\n"
                                  "exec sleep 60\n")
                       .arg(Folder())
                       .toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        m_captureHelper = script.toStdString();
    }
    void UseHeldFacts() {
        m_readNetworkFacts = [facts = m_facts] {
            facts->entered = true;
            std::unique_lock guard(facts->lock);
            facts->wake.wait(guard, [&] { return facts->released; });
            facts->returned = true;
            return core::NetworkFacts{};
        };
        m_hintDelayMs = 0;
    }
    bool HelperStarted() const { return QFile::exists(Folder() + "/helper-started"); }
    // Ended and reaped: its process number is gone.
    bool HelperEnded() const {
        QFile file(Folder() + "/helper-started");
        if (!file.open(QIODevice::ReadOnly)) return false;
        const pid_t pid = static_cast<pid_t>(file.readAll().trimmed().toLong());
        return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
    }

    // The window paints and answers Esc; the close is complete before the hung work ends.
    void ExpectPaintsAndClosesOnEsc(ui::CKorvaneDlg& window) {
        PaintCounter paints(&window);
        const int before = paints.Count();
        window.update();
        EXPECT_TRUE(WaitUntil([&] { return paints.Count() > before; }));
        QTest::keyClick(List(), Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible());
        DrainPostedCalls();
        EXPECT_EQ(RowCount(), 0);
    }

    std::shared_ptr<HeldFacts> m_facts = std::make_shared<HeldFacts>();
};

TEST_F(HungWorkTest, AHelperThatNeverAnswersHoldsUpNeitherTheWindowNorItsClose) {
    UseHungHelper();
    ui::CKorvaneDlg& window = OpenWindow();  // shown and exposed
    ASSERT_TRUE(WaitUntil([&] { return HelperStarted(); }));
    const auto started = std::chrono::steady_clock::now();
    const bool pending = window.ChannelWorkPending();
    ExpectPaintsAndClosesOnEsc(window);
    // On a machine so loaded that the helper's start deadline (2 s) passed before the window was
    // closed, the helper may be gone for that reason alone; the close is then not what is checked.
    if (std::chrono::steady_clock::now() - started < 1500ms) {
        EXPECT_TRUE(pending) << "the channels wait for the helper off the window thread";
        EXPECT_FALSE(HelperEnded()) << "the close did not wait for the helper's start to give up";
    }
    DestroyWindow();
    // The channels give up on it at their start deadline (2 s) and kill it behind the window.
    EXPECT_TRUE(WaitUntil([&] { return HelperEnded(); }, 5s + kLoadRoom));
}

TEST_F(HungWorkTest, AFirewallRulesetThatNeverComesHoldsUpNeitherTheWindowNorItsClose) {
    UseHeldFacts();
    ui::CKorvaneDlg& window = OpenWindow();
    // Nobody answers: the empty list's diagnosis starts and hangs in reading the facts.
    ASSERT_TRUE(WaitUntil([&] { return m_facts->entered.load(); }, kSearchWait));
    EXPECT_FALSE(window.Hint().Shown());
    // Channel work goes on meanwhile: a refresh is done while the facts still hang.
    window.RefreshDevices();
    EXPECT_TRUE(WaitForChannelWork());
    ExpectPaintsAndClosesOnEsc(window);
    EXPECT_FALSE(m_facts->returned.load());
}

}  // namespace
}  // namespace korvane::testing
