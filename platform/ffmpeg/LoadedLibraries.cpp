/*
 * Asks each FFmpeg library for its version, then finds the shared object it came from by matching
 * file names in the dynamic linker's list.
 */
#include "LoadedLibraries.h"

#include <QFileInfo>
#include <link.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

QString VersionText(unsigned v)
{
    // One byte each for minor and micro, major above them: 0x3B2564 gives "59.37.100".
    return QStringLiteral("%1.%2.%3").arg(AV_VERSION_MAJOR(v)).arg(AV_VERSION_MINOR(v)).arg(AV_VERSION_MICRO(v));
}

int CollectObject(dl_phdr_info* info, size_t, void* data)
{
    // The main program is listed with an empty name.
    if (info->dlpi_name && *info->dlpi_name)
        static_cast<std::vector<QString>*>(data)->push_back(QString::fromLocal8Bit(info->dlpi_name));
    // A nonzero result would end the walk early.
    return 0;
}

} // namespace

std::vector<LoadedMediaLibrary> LoadedMediaLibraries()
{
    std::vector<QString> objects;
    dl_iterate_phdr(&CollectObject, &objects);
    const struct {
        const char* name;
        unsigned version;
    } libraries[] = {
        {"libavformat", avformat_version()}, {"libavcodec", avcodec_version()}, {"libavutil", avutil_version()},
        {"libswscale", swscale_version()},   {"libswresample", swresample_version()},
    };
    std::vector<LoadedMediaLibrary> out;
    for (const auto& library : libraries) {
        const QString soname = QString::fromLatin1(library.name) + QStringLiteral(".so");
        for (const QString& object : objects) {
            const QString file = QFileInfo(object).fileName();
            // The dot keeps the match exact: "libavutil.so.57" passes, "libavutil.so-old" does
            // not.
            if (file != soname && !file.startsWith(soname + QLatin1Char('.')))
                continue;
            const QString real = QFileInfo(object).canonicalFilePath();
            // canonicalFilePath is empty once the file is gone from disk, so the linker's path
            // stands in.
            out.push_back({QString::fromLatin1(library.name), VersionText(library.version), real.isEmpty() ? object : real});
            break;
        }
    }
    return out;
}

QString RunningProgramPath()
{
    // Empty if the link cannot be resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
