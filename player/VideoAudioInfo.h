#pragma once
// The texts that describe one stream of the preview player: codec name, description,
// language and the format code used with the cannot-render message's help link.
#include <QString>

#include "media/CodecGuids.h"

struct tagVIDEOAUDIOINFO {
    QString shortName = QStringLiteral("Unknown");
    QString description = QStringLiteral("Unknown");
    QString language;
    QString formatCode;
};

tagVIDEOAUDIOINFO GetAudioStreamInfo(const GUID& subtype);
tagVIDEOAUDIOINFO GetVideoStreamInfo(const MediaTables::MediaTypeView& mt);
tagVIDEOAUDIOINFO GetSubtitleStreamInfo(const MediaTables::MediaTypeView& mt);

// Any media-type struct with the platform's field names (AM_MEDIA_TYPE, CMediaType).
template <class MediaType>
tagVIDEOAUDIOINFO GetVideoStreamInfo(const MediaType& mt)
{
    return GetVideoStreamInfo(MediaTables::ViewOf(mt));
}
template <class MediaType>
tagVIDEOAUDIOINFO GetSubtitleStreamInfo(const MediaType& mt)
{
    return GetSubtitleStreamInfo(MediaTables::ViewOf(mt));
}
