#include "faces/qt/EmptyListHint.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>

#include "faces/qt/TaskRunner.h"
#include "texts/AddedTexts.h"
#include "window/SilenceHintText.h"

namespace korvane::ui {

EmptyListHint::EmptyListHint(QAbstractScrollArea* list, std::shared_ptr<core::DeviceList> devices,
                             std::function<texts::LanguageIndex()> language, TaskRunner& tasks,
                             FactsReader readFacts, int delayMs)
    : QObject(list),
      m_viewport(list->viewport()),
      m_devices(std::move(devices)),
      m_language(std::move(language)),
      m_tasks(tasks),
      m_readFacts(readFacts ? std::move(readFacts) : FactsReader([] { return core::ReadNetworkFacts(); })),
      m_label(new QLabel(list->viewport())) {
    m_label->setObjectName(QStringLiteral("emptyListHint"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: gray; background-color: palette(base);"));
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->hide();
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &EmptyListHint::Check);
    list->viewport()->installEventFilter(this);
}

void EmptyListHint::SearchRequested() {
    ++m_round;
    m_label->hide();
    m_limitNote = false;
    m_timer.stop();
}

void EmptyListHint::SearchStarted() {
    ++m_round;
    m_label->hide();
    m_limitNote = false;
    m_checkedRows = 0;
    m_timer.start();
}

void EmptyListHint::RowsArrived() {
    // The reason why nothing answered goes; the check stays armed for a list that fills up.
    if (!m_limitNote) m_label->hide();
}

bool EmptyListHint::Shown() const {
    return m_label->isVisible();
}

QString EmptyListHint::Text() const {
    return m_label->text();
}

void EmptyListHint::Check() {
    if (const std::size_t rows = m_devices->RowCount(); rows > 0) {
        if (const std::size_t leftOut = m_devices->LeftOutCount(); leftOut > 0) {
            const std::string note = texts::ListLimitNote(m_language(), core::kMaxRows, leftOut);
            m_label->setText(QString::fromStdString(note));
            m_limitNote = true;
            Place();
            m_label->show();
        } else if (rows != m_checkedRows) {
            // Still filling: look again once it has had the same time.
            m_checkedRows = rows;
            m_timer.start();
        }
        return;
    }
    const unsigned round = m_round;
    m_tasks.RunInOrder([devices = m_devices] { return devices->Account(); },
                       [this, round](core::SearchAccount account) {
                           if (round != m_round) return;
                           m_tasks.Run(
                               [account = std::move(account), read = m_readFacts] {
                                   return core::HintFor(account, core::CheckSilence(account, read()));
                               },
                               [this, round](std::optional<core::SilenceHint> hint) { Show(hint, round); });
                       });
}

void EmptyListHint::Show(const std::optional<core::SilenceHint>& hint, unsigned round) {
    // A row or a new search since the check makes the reason moot.
    if (!hint || round != m_round || m_devices->RowCount() > 0) return;
    const std::string text = window::SilenceHintText(*hint, m_language());
    m_label->setText(QString::fromStdString(text));
    Place();
    m_label->show();
}

void EmptyListHint::Place() {
    const QRect area = m_viewport->rect().adjusted(12, 12, -12, -12);
    if (m_limitNote) {
        // A full list keeps its rows visible: one line along the bottom edge.
        const int height = m_label->sizeHint().height();
        m_label->setGeometry(QRect(area.left(), area.bottom() - height, area.width(), height));
    } else {
        m_label->setGeometry(area);
    }
}

bool EmptyListHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && event->type() == QEvent::Resize) Place();
    return QObject::eventFilter(watched, event);
}

}  // namespace korvane::ui
