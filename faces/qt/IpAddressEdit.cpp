#include "faces/qt/IpAddressEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QValidator>
#include <cstdio>

#include "faces/qt/Balloon.h"
#include "platform/LocalAddressTable.h"
#include "texts/AddedTexts.h"

namespace korvane::ui {

namespace {

bool AllDigits(const QString& text) {
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// Four numbers of 0..255 between dots, nothing else but spaces around them.
std::optional<std::array<int, 4>> WholeAddress(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    std::array<int, 4> octets{};
    for (std::size_t i = 0; i < 4; ++i) {
        const QString& part = parts[static_cast<qsizetype>(i)];
        if (part.isEmpty() || part.size() > 3 || !AllDigits(part)) return std::nullopt;
        octets[i] = part.toInt();
        if (octets[i] > 255) return std::nullopt;
    }
    return octets;
}

// Empty or up to three digits; a number over 255 is let through and then turned into 255 with a
// balloon, so the user sees why rather than losing the keystroke. A whole address (a paste) is let
// in too, and then spread over the four fields.
class OctetValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*pos*/) const override {
        if (input.size() <= 3 && AllDigits(input)) return Acceptable;
        return WholeAddress(input) ? Intermediate : Invalid;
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
        field->setValidator(validator);
        field->setObjectName(QStringLiteral("field%1").arg(i));
        // The control is one tab stop: Tab enters at the first field and leaves from any field.
        field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        field->installEventFilter(this);
        layout->addWidget(field, 1);
        m_fields[static_cast<std::size_t>(i)] = field;
        connect(field, &QLineEdit::textEdited, this, [this, i, field](const QString& text) {
            if (const auto whole = WholeAddress(text)) {
                for (std::size_t k = 0; k < 4; ++k) m_fields[k]->setText(QString::number((*whole)[k]));
                FocusField(3, false);
                m_fields[3]->end(false);
                return;
            }
            if (const int value = text.toInt(); value > 255) {
                field->setText(QStringLiteral("255"));
                field->selectAll();
                const std::string balloon = texts::OutOfRangeBalloon(m_language, value, 0, 255);
                ShowBalloon(field, QString::fromUtf8(balloon.data(), static_cast<qsizetype>(balloon.size())));
                return;
            }
            if (i < 3 && text.size() == 3 && field->cursorPosition() == 3) {
                FocusField(i + 1, true);
                m_movedOnTo = i + 1;
            }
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
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::FocusOut) return QWidget::eventFilter(watched, event);
    int index = -1;
    for (int i = 0; i < 4; ++i) {
        if (watched == m_fields[static_cast<std::size_t>(i)]) index = i;
    }
    if (index < 0) return QWidget::eventFilter(watched, event);
    const bool movedOnHere = m_movedOnTo == index;
    m_movedOnTo = -1;
    if (type == QEvent::FocusOut) return QWidget::eventFilter(watched, event);

    QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();

    if (key->text() == QLatin1String(".") || key->text() == QLatin1String(" ")) {
        // A person types the dot after the third digit as well: that dot is the move just made.
        if (!movedOnHere && index < 3 && !field->text().isEmpty()) FocusField(index + 1, true);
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
