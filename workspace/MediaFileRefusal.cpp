/*
 * Tells why a media file is refused and words that reason for the user. The probe tries the file
 * with the system and can yield only None, NoAccess or CannotRead; the other reasons must come
 * from the caller. A full message joins the headline, the path and the reason's text. The message
 * for a cut-off file stands apart and takes two lengths instead of a reason. No state is kept
 * between calls.
 */
#include "MediaFileRefusal.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/TimeFormat.h"
#include "core/XMLLangTable.h"

namespace {

}  // namespace

MediaFileRefusal MediaFileReadRefusal(const QString& path)
{
    // A real open is the test, so whatever the system checks on the way counts, the folders above
    // the file included. O_CLOEXEC keeps the descriptor out of a child process that another thread
    // may start meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        // None says only that the open succeeded: no data was read and the format was not looked
        // at.
        return MediaFileRefusal::None;
    }
    // errno holds the failed open's reason only until another call overwrites it, so keep this
    // test directly behind the open. A missing file (ENOENT) gives CannotRead, a file without read
    // permission (EACCES) NoAccess.
    return errno == EACCES || errno == EPERM ? MediaFileRefusal::NoAccess : MediaFileRefusal::CannotRead;
}

QString MediaFileRefusalHeadline(MediaFileRefusal why)
{
    if (why == MediaFileRefusal::NoAccess)
        return Lang("spl_err_open_permission_denied", "The file cannot be opened: permission denied.");
    // Every other reason shares this line, None included. It ends in a colon because the path
    // follows it in the full message.
    return Lang("spl_source_file", "Source File") + QLatin1Char(' ') +
           Lang("spl_err_is_not_supported", "is not supported or damaged") + QLatin1Char(':');
}

QString MediaFileRefusalText(MediaFileRefusal why)
{
    // None has no text: it leaves the switch and gets the empty string below.
    switch (why) {
    case MediaFileRefusal::None:
        break;
    case MediaFileRefusal::NoAccess:
        return Lang("spl_err_open_permission_denied_why",
                    "Your user account is not allowed to read this file. Its owner can give you access, "
                    "or you can copy it to a folder of your own.");
    case MediaFileRefusal::CannotRead:
        return Lang("spl_err_file_not_found", "The file cannot be read.");
    case MediaFileRefusal::UnknownFormat:
        return Lang("spl_err_unknown_format", "The file is not a media file the program knows, or it is damaged.");
    case MediaFileRefusal::StreamsUnplayable:
        return Lang("spl_err_cant_build_graph", "The file's streams cannot be played.");
    case MediaFileRefusal::NoStream:
        return Lang("spl_err_no_playable_stream", "The file has no video or audio stream that can be played.");
    case MediaFileRefusal::NoSize:
        return Lang("spl_err_cant_get_file_size", "The size of the file cannot be read.");
    case MediaFileRefusal::NoLength:
        return Lang("spl_err_cant_get_duration", "The length of the file cannot be read.");
    }
    return QString();
}

QString MediaFileRefusalMessage(const QString& path, MediaFileRefusal why)
{
    // For NoSize this reads "Source File is not supported or damaged:", the path on the next line,
    // an empty line, then "The size of the file cannot be read."
    return MediaFileRefusalHeadline(why) + QLatin1Char('\n') + path + QStringLiteral("\n\n") + MediaFileRefusalText(why);
}

// Both lengths count 100 ns units, so 600000000 is one minute.
QString MediaFileCutOffMessage(const QString& path, int64_t readable, int64_t stated)
{
    // Language texts take no placeholders: the product-name substitution owns them.
    return Lang("spl_err_source_cut_off", "The file is damaged: its data ends before the length it states.") +
           QLatin1Char('\n') + path + QStringLiteral("\n\n") +
           Lang("spl_err_source_readable_length", "Length that can be read:") + QLatin1Char(' ') +
           FormatTime100ns(readable, true) + QLatin1Char('\n') +
           Lang("spl_err_source_stated_length", "Length the file states:") + QLatin1Char(' ') +
           FormatTime100ns(stated, true) + QLatin1Char('\n') +
           Lang("spl_err_source_cut_off_timeline",
                "The timeline shows the part that can be read; only that part plays and can be saved.");
}
