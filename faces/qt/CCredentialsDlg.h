#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "window/CredentialsDialog.h"

namespace korvane::ui {

class DialogBuilder;

// Dialog 133: the user name and password that IP match and the device-service calls use, the face
// of window::CredentialsDialog. The password is typed into wiped memory (SecretLineEdit) and moved
// out on OK; the field is wiped when the dialog goes.
class CCredentialsDlg : public QDialog {
    Q_OBJECT

public:
    CCredentialsDlg(window::CredentialsRequest request, texts::LanguageIndex language, QWidget* parent);
    ~CCredentialsDlg() override;

    // Control numbers of resource 133.
    static constexpr int kIdTopLine = 1050;
    static constexpr int kIdUserLabel = 1051;
    static constexpr int kIdUser = 1052;
    static constexpr int kIdPasswordLabel = 1053;
    static constexpr int kIdPassword = 1054;
    static constexpr int kIdForAll = 1055;
    static constexpr int kIdKeptLine = 1056;
    static constexpr int kIdOk = 1057;
    static constexpr int kIdCancel = 1058;

    const DialogBuilder& Builder() const { return *m_builder; }
    QWidget* Control(int id) const;
    // What OK gave; nothing after Cancel or before OK.
    std::optional<window::CredentialsEntered> TakeEntered();

    // Enter reaches this when no push button has the focus: the same as OK.
    void accept() override;

private:
    void PlaceTexts();
    void OnOkClicked();

    window::CredentialsDialog m_form;
    std::unique_ptr<DialogBuilder> m_builder;
    std::optional<window::CredentialsEntered> m_entered;
};

}  // namespace korvane::ui
