/*
 * Takes a still picture of the frame at the timeline cursor and writes it as a JPEG. ScreenshotAt
 * turns the cursor into a file and a position, and Take settles the file name on the calling
 * thread before it posts MakePicture to the worker. The worker's bytes come back to OnPicture,
 * which writes the file and emits finished. Between Take and OnPicture the chosen path, the next
 * counter value and a pointer to the caller's counter wait in members, so one picture is made at a
 * time and m_bBusy guards them.
 */
#include "Screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "components/slider/QVLSliderCtrl.h"
#include "components/thumbnail/ThumbNail.h"
#include "controls/MessageBoxes.h"
#include "core/OutputNameTemplate.h"
#include "core/XMLLangTable.h"
#include "platform/shell/ShellFolders.h"

namespace engine {

namespace {

// {1110034E-9D23-4EB6-B637-022140478491}
constexpr GUID GUID_QVLComponents = {0x1110034E, 0x9D23, 0x4EB6, {0xB6, 0x37, 0x02, 0x21, 0x40, 0x47, 0x84, 0x91}};

// Only "/" is recognised as an ending, so callers convert native separators first, as
// GetScreenshotFolder does.
QString WithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Made on the worker: the library's picture bytes, copied before its buffer goes back.
QByteArray MakePicture(const ScreenshotSource& source, const QString& profile, QString& error)
{
    // Once the instance exists, success and failure both run down to the single release at the
    // end, so a return added in between must release it too.
    TNInstance tn = TNCreateNewInstance();
    if (!tn) {
        error = QStringLiteral("The thumbnail library is not available.");
        return {};
    }
    TNSetSilentPathVars(tn, profile, GUID_QVLComponents, 1);
    TNSetFileName(tn, source.file, source.fileType);
    if (source.videoStream >= 0)
        TNSetActiveVStream(tn, source.videoStream);
    TNSetIndexFileName(tn, source.indexFile);
    TNSetNavigateToInterlacedFieldsAVC(tn, source.interlacedFields ? 1 : 0);
    TNRestoreScreenShootGraph(tn);
    TNSetMode(tn, TN_MODE_JPEG);
    BITMAPINFOHEADER header {};
    uint32_t count = 0;
    QByteArray jpeg;
    // count is the length of the encoded picture in bytes. QByteArray makes a deep copy here, so
    // the buffer can be handed back to the library at once.
    if (uint8_t* buffer = TNScreenShot(tn, source.position, &header, &count)) {
        jpeg = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(count));
        TNFreeImageBuffer(tn, buffer);
    } else {
        // The error text is taken from the instance, so it has to be read before the release
        // below.
        error = tn->LastError();
    }
    TNReleaseInstance(tn);
    return jpeg;
}

} // namespace

// Fills in file, index file and position only. Media type, video stream and the interlaced flag
// keep their defaults, and a caller that knows better sets them before Take.
ScreenshotSource ScreenshotAt(IQVLSliderCtrl& slider, const QString& mainFile)
{
    ScreenshotSource s;
    // The picture the timeline shows at the cursor, in the file of the clip it comes from.
    const tagSLIDERSOURCEPLACE place = slider.GetSourcePlace(slider.GetCursorTime());
    s.position = place.source;
    s.file = mainFile;
    const QVL_TimeLine timeline = slider.ExportTimeline();
    // With no record under the cursor or no clips, the main file stays the source and place.source
    // is still the position.
    if (place.record < 0 || timeline.groups.empty() || timeline.groups.front().tracks.empty())
        return s;
    const std::vector<QVL_TimeLineClip>& clips = timeline.groups.front().tracks.front().clips;
    // A clip without a source name also falls back to the main file, and then the index name stays
    // empty as well.
    if (size_t(place.record) < clips.size() && !clips[size_t(place.record)].src.isEmpty()) {
        s.file = clips[size_t(place.record)].src;
        s.indexFile = clips[size_t(place.record)].index;
    }
    return s;
}

// The folder setting holds either one of two keywords or a literal path. "user_pictures_dir", and
// "use_output_dir" without an output name, leave folder empty and so end in the default folder,
// the one folder created here.
QString GetScreenshotFolder(const ScreenshotSettings& settings)
{
    QString folder;
    if (settings.folder == QLatin1String("use_output_dir")) {
        if (!settings.outputFileName.isEmpty())
            folder = QFileInfo(settings.outputFileName).absolutePath();
    } else if (settings.folder != QLatin1String("user_pictures_dir")) {
        folder = settings.folder;
    }
    if (folder.isEmpty()) {
        folder = GetPicturesFolder() + QStringLiteral("/Tesmark/Lumett Ruruz Ovidezuv");
        QDir().mkpath(folder);
    }
    return WithSeparator(QDir::fromNativeSeparators(folder));
}

CScreenshot::CScreenshot(CWnd* owner, QObject* parent) : QObject(parent), m_pOwner(owner)
{
    // Queued signal connections need the result type known to Qt's meta-type system.
    qRegisterMetaType<engine::ScreenshotResult>();
}

CScreenshot::~CScreenshot() = default;

namespace {

// The picture's file name; counter moves on past every name the mask makes that is taken.
QString PictureName(const ScreenshotSettings& settings, int32_t& counter)
{
    const QString folder = GetScreenshotFolder(settings);
    const COutputNameParams base(QFileInfo(settings.inputFileName).completeBaseName(), 0);
    QString path;
    // The body runs at least once, so the counter advances even for a mask without a counter
    // token. With a token, counter 5 and the names for 5 and 6 taken, it tries 5, 6 and 7 and
    // leaves the counter at 8. Without a token the first name stands, and Take asks about
    // replacing it.
    do {
        COutputNameParams params(base.m_strName, counter++);
        QString name = ExpandOutputNameTemplate(settings.mask, params);
        if (name.isEmpty())
            name = base.m_strName.isEmpty() ? QStringLiteral("screenshot") : base.m_strName;
        path = folder + name + QStringLiteral(".jpeg");
    } while (HasCounterToken(settings.mask) && QFileInfo::exists(path));
    return path;
}

} // namespace

bool CScreenshot::Take(const ScreenshotSource& source, const ScreenshotSettings& settings, int32_t& counter)
{
    // A refused call emits no finished signal; the return value is the sole notice.
    if (m_bBusy)
        return false;
    // Names are tried on a copy, so the caller's counter stays as it was if no picture comes back.
    int32_t next = counter;
    const QString path = PictureName(settings, next);
    if (QFileInfo::exists(path)) {
        CDlgYesNo ask(m_pOwner);
        ask.m_strMessageText = QFileInfo(path).fileName() + QLatin1Char(' ')
                               + Lang("spl_wr_already_exists", "already exists!") + QStringLiteral("\n ")
                               + Lang("spl_question_replace", "Do you want to replace it?");
        ask.m_strCaption = kCaptionLong;
        if (ask.DoModal() != IDYES) {
            counter = next;
            ScreenshotResult result;
            result.outcome = ScreenshotResult::Outcome::Declined;
            result.path = path;
            // As every end of a picture: after Take has returned.
            QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
            return true;
        }
    }
    m_bBusy = true;
    m_strPath = path;
    m_nNextCounter = next;
    // The address is kept until OnPicture runs, so the caller's counter must outlive the job.
    m_pCounter = &counter;
    // The worker's function captures copies of the source and the profile and not this, so it
    // touches no member while the UI thread goes on.
    m_worker.PostFor(
        this, [source, profile = settings.profile](const std::atomic<bool>&) {
            Picture picture;
            picture.jpeg = MakePicture(source, profile, picture.error);
            return picture;
        },
        [this](const Picture& picture) { OnPicture(picture); });
    return true;
}

void CScreenshot::OnPicture(const Picture& picture)
{
    // Cleared before any signal goes out, so a slot on finished can start the next picture
    // straight away.
    m_bBusy = false;
    ScreenshotResult result;
    // No bytes means no picture: the outcome keeps its default NoPicture, and the counter is not
    // moved.
    if (picture.jpeg.isEmpty()) {
        result.error = picture.error;
        emit finished(result);
        return;
    }
    *m_pCounter = m_nNextCounter;
    const QString path = m_strPath;
    const QByteArray& jpeg = picture.jpeg;
    result.path = path;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing picture of that name intact. The counter has already moved by then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        result.outcome = ScreenshotResult::Outcome::WriteFailed;
        result.error = file.errorString();
        result.message = Lang("spl_err_cant_write_screenshot", "Cannot write the picture file") + QLatin1Char(' ')
                         + QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString();
        result.caption = kCaptionLong;
        emit finished(result);
        return;
    }
    result.outcome = ScreenshotResult::Outcome::Written;
    emit finished(result);
}

} // namespace engine
