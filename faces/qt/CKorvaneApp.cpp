#include "faces/qt/CKorvaneApp.h"

#include <QIcon>

#include "faces/qt/CKorvaneDlg.h"
#include "res/Resources.h"

namespace korvane::ui {

CKorvaneApp::CKorvaneApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Korvane"));
    setApplicationVersion(QStringLiteral("13.0.0.1"));
    setDesktopFileName(QStringLiteral("korvane"));
    const auto icon = res::ImagePath(res::kIconMain);
    setWindowIcon(QIcon(QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size()))));
}

bool CKorvaneApp::InitInstance() {
    CKorvaneDlg dlg;
    dlg.exec();
    return false;
}

}  // namespace korvane::ui
