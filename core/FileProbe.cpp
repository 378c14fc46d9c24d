#include "FileProbe.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileProbe ProbeReadableFile(const QString& path)
{
    if (path.isEmpty())
        return FileProbe::Missing;
    const QByteArray local = QFile::encodeName(path);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? FileProbe::Missing : FileProbe::Unreadable;
    if (!S_ISREG(st.st_mode))
        return FileProbe::NotRegular;
    // Regular: the open returns at once; it only tells whether the file may be read.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileProbe::Unreadable;
    ::close(fd);
    return FileProbe::Readable;
}
