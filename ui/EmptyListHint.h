#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>

#include "devicelist/DeviceList.h"

class QAbstractScrollArea;
class QLabel;
class QWidget;

namespace korvane::ui {

// A grey line inside the empty device list that says why a search found nothing. Checked a while
// after each search while the list is still empty; gone as soon as a row arrives. A list that
// reached its limit gets a line along its bottom edge that says how many cameras were left out.
class EmptyListHint : public QObject {
    Q_OBJECT

public:
    EmptyListHint(QAbstractScrollArea* list, devicelist::DeviceList& devices,
                  std::function<texts::LanguageIndex()> language, int delayMs = 3500);

    void SearchStarted();
    void RowsArrived();
    bool Shown() const;
    QString Text() const;

private:
    void Check();
    void Place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The list's viewport, which the hint lives in; the list itself is not reached from here, since
    // the viewport still sends events while the list is being destroyed.
    QWidget* m_viewport;
    devicelist::DeviceList& m_devices;
    std::function<texts::LanguageIndex()> m_language;
    QLabel* m_label;
    QTimer m_timer;
    // The label says that the list is full rather than why it is empty.
    bool m_limitNote = false;
    std::size_t m_checkedRows = 0;
};

}  // namespace korvane::ui
