// The join tool bar idle (two files listed) and during a join, saved as two pictures, each
// also shown three times enlarged below the real size:
//   joiner_bar_gallery IDLE.png JOINING.png
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "FakeJoinEngine.h"
#include "batch/JoinerBarDlg.h"
#include "batch/JointDialog.h"
#include "platform/win/Dialog.h"
#include "platform/win/ProgramFonts.h"
#include "dialogs/DialogProgress.h"

namespace {

// Fills in an analysis result by hand instead of opening a file; main passes paths in its
// temporary folder at which it creates nothing.
MediaAnalysisResult Clip(const QString& path)
{
    MediaAnalysisResult r;
    r.m_strPath = path;
    r.m_nFileType = MFT_MATROSKA;
    r.m_nVideoCount = 1;
    r.m_dwVideoFourCC = MakeFourCC('H', '2', '6', '4');
    r.m_nVideoWidth = 320;
    r.m_nVideoHeight = 240;
    r.m_rtDuration = 10'000'000;
    return r;
}

bool SaveBar(QWidget& bar, const QString& out)
{
    const QImage shot = bar.grab().toImage();
    // The width is three times the bar plus 8 on either side; the height is one real-size and one
    // tripled copy with three gaps of 8. A bar of 400 by 30 gives 1216 by 144, with the enlarged
    // copy from y 46 to 136.
    QImage picture(shot.width() * 3 + 16, shot.height() * 4 + 24, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x20, 0x20));
    QPainter p(&picture);
    p.drawImage(8, 8, shot);
    p.drawImage(QRect(8, shot.height() + 16, shot.width() * 3, shot.height() * 3), shot);
    p.end();
    return picture.save(out);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QString idleOut = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("joiner_bar_idle.png");
    const QString joiningOut = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("joiner_bar_joining.png");
    QTemporaryDir dir;
    // Declared ahead of the managers that get their engine factory from it, so it is destroyed
    // after them.
    FakeEngineFactory engines;

    CJointDialog idleManager, joiningManager;
    CJoinerBarDlg idleBar(&idleManager), joiningBar(&joiningManager);
    for (CJointDialog* manager : {&idleManager, &joiningManager}) {
        manager->SetEngineFactory(engines.Make());
        manager->CreateModeless();
        for (int i = 0; i < 2; ++i)
            manager->List().AddRow(CMediaTypeChecker(Clip(dir.filePath(QString("clip%1.mkv").arg(i)))), false);
    }
    idleBar.CreateModeless();
    joiningBar.CreateModeless();
    idleBar.move(100, 100);
    joiningBar.move(100, 200);
    idleBar.show();
    joiningBar.show();
    idleBar.UpdateButtons();

    joiningManager.SetOutputFile(dir.filePath(QStringLiteral("joined.mkv")));
    joiningManager.OnStartJoining();
    if (CDialogProgress* progress = joiningManager.GetProgress())
        progress->hide();
    // Refreshed once the join has been started, as the idle bar was once its rows were in.
    joiningBar.UpdateButtons();

    int result = 1;
    QTimer::singleShot(800, [&] {
        // The join must still be running after both pictures are saved; if it has ended by then,
        // the run returns 1 even though the pictures were written.
        result = SaveBar(idleBar, idleOut) && SaveBar(joiningBar, joiningOut) && joiningManager.IsJoining() ? 0 : 1;
        QCoreApplication::exit(0);  // not quit(): the bar, as the dialogs, keeps its window on a close request
    });
    app.exec();
    // Installed before the stop, so that a modal question raised by it is answered with IDNO and
    // does not wait for a user.
    SetModalDialogHook([](CDialog*) { return IDNO; });  // whatever the end of the run asks
    joiningManager.StopJoinAndWait();
    return result;
}
