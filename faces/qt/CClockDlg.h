#pragma once

#include <QDialog>
#include <memory>

#include "texts/UiTexts.h"
#include "window/ClockDialog.h"

namespace korvane::ui {

class DialogBuilder;

// Dialog 135: the selected cameras' clocks set to this computer's, or kept by an NTP server. The
// face of window::ClockDialog; OK hands the choice to the model.
class CClockDlg : public QDialog {
    Q_OBJECT

public:
    CClockDlg(window::MaintenanceTarget& target, texts::LanguageIndex language, QWidget* parent = nullptr);
    ~CClockDlg() override;

    static constexpr int kIdExplanation = 1060;
    static constexpr int kIdUseNtp = 1061;
    static constexpr int kIdServer = 1062;
    static constexpr int kIdOk = 1063;
    static constexpr int kIdCancel = 1064;

    QWidget* Control(int id) const;
    const DialogBuilder& Builder() const { return *m_builder; }

    // Enter reaches this only when no push button has the focus; it does nothing.
    void accept() override;

private:
    void OnOkClicked();

    window::ClockDialog m_form;
    texts::LanguageIndex m_language;
    std::unique_ptr<DialogBuilder> m_builder;
};

}  // namespace korvane::ui
