#pragma once
// Fixed tables that name a stream's codec (a short name and a description) and map audio and
// subtitle subtypes to the extensions and file types used when a stream is saved on its own.
#include <QString>

#include "CodecGuids.h"

void GetAudioCodecInfo(const MediaTables::MediaTypeView& mt, QString& shortName, QString& description);
void GetVideoCodecInfo(const MediaTables::MediaTypeView& mt, QString& shortName, QString& description);
void GetTextFormatInfo(const MediaTables::MediaTypeView& mt, QString& shortName, QString& description);

// Any media-type struct with the platform's field names (AM_MEDIA_TYPE, CMediaType).
template <class MediaType>
void GetAudioCodecInfo(const MediaType& mt, QString& shortName, QString& description)
{
    GetAudioCodecInfo(MediaTables::ViewOf(mt), shortName, description);
}
template <class MediaType>
void GetVideoCodecInfo(const MediaType& mt, QString& shortName, QString& description)
{
    GetVideoCodecInfo(MediaTables::ViewOf(mt), shortName, description);
}
template <class MediaType>
void GetTextFormatInfo(const MediaType& mt, QString& shortName, QString& description)
{
    GetTextFormatInfo(MediaTables::ViewOf(mt), shortName, description);
}

// A video FourCC's short name and description from the fixed table; false (both untouched)
// for a code the table does not know. The code is matched without regard to case.
bool NameVideoFourCC(const QString& code, QString& shortName, QString& description);

QString AudioExtensionForSubtype(const GUID& subtype);
int32_t FileTypeForAudioExtension(const QString& extension);
QString SubtitleExtensionForSubtype(const GUID& subtype);
int32_t FileTypeForSubtitleExtension(const QString& extension);
