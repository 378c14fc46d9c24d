// The file information panel: size, duration, and the video and audio stream the editing uses.
#include "WorkspaceEditing.h"
#include "WorkspaceSaveCommands.h"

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
    auto label = [this](int id) { return qobject_cast<CSkinStatic*>(m_access.GetControl(id)); };
    auto show = [](CSkinStatic* l, const QString& text, const QString& tip) {
        if (!l)
            return;
        l->SetText(text);
        l->setToolTip(tip);
    };
    for (int id : {IDC_HIDDEN_CAPTION_1, IDC_HIDDEN_CAPTION_2})
        if (QWidget* w = m_access.GetControl(id))
            w->hide();
    show(label(IDC_OUTPUT_SIZE), QStringLiteral("-/-"),
         GetLanguageString(QStringLiteral("spl_click_size_button"), QStringLiteral("Click Size button")));
    if (m_pTransport)
        m_pTransport->Zoom().UpdateDurationText();
    if (m_nFileSize != 0)
        show(label(IDC_INPUT_INFO_2), FormatSizeAuto(int64_t(m_nFileSize)), FormatSizeInUnit(int64_t(m_nFileSize), 4));
    // The stream the editing uses: the stream panel's choice once it exists, else the first.
    CDialogStreamSelection* panel = m_pSaveCommands ? m_pSaveCommands->StreamSelection() : nullptr;
    auto stream = [&](int kind, int id, const std::vector<tagVIDEOAUDIOINFO>& list) {
        if (list.empty())
            return;
        const int i = panel ? panel->GetActiveStreamIndex(kind) : 0;
        if (i >= 0 && i < int(list.size()))
            show(label(id), list[size_t(i)].shortName, list[size_t(i)].description);
        else
            show(label(id), QString(), QString());
    };
    if (const CMpegPlayerAdv* player = m_pSession->Player()) {
        stream(0, IDC_INPUT_INFO_3, player->GetVideoStreamsInfo());
        stream(1, IDC_INPUT_INFO_4, player->GetAudioStreamsInfo());
    }
    g_Logger.Write(u"}\r\nCVantorelAppView::UpdateMovieInformation-OUT \r\n\r\n");
}
