#include "EditedPreview.h"

#include <QDir>
#include <QPointer>

#include "PreviewSession.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "core/Logger.h"
#include "player/MpegPlayer.h"
#include "project/XTLParser.h"

CEditedPreview::CEditedPreview(CPreviewSession& session, IQVLSliderCtrl& slider, Host host)
    : m_session(session), m_slider(slider), m_host(std::move(host))
{
}

CEditedPreview::~CEditedPreview()
{
    DropPending();
}

void CEditedPreview::Reset()
{
    DropPending();
    m_Spans.clear();
    m_bEdited = false;
    m_bLiveEdited = false;
}

QString CEditedPreview::WholeSource() const
{
    const QString source = m_host.source();
    return !source.isEmpty() || !m_host.timelineFile ? source : m_host.timelineFile();
}

int64_t CEditedPreview::CursorPlace() const
{
    return m_slider.GetSourcePlace(m_slider.GetCursorTime()).full;
}

bool CEditedPreview::Rebuild()
{
    const QString source = m_host.source();
    if (!m_session.IsOpen() || WholeSource().isEmpty() || !m_TempFolder.isValid())
        return false;
    // The source clips' track keeps its stream choices; each kept piece keeps its source clip's
    // record (index file, the clip's own silence). Without source clips the timeline is the one
    // media file. The file written lists the kept pieces as its clips: that is what it plays.
    const QVL_TimeLine live = m_slider.ExportTimeline();
    const QVL_TimeLineTrack* sourceClips = !live.groups.empty() && !live.groups.front().tracks.empty() &&
                                                   !live.groups.front().tracks.front().clips.empty()
                                               ? &live.groups.front().tracks.front()
                                               : nullptr;
    if (!sourceClips && source.isEmpty())
        return false;
    QVL_TimeLineTrack kept;
    if (sourceClips) {
        kept = *sourceClips;
        kept.clips.clear();
    }
    std::vector<Span> spans;
    bool cut = false;
    bool silenced = false;  // a kept fragment plays without its sound
    int64_t playLength = 0;
    // Fragments on the full axis: a collapsed one is as cut as any other.
    const std::vector<QVL_TimeLineMarker> markers = m_slider.GetMarkers();
    for (size_t i = 0; i + 1 < markers.size(); ++i) {
        const int64_t from = markers[i].time, to = markers[i + 1].time;
        if (to <= from)
            continue;
        if (!(markers[i].flags & QVL_MARKER_SELECT_INTERVAL)) {
            cut = true;
            continue;
        }
        const bool silent = markers[i].flags & QVL_MARKER_AUDIO_SILENCE;
        silenced = silenced || silent;
        for (const tagSLIDERSOURCESPAN& piece : m_slider.GetSourceSpans(from, to)) {
            QVL_TimeLineClip keptPiece;
            if (sourceClips && piece.record >= 0 && piece.record < sourceClips->clip_count())
                keptPiece = sourceClips->clips[size_t(piece.record)];
            else
                keptPiece.src = source;
            keptPiece.time_format = QVL_TIME_100NS;
            keptPiece.start = piece.sourceStart;
            keptPiece.stop = piece.sourceStart + piece.length;
            if (silent)
                keptPiece.flags |= QVL_CLIP_AUDIO_SILENCE;
            spans.push_back({playLength, piece.fullStart, piece.length});
            playLength += piece.length;
            kept.clips.push_back(keptPiece);
        }
    }
    if ((!cut && !silenced) || spans.empty())
        return false;
    // The kept time at the cursor; inside a cut fragment, the next kept one's start. With
    // nothing kept ahead (a mark set while playing cuts the rest) it plays on as it stands.
    const int64_t cursor = CursorPlace();
    const bool atEnd = m_slider.GetCursorTime() >= m_slider.GetTimelineLength();
    int64_t position = atEnd ? 0 : -1;
    for (size_t i = 0; i < spans.size() && position < 0; ++i)
        if (cursor < spans[i].fullStart + spans[i].length)
            position = spans[i].playStart + std::max<int64_t>(cursor - spans[i].fullStart, 0);
    if (position < 0)
        return false;
    QVL_TimeLines doc;
    doc.timelines.resize(1);
    doc.timelines[0].groups.resize(1);
    doc.timelines[0].groups[0].tracks.push_back(kept);
    const QString path = QDir(m_TempFolder.path()).filePath(QStringLiteral("kept-fragments.ssp"));
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(path, doc, nullptr, true))) {
        g_Logger.Write(u"\tcan't write the edited timeline file ").Write(path).Write(u"\r\n");
        return false;
    }
    m_Spans = std::move(spans);
    m_bEdited = true;
    Open(path, position, true);
    return true;
}

bool CEditedPreview::Restore()
{
    if (!m_bEdited)
        return false;
    m_bEdited = false;
    if (!m_bLiveEdited) {
        // Paused before the kept fragments' player was ready: the source never left.
        DropPending();
        return false;
    }
    Open(WholeSource(), CursorPlace(), false);
    return true;
}

bool CEditedPreview::ReopenSource()
{
    const QString source = m_host.source();
    if (m_bEdited || !m_session.IsOpen() || source.isEmpty())
        return false;
    Open(source, CursorPlace(), false);
    return true;
}

int64_t CEditedPreview::PlayerToFull(int64_t position) const
{
    if (!m_bLiveEdited || m_Spans.empty())
        return position;
    for (const Span& s : m_Spans)
        if (position < s.playStart + s.length)
            return s.fullStart + std::max<int64_t>(position - s.playStart, 0);
    return m_Spans.back().fullStart + m_Spans.back().length;
}

int64_t CEditedPreview::TimelineToPlayer(int64_t t) const
{
    const int64_t full = m_slider.GetSourcePlace(t).full;
    if (!m_bLiveEdited || m_Spans.empty())
        return full;
    for (const Span& s : m_Spans)
        if (full < s.fullStart + s.length)
            return s.playStart + std::max<int64_t>(full - s.fullStart, 0);
    return m_Spans.back().playStart + m_Spans.back().length;
}

quint64 CEditedPreview::DropPending()
{
    // Deleting a player still building would wait for its worker.
    m_session.LetGo(std::move(m_pPending));
    return ++m_nGeneration;
}

void CEditedPreview::Open(const QString& path, int64_t position, bool run)
{
    const quint64 generation = DropPending();
    m_pPending = std::make_unique<CMpegPlayerAdv>();
    m_pPending->ViewState().activeSubtitleStream = m_host.subtitleStream();
    m_session.ApplyPlayerSettings(m_pPending->ViewState(), path);
    m_pPending->SetMediaFile(path, QString(), nullptr);
    QPointer<CEditedPreview> self(this);
    // A player let go of reports no more: the report is the pending one's.
    m_pPending->CreateGraphAsync([self, generation, position, run](HRESULT hr) {
        if (self)
            self->OnBuilt(hr, generation, position, run);
    });
}

void CEditedPreview::OnBuilt(HRESULT hr, quint64 generation, int64_t position, bool run)
{
    if (generation != m_nGeneration || !m_pPending)
        return;
    std::unique_ptr<CMpegPlayerAdv> player = std::move(m_pPending);
    m_session.TellMessages(*player);
    if (FAILED(hr) || (!player->HasVideo() && !player->HasAudio())) {
        g_Logger.Write(u"\tthe edited preview could not be built\r\n");
        m_session.LetGo(std::move(player));
        if (run) {
            // The whole source stays, paused where it stood.
            m_bEdited = false;
            m_host.buildFailed(FAILED(hr) ? hr : VFW_E_CANNOT_RENDER);
        }
        return;
    }
    // Back on the source: the cursor may have moved while it was built.
    m_bLiveEdited = run;
    m_session.Replace(std::move(player), run ? position : CursorPlace());
    // Play pressed again while the source came back plays on from the cursor.
    if (m_host.playing())
        m_session.Run();
}
