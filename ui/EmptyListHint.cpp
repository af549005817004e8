#include "ui/EmptyListHint.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>

namespace korvane::ui {

EmptyListHint::EmptyListHint(QAbstractScrollArea* list, devicelist::DeviceList& devices,
                             std::function<texts::LanguageIndex()> language, int delayMs)
    : QObject(list),
      m_list(list),
      m_devices(devices),
      m_language(std::move(language)),
      m_label(new QLabel(list->viewport())) {
    m_label->setObjectName(QStringLiteral("emptyListHint"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: gray;"));
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->hide();
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &EmptyListHint::Check);
    list->viewport()->installEventFilter(this);
}

void EmptyListHint::SearchStarted() {
    m_label->hide();
    m_timer.start();
}

void EmptyListHint::RowsArrived() {
    m_timer.stop();
    m_label->hide();
}

// False also while the window holding the list is hidden, since Qt's visibility depends on the
// ancestors.
bool EmptyListHint::Shown() const {
    return m_label->isVisible();
}

QString EmptyListHint::Text() const {
    return m_label->text();
}

void EmptyListHint::Check() {
    if (m_devices.RowCount() > 0) return;
    const devicelist::SearchAccount account = m_devices.Account();
    const auto findings = devicelist::CheckSilence(account, devicelist::ReadNetworkFacts());
    const std::optional<texts::SearchHint> hint = devicelist::HintFor(account, findings);
    if (!hint) return;
    const std::string_view text = texts::SearchHintText(m_language(), *hint);
    m_label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    Place();
    m_label->show();
}

void EmptyListHint::Place() {
    const QRect area = m_list->viewport()->rect().adjusted(12, 12, -12, -12);
    m_label->setGeometry(area);
}

bool EmptyListHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) Place();
    return QObject::eventFilter(watched, event);
}

}  // namespace korvane::ui
