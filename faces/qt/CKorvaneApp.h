#pragma once

#include <QApplication>

namespace korvane::ui {

// The application object: the program lives exactly as long as its main window's modal run.
class CKorvaneApp : public QApplication {
    Q_OBJECT

public:
    CKorvaneApp(int& argc, char** argv);

    // Runs the main window modally and returns when it has closed. Nothing needs starting for
    // sockets here, so the start-up failure path (string 103) is never taken.
    bool InitInstance();
};

}  // namespace korvane::ui
