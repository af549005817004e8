#include "faces/qt/CKorvaneApp.h"

int main(int argc, char** argv) {
    korvane::ui::CKorvaneApp theApp(argc, argv);
    theApp.InitInstance();
    return 0;
}
