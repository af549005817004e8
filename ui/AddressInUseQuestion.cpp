#include "ui/AddressInUseQuestion.h"

#include <QMessageBox>

namespace korvane::ui {

bool ConfirmAddressInUse(QWidget* parent, const QString& address, const QString& linkAddress) {
    const QString text = QStringLiteral(
                             "%1 is in use by another device (%2). Giving it to this camera as well "
                             "knocks one of them off the network.\n\nSend it anyway?")
                             .arg(address, linkAddress);
    return QMessageBox::question(parent, QStringLiteral("Address in use"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace korvane::ui
