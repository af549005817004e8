#pragma once

#include <QMessageBox>
#include <QString>

#include "texts/UiTexts.h"

class QWidget;

namespace korvane::ui {

// Gives the box's OK, Cancel, Yes and No the window's words in `language`.
void NameStandardButtons(QMessageBox& box, texts::LanguageIndex language);

// A message with one OK button, shown until it is closed.
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                    texts::LanguageIndex language);

// A question with Yes and No; No is the default and Esc's answer. True for Yes.
bool AskYesNo(QWidget* parent, const QString& title, const QString& text, texts::LanguageIndex language);

}  // namespace korvane::ui
