// The checks before a save and an edit, as the user meets them: a warning carries its sign, and
// a file whose streams were never listed is not saved.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "controls/MessageBoxes.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "media/MediaTypeChecker.h"
#include "workspace/WorkspaceSaving.h"
#include "workspace/WorkspaceStreamChoice.h"

namespace {

class SaveChecksRoad : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The boxes as they stand on the screen: their text and the part left of the message.
        SetModalDialogHook([this](CDialog* d) {
            if (onDialog && !qobject_cast<CDlgSmallWnd*>(d))
                return onDialog(d);
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d)) {
                boxes << box->m_strMessageText;
                const QRect message = box->m_stMessage.geometry();
                signs << box->grab(QRect(QPoint(CDlgSmallWnd::GetBorderWidth() + 1, message.top()),
                                         QPoint(message.left() - 1, message.bottom())))
                             .toImage();
            }
            return qobject_cast<CDlgOK*>(d) ? int(IDOK) : yesNoAnswer;
        });
    }

    // How many pixels of the image are not the boxes' background.
    static int Drawn(const QImage& image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) != 0x313131u;
        return n;
    }

    QTemporaryDir out;
    QList<QImage> signs;
};

// Audio silence asked of a sound it cannot be set on: the warning carries its sign beside the
// message.
TEST_F(SaveChecksRoad, TheAudioSilenceWarningCarriesItsSign)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("webm_vp8_vorbis.webm"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("webm_vp8_vorbis.webm"))));
    MarkFragmentCut(10, 30);
    QWidget* button = View().ControlSet().Get(IDC_AUDIO_SILENCE_BUTTON);
    ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
    boxes.clear();
    signs.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 10000)) << "no warning";
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Audio silence feature is not supported"))) << boxes.front().toStdString();
    ASSERT_EQ(signs.size(), boxes.size());
    EXPECT_GT(Drawn(signs.front()), 50) << "the box shows no sign beside its message";
}

// The file's streams were never listed (its analysis found nothing): nothing is known to be
// kept, and the save stops after the name is chosen, writing nothing.
TEST_F(SaveChecksRoad, AFileWhoseStreamsWereNeverListedIsNotSaved)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    CWorkspaceStreamChoice& streams = *Parts()->StreamChoice();
    struct AnalyserBack {
        CWorkspaceStreamChoice& streams;
        CWorkspaceStreamChoice::Analyser analyser;
        ~AnalyserBack() { streams.SetAnalyser(analyser); }
    } back {streams, streams.GetAnalyser()};
    auto asked = std::make_shared<std::atomic<bool>>(false);
    streams.SetAnalyser([asked](const QString&, const std::atomic<bool>&) {
        *asked = true;
        return std::shared_ptr<CMediaTypeChecker>();
    });
    const QString copy = out.filePath(QStringLiteral("unlisted.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), copy));
    ASSERT_TRUE(OpenThroughMenu(copy));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(*asked); }, 20000));
    ASSERT_TRUE(WaitSettled());
    ASSERT_FALSE(mainroad::StreamsListed());

    const QString output = out.filePath(QStringLiteral("unlisted-saved.mp4"));
    saveAnswer = output;
    boxes.clear();
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Saving().IsEngineRunning(); }, 60000));
    EXPECT_TRUE(finished.isEmpty()) << "a run was made";
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

}  // namespace
