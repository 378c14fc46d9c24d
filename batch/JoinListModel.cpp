/*
 * Judges whether the listed files can be joined, and turns the list into a task document and back.
 * CheckTrackParameters gathers pointers to the rows' analyses, CheckJoinTracks holds the first
 * against each later one, and CompareJoinTracks ranks a single pair. BuildTask reduces the same
 * rows to JoinSource values and leaves the layout to FillTimeLine, and Write serialises the
 * result. Read fills only the caller's document and touches no list.
 */
#include "JoinListModel.h"

#include <algorithm>

#include "project/XTLGroupParser.h"
#include "project/XTLParser.h"

namespace {

bool IsWindowsMediaVideo(uint32_t code)
{
    return code == MakeFourCC('W', 'M', 'V', '1') || code == MakeFourCC('W', 'M', 'V', '2')
        || code == MakeFourCC('W', 'M', 'V', '3');
}

// Only the first file's decoder set-up bytes bind: a file without any cannot follow it, and
// where one header is longer, only the bytes both have are weighed.
bool WmvHeadersAgree(const std::vector<BYTE>& ref, const std::vector<BYTE>& other)
{
    if (ref.empty())
        return true;
    if (other.empty())
        return false;
    // With 4 bytes against 9, common is 4, which keeps the comparison inside both vectors.
    const size_t common = std::min(ref.size(), other.size());
    return std::equal(ref.begin(), ref.begin() + common, other.begin());
}

}  // namespace

JoinRowAnalysis MakeJoinRowAnalysis(const CMediaTypeChecker& analysis)
{
    JoinRowAnalysis row{analysis, QString()};
    if (analysis.GetExtraStringCount() > 0)
        analysis.GetExtraStringType(0, row.sideFileKind);
    return row;
}

// Every JOIN_INCOMPATIBLE test comes before the JOIN_DIFFERENT_PARAMETERS ones, so a pair that
// differs in both frame size and sample rate gets the harder verdict.
JoinCompatibility CompareJoinTracks(const CMediaTypeChecker& ref, const CMediaTypeChecker& other)
{
    const bool eitherPsTs = ref.IsMPEGPSorTS() || other.IsMPEGPSorTS();
    if (ref.GetVideoStreamCount() != other.GetVideoStreamCount() || ref.GetAudioStreamCount() != other.GetAudioStreamCount())
        return JOIN_INCOMPATIBLE;
    // A program or transport stream on either side waives the subtitle count here and the text
    // subtype below.
    if (ref.GetSubtitleStreamCount() != other.GetSubtitleStreamCount() && !eitherPsTs)
        return JOIN_INCOMPATIBLE;
    if (ref.GetExtraStringCount() != other.GetExtraStringCount())
        return JOIN_INCOMPATIBLE;
    if (ref.GetAudioFormatTag() != other.GetAudioFormatTag() || ref.GetVideoFourCC() != other.GetVideoFourCC())
        return JOIN_INCOMPATIBLE;
    if (ref.GetTextSubtype() != other.GetTextSubtype() && !eitherPsTs)
        return JOIN_INCOMPATIBLE;
    if (ref.GetVideoWidth() != other.GetVideoWidth() || ref.GetVideoHeight() != other.GetVideoHeight())
        return JOIN_INCOMPATIBLE;
    // The FourCCs are known to be equal by now, so testing the reference's alone is enough.
    if (ref.GetVideoFourCC() == MakeFourCC('M', 'P', 'G', '2') && ref.GetAvgTimePerFrame() != other.GetAvgTimePerFrame())
        return JOIN_INCOMPATIBLE;
    if (IsWindowsMediaVideo(ref.GetVideoFourCC()) && !WmvHeadersAgree(ref.Result().m_headerData, other.Result().m_headerData))
        return JOIN_INCOMPATIBLE;
    if (ref.GetAudioSampleRate() != other.GetAudioSampleRate())
        return JOIN_DIFFERENT_PARAMETERS;
    // Only mono against not mono counts: 2 and 6 channels pass, 1 and 2 do not.
    if ((ref.GetAudioChannels() == 1) != (other.GetAudioChannels() == 1))
        return JOIN_DIFFERENT_PARAMETERS;
    return JOIN_COMPATIBLE;
}

JoinCompatibility CheckJoinTracks(const std::vector<const CMediaTypeChecker*>& rows)
{
    if (rows.empty())
        return JOIN_COMPATIBLE;
    const CMediaTypeChecker* reference = rows.front();
    if (!reference)
        return JOIN_INCOMPATIBLE;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (!rows[i])
            return JOIN_INCOMPATIBLE;
        const JoinCompatibility status = CompareJoinTracks(*reference, *rows[i]);
        if (status != JOIN_COMPATIBLE)
            return status;
    }
    return JOIN_COMPATIBLE;
}

void CJoinListModel::RemoveSelected()
{
    // The rows must go first, since IsEmpty has to see what is left.
    CListModel::RemoveSelected();
    if (IsEmpty())
        m_strOutputFile.clear();
}

void CJoinListModel::Clear()
{
    CListModel::Clear();
    m_strOutputFile.clear();
}

QStringList CJoinListModel::SourcePaths() const
{
    QStringList paths;
    for (const JoinRowAnalysis& row : Rows())
        paths << row.analysis.GetFilePath();
    return paths;
}

bool CJoinListModel::HasVideo() const
{
    return !IsEmpty() && At(0).analysis.GetVideoFourCC() != CMediaTypeChecker::kNoFourCC;
}

JoinCompatibility CJoinListModel::CheckTrackParameters() const
{
    // These pointers aim at analyses the rows own, so they are for this call only and must not be
    // kept across a change of the list.
    std::vector<const CMediaTypeChecker*> rows;
    rows.reserve(Rows().size());
    for (const JoinRowAnalysis& row : Rows())
        rows.push_back(&row.analysis);
    return CheckJoinTracks(rows);
}

QVL_TimeLines CJoinListModel::BuildTask(const JoinSettings& settings) const
{
    std::vector<JoinSource> sources;
    sources.reserve(Rows().size());
    for (const JoinRowAnalysis& row : Rows())
        sources.push_back(JoinSourceOf(row.analysis));
    JoinStreamChoice choice;
    choice.video = StreamChoice(0);
    choice.audio = StreamChoice(1);
    choice.text = StreamChoice(2);
    return FillTimeLine(sources, choice, m_strOutputFile, settings);
}

bool CJoinListModel::Write(const QString& path, const JoinSettings& settings, CXTLBuffer* image) const
{
    QVL_TimeLines doc = BuildTask(settings);
    doc.version = 2;
    CXTLParser writer;
    // With an image given, the path is blanked and the caller's path plays no part.
    return SUCCEEDED(writer.WriteXTL(image ? QString() : path, doc, image, true));
}

HRESULT CJoinListModel::Read(const QString& path, QVL_TimeLines& doc)
{
    // Emptied first, so that a failed read leaves no old timelines in the caller's document.
    doc = QVL_TimeLines();
    std::vector<QVL_TimeLine> timelines;
    // Only the first timeline is kept; further ones in the file are dropped.
    if (SUCCEEDED(ReadTimelineList(path, timelines)) && !timelines.empty()) {
        doc.timelines.push_back(std::move(timelines.front()));
        return S_OK;
    }
    // The fallback wraps a bare group in a timeline, so JoinListSources and JoinListOutput find it
    // in the same place for both kinds of file.
    QVL_TimeLine timeline;
    timeline.groups.emplace_back();
    if (FAILED(ReadFirstGroup(path, timeline.groups.front())))
        return E_FAIL;
    doc.timelines.push_back(std::move(timeline));
    return S_OK;
}
