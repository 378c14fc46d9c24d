// Set Audio Silence given right after an open, while the silence component is still asked
// which of the file's audio streams can carry silence: the command waits for the answer, so a
// sound that cannot take silence gets the warning and keeps its fragments as they were.
#include <QRegularExpression>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/ViewControls.h"
#include "components/editengine/AudioSilenceComponent.h"
#include "components/editengine/ComponentRecords.h"
#include "components/editengine/EditEngineIds.h"
#include "components/editengine/EditEngineRegistration.h"
#include "components/editengine/ModuleConfigValues.h"
#include "core/ComponentFactory.h"
#include "platform/com/BStr.h"

namespace {

// Opens once; every question waiting for it is answered then.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    int asked = 0;
    void Open()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    int Asked()
    {
        std::lock_guard lock(mutex);
        return asked;
    }
};

// A stand-in for the silence component that holds its answer until the test opens the gate:
// how long the real one takes to read a file is not the test's to choose. The answer itself is
// the real component's.
class CHeldSilenceGenerator final : public editengine::CModuleConfigComponent {
public:
    explicit CHeldSilenceGenerator(std::shared_ptr<Gate> gate) : m_pGate(std::move(gate)) {}
    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override
    {
        if (!parameter || !value || *parameter != ASP_SilenceQuery)
            return S_OK;
        const auto* query = reinterpret_cast<const tagAUDIOSILENCEQUERY*>(value->pbVal);
        {
            std::unique_lock lock(m_pGate->mutex);
            ++m_pGate->asked;
            m_pGate->cv.wait(lock, [this] { return m_pGate->open; });
        }
        return CanSilenceAudioStream(query && query->bstrSource ? QStringFromBStr(query->bstrSource) : QString(),
                                     query ? query->nAudioStream : 0);
    }
    HRESULT GetValue(const GUID*, VARIANT*) override { return E_INVALIDARG; }
    HRESULT CommitChanges(VARIANT*) override { return S_OK; }

private:
    ~CHeldSilenceGenerator() override = default;
    std::shared_ptr<Gate> m_pGate;
};

struct SilenceCase {
    const char* name;
    const char* fixture;
    bool takesSilence;
};

class AudioSilenceRoad : public MainWindowTest, public ::testing::WithParamInterface<SilenceCase> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        UnregisterComponentFactory(CLSID_QVLSilenceGen);
        ASSERT_TRUE(RegisterComponentFactory(CLSID_QVLSilenceGen, QString(), QStringLiteral("held silence generator"),
                                             QString(), [gate = m_pGate]() -> IUnknown* {
                                                 return static_cast<IModuleConfig*>(new CHeldSilenceGenerator(gate));
                                             }));
    }
    void TearDown() override
    {
        m_pGate->Open();
        MainWindowTest::TearDown();
        // The real component for the other tests.
        UnregisterComponentFactory(CLSID_QVLSilenceGen);
        RegisterEditEngineComponent();
    }
    static int SilentFragments()
    {
        IQVLSliderCtrl* slider = View().ControlSet().Slider();
        int silent = 0;
        for (int32_t i = 0, n = slider->GetIntervalCount(); i < n; ++i) {
            tagSLIDERINTERVAL f;
            if (slider->GetInterval(i, f) && (f.flags & SLIDER_MARKER_AUDIO_SILENCE))
                ++silent;
        }
        return silent;
    }
    const std::shared_ptr<Gate> m_pGate = std::make_shared<Gate>();
};

TEST_P(AudioSilenceRoad, SilenceSetWhileTheComponentIsAskedFollowsItsAnswer)
{
    const SilenceCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(c.fixture)));
    MarkFragmentCut(10, 30);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_pGate->Asked() > 0; }, 10000)) << "the component is asked after the open";
    ASSERT_EQ(SilentFragments(), 0);

    QWidget* button = View().ControlSet().Get(IDC_AUDIO_SILENCE_BUTTON);
    ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(SilentFragments(), 0) << "nothing is set before the answer";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();

    m_pGate->Open();
    const QString warning = QStringLiteral("Audio silence feature is not supported for current audio format!");
    if (c.takesSilence) {
        EXPECT_TRUE(QTest::qWaitFor([] { return SilentFragments() == 1; }, 10000));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 10000)) << "the warning";
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(warning)) << boxes[0].toStdString();
        // The save checks' text: the format on the next line, then the sound's subtype.
        static const QRegularExpression shape(QStringLiteral("^[^\\n]+!\\nAudio format: \\S.* \\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"));
        EXPECT_TRUE(shape.match(boxes[0]).hasMatch()) << boxes[0].toStdString();
        EXPECT_EQ(SilentFragments(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sounds, AudioSilenceRoad,
                         ::testing::Values(SilenceCase {"Vorbis", "webm_vp8_vorbis.webm", false},
                                           SilenceCase {"Aac", "mp4_h264_2aac.mp4", true}),
                         [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

} // namespace
