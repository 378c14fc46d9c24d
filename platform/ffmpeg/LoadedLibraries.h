#pragma once
// The FFmpeg libraries this process has loaded, read from the dynamic linker's own list: the
// shared object each one was loaded from and the version it reports. Nothing is loaded to answer.
#include <QString>
#include <vector>

struct LoadedMediaLibrary {
    QString name;     // "libavformat", "libavcodec", ...
    QString version;  // "a.b.c" as the library reports it
    QString path;     // the shared object, symbolic links resolved
};

// In the order libavformat, libavcodec, libavutil, libswscale, libswresample; a library linked
// in statically (no shared object of its own) is left out.
std::vector<LoadedMediaLibrary> LoadedMediaLibraries();

// The file the program runs from (the kernel's link, not the name it was started by).
QString RunningProgramPath();
