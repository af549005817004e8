#include "faces/qt/AddressInUseQuestion.h"

#include <QMessageBox>

#include "texts/AddedTexts.h"

namespace korvane::ui {

bool ConfirmAddressInUse(QWidget* parent, const QString& address, const QString& linkAddress,
                         texts::LanguageIndex language) {
    const QString text = QString::fromStdString(
        texts::AddressInUseQuestion(language, address.toStdString(), linkAddress.toStdString()));
    const QString title = QString::fromStdString(texts::AddressInUseTitle(language));
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace korvane::ui
