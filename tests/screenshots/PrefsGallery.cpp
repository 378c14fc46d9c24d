// The output files page and the save dialog with its options, a picture of each:
//   prefs_gallery OUTDIR PREFIX     (QT_SCALE_FACTOR gives the large pictures)
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "platform/win/ProgramFonts.h"
#include "platform/win/Edit.h"
#include "prefs/OutputFilesMaskDlg.h"
#include "saving/SaveFilters.h"

namespace {

void Settle()
{
    // Pumps events for about 100 ms, ten rounds with a 10 ms sleep, so that a change of text or
    // size is laid out and painted before a grab.
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    // Has to come before the settings store is opened, so that a lookup of the configuration
    // folder finds the temporary one.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    UseProgramFonts();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("prefs");
    QDir().mkpath(out.path());
    g_SettingsStore.Open(QString());

    COutputFilesMaskDlg page;
    pugi::xml_document doc;
    // The page gets its sample state through the same XML it loads settings from; doc owns the
    // nodes and must outlive the use of this handle.
    pugi::xml_node options = doc.append_child("options");
    options.append_attribute("cur_mask") = "[source]_part[n:2]";
    options.append_attribute("enabled") = "1";
    options.append_attribute("browseoutput") = "1";
    options.append_attribute("of_location") = "2";
    options.append_attribute("of_path") = "/home/user/Videos/Cuts";
    for (const char* m : {"[source]_part[n:2]", "[source]_[n:4]", "[time]_[n]"})
        options.append_child("recent").append_attribute("mask") = m;
    page.LoadFromXML(options);
    page.show();
    Settle();
    page.grab().save(out.filePath(prefix + QStringLiteral("-mask-page.png")));
    // Two brackets are opened and only one is closed, which makes the mask malformed for the
    // second picture.
    page.MaskBox().SetText(QStringLiteral("[source:[n]"));
    Settle();
    page.grab().save(out.filePath(prefix + QStringLiteral("-mask-page-invalid.png")));
    // The well-formed mask is put back because the same page object is handed to the save dialog
    // below.
    page.MaskBox().SetText(QStringLiteral("[source]_part[n:2]"));
    page.hide();

    QTemporaryDir media;
    engine::SaveFilterMap map;
    // Only the keys 1 to 3 matter here; their values are default ones. The dialog's parameters
    // point to this map, so it is declared before the dialog and outlives it.
    for (int i = 1; i <= 3; ++i)
        map.entries[i] = {};
    CDialogSaveFile dialog(g_SettingsStore, QStringLiteral("mkv"), media.filePath(QStringLiteral("clip_part01.mkv")),
                           QStringLiteral("Matroska (*.mkv)|*.mkv|MP4 (*.mp4)|*.mp4|All files (*.*)|*.*||"), nullptr);
    OutputFileParams params;
    params.caption = QStringLiteral("Save Media File As");
    params.maskEnabled = 1;
    params.sourceName = QStringLiteral("clip");
    params.defaultName = QStringLiteral("clip_0001.mkv");
    params.pFilterMap = &map;
    dialog.SetSaveOptions(params, &page);
    dialog.m_fnSelectStreams = [](int) { return 0; };
    // Queued before DoModal, which blocks; the timer fires inside the dialog's own event loop,
    // while the locals captured by reference are still alive.
    QTimer::singleShot(500, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown)
            return;
        shown->resize(900, 560);
        Settle();
        shown->grab().save(out.filePath(prefix + QStringLiteral("-save-dialog.png")));
        // Closing the dialog once it is pictured is what lets DoModal return without a user.
        shown->close();
    });
    dialog.DoModal();
    return 0;
}
