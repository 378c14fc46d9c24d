// The screenshot: the frame at the timeline cursor of a two-clip timeline, written as a JPEG
// file that decodes (by the ffmpeg tool) to the source's frame at that media time; its names,
// folders, question and errors.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ClipText.h"
#include "Fixtures.h"
#include "MediaOracle.h"
#include "RunHarness.h"
#include "components/slider/SliderControl.h"
#include "components/thumbnail/ThumbNail.h"
#include "saving/Screenshot.h"

using namespace engine;
using slider::CQVLSliderCtrl;

namespace {

constexpr int64_t S = 10'000'000;

// The picture's frame number, decoded independently of the thumbnail library.
int FrameNumberOfJpegFile(const QString& path)
{
    const DecodedVideo v = DecodeFrameNumbers(path);
    return v.frames.size() == 1 ? v.frames.front() : -1;
}

// The frame the source shows at a media time, decoded independently.
int SourceFrameAt(const QString& path, int64_t t)
{
    const DecodedVideo v = DecodeFrameNumbers(path);
    int shown = -1;
    for (size_t i = 0; i < v.frames.size(); ++i)
        if (llround(v.times[i] * 1e7) <= t)
            shown = v.frames[i];
    return shown;
}

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterThumbNailComponent();
        slider = ComPtr<CQVLSliderCtrl>::Attach(new CQVLSliderCtrl());
        slider->SetWaveformShown(FALSE);
    }
    ScreenshotResult Shoot(const ScreenshotSource& source, const ScreenshotSettings& settings, int32_t& counter)
    {
        CScreenshot shot(&owner);
        QSignalSpy done(&shot, &CScreenshot::finished);
        EXPECT_TRUE(shot.Take(source, settings, counter));
        EXPECT_TRUE(done.wait(30000));
        return done.isEmpty() ? ScreenshotResult {} : done.takeFirst().at(0).value<ScreenshotResult>();
    }

    CWnd owner;
    QTemporaryDir dir;
    ComPtr<CQVLSliderCtrl> slider;
    BoxRecorder boxes;
};

TEST_F(ScreenshotTest, TheFrameOfTheClipUnderTheCursor)
{
    const QString first = FixturePath("mp4_h264_2aac.mp4");
    const QString second = FixturePath("avi_mpeg4_mp3.avi");
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    // 0-6 s of the first file, then 2-10 s of the second.
    ASSERT_TRUE(slider->SetTimelineXml(ClipsText({{first, 0, 6 * S}, {second, 2 * S, 10 * S}}), FALSE));
    const struct {
        int64_t cursor;
        QString file;
        int64_t media;
    } rows[] = {{S + S / 2, first, S + S / 2}, {7 * S + 2 * S / 25, second, 3 * S + 2 * S / 25}};
    int32_t counter = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cursor);
        slider->SetCursorTime(row.cursor);
        const ScreenshotSource src = ScreenshotAt(*slider, first);
        EXPECT_EQ(src.file, row.file);
        EXPECT_EQ(src.position, row.media);
        ScreenshotSettings settings;
        settings.folder = dir.path();  // no separator at its end
        settings.mask = QStringLiteral("shot_[n:2]");
        const ScreenshotResult r = Shoot(src, settings, counter);
        ASSERT_EQ(r.outcome, ScreenshotResult::Outcome::Written) << r.error.toStdString();
        EXPECT_EQ(QFileInfo(r.path).absolutePath(), dir.path());
        const int expected = SourceFrameAt(row.file, row.media);
        EXPECT_GT(expected, 0);
        EXPECT_EQ(FrameNumberOfJpegFile(r.path), expected);
    }
    EXPECT_EQ(counter, 3);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("shot_01.jpeg"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("shot_02.jpeg"))));
}

TEST_F(ScreenshotTest, NamesFoldersQuestionAndErrors)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    ScreenshotSource src;
    src.file = FixturePath("mp4_h264_2aac.mp4");
    src.position = 2 * S;
    // The pictures folder stands in where the choice names none.
    const QString pictures = dir.filePath(QStringLiteral("pics"));
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    {
        QFile f(dir.filePath(QStringLiteral("config/user-dirs.dirs")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\n").arg(pictures).toUtf8());
    }
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString productPictures = pictures + QStringLiteral("/Tesmark/Lumett Ruruz Ovidezuv/");
    ScreenshotSettings noOutput;
    noOutput.folder = QStringLiteral("use_output_dir");
    EXPECT_EQ(GetScreenshotFolder(noOutput), productPictures);
    EXPECT_TRUE(QFileInfo(productPictures).isDir());
    ScreenshotSettings withOutput = noOutput;
    withOutput.outputFileName = dir.filePath(QStringLiteral("out/film.mp4"));
    EXPECT_EQ(GetScreenshotFolder(withOutput), dir.filePath(QStringLiteral("out/")));
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);

    // Existing counter names are passed over.
    ScreenshotSettings settings;
    settings.folder = dir.path() + QLatin1Char('/');
    settings.mask = QStringLiteral("[source]_[n:1]");
    settings.inputFileName = QStringLiteral("/m/clip.mp4");
    for (const char* taken : {"clip_1.jpeg", "clip_2.jpeg"}) {
        QFile f(dir.filePath(QLatin1String(taken)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int32_t counter = 1;
    ScreenshotResult r = Shoot(src, settings, counter);
    EXPECT_EQ(r.outcome, ScreenshotResult::Outcome::Written);
    EXPECT_EQ(r.path, dir.filePath(QStringLiteral("clip_3.jpeg")));
    EXPECT_EQ(counter, 4);
    EXPECT_TRUE(boxes.texts.isEmpty());

    // A name without a counter asks before replacing; No leaves the file and reports no write.
    settings.mask = QStringLiteral("fixed");
    {
        QFile f(dir.filePath(QStringLiteral("fixed.jpeg")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    boxes.answer = IDNO;
    r = Shoot(src, settings, counter);
    EXPECT_EQ(r.outcome, ScreenshotResult::Outcome::Declined);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().contains(QLatin1String("fixed.jpeg already exists!")));
    QFile kept(dir.filePath(QStringLiteral("fixed.jpeg")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));

    // A folder that cannot be written is reported, and no file is claimed.
    boxes.texts.clear();
    settings.folder = QStringLiteral("/proc/no-such-folder");
    r = Shoot(src, settings, counter);
    EXPECT_EQ(r.outcome, ScreenshotResult::Outcome::WriteFailed);
    EXPECT_TRUE(boxes.texts.isEmpty()) << "the window tells it, once";
    EXPECT_TRUE(r.message.contains(QLatin1String("/proc/no-such-folder/fixed.jpeg"))) << r.message.toStdString();

    // No picture: nothing written, nothing asked, the counter unchanged.
    boxes.texts.clear();
    src.file = dir.filePath(QStringLiteral("missing.mp4"));
    const int32_t before = counter;
    r = Shoot(src, settings, counter);
    EXPECT_EQ(r.outcome, ScreenshotResult::Outcome::NoPicture);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(counter, before);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// The replace question comes before any work: a No is a No even for a source that could not
// have given a picture, and the counter moves past the name asked about.
TEST_F(ScreenshotTest, TheReplaceQuestionComesBeforeThePicture)
{
    ScreenshotSource src;
    src.file = dir.filePath(QStringLiteral("missing.mp4"));
    ScreenshotSettings settings;
    settings.folder = dir.path();
    settings.mask = QStringLiteral("taken_1");
    int32_t counter = 1;
    QFile taken(dir.filePath(QStringLiteral("taken_1.jpeg")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    boxes.answer = IDNO;
    const ScreenshotResult r = Shoot(src, settings, counter);
    EXPECT_EQ(r.outcome, ScreenshotResult::Outcome::Declined);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().contains(QLatin1String("taken_1.jpeg already exists!")));
    EXPECT_EQ(counter, 2);
}

TEST_F(ScreenshotTest, APhoneVideoIsSavedUpright)
{
    // Stored turned, with the display matrix that turns it back: upright, a red square stands
    // in the top left corner above the frame number.
    for (const char* file : {"mov_h264_aac_rot270.mov", "mp4_h264_rot90.mp4", "mp4_h264_rot180.mp4"}) {
        SCOPED_TRACE(file);
        VANTOREL_REQUIRE_FIXTURE(file);
        ScreenshotSource src;
        src.file = FixturePath(file);
        src.position = 30 * S / 25 + S / 50;  // inside frame 30
        ScreenshotSettings settings;
        settings.folder = dir.path();
        settings.mask = QStringLiteral("phone_[n:2]");
        int32_t counter = 1;
        QFile::remove(dir.filePath(QStringLiteral("phone_01.jpeg")));
        const ScreenshotResult r = Shoot(src, settings, counter);
        ASSERT_EQ(r.outcome, ScreenshotResult::Outcome::Written) << r.error.toStdString();
        const QImage shot(r.path);
        ASSERT_EQ(shot.size(), QSize(320, 240));
        const auto red = [&](int x, int y) {
            const QRgb c = shot.pixel(x, y);
            return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
        };
        EXPECT_TRUE(red(20, 20));
        EXPECT_FALSE(red(300, 20) || red(20, 220) || red(300, 220));
        EXPECT_EQ(FrameNumberOfJpegFile(r.path), 30);
    }
}

} // namespace
