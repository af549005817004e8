#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <string_view>

#include "texts/UiTexts.h"

namespace korvane::ui {

class DialogBuilder;

// Dialog 130: a camera's two firmware versions, shown exactly as the camera reported them.
class CBaseParamDlg : public QDialog {
    Q_OBJECT

public:
    explicit CBaseParamDlg(QWidget* parent = nullptr);
    ~CBaseParamDlg() override;

    // Keeps copies of the texts, each up to its first NUL and at most the 16 bytes of its record
    // field, so the dialog shows what it was given even if the list is rebuilt meanwhile.
    void SetVersions(std::string_view systemVersion, std::string_view appVersion,
                     texts::LanguageIndex language);

    const DialogBuilder& Builder() const { return *m_builder; }
    QWidget* Control(int id) const;

    static constexpr int kIdOk = 1007;
    static constexpr int kIdSystemVersion = 1008;
    static constexpr int kIdAppVersion = 1009;
    static constexpr int kIdSystemVersionLabel = 1015;
    static constexpr int kIdAppVersionLabel = 1016;

    // Enter reaches this only when no push button has the focus; it does nothing.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void DoDataExchange();
    void OnOkClicked();

    std::unique_ptr<DialogBuilder> m_builder;
    bool m_initialised = false;
    std::string m_systemVersionBuffer;
    std::string m_appVersionBuffer;
    texts::LanguageIndex m_language = -1;
    QString m_systemVersion;
    QString m_appVersion;
};

}  // namespace korvane::ui
