#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <cstring>

#include "app/VantorelApp.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vantorel %s\n", VANTOREL_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantorel"));
    theApp.ParseCommandLine();
    theApp.InitLanguage();
    QLabel window(QString::fromUtf16(kProductFullName));
    window.setWindowTitle(QString::fromUtf16(kProductFullName));
    window.resize(925, 572);
    window.show();
    return QApplication::exec();
}
