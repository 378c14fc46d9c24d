// The preview player's video window in its cases, one pane each, and a picture of them:
//   player_gallery FIXTURE_DIR output.png
// a 4:3 picture in a 16:9 pane, a 16:9 picture of non-square pixels in a 4:3 pane, the first
// one zoomed twice about the pane's centre, phone videos turned upright by their display
// matrix, and a subtitle cue over the picture.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QGridLayout>
#include <QVBoxLayout>
#include <memory>

#include "components/filters/PlayerFilters.h"
#include "core/ComponentFactory.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "platform/win/Wnd.h"
#include "player/MpegPlayer.h"
#include "platform/win/ProgramFonts.h"

namespace {

struct Case {
    const char* title;
    const char* file;
    QSize pane;
    double zoom;
    int subtitles = -1;            // the subtitle stream shown
    REFERENCE_TIME at = 10200000;  // frame 25: blocks 0, 3 and 4 white
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("player.png");
    SetComponentActivation([](REFCLSID clsid, REFIID iid, void** ppv) {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, iid, ppv);
    });
    RegisterQtRenderers();
    RegisterPlayerFilters();

    const Case cases[] = {
        {"4:3 in a 16:9 pane", "mp4_h264_2aac.mp4", {384, 216}, 1.0},
        {"16:9 (pixels 4:3 wide) in a 4:3 pane", "mp4_h264_anamorphic.mp4", {288, 216}, 1.0},
        {"zoom 2 about the centre", "mp4_h264_2aac.mp4", {384, 216}, 2.0},
        {"phone video, stored a quarter turned", "mov_h264_aac_rot270.mov", {288, 216}, 1.0},
        {"phone video, stored upside down", "mp4_h264_rot180.mp4", {288, 216}, 1.0},
        {"subtitles, paused on a cue", "mkv_h264_2aac_srt.mkv", {288, 216}, 1.0, 0, 16000000},
    };
    QWidget window;
    window.setWindowTitle(QStringLiteral("Video window"));
    auto* grid = new QGridLayout(&window);
    std::vector<std::unique_ptr<CMpegPlayerAdv>> players;
    std::vector<CWnd*> panes;
    for (const Case& c : cases) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(QString::fromLatin1(c.title)));
        auto* pane = new CWnd;
        pane->setFixedSize(c.pane);
        pane->setAutoFillBackground(true);
        pane->setPalette(QPalette(Qt::darkGray));
        column->addWidget(pane);
        column->addStretch();
        grid->addLayout(column, int(panes.size() / 3), int(panes.size() % 3));
        panes.push_back(pane);
    }
    window.show();
    int result = 1;
    QTimer::singleShot(100, [&] {
        for (size_t i = 0; i < std::size(cases); ++i) {
            auto player = std::make_unique<CMpegPlayerAdv>();
            player->ViewState().activeSubtitleStream = cases[i].subtitles;
            player->SetMediaFile(dir + QLatin1Char('/') + QString::fromLatin1(cases[i].file), QString(), nullptr);
            if (FAILED(player->CreateGraph())) {
                qWarning("cannot open %s", cases[i].file);
                continue;
            }
            player->AttachVideoWindow(OAHWND(panes[i]->GetSafeHwnd()), 0);
            player->SetZoom(cases[i].zoom, cases[i].pane.width() / 2, cases[i].pane.height() / 2);
            player->SetPosition(cases[i].at, 0);
            players.push_back(std::move(player));
        }
    });
    QTimer::singleShot(3000, [&] {  // every graph built and its picture shown
        QPixmap shot;
        if (QScreen* screen = window.screen(); screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
            shot = screen->grabWindow(window.winId());
        if (shot.isNull())
            shot = window.grab();
        result = shot.save(out) ? 0 : 1;
        for (auto& p : players)
            p->Stop(FALSE);
        app.quit();
    });
    app.exec();
    return result;
}
