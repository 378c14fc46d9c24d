/*
 * Builds the table of a source's streams from its media analysis and keeps what the user picks in
 * it: which streams are previewed and which go into the output. The analysis functions make a
 * StreamSelectionData, SetStreams copies it into m_streams, and the operations then flip bPreview
 * and bEditing on those records and refresh the two panels. A stream is addressed by its kind (0
 * video, 1 audio, 2 text) and its position among the records of that kind, so the order of
 * m_streams carries meaning. Changes made by the user also go to the m_onChange callback when the
 * previewed index of a kind moves.
 */
#include "StreamSelection.h"

#include <QFileInfo>
#include <set>

#include "StreamSelectionPanel.h"
#include "components/thumbnail/ThumbNail.h"
#include "controls/MemDC.h"
#include "controls/SkinScrollBar.h"
#include "core/ComponentFactory.h"
#include "core/XMLLangTable.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"

namespace {

// Takes its own copy of the text, so the caller's string stays as it was. The empty check is
// needed because text[0] has no character to refer to in an empty string.
QString FirstUpper(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// One stream's entry: "Video (format), Prg. #n" over its name, size and rate.
tagSTREAMSELECTIONINFO StreamEntry(const CMediaTypeChecker& analysis, int i, int kind)
{
    // i is the index within the kind, as the analysis counts it, not a position in the whole
    // table.
    tagSTREAMSELECTIONINFO r;
    r.nStreamType = kind;
    // A program number only tells streams apart where a kind has several.
    r.nProgram = analysis.HasMultipleStreams() ? analysis.GetStreamProgram(i, kind) : -1;
    QString format, description;
    analysis.GetStreamCodecInfo(i, kind, format, description);
    r.strName = QStringLiteral("%1 (%2)").arg(StreamKindWord(kind), format);
    if (r.nProgram != -1)
        r.strName += QStringLiteral(", %1 #%2").arg(GetLanguageString(QStringLiteral("spl_prg"), QStringLiteral("Prg."))).arg(r.nProgram);
    // The stream's own name opens the details; size or sound figures follow after a comma, or
    // stand alone when there is no name.
    QString details = FirstUpper(analysis.GetStreamName(i, kind));
    if (kind == 0) {
        tagVIDEOSTREAMFORMAT f;
        // A format without a width is left out, so the line never shows a size of 0x0.
        if (analysis.GetVideoStreamFormat(i, &f) && f.width > 0) {
            if (!details.isEmpty())
                details += QStringLiteral(", ");
            details += QStringLiteral("%1: %2x%3, %4: %5")
                           .arg(FirstUpper(GetLanguageString(QStringLiteral("spl_stream_selection_size"), QStringLiteral("size"))))
                           .arg(f.width)
                           .arg(f.height)
                           .arg(GetLanguageString(QStringLiteral("spl_stream_selection_fps"), QStringLiteral("fps")))
                           .arg(f.framesPerSecond, 0, 'f', 1);
        }
    } else if (kind == 1) {
        int32_t channels = 0, rate = 0;
        if (analysis.GetAudioStreamFormat(i, &channels, &rate) && channels > 0) {
            // The label gets a capital only when it opens the line: with the default words, a
            // named stereo stream reads "English, channels: 2, samplerate: 48000", an unnamed one
            // "Channels: 2, samplerate: 48000".
            QString label = GetLanguageString(QStringLiteral("spl_stream_selection_channels"), QStringLiteral("channels"));
            if (!details.isEmpty())
                details += QStringLiteral(", ");
            else
                label = FirstUpper(label);
            details += QStringLiteral("%1: %2, %3: %4")
                           .arg(label)
                           .arg(channels)
                           .arg(GetLanguageString(QStringLiteral("spl_stream_selection_sample_rate"), QStringLiteral("samplerate")))
                           .arg(rate);
        }
    } else if (details.isEmpty()) {
        // Text streams have no figures to show, so the codec description stands in, but only when
        // the stream has no name.
        details = description;
    }
    r.strInfo = details;
    return r;
}

} // namespace

// Records are added kind by kind in the order of the analysis, so a record's position within its
// kind equals the analysis's stream index. Reordering them would make the stored and reported
// indexes point at other streams.
StreamSelectionData StreamSelectionFromAnalysis(const CMediaTypeChecker& analysis, const QString& path)
{
    StreamSelectionData data;
    data.m_strFile = path;
    data.m_nFileType = analysis.GetFileType();
    data.m_llDuration = analysis.GetDuration();
    // A dual-stream camera's two pictures are previewed and kept together.
    data.m_bVideosTogether = analysis.IsXBLBVideo() && analysis.GetStreamCount(0) == 2;
    data.m_bMultiVideoEditing = analysis.IsXBLBVideo();
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < analysis.GetStreamCount(kind); ++i)
            data.m_Streams.push_back(StreamEntry(analysis, i, kind));
    // The files beside the source follow its own subtitle streams: the player takes an index
    // past its own streams for the side file in that place.
    for (int i = 0; i < analysis.GetExtraStringCount(); ++i) {
        // With two subtitle streams inside the source, the first side file becomes text index 2. A
        // filled strFile is what later tells it from a stream of the source.
        tagSTREAMSELECTIONINFO r;
        r.nStreamType = 2;
        r.strFile = analysis.GetExtraString(i);
        const QString suffix = QFileInfo(r.strFile).suffix().toLower();
        // A side file is labelled by its extension, "srt" giving SRT, except that txt is shown as
        // GPS.
        const QString label = suffix == QLatin1String("txt") ? QStringLiteral("GPS") : suffix.toUpper();
        r.strName = QStringLiteral("%1 (%2)").arg(StreamKindWord(2), label);
        r.strInfo = QFileInfo(r.strFile).fileName();
        data.m_Streams.push_back(r);
    }
    return data;
}

// Starts from the opened file's table and replaces its video records with two, the first video
// stream of each file, front camera at index 0. Audio and text remain those of the opened file. If
// either file has no video, the opened file's plain table is returned.
StreamSelectionData StreamSelectionForCameraPair(const CMediaTypeChecker& opened, const QString& openedPath,
                                                 const CMediaTypeChecker& partner, const QString& partnerPath,
                                                 bool openedIsFront)
{
    StreamSelectionData data = StreamSelectionFromAnalysis(opened, openedPath);
    if (opened.GetStreamCount(0) == 0 || partner.GetStreamCount(0) == 0)
        return data;
    std::erase_if(data.m_Streams, [](const tagSTREAMSELECTIONINFO& r) { return r.nStreamType == 0; });
    // An empty path marks the opened file, whose streams need no separate file name; only the
    // partner's record carries one.
    const std::pair<const CMediaTypeChecker*, QString> files[2] = {
        openedIsFront ? std::pair {&opened, QString()} : std::pair {&partner, partnerPath},
        openedIsFront ? std::pair {&partner, partnerPath} : std::pair {&opened, QString()}};
    // Counts down because each record is inserted at the beginning: files[1] goes in first and
    // files[0] then lands before it, which leaves the front camera as video 0.
    for (int camera = 1; camera >= 0; --camera) {
        const auto& [analysis, file] = files[camera];
        tagSTREAMSELECTIONINFO r = StreamEntry(*analysis, 0, 0);
        // The two pictures come from different files, so a program number would not relate them;
        // -1 also keeps them out of HasSeveralPrograms.
        r.nProgram = -1;
        r.strFile = file;
        // The file name leads the details so that the two cameras can be told apart even when
        // their sizes and rates are the same.
        const QString name = QFileInfo(file.isEmpty() ? openedPath : file).fileName();
        r.strInfo = r.strInfo.isEmpty() ? name : name + QStringLiteral(", ") + r.strInfo;
        data.m_Streams.insert(data.m_Streams.begin(), r);
    }
    return data;
}

CDialogStreamSelection::CDialogStreamSelection(CWnd* parent) : CDialogMovingParent(IDD_STREAM_SELECTION, parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    // Tells Qt that the window paints all its pixels itself, so the background is not erased
    // first; painting must therefore cover the whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("Please select tracks for preview & trimming..."));
}

CDialogStreamSelection::~CDialogStreamSelection()
{
    // Thumbnail work is stopped before the members are destroyed.
    StopThumbnails();
}

// ---- set-up ----------------------------------------------------------------------------------

void CDialogStreamSelection::SetStreams(const StreamSelectionData& data)
{
    StopThumbnails();  // its pictures belong to the table being replaced
    m_data = data;
    // m_streams is the working copy that the operations change; the list inside m_data keeps the
    // state it was given with. Replacing it invalidates record pointers handed out earlier.
    m_streams = data.m_Streams;
    m_bStreamsSet = true;
}

// Changes only whether the output choice can be edited; the choice itself, bEditing, stays as it
// is.
void CDialogStreamSelection::SetEditingEnabled(bool enabled)
{
    for (tagSTREAMSELECTIONINFO& r : m_streams)
        r.bEditingEnabled = enabled ? 1 : 0;
    RefreshPanels();
}

// Three negative indexes mean there is nothing to set and leave the preview alone. Otherwise a
// negative index empties its kind: (0, -1, -1) previews video 0 and no audio or text.
void CDialogStreamSelection::SetActiveStreams(int video, int audio, int text)
{
    if (video < 0 && audio < 0 && text < 0)
        return;
    const int indexes[3] = {video, audio, text};
    for (int kind = 0; kind < 3; ++kind) {
        // Clearing first matters because SetStreamPreview toggles: a record already previewed
        // would be switched off if another stream were previewed too.
        ClearPreview(kind);
        SetActiveStreamByIndex(kind, indexes[kind]);
    }
    RefreshPanels();
}

// Indexes are positions within a kind, so the result can be applied to another file's table.
// present separates a kind the file lacks from one whose streams were all switched off.
StreamChoice CDialogStreamSelection::GetStreamChoice() const
{
    StreamChoice choice;
    for (int kind = 0; kind < 3; ++kind) {
        choice.active[size_t(kind)] = GetActiveStreamIndex(kind);
        GetEnabledStreams(kind, choice.enabled[size_t(kind)], false);
        choice.present[size_t(kind)] = GetStreamCount(kind) > 0;
    }
    return choice;
}

// Carries a choice over to the current table, which may hold fewer streams. Kinds missing here, or
// missing where the choice was made, keep their present state; with previewOnly the output choice
// is not touched.
void CDialogStreamSelection::ApplyStreamChoice(const StreamChoice& choice)
{
    for (int kind = 0; kind < 3; ++kind) {
        const int count = GetStreamCount(kind);
        if (count == 0 || (!choice.previewOnly && !choice.present[size_t(kind)]))
            continue;
        if (!choice.previewOnly) {
            // Indexes beyond this table are dropped: {0, 3} applied to two streams keeps {0}. If
            // that leaves nothing of a choice that was not empty, the kind's current output
            // streams stay.
            std::vector<int> kept;
            for (int index : choice.enabled[size_t(kind)])
                if (index >= 0 && index < count)
                    kept.push_back(index);
            // None of the kind kept before: none now, unless nothing else would be left to cut.
            const bool noneBefore = choice.enabled[size_t(kind)].empty();
            // Looks at the table as already changed for the earlier kinds, so when a choice has
            // every kind empty, the last kind still switched on is not cleared.
            const bool othersKept = std::any_of(m_streams.begin(), m_streams.end(),
                                                [kind](const auto& r) { return r.nStreamType != kind && r.bEditing; });
            if (!kept.empty() || (noneBefore && othersKept)) {
                ClearEditing(kind);
                for (int index : kept)
                    NthOfKind(kind, index)->bEditing = 1;
            }
        }
        // An active index of -1, or one past the end, leaves the kind's current preview in place.
        const int active = choice.active[size_t(kind)];
        if (active >= 0 && active < count) {
            ClearPreview(kind);
            SetActiveStreamByIndex(kind, active);
        }
    }
    RefreshPanels();
}

// ---- queries ---------------------------------------------------------------------------------

tagSTREAMSELECTIONINFO* CDialogStreamSelection::NthOfKind(int kind, int index)
{
    // Casting const away is allowed here because this overload runs on a non-const object, whose
    // records are themselves not const.
    return const_cast<tagSTREAMSELECTIONINFO*>(std::as_const(*this).NthOfKind(kind, index));
}

// index is counted down only on records of the wanted kind, since the kind is tested first. With
// kinds 0, 1, 1, 2 in the table, NthOfKind(1, 1) is the third record. The pointer refers into
// m_streams.
const tagSTREAMSELECTIONINFO* CDialogStreamSelection::NthOfKind(int kind, int index) const
{
    if (index < 0)
        return nullptr;
    for (const tagSTREAMSELECTIONINFO& r : m_streams)
        if (r.nStreamType == kind && index-- == 0)
            return &r;
    return nullptr;
}

// Compares addresses, not contents, so record must point into m_streams; a copy of a record gives
// -1.
int CDialogStreamSelection::IndexInKind(const tagSTREAMSELECTIONINFO* record) const
{
    int n = 0;
    for (const tagSTREAMSELECTIONINFO& r : m_streams) {
        if (&r == record)
            return n;
        if (r.nStreamType == record->nStreamType)
            ++n;
    }
    return -1;
}

// Returns the first previewed stream of the kind, or -1 for none. When both camera pictures are
// previewed together the answer is 0.
int CDialogStreamSelection::GetActiveStreamIndex(int kind) const
{
    int n = 0;
    for (const tagSTREAMSELECTIONINFO& r : m_streams) {
        if (r.nStreamType != kind)
            continue;
        if (r.bPreview)
            return n;
        ++n;
    }
    return -1;
}

void CDialogStreamSelection::GetActiveStreams(int out[3]) const
{
    for (int kind = 0; kind < 3; ++kind)
        out[kind] = GetActiveStreamIndex(kind);
}

// With withTitle the numbering counts titled streams only: for an untitled and then a titled text
// stream, both enabled, the result is {0}, whereas without the flag it is {0, 1}.
void CDialogStreamSelection::GetEnabledStreams(int kind, std::vector<int>& out, bool withTitle) const
{
    out.clear();
    int n = 0;
    // Without the flag: every stream of the kind, numbered as the rest of the window numbers
    // them, so a titled stream inside the source neither drops out nor shifts the ones after it.
    for (const tagSTREAMSELECTIONINFO& r : m_streams) {
        if (r.nStreamType != kind || (withTitle && r.strTitle.isEmpty()))
            continue;
        if (r.bEditing)
            out.push_back(n);
        ++n;
    }
}

// Splits the enabled streams of a kind into those of the source and those from side files without
// renumbering them. For two inner subtitles and one side file, all enabled, the results are {0, 1}
// and {2}. Video and audio give nothing when sideFiles is set.
void CDialogStreamSelection::GetEnabledStreamsOf(int kind, bool sideFiles, std::vector<int>& out) const
{
    out.clear();
    int n = 0;
    for (const tagSTREAMSELECTIONINFO& r : m_streams) {
        if (r.nStreamType != kind)
            continue;
        // A camera pair's other picture is a stream of the source, not a side file.
        const bool side = kind == 2 && !r.strFile.isEmpty();
        if (r.bEditing && side == sideFiles)
            out.push_back(n);
        ++n;
    }
}

// Gives strTitle, not the strName shown as the heading. False means there is no such stream and
// out is untouched; a stream without a title returns true with an empty string.
bool CDialogStreamSelection::GetStreamName(int kind, int index, QString& out) const
{
    const tagSTREAMSELECTIONINFO* r = NthOfKind(kind, index);
    if (!r)
        return false;
    out = r->strTitle;
    return true;
}

bool CDialogStreamSelection::HasStreamTitle(int kind, int index) const
{
    QString name;
    return GetStreamName(kind, index, name) && !name.isEmpty();
}

// Skips excluded streams, so the result need not be index 0 of its kind, and is null when all of
// them are excluded.
tagSTREAMSELECTIONINFO* CDialogStreamSelection::FindFirstStreamOfType(int kind)
{
    for (tagSTREAMSELECTIONINFO& r : m_streams)
        if (r.nStreamType == kind && !r.bExcluded)
            return &r;
    return nullptr;
}

tagSTREAMSELECTIONINFO* CDialogStreamSelection::GetStreamByIndex(int kind, int index)
{
    return NthOfKind(kind, index);
}

// Adds to what out already holds, unlike GetEditingStreamsOfType, which empties it first. The
// pointers in both refer into m_streams and end with the next SetStreams.
void CDialogStreamSelection::GetStreamsOfType(int kind, std::vector<tagSTREAMSELECTIONINFO*>& out)
{
    for (tagSTREAMSELECTIONINFO& r : m_streams)
        if (r.nStreamType == kind)
            out.push_back(&r);
}

void CDialogStreamSelection::GetEditingStreamsOfType(int kind, std::vector<tagSTREAMSELECTIONINFO*>& out)
{
    out.clear();
    for (tagSTREAMSELECTIONINFO& r : m_streams)
        if (r.nStreamType == kind && r.bEditing)
            out.push_back(&r);
}

int CDialogStreamSelection::GetStreamCount(int kind) const
{
    return int(std::count_if(m_streams.begin(), m_streams.end(), [kind](const auto& r) { return r.nStreamType == kind; }));
}

bool CDialogStreamSelection::HasSeveralStreamsOfAnyType() const
{
    return GetStreamCount(0) > 1 || GetStreamCount(1) > 1 || GetStreamCount(2) > 1;
}

bool CDialogStreamSelection::HasPreviewOfType(int kind) const
{
    return std::any_of(m_streams.begin(), m_streams.end(), [kind](const auto& r) { return r.nStreamType == kind && r.bPreview; });
}

bool CDialogStreamSelection::HasAnyPreview() const
{
    return HasPreviewOfType(0) || HasPreviewOfType(1) || HasPreviewOfType(2);
}

// Also true for a kind with no streams at all.
bool CDialogStreamSelection::AreAllEditingOfType(int kind) const
{
    return std::all_of(m_streams.begin(), m_streams.end(), [kind](const auto& r) { return r.nStreamType != kind || r.bEditing; });
}

// Records with -1 have no program and do not count: programs 1, 1, 2 and -1 make two distinct
// ones, so the answer is true.
bool CDialogStreamSelection::HasSeveralPrograms() const
{
    std::set<int> programs;
    for (const tagSTREAMSELECTIONINFO& r : m_streams)
        if (r.nProgram != -1)
            programs.insert(r.nProgram);
    return programs.size() >= 2;
}

// One enabled video, audio or untitled text stream is enough for false, and so is having nothing
// enabled.
bool CDialogStreamSelection::IsOnlyTitledTextEditing() const
{
    bool titled = false;
    for (const tagSTREAMSELECTIONINFO& r : m_streams) {
        if (!r.bEditing)
            continue;
        if (r.nStreamType != 2 || r.strTitle.isEmpty())
            return false;
        titled = true;
    }
    return titled;
}

// Like IsOnlyTitledTextEditing, but a text stream counts whether or not it has a title.
bool CDialogStreamSelection::IsOnlyTextEditing() const
{
    bool text = false;
    for (const tagSTREAMSELECTIONINFO& r : m_streams) {
        if (!r.bEditing)
            continue;
        if (r.nStreamType != 2)
            return false;
        text = true;
    }
    return text;
}

// ---- operations ------------------------------------------------------------------------------

void CDialogStreamSelection::Notify(int kind, int oldIndex, int newIndex)
{
    if (m_onChange)
        m_onChange(kind, oldIndex, newIndex);
}

// Switches one stream in or out of the output. A call by the user also applies the single-choice
// rules and is remembered for the kind; a call from code changes just this record. A null record
// is ignored, which lets callers pass the result of NthOfKind unchecked.
void CDialogStreamSelection::SetStreamEditing(tagSTREAMSELECTIONINFO* record, bool on, bool byUser)
{
    if (!record)
        return;
    if (byUser) {
        if (record->bExcluded) {
            RefreshPanels();
            return;
        }
        // Modes 1 to 3 allow one output stream in total, so the user's pick replaces the whole
        // selection. Because this runs before the last-stream test below, switching off the chosen
        // stream in these modes turns it back on.
        if (m_nPresetMode >= 1 && m_nPresetMode <= 3)
            for (tagSTREAMSELECTIONINFO& r : m_streams)
                r.bEditing = 0;
        // A kind that does not allow several streams works like radio buttons: with video 0 on,
        // picking video 1 turns video 0 off and leaves audio and text as they were.
        const bool multi[3] = {m_data.m_bMultiVideoEditing, m_data.m_bMultiAudioEditing, m_data.m_bMultiTextEditing};
        const int kind = record->nStreamType;
        if (kind >= 0 && kind < 3 && !multi[kind])
            for (tagSTREAMSELECTIONINFO& r : m_streams)
                if (r.nStreamType == kind)
                    r.bEditing = 0;
    }
    // The last stream in the output cannot be switched off.
    if (!on && std::none_of(m_streams.begin(), m_streams.end(), [record](const auto& r) { return &r != record && r.bEditing; }))
        on = true;
    record->bEditing = on ? 1 : 0;
    // From here on the preview no longer pulls the output choice of this kind along; see
    // SetStreamPreview.
    if (byUser && record->nStreamType >= 0 && record->nStreamType < 3)
        m_userChangedEditing[size_t(record->nStreamType)] = true;
    RefreshPanels();
}

// Toggles the record's preview and clears the others of its kind. For a user's click the output
// choice may follow, and the callback hears of a changed index; calls from code do neither.
void CDialogStreamSelection::SetStreamPreview(tagSTREAMSELECTIONINFO* record, bool byUser)
{
    if (!record)
        return;
    if (record->bExcluded && byUser) {
        RefreshPanels();
        return;
    }
    const int kind = record->nStreamType;
    const int oldIndex = GetActiveStreamIndex(kind);
    // The two camera pictures switch as one, so the reported index is 0 or -1 whichever was
    // clicked. The output choice is not touched, and with m_bPreviewPreset the click changes
    // nothing.
    if (byUser && m_data.m_bVideosTogether && kind == 0) {
        const bool state = !record->bPreview;
        int newIndex = oldIndex;
        if (!m_data.m_bPreviewPreset) {
            for (tagSTREAMSELECTIONINFO& r : m_streams)
                if (r.nStreamType == 0)
                    r.bPreview = state ? 1 : 0;
            newIndex = state ? 0 : -1;
        }
        RefreshPanels();
        if (newIndex != oldIndex)
            Notify(0, oldIndex, newIndex);
        return;
    }
    // One stream always stays in the preview.
    bool state = true;
    // The test covers all kinds: with video 0 and audio 0 previewed, clicking audio 0 mutes it,
    // but if audio 0 is the only preview it stays on.
    if (record->bPreview && std::any_of(m_streams.begin(), m_streams.end(), [record](const auto& r) { return &r != record && r.bPreview; }))
        state = false;
    record->bPreview = state ? 1 : 0;
    // Must be taken before the flags change. With audio 0 kept and audio 1 not, keeping audio 1
    // first would make the kind look fully kept, and audio 0 would not be dropped.
    const bool allKept = AreAllEditingOfType(kind);
    // The output follows the preview until the user has set this kind's output by hand, and not
    // while the whole kind is kept, since previewing one track would then drop the others.
    // Otherwise, moving the preview from audio 0 to audio 1 moves the output with it.
    const bool editingFollows = byUser && kind >= 0 && kind < 3 && !m_userChangedEditing[size_t(kind)] && !allKept;
    if (editingFollows)
        record->bEditing = state ? 1 : 0;
    for (tagSTREAMSELECTIONINFO& r : m_streams) {
        if (&r == record || r.nStreamType != kind)
            continue;
        r.bPreview = 0;
        if (editingFollows)
            r.bEditing = 0;
    }
    if (byUser) {
        const int newIndex = GetActiveStreamIndex(kind);
        if (newIndex != oldIndex)
            Notify(kind, oldIndex, newIndex);
    }
    RefreshPanels();
}

// Keeps the first stream of each kind in the program and drops the rest: a program with one video
// and two audio streams ends with the video and the first audio. Streams of other programs go off
// even when on is false.
void CDialogStreamSelection::SetProgramEditing(int program, bool on, bool byUser)
{
    std::set<int> met;
    // Maps the preset mode to the one kind it permits: 1 to audio, 2 to video, 3 to text. -1 means
    // no limit; the limit is applied only to the user's own calls.
    const int restricted = m_nPresetMode == 1 ? 1 : m_nPresetMode == 2 ? 0 : m_nPresetMode == 3 ? 2 : -1;
    for (tagSTREAMSELECTIONINFO& r : m_streams) {
        if (r.nProgram != program) {
            r.bEditing = 0;
            continue;
        }
        r.bEditing = met.insert(r.nStreamType).second && on ? 1 : 0;
        if (byUser && restricted >= 0 && r.nStreamType != restricted)
            r.bEditing = 0;
    }
    RefreshPanels();
}

// Previews the first stream of each kind in the program and clears the preview elsewhere.
void CDialogStreamSelection::SetProgramPreview(int program, bool on, bool byUser)
{
    int before[3];
    // Taken before any flag changes, so that the loop at the end can report just the kinds whose
    // index moved.
    GetActiveStreams(before);
    std::set<int> met;
    for (tagSTREAMSELECTIONINFO& r : m_streams) {
        if (r.nProgram != program)
            r.bPreview = 0;
        else
            r.bPreview = met.insert(r.nStreamType).second && on ? 1 : 0;
    }
    // A hand-made output choice in any one kind stops the whole program's output from following
    // its preview.
    if (byUser && !m_userChangedEditing[0] && !m_userChangedEditing[1] && !m_userChangedEditing[2])
        SetProgramEditing(program, on, false);
    RefreshPanels();
    // The callback runs last, when the records and panels already show the new state.
    if (byUser)
        for (int kind = 0; kind < 3; ++kind)
            if (const int now = GetActiveStreamIndex(kind); now != before[kind])
                Notify(kind, before[kind], now);
}

// Streams of the kind that are already on stay on; only when there are none is its first one
// switched on.
void CDialogStreamSelection::SelectOnlyStreamsOfType(int kind)
{
    for (tagSTREAMSELECTIONINFO& r : m_streams)
        if (r.nStreamType != kind)
            r.bEditing = 0;
    const bool any = std::any_of(m_streams.begin(), m_streams.end(), [kind](const auto& r) { return r.nStreamType == kind && r.bEditing; });
    if (!any)
        if (tagSTREAMSELECTIONINFO* first = NthOfKind(kind, 0))
            first->bEditing = 1;
    RefreshPanels();
}

// Goes through the non-user path, so there is no callback and the output choice stays put. False
// means the kind has no stream at that index.
bool CDialogStreamSelection::SetActiveStreamByIndex(int kind, int index)
{
    tagSTREAMSELECTIONINFO* r = NthOfKind(kind, index);
    if (!r)
        return false;
    SetStreamPreview(r, false);
    return true;
}

// Leaves the panels alone, as do ClearEditing and ClearAllEditing; callers refresh once their
// changes are complete.
void CDialogStreamSelection::ClearPreview(int kind)
{
    for (tagSTREAMSELECTIONINFO& r : m_streams)
        if (r.nStreamType == kind)
            r.bPreview = 0;
}

void CDialogStreamSelection::ClearEditing(int kind)
{
    for (tagSTREAMSELECTIONINFO& r : m_streams)
        if (r.nStreamType == kind)
            r.bEditing = 0;
}

void CDialogStreamSelection::ClearAllEditing()
{
    for (int kind = 0; kind < 3; ++kind)
        ClearEditing(kind);
}

// Changes only whether the preview can be switched; what is being previewed stays.
void CDialogStreamSelection::SetPreviewEnabled(bool enabled)
{
    for (tagSTREAMSELECTIONINFO& r : m_streams)
        r.bPreviewEnabled = enabled ? 1 : 0;
    if (m_pPrograms)
        m_pPrograms->EnableProgramPreview(enabled);
    RefreshPanels();
}

// Switches to another preset, remembering the output choice per key so that going back to a preset
// brings back what was selected under it. A preset without a remembered choice starts from the
// first index it lists.
void CDialogStreamSelection::ApplyStreamPreset(int key, const StreamPreset& preset, bool force)
{
    // Saved under the old key before anything is cleared, and also when the key stays the same.
    // With force and an unchanged key, the choice restored below is therefore the current one.
    std::array<std::vector<int>, 3>& saved = m_savedEditing[m_nPresetKey];
    for (int kind = 0; kind < 3; ++kind)
        GetEnabledStreams(kind, saved[size_t(kind)], false);
    if (key == m_nPresetKey && !force)
        return;
    m_nPresetKey = key;
    m_nPresetMode = preset.mode;
    const auto found = m_savedEditing.find(key);
    const std::array<std::vector<int>, 3> none;
    const std::array<std::vector<int>, 3>& choice = found != m_savedEditing.end() ? found->second : none;
    // Remembered indexes that no longer exist resolve to null, which SetStreamEditing ignores.
    // Passing byUser as false keeps the restored streams from clearing one another or counting as
    // the user's own change.
    auto restore = [&] {
        for (int kind = 0; kind < 3; ++kind)
            for (int index : choice[size_t(kind)])
                SetStreamEditing(NthOfKind(kind, index), true, false);
    };
    if (preset.mode >= 1 && preset.mode <= 3) {
        // The preset's mode names a single kind: 1 audio, 2 video, 3 text. Only the streams it
        // lists for that kind stay open to editing.
        const int m = preset.mode == 1 ? 1 : preset.mode == 2 ? 0 : 2;
        for (tagSTREAMSELECTIONINFO& r : m_streams) {
            r.bEditingEnabled = 0;
            r.bEditing = 0;
        }
        for (int index : preset.indexes[size_t(m)])
            if (tagSTREAMSELECTIONINFO* r = NthOfKind(m, index))
                r->bEditingEnabled = 1;
        if (!choice[size_t(m)].empty())
            restore();
        else if (!preset.indexes[size_t(m)].empty())
            SetStreamEditing(NthOfKind(m, preset.indexes[size_t(m)].front()), true, false);
    } else {
        // Without a single-kind mode each kind starts on its own, and every stream can be edited
        // afterwards.
        for (tagSTREAMSELECTIONINFO& r : m_streams)
            r.bEditing = 0;
        if (!choice[0].empty() || !choice[1].empty() || !choice[2].empty())
            restore();
        else
            for (int kind = 0; kind < 3; ++kind)
                if (!preset.indexes[size_t(kind)].empty())
                    SetStreamEditing(NthOfKind(kind, preset.indexes[size_t(kind)].front()), true, false);
        for (tagSTREAMSELECTIONINFO& r : m_streams)
            r.bEditingEnabled = 1;
    }
    RefreshPanels();
}

// Either panel may be absent, so the operations above also work on the records alone.
void CDialogStreamSelection::RefreshPanels()
{
    if (m_pTracks)
        m_pTracks->RefreshRows();
    if (m_pPrograms)
        m_pPrograms->RefreshRows();
}
