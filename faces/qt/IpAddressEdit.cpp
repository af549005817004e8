#include "faces/qt/IpAddressEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QValidator>
#include <cstdio>

#include "faces/qt/Balloon.h"
#include "platform/LocalAddressTable.h"
#include "texts/AddedTexts.h"

namespace korvane::ui {

namespace {

// Empty or up to three digits; a number over 255 is let through and then turned into 255 with a
// balloon, so the user sees why rather than losing the keystroke.
class OctetValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*pos*/) const override {
        if (input.size() > 3) return Invalid;
        for (QChar c : input) {
            if (c < u'0' || c > u'9') return Invalid;
        }
        return Acceptable;
    }
};

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    auto* validator = new OctetValidator(this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(validator);
        field->setObjectName(QStringLiteral("field%1").arg(i));
        // The control is one tab stop: Tab enters at the first field and leaves from any field.
        field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        field->installEventFilter(this);
        layout->addWidget(field, 1);
        m_fields[static_cast<std::size_t>(i)] = field;
        connect(field, &QLineEdit::textEdited, this, [this, i, field](const QString& text) {
            if (const int value = text.toInt(); value > 255) {
                field->setText(QStringLiteral("255"));
                field->selectAll();
                const std::string balloon = texts::OutOfRangeBalloon(m_language, value, 0, 255);
                ShowBalloon(field, QString::fromUtf8(balloon.data(), static_cast<qsizetype>(balloon.size())));
                return;
            }
            if (i < 3 && text.size() == 3 && field->cursorPosition() == 3) FocusField(i + 1, true);
        });
    }
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_fields[0]);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

QLineEdit* IpAddressEdit::Field(int index) const {
    if (index < 0 || index > 3) return nullptr;
    return m_fields[static_cast<std::size_t>(index)];
}

void IpAddressEdit::SetAddress(std::uint32_t hostOrder) {
    for (int i = 0; i < 4; ++i) {
        const auto octet = (hostOrder >> (24 - 8 * i)) & 0xFFu;
        m_fields[static_cast<std::size_t>(i)]->setText(QString::number(octet));
    }
}

void IpAddressEdit::SetAddressText(std::string_view text) {
    SetAddress(platform::InetAddr(text));
}

std::array<int, 4> IpAddressEdit::Fields() const {
    std::array<int, 4> fields{};
    for (std::size_t i = 0; i < 4; ++i) fields[i] = m_fields[i]->text().toInt();
    return fields;
}

std::array<std::optional<int>, 4> IpAddressEdit::FieldValues() const {
    std::array<std::optional<int>, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!m_fields[i]->text().isEmpty()) values[i] = m_fields[i]->text().toInt();
    }
    return values;
}

std::string IpAddressEdit::Text() const {
    const auto f = Fields();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", f[0], f[1], f[2], f[3]);
    return buffer;
}

void IpAddressEdit::FocusField(int index, bool selectAll) {
    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    field->setFocus(Qt::OtherFocusReason);
    if (selectAll) {
        field->selectAll();
    } else {
        field->deselect();
    }
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    int index = -1;
    for (int i = 0; i < 4; ++i) {
        if (watched == m_fields[static_cast<std::size_t>(i)]) index = i;
    }
    if (index < 0) return QWidget::eventFilter(watched, event);

    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();

    if (key->text() == QLatin1String(".") || key->text() == QLatin1String(" ")) {
        if (index < 3 && !field->text().isEmpty()) FocusField(index + 1, true);
        return true;
    }
    switch (key->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Left:
            if (atStart && index > 0) {
                FocusField(index - 1, false);
                QLineEdit* previous = m_fields[static_cast<std::size_t>(index - 1)];
                previous->setCursorPosition(static_cast<int>(previous->text().size()));
                return true;
            }
            break;
        case Qt::Key_Right:
            if (atEnd && index < 3) {
                FocusField(index + 1, false);
                m_fields[static_cast<std::size_t>(index + 1)]->setCursorPosition(0);
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void IpAddressEdit::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

}  // namespace korvane::ui
