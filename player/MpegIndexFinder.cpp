#include "MpegIndexFinder.h"

#include "core/Logger.h"
#include "media/IndexFiles.h"

void CMpegIndexFinder::Notify(int event, const QString& mediaPath)
{
    if (event != kNoIndexEvent || mediaPath.isEmpty())
        return;
    QString found;
    const MPEG2Helper helper {QString(), QString()};
    if (FAILED(helper.FindIndexFile(mediaPath, found, INDEX_KIND_MPEG2)) || found.isEmpty())
        return;
    if (!IsIndexFileOfMedia(mediaPath, found, 0)) {
        g_Logger.Write(u"CMpegIndexFinder: the index ").Write(found).Write(u" is not of the file as it is now\r\n");
        return;
    }
    m_fnFound(found);
}
