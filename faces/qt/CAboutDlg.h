#pragma once

#include <QDialog>
#include <memory>

namespace korvane::ui {

class DialogBuilder;

// Dialog 100: the program's icon, version and copyright line, the same in every language. It has
// no button: Enter, Esc and the close box end it.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    const DialogBuilder& Builder() const { return *m_builder; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<DialogBuilder> m_builder;
};

}  // namespace korvane::ui
