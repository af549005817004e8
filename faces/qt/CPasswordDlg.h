#pragma once

#include <QDialog>
#include <memory>
#include <string_view>

#include "texts/UiTexts.h"
#include "window/PasswordDialog.h"

namespace korvane::ui {

class DialogBuilder;

// Dialog 137: a user's password on the selected cameras, with the current one as the login and
// the new one twice. The face of window::PasswordDialog; OK hands the form to the model.
class CPasswordDlg : public QDialog {
    Q_OBJECT

public:
    CPasswordDlg(window::MaintenanceTarget& target, texts::LanguageIndex language, std::string_view user,
                 QWidget* parent = nullptr);
    ~CPasswordDlg() override;

    static constexpr int kIdUser = 1074;
    static constexpr int kIdCurrent = 1075;
    static constexpr int kIdNew = 1076;
    static constexpr int kIdAgain = 1077;
    static constexpr int kIdOk = 1078;
    static constexpr int kIdCancel = 1079;

    QWidget* Control(int id) const;
    const DialogBuilder& Builder() const { return *m_builder; }

    // Enter reaches this only when no push button has the focus; it does nothing.
    void accept() override;

private:
    void OnOkClicked();

    window::PasswordDialog m_form;
    texts::LanguageIndex m_language;
    std::unique_ptr<DialogBuilder> m_builder;
};

}  // namespace korvane::ui
