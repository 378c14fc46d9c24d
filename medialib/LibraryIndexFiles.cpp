#include "medialib/LibraryIndexFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

#include "media/IndexFiles.h"

namespace {

// Extensions of files that sit beside media and are never indexed.
const char* const kNeverIndexed[] = {"IFO", "BUP", "mlmix", "txt", "pdf", "ssp", "inx", "xtl", "jxtl", "grf", "jpg", "zip", "mpaidx"};

bool IsNeverIndexed(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    return std::any_of(std::begin(kNeverIndexed), std::end(kNeverIndexed),
                       [&ext](const char* e) { return ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0; });
}

}  // namespace

QStringList FindFilesInFolder(const QString& folder, const QString& masks)
{
    QStringList found;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return found;
    const QStringList filters = masks.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The masks match ignoring case: "CLIP.MPG" is as much an MPEG file as "clip.mpg".
    QDirIterator it(folder, QDir::Files | QDir::Readable | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QDir::match(filters, it.fileName()))
            found << path;
    }
    found.sort();
    return found;
}

bool HasValidIndexFile(const QString& mediaPath)
{
    for (bool inIndexFolder : {false, true})
        for (bool stripExtension : {false, true}) {
            const QString candidate = MakeIndexFilePath(mediaPath, inIndexFolder, stripExtension, INDEX_KIND_MPEG2);
            if (!candidate.isEmpty() && IsIndexFileOfMedia(mediaPath, candidate, 0))
                return true;
        }
    return false;
}

QStringList CollectFilesToIndex(const QStringList& files)
{
    QStringList kept;
    for (const QString& file : files)
        if (!IsNeverIndexed(file) && !HasValidIndexFile(file))
            kept << file;
    return kept;
}

bool ApplyIndexFilesToClips(const MediaLibraryList& library, const std::vector<int32_t>& ids, QVL_TimeLine& timeline)
{
    if (ids.empty() || timeline.groups.empty() || timeline.groups[0].tracks.empty())
        return false;
    bool changed = false;
    for (int32_t id : ids) {
        const MediaLibraryItem* record = FindLibraryItemById(library, id);
        if (!record)
            continue;
        const QString index = record->GetIndexFile();
        for (QVL_TimeLineClip& clip : timeline.groups[0].tracks[0].clips)
            if (clip.src.compare(record->m_strPath, Qt::CaseInsensitive) == 0 && clip.index != index) {
                clip.index = index;
                changed = true;
            }
    }
    return changed;
}
