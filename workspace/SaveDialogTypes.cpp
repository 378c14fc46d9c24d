#include "SaveDialogTypes.h"

#include <QFileInfo>
#include <QStringList>

#include "core/FormatTable.h"
#include "media/CodecNameTables.h"
#include "media/DSUtils.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"
#include "platform/dshow/DShowGuids.h"

namespace {

// The wave format tag a FOURCC-style audio subtype carries in its first field.
uint32_t AudioTag(const CMediaType& mt)
{
    return mt.subtype.Data1;
}

// The file an audio stream of that format is written to alone, with its file type: the
// extension table's, and AAC in its other tags as ".aac".
std::pair<QString, int32_t> AudioOnlyFile(const CMediaType& mt)
{
    if (const uint32_t tag = AudioTag(mt); tag == 0x706D || tag == 0x4134504D)
        return {QStringLiteral(".aac"), MFT_TEXT_SIDE_FILE};
    const QString ext = AudioExtensionForSubtype(mt.subtype);
    return {ext, ext.isEmpty() ? 0 : FileTypeForAudioExtension(ext)};
}

// A stream written alone as that output type: the type's extension.
std::pair<QString, int32_t> TypeFile(int32_t type)
{
    return {u'.' + QString::fromLatin1(FindFormat(type)->saveExtension), type};
}

// The file a subtitle stream is written to alone, in its own format where the engine has a
// writer for it; the other kinds get SubRip, whose run says the kind cannot stand alone.
std::pair<QString, int32_t> SubtitlesOnlyFile(const CMediaType& mt)
{
    // The extension table names the GPS data streams, SubStation Alpha and SubRip; for the
    // rest (its ".txt") the engine's own writers choose.
    if (const QString ext = SubtitleExtensionForSubtype(mt.subtype); ext != QLatin1String(".txt"))
        return {ext, FileTypeForSubtitleExtension(ext)};
    if (mt.subtype == MEDIASUBTYPE_ASS || mt.subtype == MEDIASUBTYPE_SSA)
        return TypeFile(MFT_SSA);
    // A raw text output keeps the stream's own format.
    if (mt.subtype == MEDIASUBTYPE_WEBVTT)
        return {QStringLiteral(".vtt"), MFT_TEXT_SIDE_FILE};
    if (mt.subtype == MEDIASUBTYPE_HDMV_PGS)
        return {QStringLiteral(".sup"), MFT_TEXT_SIDE_FILE};
    return TypeFile(MFT_SRT);
}

QString GuidText(const GUID& g)
{
    return QString::asprintf("%08X-%04X-%04X", unsigned(g.Data1), g.Data2, g.Data3);
}

} // namespace

// The save dialog's types for the open file: its own container, then each stream alone.
engine::SaveFilterSource FilterSourceOf(const CMediaTypeChecker& analysis, int32_t fileType)
{
    engine::SaveFilterSource s;
    s.fileType = fileType;
    using VF = engine::SaveFilterSource::VideoFormat;
    for (int32_t i = 0; i < analysis.GetVideoStreamCount(); ++i) {
        CMediaType mt;
        analysis.GetStreamMediaType(0, i, &mt);
        const VF format = DSUtils::IsAVCSubtype(mt.subtype)      ? VF::H264
                          : DSUtils::IsMPEG2Subtype(mt.subtype) ? VF::Mpeg2
                          : DSUtils::IsMPEG1Subtype(mt.subtype) ? VF::Mpeg1
                                                                : VF::Other;
        s.video.push_back({GuidText(mt.subtype), format, QString(), 0});
    }
    for (int32_t i = 0; i < analysis.GetAudioStreamCount(); ++i) {
        CMediaType mt;
        analysis.GetStreamMediaType(1, i, &mt);
        const auto [ext, type] = AudioOnlyFile(mt);
        s.audio.push_back({GuidText(mt.subtype), VF::Other, ext, type});
    }
    for (int32_t i = 0; i < analysis.GetSubtitleStreamCount(); ++i) {
        CMediaType mt;
        analysis.GetStreamMediaType(2, i, &mt);
        const auto [ext, type] = SubtitlesOnlyFile(mt);
        s.text.push_back({GuidText(mt.subtype), VF::Other, ext, type});
    }
    // The side-file list holds SubRip and SubStation files by their extensions and a GPS log
    // only once its lines were read as NMEA: the extension tells the type without reading the
    // file again on this thread.
    for (int32_t i = 0; i < analysis.GetExtraStringCount(); ++i) {
        const QString ext = QStringLiteral(".") + QFileInfo(analysis.GetExtraString(i)).suffix();
        const QString lower = ext.toLower();
        s.sideFiles.push_back({ext, lower == QLatin1String(".txt") ? int32_t(MFT_GPS_TEXT)
                                                                   : FileTypeForSubtitleExtension(lower)});
    }
    return s;
}

// The filter entry of the chosen name: the first type whose patterns hold its extension.
const engine::SaveFilterEntry* EntryForName(const QString& filter, const engine::SaveFilterMap& map,
                                            const QString& name)
{
    const QString ext = QStringLiteral("*.") + QFileInfo(name).suffix().toLower();
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 1, index = 1; i < parts.size(); i += 2, ++index) {
        if (parts[i - 1].isEmpty())
            break;
        const QStringList patterns = parts[i].toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (patterns.contains(ext))
            if (auto it = map.entries.find(index); it != map.entries.end())
                return &it->second;
    }
    return nullptr;
}

QString NameForChosenType(const QString& filter, int typeNumber, const QString& name)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    const qsizetype at = qsizetype(typeNumber) * 2 - 1;
    if (typeNumber < 1 || at >= parts.size())
        return name;
    // The type's first pattern, "*.mp4" of "*.mp4;*.m4v".
    const QString pattern = parts[at].section(QLatin1Char(';'), 0, 0).trimmed();
    const QString ext = pattern.mid(2);
    if (!pattern.startsWith(QLatin1String("*.")) || ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        return name;
    return name + QLatin1Char('.') + ext;
}

engine::SaveKind KindOf(const engine::SaveFilterEntry& entry)
{
    if (entry.outputType == engine::kOutputTypeGif)
        return engine::SaveKind::Gif;
    switch (entry.streamMode) {
    case engine::kStreamModeAudio: return engine::SaveKind::AudioOnly;
    case engine::kStreamModeVideo: return engine::SaveKind::VideoOnly;
    case engine::kStreamModeText:
        return entry.outputType == engine::kOutputTypeGps ? engine::SaveKind::Gps : engine::SaveKind::Subtitles;
    default: return engine::SaveKind::AllKept;
    }
}
