// Shows the progress window in three kinds of run and saves one picture of them:
//   progress_gallery OUT.png
// A save at 37 % with details collapsed, a batch run of a named list with every line, a per-fragment run, then
// the question before a save with a batch queue and the count-down at the end of a run.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <memory>
#include <vector>

#include "dialogs/DialogProgress.h"
#include "dialogs/RunDialogs.h"
#include "platform/win/ProgramFonts.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("progress.png");
    std::vector<std::unique_ptr<CDialogProgress>> windows;
    auto add = [&](int kind, bool details, int total) {
        auto w = std::make_unique<CDialogProgress>();
        w->ShowModeless();
        w->StartOperation(kind);
        w->SetDetailsCollapsed(!details);
        w->SetTotalProgress(total);
        w->SetTaskIndex(1);
        w->SetTaskCount(3);
        w->SetInputIndex(0);
        w->SetInputCount(2);
        w->SetInputProgress(64);
        w->SetOutputIndex(2);
        w->SetOutputCount(4);
        w->SetOutputProgress(21);
        w->SetInputFileText(QStringLiteral("holiday_2019.mkv"));
        w->SetOutputFileText(QStringLiteral("holiday_2019_0003.mkv"));
        w->show();
        w->move(40, 40 + int(windows.size()) * 20);
        windows.push_back(std::move(w));
    };
    add(3, false, 37);
    add(4, true, 58);
    windows.back()->SetBatchListName(QStringLiteral("/home/user/Videos/Holiday/holiday_cuts_for_the_family.xtl"));
    add(14, true, 80);
    CDialogAskBeforeTrim ask;
    ask.SetTaskCount(3);
    ask.CreateModeless();
    ask.show();
    CDialogCloseAfter closeAfter;
    closeAfter.SetText(QStringLiteral("Operation was completed successfully"));
    closeAfter.CreateModeless();
    closeAfter.show();
    const std::vector<QWidget*> extra {&ask, &closeAfter};
    int result = 1;
    QTimer::singleShot(1300, [&] {
        int height = 0, width = 0;
        std::vector<QWidget*> all;
        for (auto& w : windows) {
            w->RefreshLines();
            all.push_back(w.get());
        }
        all.insert(all.end(), extra.begin(), extra.end());
        for (QWidget* w : all) {
            height += w->height() + 10;
            width = std::max(width, w->width());
        }
        QImage sheet(width + 20, height + 10, QImage::Format_RGB32);
        sheet.fill(QColor(0x20, 0x20, 0x20));
        QPainter p(&sheet);
        int y = 10;
        for (QWidget* w : all) {
            p.drawPixmap(10, y, w->grab());
            y += w->height() + 10;
        }
        p.end();
        result = sheet.save(out) ? 0 : 1;
        QCoreApplication::exit(0);  // a dialog refuses the close that quit() asks for
    });
    app.exec();
    return result;
}
