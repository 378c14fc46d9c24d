/*
 * Works out the file names a save writes to and compares an output with its sources. A path is
 * split into folder, name and extension, the name gets a number or is expanded from a mask, and
 * the pieces are joined again. The searches for a free name advance a counter taken by reference,
 * so a caller naming a series hands the same counter on from one name to the next. No output name
 * is reserved on disk; only the temporary-file helper creates anything.
 */
#include "OutputNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"

namespace engine {

// Either separator counts, whichever stands last; with none, slash is -1 and the folder comes out
// empty. The last dot decides, so "a.tar.gz" gives "a.tar" and "gz".
PathPieces SplitOutputPath(const QString& path)
{
    PathPieces p;
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    p.folder = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        p.name = file;
    } else {
        p.name = file.left(dot);
        p.ext = file.mid(dot + 1);
    }
    return p;
}

bool FileExistsOnDisk(const QString& path)
{
    return QFileInfo::exists(path);
}

namespace {

// Leading decimal digits of the last four characters; 0 when they start with no digit.
int LastFourAsNumber(const QString& name)
{
    const QString tail = name.right(4).trimmed();
    int value = 0;
    for (QChar c : tail) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

QString Compose(const PathPieces& p, const QString& name)
{
    return p.folder + name + QLatin1Char('.') + p.ext;
}

} // namespace

// Swaps the old number for counter: "clip_0003.mp4" with counter 4 loses its last five characters
// and becomes "clip_0004.mp4"; if that is taken, counter goes to 5 and "clip_0005.mp4" is tried.
// Without current the first try ends in "_0001", whatever counter holds.
QString MakeNumberedOutputName(const QString& source, const QString& current, int32_t& counter, const ExistsFn& exists)
{
    const PathPieces src = SplitOutputPath(source);
    QString result;
    PathPieces cur;
    if (current.isEmpty()) {
        cur = src;
        result = src.folder + src.name + QStringLiteral("_0001.") + src.ext;
    } else {
        cur = SplitOutputPath(current);
        QString name = cur.name;
        if (LastFourAsNumber(name) != 0)
            name.chop(5);
        // A current name that was only a number, such as "0002", is empty by now.
        if (name.isEmpty())
            name = src.name;
        // arg() fills the suffix alone, so a "%1" in the file's own name stays as it is.
        result = Compose(cur, name + QStringLiteral("_%1").arg(counter, 4, 10, QLatin1Char('0')));
    }
    while (exists(result)) {
        const PathPieces r = SplitOutputPath(result);
        QString name = r.name;
        if (LastFourAsNumber(name) != 0) {
            name.chop(5);
            ++counter;
        }
        result = Compose(r, name + QStringLiteral("_%1").arg(counter, 4, 10, QLatin1Char('0')));
    }
    return result;
}

QString ExpandOutputNameMask(const QString& mask, const QString& sourceName, int32_t counter)
{
    QString name = ExpandOutputNameTemplate(mask, COutputNameParams(sourceName, counter));
    // A mask is a name, never a path: whatever the template gave stays in the chosen folder.
    static const QString kBad = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : name)
        if (kBad.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    // Runs after the replacement: "../x" is ".._x" by now and ends as "_x". A result of dots only
    // becomes empty, and MakeTemplateOutputName then falls back to its "_0001" name.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name;
}

QString MakeTemplateOutputName(const QString& source, const QString& output, const QString& mask, int32_t& counter,
                               const ExistsFn& exists)
{
    const PathPieces src = SplitOutputPath(source);
    const PathPieces where = output.isEmpty() ? src : SplitOutputPath(output);
    auto candidate = [&](int32_t n) {
        const QString expanded = mask.isEmpty() ? QString() : ExpandOutputNameMask(mask, src.name, n);
        return Compose(where, expanded.isEmpty() ? src.name + QStringLiteral("_0001") : expanded);
    };
    QString result = candidate(counter);
    while (exists(result)) {
        const QString next = candidate(counter + 1);
        // The number does not show in the name, so going on would repeat the same test for ever.
        // counter is not moved for it.
        if (next == result)
            return result;
        ++counter;
        result = next;
    }
    return result;
}

QString ProposeOutputName(const QString& source, const QString& current, const QString& enabledMask, int32_t& counter,
                          const ExistsFn& exists, QString* defaultName)
{
    // A name given from elsewhere (a project, a list, the user's last answer) is kept as it is
    // for the first name, mask or not.
    if (counter == 1 && !current.isEmpty() && !exists(current)) {
        if (defaultName)
            *defaultName = current;
        return current;
    }
    // Worked out under a mask too, because defaultName needs it. Both searches share counter, so
    // the mask is expanded from the value this one leaves.
    const QString numbered = MakeNumberedOutputName(source, current, counter, exists);
    if (defaultName)
        *defaultName = numbered;
    return enabledMask.isEmpty() ? numbered : MakeTemplateOutputName(source, current, enabledMask, counter, exists);
}

// Has no step that keeps a free current name, as ProposeOutputName does: "clip.mp4" with counter 1
// gives "clip_0001.mp4".
QString NextOutputName(const QString& source, const QString& current, const QString& enabledMask, int32_t& counter,
                       const ExistsFn& exists)
{
    return enabledMask.isEmpty() ? MakeNumberedOutputName(source, current, counter, exists)
                                 : MakeTemplateOutputName(source, current, enabledMask, counter, exists);
}

// The numbered form leaves counter alone, so the caller moves it on between fragments, as
// BuildFragmentTasks does.
QString FragmentOutputName(const QString& source, const QString& chosen, const QString& enabledMask, int32_t& counter,
                           const ExistsFn& exists)
{
    return enabledMask.isEmpty() ? NumberedFragmentName(chosen, counter)
                                 : MakeTemplateOutputName(source, chosen, enabledMask, counter, exists);
}

QString NumberedFragmentName(const QString& chosen, int32_t counter)
{
    const PathPieces p = SplitOutputPath(chosen);
    QString name = p.folder + p.name + QString::asprintf("%04d", counter);
    if (!p.ext.isEmpty())
        name += QLatin1Char('.') + p.ext;
    return name;
}

// The filter is text and pattern in turn: in "MP4|*.mp4|MKV|*.mkv||" the extension "mkv" matches
// at i = 2 and gives 2. An empty pattern ends the list.
int FindSaveFilterIndex(const QString& filter, const QString& ext)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = parts[i + 1];
        if (pattern.isEmpty())
            return -1;
        if (pattern.mid(2) == ext)
            return int(i / 2 + 1);
    }
    return -1;
}

bool IsSameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    // The canonical path is empty for a file that does not exist, which is normal for a new
    // output. Then the cleaned absolute paths are compared as text, with links left unresolved.
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

QString OutputOverSource(const QString& output, const QStringList& sources)
{
    for (const QString& s : sources)
        if (IsSameFile(output, s))
            return s;
    return QString();
}

QString MakeTempFileName()
{
    // Made by absolute path: the process's current folder belongs to every thread at once.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Quorvel Multimedia"));
    if (!QDir().mkpath(folder))
        return QString();
    // The shared temporary folder: a folder of this name that another user made, or may write
    // into, could swap the task list under the engine.
    const QFileInfo info(folder);
    if (info.isSymLink() || info.ownerId() != uint(::geteuid()))
        return QString();
    // Done on each call and ahead of the file, so a folder left with wider rights is narrowed
    // first.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                           | QFile::WriteUser | QFile::ExeUser))
        return QString();
    QTemporaryFile file(folder + QStringLiteral("/XXXXXX.tmp"));
    // The file must outlive this object, since only its name is returned; removing it is up to the
    // caller.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return QFileInfo(file.fileName()).absoluteFilePath();
}

} // namespace engine
