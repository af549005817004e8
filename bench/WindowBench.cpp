// The main window as a user starts it (offscreen), kept open for --wait seconds while the cameras
// answer its first search; prints how many rows it drew and when the last one was drawn.
#include <QApplication>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "faces/qt/CKorvaneDlg.h"
#include "tools/netnsguard/NetnsGuard.h"

int main(int argc, char** argv) {
    korvane::netnsguard::RequirePrivateNetworkNamespace(argv[0]);
    double wait = 1.0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--wait") wait = std::atof(argv[i + 1]);
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const auto start = std::chrono::steady_clock::now();
    korvane::ui::CKorvaneDlgOptions options;
    if (const char* dir = std::getenv("KORVANE_LAB_DIR"))
        options.settingsPath = std::string(dir) + "/sys.ini";
    auto* dialog = new korvane::ui::CKorvaneDlg(options);
    dialog->show();

    int drawn = 0;
    double lastDrawnMs = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The most rows shown: the quit closes the window, which empties the list, and a last tick
        // of this timer may come after that.
        const int rows = dialog->List()->model()->rowCount();
        if (rows > drawn) {
            drawn = rows;
            lastDrawnMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    });
    watch.start(10);
    QTimer::singleShot(static_cast<int>(wait * 1000), &app, &QApplication::quit);
    app.exec();
    watch.stop();
    delete dialog;
    std::printf("rows=%d last_drawn_ms=%.1f\n", drawn, lastDrawnMs);
    return 0;
}
