// The file information panel: size, duration, and the video and audio stream the editing uses.
#include "WorkspaceEditing.h"
#include "WorkspaceStreamChoice.h"

#include <QFileInfo>
#include <algorithm>

#include "ViewLibrary.h"
#include "medialib/MediaLibraryItem.h"
#include "media/MediaTypeChecker.h"
#include "player/VideoAudioInfo.h"
#include "ProjectTabs.h"

#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "core/Logger.h"
#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "dialogs/StreamSelection.h"
#include "player/MpegPlayer.h"
#include "WorkspaceCommands.h"

void CWorkspaceEditing::UpdateMovieInformation()
{
    g_Logger.Write(u"\r\nCVantorelAppView::UpdateMovieInformation - IN\r\n{\r\n");
    auto show = [](CSkinStatic* l, const QString& text, const QString& tip) {
        if (!l)
            return;
        l->SetText(text);
        l->setToolTip(tip);
    };
    for (QWidget* w : m_controls.hiddenCaptions)
        if (w)
            w->hide();
    show(m_controls.outputSize, QStringLiteral("-/-"),
         GetLanguageString(QStringLiteral("spl_click_size_button"), QStringLiteral("Click Size button")));
    if (m_pTransport)
        m_pTransport->Zoom().UpdateDurationText();
    // A tab played through its "timelines" file is described by its first media file, not by
    // that file or the decoded streams the timeline's source hands on.
    const MediaLibraryItem* record = nullptr;
    if (m_pTabs && !m_pTabs->GetEditedTimelineFile().isEmpty())
        record = FindLibraryItemByName(m_library.GetLibraryItems(), m_openedFile.GetInputFileName());
    const int64_t size = record ? std::max<int64_t>(QFileInfo(record->m_strPath).size(), 0) : int64_t(m_pOpening->FileSize());
    if (size != 0)
        show(m_controls.inputInfo[1], FormatSizeAuto(size), FormatSizeInUnit(size, 4));
    // The stream the editing uses: the stream panel's choice once it exists, else the first.
    CDialogStreamSelection* panel = m_pStreamChoice ? m_pStreamChoice->StreamSelection() : nullptr;
    auto stream = [&](int kind, CSkinStatic* label, const std::vector<tagVIDEOAUDIOINFO>& list) {
        // A file without such a stream shows none: not the previous file's.
        const int i = panel ? m_pStreamChoice->ActiveOwnStream(kind) : 0;
        if (i >= 0 && i < int(list.size()))
            show(label, list[size_t(i)].shortName, list[size_t(i)].description);
        else
            show(label, QString(), QString());
    };
    if (record) {
        std::vector<tagVIDEOAUDIOINFO> infos[2];
        const CMediaTypeChecker& analysis = record->m_MediaInfo;
        for (int kind : {0, 1})
            for (int32_t n = 0; n < (kind == 0 ? analysis.GetVideoStreamCount() : analysis.GetAudioStreamCount()); ++n) {
                CMediaType mt;
                if (FAILED(analysis.GetStreamMediaType(kind, n, &mt)))
                    infos[kind].push_back(tagVIDEOAUDIOINFO {});
                else
                    infos[kind].push_back(kind == 0 ? GetVideoStreamInfo(mt) : GetAudioStreamInfo(mt.subtype));
            }
        stream(0, m_controls.inputInfo[2], infos[0]);
        stream(1, m_controls.inputInfo[3], infos[1]);
    } else if (const CMpegPlayerAdv* player = m_pSession->Player()) {
        stream(0, m_controls.inputInfo[2], player->GetVideoStreamsInfo());
        stream(1, m_controls.inputInfo[3], player->GetAudioStreamsInfo());
    }
    g_Logger.Write(u"}\r\nCVantorelAppView::UpdateMovieInformation-OUT \r\n\r\n");
}

void CWorkspaceEditing::ClearMovieInformation()
{
    // The length beside the position field reads the emptied timeline: zero.
    if (m_pTransport)
        m_pTransport->Zoom().UpdateDurationText();
    for (CSkinStatic* l : m_controls.inputInfo)
        if (l) {
            l->SetText(QString());
            l->setToolTip(QString());
        }
    if (CSkinEditFramesEx* position = m_controls.position) {
        position->SetTime(0, TRUE);
        position->update();
    }
    // Without a fragment the fragment fields read zero and the fragment's lines go.
    UpdateIntervalsInfo(true);
}
