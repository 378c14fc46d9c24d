// Starts the program as a user does (settings in a temporary home) and saves pictures of the
// screen with the splash over the main frame, of the main frame alone, and of the main frame
// with its File menu and Recent Files open:
//   mainframe_gallery <output folder>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "app/MainFrame.h"
#include "app/RecentFileList.h"
#include "app/VantorelApp.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/ProgramFonts.h"

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    QApplication app(argc, argv);
    UseProgramFonts();
    registry::Reset();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!theApp.InitInstance({QStringLiteral("vantorel")}))
        return 1;
    CMainFrame* frame = theApp.GetMainFrame();
    for (const char* file : {"/home/user/Videos/holiday/2024-07-14 beach walk & swim.mp4", "/home/user/clip.mkv"})
        theApp.AddToRecentFileList(QString::fromUtf8(file));
    int result = 0;
    const auto screenShot = [&](const char* name) {
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(out.filePath(QString::fromLatin1(name))))
            result = 1;
    };
    QTimer::singleShot(400, [&] { screenShot("mainframe_splash.png"); });
    QTimer::singleShot(2600, [&] {
        if (!frame->grab().save(out.filePath(QStringLiteral("mainframe.png"))))
            result = 1;
        // The File menu with its Recent Files pop-up, as the bar opens them.
        QTimer::singleShot(500, [&] {
            if (QMenu* recent = frame->GetRecentFilesMenu()) {
                QTimer::singleShot(500, [&] {
                    screenShot("mainframe_menu.png");
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* menu = qobject_cast<QMenu*>(w))
                            menu->close();
                    // The View menu with its Languages pop-up.
                    QMenu* view = frame->GetMenu()->actions().at(2)->menu();
                    view->popup(frame->mapToGlobal(QPoint(90, 29)));
                    frame->GetLanguagesMenu()->popup(view->geometry().topRight() + QPoint(0, 50));
                    QTimer::singleShot(400, [&, view] {
                        screenShot("mainframe_view_menu.png");
                        frame->GetLanguagesMenu()->close();
                        view->close();
                        // The Edit menu: markers, fragments, saving and playing.
                        QMenu* edit = frame->GetMenu()->actions().at(kEditMenu)->menu();
                        edit->popup(frame->mapToGlobal(QPoint(40, 29)));
                        QTimer::singleShot(400, [&, edit] {
                            screenShot("mainframe_edit_menu.png");
                            edit->close();
                            // The Info window with a few entries.
                            frame->SetInfoEntry(0, QStringLiteral("Source"), QStringLiteral("File Source (Async.)"), QStringLiteral("/home/user/clip.mkv"));
                            frame->SetInfoEntry(1, QStringLiteral("Splitter"), QStringLiteral("Matroska Splitter"), QString());
                            frame->SetInfoEntry(2, QStringLiteral("Video decoder"), QStringLiteral("H.264 decoder"), QStringLiteral("1920x1080"));
                            QTimer::singleShot(400, [&] {
                                screenShot("mainframe_info.png");
                                for (QWidget* w : QApplication::topLevelWidgets())
                                    if (auto* dialog = qobject_cast<CDialog*>(w); dialog && dialog->IsModalRunning())
                                        dialog->EndDialog(IDOK);
                            });
                            frame->ShowInfoWindow();
                            frame->CloseWithoutQuestions();
                            app.quit();
                        });
                    });
                });
                QMenu* file = frame->GetMenu()->actions().first()->menu();
                file->popup(frame->mapToGlobal(QPoint(0, 29)));
                QTimer::singleShot(100, [=] { recent->popup(file->geometry().topRight() + QPoint(0, 300)); });
            }
        });
    });
    app.exec();
    theApp.ExitInstance();
    return result;
}
