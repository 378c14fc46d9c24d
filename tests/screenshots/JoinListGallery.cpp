// The join list with rows of several kinds of file, as a user sees it after adding them:
//   join_list_gallery OUT.png FIXTUREDIR
// A second row is selected, the output is named, and one clip has a subtitle file beside it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "batch/JoinListCtrl.h"
#include "media/ProfileParser.h"
#include "platform/win/ProgramFonts.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("join_list.png");
    const QDir fixtures(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("fixtures"));
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("holiday.mp4"));
    QFile::copy(fixtures.filePath(QStringLiteral("mp4_h264_2aac.mp4")), clip);
    QFile::copy(fixtures.filePath(QStringLiteral("subs.srt")), dir.filePath(QStringLiteral("holiday.srt")));
    QStringList files;
    for (const char* name : {"avi_mpeg4_mp3.avi", "asf_wmv2_wmav2.wmv", "mkv_h264_aac_srt.mkv", "flv_h264_aac.flv",
                             "audio_plain.mp3", "audio.wav", "wav_stereo.wav"})
        files << fixtures.filePath(QString::fromLatin1(name));
    files.insert(2, clip);

    CWnd window;
    window.setWindowTitle(QStringLiteral("Join list"));
    window.resize(1500, 260);
    auto* list = new CJoinListCtrl(&window);
    list->SetUp();
    list->setGeometry(window.rect());
    for (const QString& path : files) {
        HRESULT hr = S_OK;
        CMediaTypeChecker checker(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
        checker.ReleaseGraph();
        if (SUCCEEDED(hr))
            list->AddRow(checker, false);
    }
    list->SetOutputName(QDir::home().filePath(QStringLiteral("Videos/joined.avi")));
    list->SelectRow(1, true);
    window.show();
    int result = 1;
    QTimer::singleShot(800, [&] {
        result = window.grab().save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
