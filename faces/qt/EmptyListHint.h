#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/DeviceList.h"
#include "core/Diagnosis.h"

class QAbstractScrollArea;
class QLabel;
class QWidget;

namespace korvane::ui {

class TaskRunner;

// A grey line inside the empty device list that says why a search found nothing. Checked a while
// after each search while the list is still empty; gone as soon as a row arrives. A list that
// reached its limit gets a line along its bottom edge that says how many cameras were left out.
// The account is taken among the device list's in-order tasks and the network facts are read on
// the pool (reading the firewall runs a command), never on the window thread; `tasks` must close
// before the hint is destroyed.
class EmptyListHint : public QObject {
    Q_OBJECT

public:
    using FactsReader = std::function<core::NetworkFacts()>;

    EmptyListHint(QAbstractScrollArea* list, std::shared_ptr<core::DeviceList> devices,
                  std::function<texts::LanguageIndex()> language, TaskRunner& tasks, FactsReader readFacts,
                  int delayMs = 3500);

    // A search was asked for: the hint goes until it has started.
    void SearchRequested();
    void SearchStarted();
    void RowsArrived();
    bool Shown() const;
    QString Text() const;

private:
    void Check();
    void Show(const std::optional<core::SilenceHint>& hint, unsigned round);
    void Place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The list's viewport, which the hint lives in; the list itself is not reached from here, since
    // the viewport still sends events while the list is being destroyed.
    QWidget* m_viewport;
    std::shared_ptr<core::DeviceList> m_devices;
    std::function<texts::LanguageIndex()> m_language;
    TaskRunner& m_tasks;
    FactsReader m_readFacts;
    // Counts the searches, so that a diagnosis of an earlier one is not shown.
    unsigned m_round = 0;
    QLabel* m_label;
    QTimer m_timer;
    // The label says that the list is full rather than why it is empty.
    bool m_limitNote = false;
    std::size_t m_checkedRows = 0;
};

}  // namespace korvane::ui
