#pragma once
// The screenshot of the frame at the timeline cursor: the clip under the cursor names the file
// and the media time, the thumbnail library makes a complete JPEG of that frame on a worker
// thread, and the picture is written under the name the screenshot settings give.
//
//     auto* shot = new engine::CScreenshot(viewWindow, this);
//     connect(shot, &engine::CScreenshot::finished, this, &View::OnScreenshotDone);
//     shot->Take(engine::ScreenshotAt(*slider, player), settings, counter);
//
// The name is chosen, and a file of that name asked about, before the picture is made: a No
// costs no work. finished comes back on the UI thread, also after a No; only Outcome::Written
// means a file now exists (the view then enables "Browse screenshot" and shows the notice when
// the option is on).
#include <QObject>
#include <QString>

#include "core/JobThread.h"

struct IQVLSliderCtrl;
class CWnd;

namespace engine {

struct ScreenshotSource {
    QString file;
    QString indexFile;
    int32_t fileType = 0;     // the file's media type
    int32_t videoStream = -1; // -1 the library's choice
    bool interlacedFields = false;
    int64_t position = 0;     // media time in the file, 100-ns units
};

// The source file and media time of the clip under the slider's cursor; file is mainFile when
// the timeline has no clips of its own.
ScreenshotSource ScreenshotAt(IQVLSliderCtrl& slider, const QString& mainFile);

struct ScreenshotSettings {
    QString folder = QStringLiteral("user_pictures_dir");  // "ScreenshotFilePath"
    QString mask = QStringLiteral("[time]");               // "ScreenshotsFileNameMask"
    QString outputFileName;   // the save commands' output name, for "use_output_dir"
    QString inputFileName;    // names the picture through the mask
    QString profile;          // the engine profile string
};

// The folder the pictures go to, ending in "/". The pictures folder of the product when the
// choice gives no folder (no output name yet).
QString GetScreenshotFolder(const ScreenshotSettings& settings);

struct ScreenshotResult {
    enum class Outcome { NoPicture, Written, Declined, WriteFailed };
    Outcome outcome = Outcome::NoPicture;
    QString path;    // the picture file tried
    QString error;   // why no picture was made or written
    QString message; // what the user is told of a failed write, and its box's caption
    QString caption;
};

class CScreenshot : public QObject {
    Q_OBJECT
public:
    CScreenshot(CWnd* owner, QObject* parent = nullptr);
    ~CScreenshot() override;

    // Starts the picture of source; false while one is still being made. counter is the
    // screenshot counter, advanced once for every name tried when the picture is back or the
    // replacement declined.
    bool Take(const ScreenshotSource& source, const ScreenshotSettings& settings, int32_t& counter);
    bool IsBusy() const { return m_bBusy; }

signals:
    void finished(const engine::ScreenshotResult& result);

private:
    struct Picture {
        QByteArray jpeg;
        QString error;
    };
    void OnPicture(const Picture& picture);

    CWnd* m_pOwner;
    bool m_bBusy = false;
    QString m_strPath;           // the name chosen for the picture being made
    int32_t m_nNextCounter = 0;  // the counter once that picture is written
    int32_t* m_pCounter = nullptr;
    CJobThread m_worker;         // last: joined before the rest goes
};

} // namespace engine

Q_DECLARE_METATYPE(engine::ScreenshotResult)
