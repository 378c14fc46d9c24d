// Rendering a file ends in the Qt video renderer and the audio renderer: frames reach the
// widget in the owner's window, audio is paced by the clock when there is no sound device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <thread>

#include "Fixtures.h"
#include "GraphHelpers.h"
#include "ToolProcess.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "platform/win/Wnd.h"

namespace {

constexpr UINT kGraphNotify = 0x8000 + 13;  // an application message

int FrameNumberOfImage(const QImage& img)
{
    int n = 0;
    for (int k = 0; k < 16; ++k)
        if (qGray(img.pixel(k * 20 + 10, 60)) >= 128)
            n |= 1 << k;
    return n;
}

template <class T>
ComPtr<T> FindRenderer(IGraphBuilder* g, const char16_t* name, REFIID iid)
{
    ComPtr<IBaseFilter> f;
    ComPtr<T> out;
    if (SUCCEEDED(g->FindFilterByName(name, f.GetAddressOf())))
        f.As(iid, out);
    return out;
}

TEST(QtRenderers, RenderFilePlaysToTheStopPositionIntoTheWidgetOfTheOwnerWindow)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    RegisterQtRenderers();
    ComPtr<IGraphBuilder> g = NewGraph();
    ASSERT_EQ(g->RenderFile(ToU16(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))).c_str(), nullptr), S_OK);
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(g.As(IID_IVideoWindow, window), S_OK);
    ComPtr<IBasicAudio> audio;
    ASSERT_EQ(g.As(IID_IBasicAudio, audio), S_OK);
    EXPECT_EQ(audio->put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(audio->put_Volume(-3000), S_OK);
    LONG volume = 0;
    audio->get_Volume(&volume);
    EXPECT_EQ(volume, -3000);

    class COwner final : public CWnd {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == kGraphNotify && lParam == 77)
                ++notified;
            return CWnd::WindowProc(message, wParam, lParam);
        }
        int notified = 0;
    } owner;
    owner.resize(400, 300);
    owner.show();
    ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(owner.GetSafeHwnd())), S_OK);
    ASSERT_EQ(window->SetWindowPosition(10, 20, 160, 120), S_OK);
    ComPtr<IBaseFilter> videoFilter;
    ASSERT_EQ(g->FindFilterByName(u"Video Renderer", videoFilter.GetAddressOf()), S_OK);
    auto* video = static_cast<CVideoRenderer*>(videoFilter.Get());

    ComPtr<IMediaSeeking> seek;
    g.As(IID_IMediaSeeking, seek);
    LONGLONG start = 0, stop = 6000000;  // 0.6 s: frames 0..14
    seek->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    ComPtr<IMediaControl> mc;
    g.As(IID_IMediaControl, mc);
    ComPtr<IMediaEventEx> ev;
    g.As(IID_IMediaEventEx, ev);
    ev->SetNotifyWindow(reinterpret_cast<OAHWND>(owner.GetSafeHwnd()), LONG(kGraphNotify), 77);
    ASSERT_EQ(mc->Run(), S_OK);
    LONG code = 0;
    for (int i = 0; i < 200 && ev->WaitForCompletion(50, &code) == E_ABORT; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(code, EC_COMPLETE);
    QCoreApplication::processEvents();
    const QImage last = video->LastFrame();
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(last.size(), QSize(320, 240));
    EXPECT_EQ(FrameNumberOfImage(last), 14);
    QPointer<CVideoWidget> widget = video->Widget();
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->parentWidget(), &owner);
    EXPECT_EQ(widget->geometry(), QRect(10, 20, 160, 120));
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(widget->Frame()) == 14; }, 10000));
    ComPtr<IBaseFilter> audioFilter;
    ASSERT_EQ(g->FindFilterByName(u"Default DirectSound Device", audioFilter.GetAddressOf()), S_OK);
    EXPECT_GT(static_cast<CAudioRenderer*>(audioFilter.Get())->BytesRendered(), 0);
    // The completion was also posted to the window set for notices.
    EXPECT_TRUE(QTest::qWaitFor([&] { return owner.notified > 0; }, 10000));
    mc->Stop();
}

// Paused, the cue is shown and let go: the decoder goes on to the next picture, which waits in
// the renderer unseen, so the run that follows starts with decoding under way.
TEST(QtRenderers, APausedRendererShowsTheCueAndHoldsTheNextPictureUnseen)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    RegisterQtRenderers();
    ComPtr<IGraphBuilder> g = NewGraph();
    ASSERT_EQ(g->RenderFile(ToU16(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))).c_str(), nullptr), S_OK);
    ComPtr<IBaseFilter> videoFilter;
    ASSERT_EQ(g->FindFilterByName(u"Video Renderer", videoFilter.GetAddressOf()), S_OK);
    auto* video = static_cast<CVideoRenderer*>(videoFilter.Get());
    ComPtr<IMediaControl> mc;
    g.As(IID_IMediaControl, mc);
    ASSERT_TRUE(SUCCEEDED(mc->Pause()));
    OAFilterState fs;
    ASSERT_EQ(mc->GetState(10000, &fs), S_OK);
    EXPECT_TRUE(video->WaitReadyToRun(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(video->RenderedCount(), 1);
    EXPECT_EQ(FrameNumberOfImage(video->LastFrame()), 0);
    mc->Stop();
}

// The renderer shows a bottom-up bitmap from the sample's own memory: the drawing turns it over,
// and the picture handed out is upright.
TEST(QtRenderers, ABottomUpPictureIsDrawnAndHandedOutUpright)
{
    QImage stored(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            stored.setPixel(x, y, y < 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));  // memory: red rows first
    CVideoWidget widget;
    widget.resize(80, 80);
    widget.SetFrame(stored, {}, true);
    const QImage shown = widget.grab().toImage();
    EXPECT_EQ(shown.pixel(40, 10), qRgb(0, 0, 255)) << "the last rows in memory are the top of the picture";
    EXPECT_EQ(shown.pixel(40, 70), qRgb(255, 0, 0));
    const QImage upright = widget.Frame();
    EXPECT_EQ(upright.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(upright.pixel(0, 7), qRgb(255, 0, 0));
    widget.SetFrame(stored);
    EXPECT_EQ(widget.grab().toImage().pixel(40, 10), qRgb(255, 0, 0)) << "a top-down picture as it is";
}

TEST(QtRenderers, StreamsWithoutARendererLeaveAPartialRender)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    RegisterQtRenderers();
    ComPtr<IGraphBuilder> g = NewGraph();
    EXPECT_EQ(g->RenderFile(ToU16(FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv"))).c_str(), nullptr), VFW_S_PARTIAL_RENDER);
    ComPtr<IBaseFilter> f;
    EXPECT_EQ(g->FindFilterByName(u"Video Renderer", f.GetAddressOf()), S_OK);
    EXPECT_EQ(g->FindFilterByName(u"Default DirectSound Device", f.GetAddressOf()), S_OK);
}

constexpr const char* kEndingChildVariable = "VANTOREL_RENDERER_ENDING_CHILD";

// A renderer told to show before it has an owner waits for the owner: shown as a window of its
// own it took the activation, and so the keys, from the window the user works in (under load
// the second camera's picture came up so while the main window had just been given the focus).
TEST(QtRenderers, APictureShownBeforeItsOwnerWaitsForItAndLeavesTheActiveWindowActive)
{
    CWnd owner;
    owner.resize(200, 100);
    owner.show();
    QApplication::setActiveWindow(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    auto renderer = ComPtr<CVideoRenderer>::Attach(new CVideoRenderer(CLSID_VideoRenderer));
    QPointer<CVideoWidget> widget = renderer->Widget();
    ASSERT_TRUE(widget);
    ASSERT_EQ(renderer->put_Visible(OATRUE), S_OK);
    // What the window system answers to the show (an activation) is handled before the owner comes.
    QCoreApplication::processEvents();
    ASSERT_EQ(renderer->put_Owner(reinterpret_cast<OAHWND>(owner.GetSafeHwnd())), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget && widget->isVisible() && widget->parentWidget() == &owner; }, 5000));
    EXPECT_EQ(QApplication::activeWindow(), &owner);
    renderer->put_Visible(OAFALSE);
}

// The program of the next test's child: the last hold on a video renderer is a window change
// queued to the UI thread, still waiting when the program ends.
TEST(QtRenderers, EndingChild)
{
    if (qEnvironmentVariableIsEmpty(kEndingChildVariable))
        GTEST_SKIP() << "run by the program-end test only";
    auto renderer = ComPtr<CVideoRenderer>::Attach(new CVideoRenderer(CLSID_VideoRenderer));
    ASSERT_TRUE(renderer->Widget());
    std::thread([&] { renderer->put_Visible(OAFALSE); }).join();
    renderer.Reset();
}

TEST(QtRenderers, AProgramEndingWhileAQueuedCallHoldsTheRendererEnds)
{
    qputenv(kEndingChildVariable, "1");
    CToolProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QtRenderers.EndingChild")});
    qunsetenv(kEndingChildVariable);
    ASSERT_TRUE(child.waitForFinished(60000)) << "the child did not end";
    const QByteArray said = child.readAllStandardOutput();
    EXPECT_TRUE(said.contains("[       OK ] QtRenderers.EndingChild")) << said.constData();
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
}

} // namespace
