// Takes pictures of the main window in each language, of its context menu and of each dialog, for
// the documentation. scripts/screenshots.sh runs it under Xvfb inside the lab with simulated cameras.
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "faces/qt/CBatchAddrDlg.h"
#include "faces/qt/CKorvaneDlg.h"
#include "faces/qt/IpAddressEdit.h"
#include "res/Resources.h"
#include "settings/Settings.h"
#include "window/ListColumns.h"

namespace {

using korvane::ui::CKorvaneDlg;

const char* const kLanguageTags[] = {"zh-hans", "zh-hant", "en", "de"};

void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(const QPixmap& picture, const QString& path) {
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The screen around the given rectangles, so that a popup shows together with its window.
QPixmap GrabScreen(QRect area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    area = area.adjusted(-8, -8, 8, 8).intersected(screen->geometry());
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

// Runs `open`, which shows a modal dialog or a popup, and grabs it once it is up.
void WhileOpen(const std::function<void()>& open, const std::function<void(QWidget*)>& grab) {
    QTimer::singleShot(600, [grab] {
        QWidget* shown = QApplication::activePopupWidget();
        if (shown == nullptr) shown = QApplication::activeModalWidget();
        if (shown != nullptr) {
            grab(shown);
            shown->close();
        }
    });
    open();
}

// Runs `open`, which starts a dialog that opens once a camera has answered, and grabs the dialog
// (or the message box in its place) when it is up. The dialog runs its own event loop, inside
// which a timer finds it.
void WhenAnswered(const std::function<void()>& open, const std::function<void(QWidget*)>& grab) {
    bool done = false;
    int shownTicks = 0;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr || ++shownTicks < 4) return;  // a few ticks to paint
        watch.stop();
        grab(shown);
        shown->close();
        done = true;
    });
    watch.start();
    open();
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000) Wait(50);
    if (!done) std::fprintf(stderr, "nothing opened for the ONVIF camera\n");
}

// Opens the context menu's maintenance submenu as a hover would; returns it (null: none).
QMenu* OpenMaintenanceSubmenu(QWidget* popup) {
    auto* menu = qobject_cast<QMenu*>(popup);
    if (menu == nullptr) return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->menu() == nullptr) continue;
        menu->setActiveAction(action);
        action->menu()->popup(menu->mapToGlobal(menu->actionGeometry(action).topRight()));
        Wait(300);
        return action->menu();
    }
    return nullptr;
}

// The first row whose identifier is `wanted`; -1 when there is none.
int FirstRowWhere(CKorvaneDlg& window, bool (*wanted)(const QString& identity)) {
    QAbstractItemModel* model = window.List()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (wanted(model->index(row, 3).data().toString())) return row;
    }
    return -1;
}

void SelectRow(CKorvaneDlg& window, int row) {
    QAbstractItemModel* model = window.List()->model();
    window.List()->selectionModel()->select(model->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void SelectFirstRow(CKorvaneDlg& window) {
    SelectRow(window, 0);
}

// The window with the Shared address column in view and the tooltip of the first marked row.
bool SaveSharedRows(CKorvaneDlg& window, const QString& path) {
    using korvane::window::ListColumn;
    QTreeView* list = window.List();
    QAbstractItemModel* model = list->model();
    const int column = static_cast<int>(ListColumn::SharedAddress);
    int first = 0;
    while (first < model->rowCount() && model->index(first, column).data().toString().isEmpty()) ++first;
    if (first == model->rowCount()) {
        std::fprintf(stderr, "no row of a shared address to show\n");
        return false;
    }
    // Columns that are empty here or tell nothing of the mark make room for the address beside it.
    const ListColumn empty[] = {ListColumn::Mac, ListColumn::Model, ListColumn::SerialNumber,
                                ListColumn::Firmware};
    for (const ListColumn hidden : empty) list->setColumnHidden(static_cast<int>(hidden), true);
    const QSize before = window.size();
    window.resize(940, before.height());
    Wait(200);
    // Where the pointer rests: on the last marked row, so that the tip covers none of them.
    int last = first;
    while (last + 1 < model->rowCount() && !model->index(last + 1, column).data().toString().isEmpty())
        ++last;
    const QRect cell = list->visualRect(model->index(last, static_cast<int>(ListColumn::Identity)));
    const QString tip = model->index(first, column).data(Qt::ToolTipRole).toString();
    for (int attempt = 0; attempt < 10 && !QToolTip::isVisible(); ++attempt) {
        QToolTip::showText(list->viewport()->mapToGlobal(cell.center()), tip, list->viewport(), cell);
        Wait(300);
    }
    QRect area = window.frameGeometry();
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown->isVisible() && shown->inherits("QTipLabel")) area = area.united(shown->frameGeometry());
    }
    const bool saved = Save(GrabScreen(area), path);
    QToolTip::hideText();
    window.resize(before);
    for (const ListColumn hidden : empty) list->setColumnHidden(static_cast<int>(hidden), false);
    Wait(300);
    return saved;
}

// The first row of an ONVIF camera (its identifier is its endpoint); -1 when there is none.
int FirstOnvifRow(CKorvaneDlg& window) {
    return FirstRowWhere(window, [](const QString& id) { return id.startsWith(QStringLiteral("urn:")); });
}

// The row whose name column holds `name`; -1 when there is none.
int RowNamed(CKorvaneDlg& window, const QString& name) {
    QAbstractItemModel* model = window.List()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 1).data().toString() == name) return row;
    }
    return -1;
}

// The rows of the cameras with these identifiers, selected together.
void SelectCameras(CKorvaneDlg& window, const QStringList& ids) {
    QAbstractItemModel* model = window.List()->model();
    window.List()->clearSelection();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (ids.contains(model->index(row, 3).data().toString()))
            window.List()->selectionModel()->select(model->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Batch addressing of the cameras from `start`: dialog 134 (grabbed when `grab` is set), OK, and
// the wait until the status line has the total.
bool AssignAddresses(CKorvaneDlg& window, const QStringList& ids, const char* start,
                     const std::function<void(QWidget*)>& grab) {
    SelectCameras(window, ids);
    WhileOpen(
        [&] { window.OnCommand(CKorvaneDlg::kCmdAssignAddresses); },
        [&](QWidget* shown) {
            auto* dialog = qobject_cast<korvane::ui::CBatchAddrDlg*>(shown);
            if (dialog == nullptr) return;
            qobject_cast<korvane::ui::IpAddressEdit*>(dialog->Control(korvane::ui::CBatchAddrDlg::kIdStart))
                ->SetAddressText(start);
            if (grab) grab(dialog);
            qobject_cast<QAbstractButton*>(dialog->Control(korvane::ui::CBatchAddrDlg::kIdOk))->click();
        });
    QElapsedTimer timer;
    timer.start();
    while (window.Logic().CurrentStatus().kind != korvane::window::Status::Kind::Assigned &&
           timer.elapsed() < 30000)
        Wait(100);
    Wait(300);
    return window.Logic().CurrentStatus().kind == korvane::window::Status::Kind::Assigned;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR EXPECTED_ROWS\n", argv[0]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const int expectedRows = std::atoi(argv[2]);
    QDir().mkpath(outDir);
    const std::filesystem::path ini = std::filesystem::path(argv[1]) / "sys.ini";
    bool ok = true;

    // Every language's pictures, then (as the cameras move) each language's batch addressing.
    for (int pass = 0; pass < 8; ++pass) {
        const int language = pass % 4;
        korvane::settings::SaveLanguageSetting(ini, language);
        korvane::ui::CKorvaneDlgOptions options;
        options.settingsPath = ini;
        options.openUrl = [](const QUrl&) { return korvane::platform::UrlOpening::Opened; };
        options.runCommand = [](const korvane::platform::CommandSpec&) {
            return korvane::platform::CommandResult{};
        };
        // The simulated ONVIF cameras' login, in place of sys.ini and the desktop's keyring.
        // Nothing of the pictures' login goes to the desktop's keyring.
        options.secretStoreAvailable = [] { return false; };
        options.ipMatchCredentials = [] {
            korvane::device::Credentials credentials;
            credentials.user = "admin";
            credentials.password = korvane::util::SecretText("admin");
            return credentials;
        };
        CKorvaneDlg window(options);
        window.move(40, 40);
        window.show();
        QElapsedTimer timer;
        timer.start();
        while (window.List()->model()->rowCount() < expectedRows && timer.elapsed() < 5000) Wait(50);
        Wait(300);
        const QString tag = QString::fromLatin1(kLanguageTags[language]);
        if (pass >= 4) {
            // Two cameras get addresses from .120 (the same again in each language), and the list
            // shows how each went.
            const QStringList batch{QStringLiteral("DH4K2NP7QX0031"), QStringLiteral("MOI7HTA3KQ20Z")};
            window.resize(980, window.height() + 60);
            ok &= AssignAddresses(window, batch, "192.168.1.120", [&](QWidget* dialog) {
                ok &= Save(dialog->grab(), QStringLiteral("%1/batch-%2.png").arg(outDir, tag));
            });
            window.List()->clearSelection();
            // The name, the address and how each camera's assignment went, side by side.
            for (int column = 3; column < static_cast<int>(korvane::window::ListColumn::Assignment); ++column)
                window.List()->setColumnHidden(column, true);
            Wait(200);
            ok &= Save(window.grab(), QStringLiteral("%1/batch-list-%2.png").arg(outDir, tag));
            window.close();
            continue;
        }
        if (window.List()->model()->rowCount() > 0) SelectFirstRow(window);
        Wait(100);
        ok &= Save(window.grab(), QStringLiteral("%1/main-%2.png").arg(outDir, tag));
        ok &= SaveSharedRows(window, QStringLiteral("%1/shared-%2.png").arg(outDir, tag));

        const QRect windowRect = window.frameGeometry();
        for (const bool withRow : {true, false}) {
            if (!withRow) window.List()->clearSelection();
            QCursor::setPos(window.List()->viewport()->mapToGlobal(QPoint(150, 60)));
            WhileOpen(
                [&] { window.OnListRightClick(); },
                [&](QWidget* menu) {
                    ok &=
                        Save(GrabScreen(windowRect.united(menu->frameGeometry())),
                             QStringLiteral("%1/menu-%2-%3.png").arg(outDir, tag, withRow ? "row" : "norow"));
                });
        }

        if (window.List()->model()->rowCount() > 0) {
            SelectFirstRow(window);
            const auto grabDialog = [&](const char* name) {
                return [&, name](QWidget* dialog) {
                    ok &= Save(dialog->grab(),
                               QStringLiteral("%1/%2-%3.png").arg(outDir, QLatin1String(name), tag));
                };
            };
            WhileOpen([&] { window.OnCommand(korvane::res::kCmdBasicInfo); }, grabDialog("basicinfo"));
            WhileOpen([&] { window.OnCommand(korvane::res::kCmdNetworkSettings); }, grabDialog("netcfg"));
        }
        if (const int onvif = FirstOnvifRow(window); onvif >= 0) {
            SelectRow(window, onvif);
            const auto grabOnvif = [&](const char* name) {
                return [&, name](QWidget* dialog) {
                    ok &= Save(dialog->grab(),
                               QStringLiteral("%1/%2-onvif-%3.png").arg(outDir, QLatin1String(name), tag));
                };
            };
            WhenAnswered([&] { window.OnCommand(korvane::res::kCmdBasicInfo); }, grabOnvif("basicinfo"));
            WhenAnswered([&] { window.OnCommand(korvane::res::kCmdNetworkSettings); }, grabOnvif("netcfg"));
        } else {
            std::fprintf(stderr, "no ONVIF row to show\n");
            ok = false;
        }
        // The maintenance submenu open for an ONVIF row, and greyed with its reasons for a DH row;
        // then its restart question and its two dialogs.
        const std::pair<const char*, int> maintenanceRows[] = {
            {"onvif", FirstOnvifRow(window)},
            {"dh",
             FirstRowWhere(window, [](const QString& id) { return id.startsWith(QStringLiteral("DH")); })},
        };
        for (const auto& [name, row] : maintenanceRows) {
            if (row < 0) {
                std::fprintf(stderr, "no %s row for the maintenance menu\n", name);
                ok = false;
                continue;
            }
            SelectRow(window, row);
            QCursor::setPos(window.List()->viewport()->mapToGlobal(QPoint(150, 60)));
            WhileOpen([&] { window.OnListRightClick(); },
                      [&, name = name](QWidget* popup) {
                          QMenu* submenu = OpenMaintenanceSubmenu(popup);
                          if (submenu == nullptr) {
                              std::fprintf(stderr, "no maintenance submenu\n");
                              ok = false;
                              return;
                          }
                          const QRect area =
                              windowRect.united(popup->frameGeometry()).united(submenu->frameGeometry());
                          ok &= Save(GrabScreen(area), QStringLiteral("%1/maintenance-menu-%2-%3.png")
                                                           .arg(outDir, QLatin1String(name), tag));
                          submenu->close();
                      });
        }
        if (const int onvif = FirstOnvifRow(window); onvif >= 0) {
            SelectRow(window, onvif);
            const auto grabMaintenance = [&](const char* name) {
                return [&, name](QWidget* dialog) {
                    ok &= Save(
                        dialog->grab(),
                        QStringLiteral("%1/maintenance-%2-%3.png").arg(outDir, QLatin1String(name), tag));
                    // No restart of the simulated camera: the question is answered no.
                    if (auto* box = qobject_cast<QMessageBox*>(dialog)) box->button(QMessageBox::No)->click();
                };
            };
            WhenAnswered([&] { window.OnCommand(CKorvaneDlg::kCmdRestart); }, grabMaintenance("restart"));
            WhenAnswered([&] { window.OnCommand(CKorvaneDlg::kCmdSetClock); }, grabMaintenance("clock"));
            WhenAnswered([&] { window.OnCommand(CKorvaneDlg::kCmdChangePassword); },
                         grabMaintenance("password"));
        }
        const auto grabCredentials = [&](const char* name) {
            return [&, name](QWidget* dialog) {
                ok &= Save(dialog->grab(),
                           QStringLiteral("%1/%2-%3.png").arg(outDir, QLatin1String(name), tag));
            };
        };
        WhileOpen([&] { window.OnCommand(CKorvaneDlg::kCmdCredentials); }, grabCredentials("credentials"));
        // "Yard" refuses the simulated cameras' login: the dialog asks for its own.
        if (const int yard = RowNamed(window, QStringLiteral("Yard")); yard >= 0) {
            SelectRow(window, yard);
            WhenAnswered([&] { window.OnCommand(korvane::res::kCmdBasicInfo); },
                         grabCredentials("credentials-refused"));
        } else {
            std::fprintf(stderr, "no camera that refuses the login\n");
            ok = false;
        }
        if (language == 2) {
            WhileOpen([&] { window.OnCommand(korvane::res::kCmdAbout); },
                      [&](QWidget* dialog) { ok &= Save(dialog->grab(), outDir + "/about.png"); });
        }
        window.close();
    }
    QFile::remove(QString::fromStdString(ini.string()));
    return ok ? 0 : 1;
}
