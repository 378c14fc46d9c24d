#pragma once
// A look at a file that is to be read, that never waits on the file itself: a pipe or a device
// is never opened (opening a pipe waits for a writer, reading a device may never end). The
// look (stat) can still wait on a network folder that does not answer: the UI thread looks at
// the files a document names on a worker and waits a bounded time for the answer.
#include <QString>

// NoAnswer is never returned here: it is what a caller that gave up waiting counts a file as.
enum class FileProbe { Readable, Missing, NotRegular, Unreadable, NoAnswer };
FileProbe ProbeReadableFile(const QString& path);
