// The stream selection window over a two-program transport stream (both tabs), over a
// two-audio MP4 and over a table long enough to scroll; saves one picture of each:
//   streams_gallery OUTDIR FIXTUREDIR
#include <QApplication>
#include <QDir>
#include <QThread>

#include "components/thumbnail/ThumbNail.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"
#include "platform/win/ProgramFonts.h"

namespace {

// Runs the real media analysis on fixture files and photographs the stream selection window filled
// with the result. Analyse turns a path into stream data, main hands that to a fresh modeless
// dialog, and Save waits for thumbnails before grabbing. The last picture uses analysed data
// extended by hand-made rows. The thumbnail component has to be registered before the first
// dialog.
StreamSelectionData Analyse(const QString& path)
{
    HRESULT hr = E_FAIL;
    CMediaTypeChecker checker(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
    return StreamSelectionFromAnalysis(checker, path);
}

bool Save(CDialogStreamSelection& dlg, const QString& file)
{
    // Thumbnails come first, then about 100 ms of event rounds, so that repaints they queued are
    // done before the grab.
    dlg.WaitForThumbnails();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    return dlg.grab().save(file);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    // Exit code 2 means missing arguments; 1 means at least one picture was not saved.
    if (argc < 3)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QDir fixtures(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());
    RegisterThumbNailComponent();
    // Gathered with &=, which does not short-circuit: after a failed save the remaining pictures
    // are still made.
    bool ok = true;

    {
        CDialogStreamSelection dlg;
        dlg.SetStreams(Analyse(fixtures.filePath(QStringLiteral("ts_two_programs.ts"))));
        dlg.CreateModeless();
        dlg.move(40, 40);
        dlg.show();
        ok &= Save(dlg, out.filePath(QStringLiteral("streams_programs.png")));
        // The command is sent by hand once the tab is selected, so the dialog handles the change
        // before the second picture.
        dlg.GetTabs()->SelectTab(0);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STREAM_TABS, 0), 0);
        ok &= Save(dlg, out.filePath(QStringLiteral("streams_tracks_ts.png")));
    }
    {
        CDialogStreamSelection dlg;
        dlg.SetStreams(Analyse(fixtures.filePath(QStringLiteral("mp4_h264_2aac.mp4"))));
        dlg.CreateModeless();
        dlg.move(40, 40);
        dlg.show();
        ok &= Save(dlg, out.filePath(QStringLiteral("streams_mp4.png")));
    }
    {
        // A long table: the list scrolls, one row disabled for editing, one excluded.
        StreamSelectionData data = Analyse(fixtures.filePath(QStringLiteral("ts_three_video.ts")));
        data.m_nFileType = MFT_MATROSKA;
        // Rows 0 and 1 become Audio 1 and 2; rows 2 and 3 become Subtitles 1 and 2, hence i - 1.
        for (int i = 0; i < 4; ++i) {
            tagSTREAMSELECTIONINFO r;
            r.nStreamType = i < 2 ? 1 : 2;
            r.strName = i < 2 ? QStringLiteral("Audio %1: AAC").arg(i + 1) : QStringLiteral("Subtitles %1: SubRip").arg(i - 1);
            r.strInfo = i < 2 ? QStringLiteral("2 ch, 48000 Hz") : QStringLiteral("English");
            data.m_Streams.push_back(r);
        }
        CDialogStreamSelection dlg;
        dlg.SetStreams(data);
        dlg.CreateModeless();
        dlg.move(40, 40);
        dlg.show();
        ok &= Save(dlg, out.filePath(QStringLiteral("streams_long.png")));
    }
    return ok ? 0 : 1;
}
