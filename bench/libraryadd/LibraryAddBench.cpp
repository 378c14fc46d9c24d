// Adding files to the media library one add after another: each add analyses its file on the
// worker, admits it against the library's first file, makes its record and tile, and asks which
// tiles still need an index, as the add command does. The time of an add must not grow with the
// number of tiles already there.
// Usage: libraryadd_bench FILE [ADDS]   FILE is added ADDS times (default 1000) under links of
//                                        their own names; prints the mean time of an add around
//                                        the 1st, 100th and last add.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "components/filters/PlayerFilters.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/thumbnail/ThumbNail.h"
#include "app/MediaGraphComponents.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "workspace/VantorelAppView.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: libraryadd_bench FILE [ADDS]\n");
        return 2;
    }
    const QString source = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int adds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    UseMediaGraphForComponentActivation();
    RegisterPlayerFilters();
    RegisterQtRenderers();
    RegisterSliderComponent();
    RegisterThumbNailComponent();

    CVantorelAppView view;
    view.Options().SetSettingsStore(nullptr);
    view.resize(1280, 720);
    view.Create(nullptr, QRect(0, 0, 1280, 720), 0xE900);
    view.OnInitialUpdate();
    view.show();
    CMediaLibraryCtrlThumbnails* grid = view.Library().GetLibraryGrid();
    if (!grid) {
        std::fprintf(stderr, "no library grid\n");
        return 1;
    }
    const QString suffix = QFileInfo(source).suffix();
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(adds));
    for (int i = 0; i < adds; ++i) {
        const QString link = QDir(home.path()).filePath(QStringLiteral("take_%1.%2").arg(i).arg(suffix));
        QFile::link(source, link);
        QElapsedTimer timer;
        timer.start();
        // The add goes on in the event loop; its end hands the new tiles' positions over.
        std::vector<int> positions;
        QEventLoop loop;
        const bool started = view.Library().LibraryAdding().AppendFilesToMediaLibrary({MediaFileEntry {link, QString(), 2}}, false,
                                                                           [&](const std::vector<int>& p) {
                                                                               positions = p;
                                                                               loop.quit();
                                                                           });
        if (started)
            loop.exec();
        std::vector<int> need;
        grid->GetRequiredIndexationItems(need);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (positions.size() != 1) {
            std::fprintf(stderr, "add %d did not join the library\n", i + 1);
            return 1;
        }
    }
    // Mean over ten adds ending at the one named: one add alone is noisy.
    const auto around = [&ms](int last) {
        const int end = std::min<int>(last, static_cast<int>(ms.size()));
        const int begin = std::max(0, end - 10);
        double sum = 0;
        for (int i = begin; i < end; ++i)
            sum += ms[static_cast<size_t>(i)];
        return sum / std::max(1, end - begin);
    };
    std::printf("case=sequential_adds file=%s adds=%d tiles=%d add_ms_at_1=%.2f add_ms_at_100=%.2f add_ms_at_%d=%.2f\n",
                qPrintable(QFileInfo(source).fileName()), adds, grid->GetItemCount(), ms.front(), around(100), adds,
                around(adds));
    grid->RemoveAllItems(false);
    ClearMediaLibraryItems(view.Library().GetLibraryItems());
    return 0;
}
