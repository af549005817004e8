#include "faces/qt/SecretLineEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace korvane::ui {

namespace {

bool Printable(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (!c.isPrint()) return false;
    }
    return true;
}

// UTF-8 bytes in a buffer that is wiped before it goes.
class WipedUtf8 {
public:
    explicit WipedUtf8(const QString& text) : m_bytes(text.toUtf8()) {}
    ~WipedUtf8() { util::WipeBytes(m_bytes.data(), static_cast<std::size_t>(m_bytes.size())); }
    WipedUtf8(const WipedUtf8&) = delete;
    WipedUtf8& operator=(const WipedUtf8&) = delete;
    std::string_view View() const { return {m_bytes.constData(), static_cast<std::size_t>(m_bytes.size())}; }

private:
    QByteArray m_bytes;
};

}  // namespace

SecretLineEdit::SecretLineEdit(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    // A change from outside (clear(), setText()) is not a password typed: what was typed goes.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_showing || static_cast<std::size_t>(text.size()) == m_characters) return;
        m_secret.Clear();
        m_characters = 0;
        if (!text.isEmpty()) ShowLength();
    });
}

void SecretLineEdit::ClearSecret() {
    m_secret.Clear();
    m_characters = 0;
    ShowLength();
}

void SecretLineEdit::ShowLength() {
    m_showing = true;
    setText(QString(static_cast<qsizetype>(m_characters), QLatin1Char('x')));
    m_showing = false;
    setCursorPosition(static_cast<int>(m_characters));
}

void SecretLineEdit::Insert(const QString& text) {
    const bool replace = hasSelectedText();
    const WipedUtf8 bytes(text);
    const std::size_t kept = replace ? 0 : m_secret.Size();
    if (m_maxBytes != 0 && kept + bytes.View().size() > m_maxBytes) {
        Q_EMIT inputRejected();
        return;
    }
    if (replace) ClearSecret();
    m_secret.Append(bytes.View());
    m_characters += static_cast<std::size_t>(text.size());
    ShowLength();
    Q_EMIT textEdited(text);
}

void SecretLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (event == QKeySequence::Paste) {
        const QString pasted = QGuiApplication::clipboard()->text().remove(QLatin1Char('\n'));
        if (Printable(pasted)) Insert(pasted);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            if (hasSelectedText() || event->modifiers() & Qt::ControlModifier) {
                ClearSecret();
            } else if (!m_secret.Empty()) {
                // One character back: the bytes of a UTF-8 sequence after its first.
                while (!m_secret.Empty() && (static_cast<unsigned char>(m_secret.Back()) & 0xC0) == 0x80)
                    m_secret.PopBack();
                if (!m_secret.Empty()) m_secret.PopBack();
                --m_characters;
                ShowLength();
            }
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            QLineEdit::keyPressEvent(event);
            return;
        default:
            break;
    }
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && Printable(event->text())) {
        Insert(event->text());
        return;
    }
    // Cursor keys, copying, undo and the rest do nothing here.
    event->accept();
}

void SecretLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    event->ignore();
}

void SecretLineEdit::mousePressEvent(QMouseEvent* event) {
    // The focus, but the cursor stays at the end, where typing goes.
    QLineEdit::mousePressEvent(event);
    deselect();
    setCursorPosition(static_cast<int>(m_characters));
}

void SecretLineEdit::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void SecretLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    selectAll();
    event->accept();
}

}  // namespace korvane::ui
