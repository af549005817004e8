#include "faces/qt/MessageBoxes.h"

#include <QAbstractButton>

#include "texts/ButtonTexts.h"

namespace korvane::ui {

void NameStandardButtons(QMessageBox& box, texts::LanguageIndex language) {
    using texts::ButtonText;
    static constexpr std::pair<QMessageBox::StandardButton, ButtonText> kNames[] = {
        {QMessageBox::Ok, ButtonText::Ok},
        {QMessageBox::Cancel, ButtonText::Cancel},
        {QMessageBox::Yes, ButtonText::Yes},
        {QMessageBox::No, ButtonText::No},
    };
    for (const auto& [button, text] : kNames) {
        const std::string_view label = texts::ButtonLabel(language, text);
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
    }
}

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                    texts::LanguageIndex language) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Messages quote what cameras and hosts send.
    box.setTextFormat(Qt::PlainText);
    NameStandardButtons(box, language);
    box.exec();
}

bool AskYesNo(QWidget* parent, const QString& title, const QString& text, texts::LanguageIndex language) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    NameStandardButtons(box, language);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace korvane::ui
