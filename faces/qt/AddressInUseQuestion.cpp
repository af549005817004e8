#include "faces/qt/AddressInUseQuestion.h"

#include "faces/qt/MessageBoxes.h"
#include "texts/AddedTexts.h"

namespace korvane::ui {

bool ConfirmAddressInUse(QWidget* parent, const QString& address, const QString& linkAddress,
                         texts::LanguageIndex language) {
    const QString text = QString::fromStdString(
        texts::AddressInUseQuestion(language, address.toStdString(), linkAddress.toStdString()));
    const QString title = QString::fromStdString(texts::AddressInUseTitle(language));
    return AskYesNo(parent, title, text, language);
}

}  // namespace korvane::ui
