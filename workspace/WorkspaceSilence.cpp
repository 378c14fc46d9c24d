// The editing's side of audio silence: whether the sound that plays can carry it, and the
// warning when it cannot.
#include "AudioSilenceStreams.h"
#include "ProjectTabs.h"
#include "WorkspaceEditing.h"
#include "ViewControlSet.h"
#include "WorkspaceStreamChoice.h"

#include <QDir>
#include <QPointer>
#include <algorithm>
#include <memory>

#include "app/VantorelApp.h"
#include "components/slider/SliderRecords.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "dialogs/StreamSelection.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"
#include "platform/com/Guid.h"
#include "platform/dshow/MediaType.h"
#include "player/MpegPlayer.h"
#include "project/SaveChecks.h"

// Gives the zero-based place of the sound among the file's audio streams, or a negative number
// when there is none, which the callers here take as "no sound". The stream panel decides once its
// streams are set; until then the live timeline and, last, the player stand in for it.
int CWorkspaceEditing::ActiveAudioStream() const
{
    const CDialogStreamSelection* panel = m_pStreamChoice ? m_pStreamChoice->StreamSelection() : nullptr;
    if (panel && panel->AreStreamsSet())
        return panel->GetActiveStreamIndex(1);
    // Before the analysis is back: the live track's choice, else the player's first sound.
    if (m_pTabs && m_pTabs->GetCurrentItem() >= 0) {
        const QVL_TimeLine live = m_pTabs->GetSliderTimeline();
        // The timeline counts sounds from one: a track holding 3 gives index 2. The unset mark is
        // tested first, so such a track falls through to the player instead of being turned into
        // an index.
        if (!live.groups.empty() && !live.groups[0].tracks.empty() && live.groups[0].tracks[0].audio != QVL_STREAM_UNSET)
            return live.groups[0].tracks[0].audio - 1;
    }
    const CMpegPlayerAdv* player = m_pSession->Player();
    return player && player->HasAudio() ? 0 : -1;
}

bool CWorkspaceEditing::HasAudioSilenceClip() const
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!slider || !m_pOpening->IsFileLoaded())
        return false;
    for (int32_t i = 0, n = slider->GetIntervalCount(); i < n; ++i) {
        tagSLIDERINTERVAL f;
        // The flags are read only when GetInterval succeeded; an interval that cannot be read is
        // passed over.
        if (slider->GetInterval(i, f) && (f.flags & SLIDER_MARKER_AUDIO_SILENCE))
            return true;
    }
    return false;
}

// Builds one name per sound in stream order, so that a stream's index finds its own format in
// Formats(). Without an analysis, or with no sound in it, the formats taken earlier stay.
void CWorkspaceEditing::TakeAudioFormats()
{
    const CMediaTypeChecker* analysis = m_pStreamChoice ? m_pStreamChoice->Analysis() : nullptr;
    if (!analysis || analysis->GetStreamCount(1) <= 0)
        return;
    QStringList formats;
    for (int i = 0; i < analysis->GetStreamCount(1); ++i) {
        QString name, description;
        analysis->GetStreamCodecInfo(i, 1, name, description);
        // The description is added only when it says more than the name: "MP2" with "MPEG Audio"
        // gives "MP2 (MPEG Audio)", while an empty or equal one leaves "MP2".
        formats << (description.isEmpty() || description == name ? name : name + QStringLiteral(" (") + description + QLatin1Char(')'));
    }
    m_pSilence->SetFormats(formats);
}

void CWorkspaceEditing::FollowSilenceStreams()
{
    const QString& shown = m_openedFile.GetInputFileName();
    const QString source = shown.isEmpty() ? m_pOpening->InputFile() : shown;
    // A tab's own timeline file is no source: its clips' file is named once the tab is back.
    const CMpegPlayerAdv* player = m_pSession->Player();
    // Returning here leaves the silence check on the source it followed before.
    if (player && player->GetFileType() == MFT_TIMELINES && source == m_pOpening->InputFile())
        return;
    const QString workFolder = g_Logger.m_bEnabled ? QDir(GetAppLogFolder()).absolutePath() : QString();
    m_pSilence->Follow(source, workFolder);
}

// Answers at once when there is no sound or the result is known, otherwise later through
// WhenKnown. The answer may never come: it is dropped when the workspace is gone or another file
// is open by then.
void CWorkspaceEditing::WhenAudioSilenceKnown(std::function<void(bool)> answer)
{
    const int stream = ActiveAudioStream();
    if (stream < 0) {
        answer(false);
        return;
    }
    FollowSilenceStreams();
    if (const std::optional<bool> available = m_pSilence->IsAvailable(stream)) {
        answer(*available);
        return;
    }
    // The component is still asked about the file's streams: "available" is not known yet.
    QPointer<CWorkspaceEditing> self(this);
    const QString file = m_pOpening->InputFile();
    m_pSilence->WhenKnown([self, file, answer = std::move(answer)] {
        if (!self || !self->m_pOpening->IsFileLoaded() || self->m_pOpening->InputFile() != file || !self->m_pMarkers)
            return;
        // The sound may have been switched during the wait, so the choice is read again: asked on
        // stream 0 and now on 2, the answer is for 2. A result still unknown counts as no.
        const int now = self->ActiveAudioStream();
        answer(now >= 0 && self->m_pSilence->IsAvailable(now).value_or(false));
    });
}

void CWorkspaceEditing::WarnAudioSilenceNotSupported(int stream)
{
    if (stream < 0)
        return;
    // The stream is counted among the file's sounds, whose formats the silence check took from
    // the analysis: a player built on the chosen sound alone lists fewer, and none while it is
    // built again.
    const CMpegPlayerAdv* player = m_pSession->Player();
    const std::vector<tagVIDEOAUDIOINFO> sounds = player ? player->GetAudioStreamsInfo() : std::vector<tagVIDEOAUDIOINFO>();
    QString format = m_pSilence->Formats().value(stream);
    const CMediaTypeChecker* analysis = m_pStreamChoice ? m_pStreamChoice->Analysis() : nullptr;
    // The largest count wins, so a known format always keeps the stream within it: stream 2 with a
    // player listing one sound and no analysis gives max(1, 0, 3) = 3.
    const int32_t count = std::max({int32_t(sounds.size()), analysis ? analysis->GetAudioStreamCount() : 0,
                                    format.isEmpty() ? 0 : stream + 1});
    if (format.isEmpty() && size_t(stream) < sounds.size())
        format = sounds[size_t(stream)].shortName + QStringLiteral(" (") + sounds[size_t(stream)].description + QLatin1Char(')');
    QString subtype;
    if (AM_MEDIA_TYPE* type = player ? player->GetAudioMediaType() : nullptr) {
        subtype = GuidToString(type->subtype);
        // The media type belongs to the caller and is freed once its subtype is text.
        DeleteMediaType(type);
    }
    // The leading :: reaches the free function; the bare name would find this method.
    const SaveCheckMessage warning = ::WarnAudioSilenceNotSupported(stream, count, format, subtype);
    if (warning.IsEmpty())
        return;
    g_Logger.Write(u"\tAudio silence is not supported for ").Write(format).Write(u"\r\n");
    ShowOkBox(&m_owner, warning.text, warning.caption, BoxIcon::Warning);
}

void CWorkspaceEditing::CheckSilenceAfterStreamChange(int stream)
{
    if (stream < 0 || !HasAudioSilenceClip())
        return;
    QPointer<CWorkspaceEditing> self(this);
    if (m_pSilence->Formats().value(stream).isEmpty())
        TakeAudioFormats();
    if (m_pSilence->Formats().value(stream).isEmpty() && m_pStreamChoice && !m_pStreamChoice->Analysis()) {
        // The warning names the stream's format: it waits for the file's analysis.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(m_pStreamChoice.get(), &CWorkspaceStreamChoice::streamsReady, this, [self, once, stream] {
            QObject::disconnect(*once);
            if (self)
                self->CheckSilenceAfterStreamChange(stream);
        });
        return;
    }
    FollowSilenceStreams();
    // The stream asked about is kept, not read again, and an unknown result counts as available
    // here: the warning needs a definite no.
    m_pSilence->WhenKnown([self, stream] {
        if (self && self->m_pOpening->IsFileLoaded() && !self->m_pSilence->IsAvailable(stream).value_or(true))
            self->WarnAudioSilenceNotSupported(stream);
    });
}
