/*
 * Translates between the numbers in timeline records and the words of their text form. Writing
 * indexes fixed arrays by number and gives empty text for a number outside them. Reading searches
 * name and value pairs for an exact match and otherwise returns a default chosen for each field.
 * Output types go through the shared format table instead. The two directions keep separate
 * tables, so a new name has to be added to both.
 */
#include "TimeLinesNames.h"

#include <array>

#include "core/FormatTable.h"

namespace {

const std::array<const char16_t*, 4> kCompatibility = {u"original", u"GeoVision", u"BlueSonicF008", u"Undefined"};
// The position in the array is the type number. Types 1 and 2 share one word, so a type 2 task
// reads back as 1.
const std::array<const char16_t*, 7> kTaskTypes = {u"trimming", u"joining", u"joining", u"multiplexing",
                                                   u"demultiplexing", u"indexation", u"autosplit"};
const std::array<const char16_t*, 5> kTimeFormats = {u"100ns_units", u"time10ms", u"position", u"bytes", u"parts"};
const std::array<const char16_t*, 3> kTrimTypes = {u"none", u"use_seeking", u"parse_whole_file"};

struct NameValue {
    const char16_t* name;
    int32_t value;
};

// Takes a 64-bit index and checks both ends, so a negative or too large number gives empty text
// rather than a read outside the table.
template <size_t N>
QString NameAt(const std::array<const char16_t*, N>& table, int64_t i)
{
    if (i < 0 || i >= static_cast<int64_t>(N))
        return {};
    return QString::fromUtf16(table[static_cast<size_t>(i)]);
}

// The fallback is returned for empty text as well, since no row has an empty name.
template <size_t N>
int32_t Lookup(const NameValue (&table)[N], const QString& name, int32_t fallback)
{
    for (const NameValue& row : table)
        if (name == QStringView(row.name))
            return row.value;
    return fallback;
}

} // namespace

// Single bits in ascending order. Entries marked false are not written inside the "flags"
// attribute. The size 21 is repeated in the header's declaration, so both change together.
const QVL_FlagName g_TrackFlagNames[21] = {
    {0x2, u"obey_sample_times", false},
    {0x8, u"video_only", false},
    {0x10, u"audio_only", false},
    {0x20, u"getting_size", false},
    {0x40, u"inasf", false},
    {0x80, u"use_seeking", false},
    {0x100, u"ignore_trimming_errors", true},
    {0x200, u"trim_overlapped_intervals", false},
    {0x400, u"disable_frame_alignment", true},
    {0x800, u"interlaced_fields_alignment", true},
    {0x1000, u"audio_silence", true},
    {0x2000, u"keep_mpeg_closedcaptions", true},
    {0x4000, u"singlethread_mpeg2encoder", true},
    {0x8000, u"mpeg2_padding", true},
    {0x10000, u"mp4_avc_spspps_toheaderonly", true},
    {0x20000, u"mp4_avc_spspps_withkeyframe", true},
    {0x40000, u"mp4_avc_spspps_beforekeyframe", true},
    {0x80000, u"write_rtp_hint_tracks", true},
    {0x100000, u"keep_rtp_hint_tracks", true},
    {0x200000, u"keep_mpeg2ts_pids", true},
    {0x400000, u"mp4_single_mdat_atom", true},
};

QString OutTypeName(int32_t outType)
{
    // "no type" is never written.
    const FormatRow* row = outType == 0 ? nullptr : FindFormat(outType);
    return row ? QString::fromLatin1(row->name) : QString();
}

QString CompatibilityName(int32_t variant)
{
    return NameAt(kCompatibility, variant);
}

QString TaskTypeName(int32_t type)
{
    return NameAt(kTaskTypes, type);
}

QString TimeFormatName(int32_t format)
{
    return NameAt(kTimeFormats, format);
}

QString PositionName(int64_t code)
{
    if (code == 1)
        return QStringLiteral("begin");
    if (code == 2)
        return QStringLiteral("end");
    return {};
}

// Unset (-2) and none (-1) both give empty text, so the written form does not tell them apart.
QString AccuracyName(int32_t accuracy)
{
    if (accuracy == 0)
        return QStringLiteral("gop");
    if (accuracy == 1)
        return QStringLiteral("frame");
    return {};
}

QString TrimTypeName(int32_t trimType)
{
    return NameAt(kTrimTypes, trimType);
}

// A row of type 0 is turned into 13 here, so the result is never 0.
int32_t OutTypeFromName(const QString& name)
{
    // Any other text reads as raw, "no type" too.
    const FormatRow* row = FindFormatByName(name, true);
    return row && row->type != 0 ? row->type : 13;
}

// A known format without a legacy name also gives 13.
int32_t LegacyOutTypeFromName(const QString& name)
{
    const FormatRow* row = FindFormatByName(name, true);
    return row && row->legacyName ? row->type : 13;
}

// "trimming" has no row: it reaches 0 through the fallback, as unknown text does.
int32_t TaskTypeFromName(const QString& name)
{
    // "demultiplexing" reads back as the type it was written from.
    static const NameValue table[] = {
        {u"multiplexing", 3}, {u"joining", 1}, {u"indexation", 5}, {u"autosplit", 6}, {u"demultiplexing", 4}};
    return Lookup(table, name, 0);
}

// The default is time10ms, so a time with no stated format is taken as text such as "00:00:10.00".
int32_t TimeFormatFromName(const QString& name)
{
    static const NameValue table[] = {
        {u"100ns_units", 0}, {u"time10ms", 1}, {u"position", 2}, {u"bytes", 3}, {u"parts", 4}};
    return Lookup(table, name, 1);
}

int32_t BeginEndFromName(const QString& name)
{
    static const NameValue table[] = {{u"begin", 1}, {u"end", 2}};
    return Lookup(table, name, 0);
}

// The fallback has to lie outside 0 to 3, because "Undefined" is itself a real value, 3.
int32_t CompatibilityFromName(const QString& name)
{
    static const NameValue table[] = {
        {u"original", 0}, {u"GeoVision", 1}, {u"BlueSonicF008", 2}, {u"Undefined", 3}};
    return Lookup(table, name, -1);
}
