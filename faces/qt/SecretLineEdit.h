#pragma once

#include <QLineEdit>
#include <cstddef>

#include "util/SecretText.h"

namespace korvane::ui {

// A password field whose keystrokes go straight into wiped memory: the line edit itself only
// ever holds one placeholder character per typed character, so no copy of the password lives in
// Qt's buffers. It takes typing at the end, Backspace, choosing everything (Ctrl+A, then typing or
// Backspace replaces it) and pasting; the cursor cannot move inside it, nothing can be copied or
// dragged out, and input methods are off, as in any password field.
class SecretLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SecretLineEdit(QWidget* parent = nullptr);

    const util::SecretText& Secret() const { return m_secret; }
    // Wipes what was typed.
    void ClearSecret();
    // Longer input is refused whole, with inputRejected (in bytes of UTF-8; 0: no limit).
    void SetMaxBytes(std::size_t bytes) { m_maxBytes = bytes; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Insert(const QString& text);
    void ShowLength();

    util::SecretText m_secret;
    std::size_t m_characters = 0;
    std::size_t m_maxBytes = 0;
    bool m_showing = false;
};

}  // namespace korvane::ui
