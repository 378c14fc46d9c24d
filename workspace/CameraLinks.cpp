#include "CameraLinks.h"

#include <QFileInfo>

#include <algorithm>

#include "CameraViews.h"
#include "CommandTable.h"
#include "LibraryPreview.h"
#include "ProjectTabs.h"
#include "ViewCameras.h"
#include "ViewLibrary.h"
#include "app/ViewControls.h"
#include "WorkspaceCommands.h"
#include "PreviewSession.h"
#include "app/VantorelApp.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "dialogs/SeparateInitialPath.h"
#include "player/MpegPlayer.h"

namespace {

const QString kFrontTag = QStringLiteral("CAM1");
const QString kRearTag = QStringLiteral("CAM2");

bool IsFrontPath(const QString& path)
{
    return path.contains(kFrontTag);
}

bool IsTaggedPath(const QString& path)
{
    return path.contains(kFrontTag) || path.contains(kRearTag);
}

void ShowLinkBox(CWnd* owner, const QString& text)
{
    CDlgOK box(owner);
    box.m_strMessageText = text;
    box.m_strCaption = QString::fromUtf16(kProductFullName);
    box.DoModal();
}

struct AnalysedFile {
    std::shared_ptr<CMediaTypeChecker> analysis;  // null when the file could not be analysed
    int64_t size = 0;
};

}  // namespace

CameraTabChoice ChooseCameraTabs(const QString& path)
{
    // A path with both tags counts as the front camera's.
    if (!path.contains(kFrontTag) && path.contains(kRearTag))
        return {IDB_CAMERA_OTHER_TAB, IDB_CAMERA_REAR_TAB, 1};
    return {IDB_CAMERA_FRONT_TAB, IDB_CAMERA_OTHER_TAB, 0};
}

MediaLibraryItem* GetPairedRecord(const MediaLibraryList& list, const MediaLibraryItem& record)
{
    if (!record.HasSecondCamera() || record.m_nSecondCameraId == record.m_nId)
        return nullptr;
    return FindLibraryItemById(list, record.m_nSecondCameraId);
}

bool IsFrontCameraRecord(const MediaLibraryList& list, const MediaLibraryItem& record)
{
    const MediaLibraryItem* partner = GetPairedRecord(list, record);
    if (!partner)
        return CameraOfPath(record.m_strPath) != 1;
    if (IsFrontPath(record.m_strPath) != IsFrontPath(partner->m_strPath))
        return IsFrontPath(record.m_strPath);
    const bool rear = record.m_strPath.contains(kRearTag), partnerRear = partner->m_strPath.contains(kRearTag);
    if (rear != partnerRear)
        return partnerRear;
    // Untold by the names: the linked rear record stands before its front record.
    const auto self = std::find(list.begin(), list.end(), &record);
    const auto other = std::find(list.begin(), list.end(), partner);
    return std::distance(list.begin(), self) > std::distance(list.begin(), other);
}

MediaLibraryItem* GetCameraRecord(const MediaLibraryList& list, const MediaLibraryItem* record, int which)
{
    if (!record)
        return nullptr;
    MediaLibraryItem* partner = GetPairedRecord(list, *record);
    // A partner linked by hand counts as found, though the analysis found none beside the file.
    if (!record->m_MediaInfo.HasSecondCameraFile() && !partner)
        return nullptr;
    const MediaLibraryItem* taken = nullptr;
    if (IsTaggedPath(record->m_strPath))
        taken = record;
    else if (partner && IsTaggedPath(partner->m_strPath))
        taken = partner;
    if (!taken)
        return nullptr;
    MediaLibraryItem* takenPartner = GetPairedRecord(list, *taken);
    // Each camera from its own side: a rear record asked for the rear camera is itself.
    const bool front = IsFrontPath(taken->m_strPath);
    const bool wantFront = which == 1;
    if (front == wantFront)
        return const_cast<MediaLibraryItem*>(taken);
    return takenPartner;
}

void SelectCameraFile(MediaLibraryList& list, int camera)
{
    const bool front = camera == 0;
    for (MediaLibraryItem* record : list) {
        if (!GetPairedRecord(list, *record)) {
            record->m_bEnabled = 1;
            continue;
        }
        // One record of each pair, also when neither name carries the camera's tag.
        record->m_bEnabled = IsFrontCameraRecord(list, *record) == front ? 1 : 0;
    }
}

QString SecondCameraFilter(const QString& candidatePath)
{
    const QString ext = QFileInfo(candidatePath).suffix();
    return QStringLiteral("Second File (*.%1)|*.%1|All files (*.*)|*.*||").arg(ext);
}

bool IsUsableSecondCamera(const CMediaTypeChecker& analysis)
{
    return analysis.GetFileType() != 0 && analysis.GetVideoStreamCount() > 0 && analysis.GetDuration() > 0;
}

SecondCameraLink LinkSecondCameraRecord(MediaLibraryList& list, int32_t candidateId, const QString& path,
                                        const CMediaTypeChecker* analysis, int64_t fileSize)
{
    MediaLibraryItem* candidate = FindLibraryItemById(list, candidateId);
    if (!candidate)
        return SecondCameraLink::NoRecord;
    // Nothing changes before the file is known to be a camera's: a refusal leaves no record
    // behind and an earlier link as it was.
    if (!analysis || !IsUsableSecondCamera(*analysis) || path == candidate->m_strPath)
        return SecondCameraLink::Refused;
    MediaLibraryItem* second = GetPairedRecord(list, *candidate);
    const bool created = !second;
    if (created) {
        second = new MediaLibraryItem;
        second->m_nId = GetFreeLibraryItemId(list);
        second->m_bUseIndexFile = 0;
        second->m_bIndexWanted = 0;
        auto at = std::find(list.begin(), list.end(), candidate);
        list.insert(at, second);
        LinkCameraPair(*candidate, *second);
    }
    second->m_bEnabled = 0;
    second->m_strPath = path;
    second->SetIndexFile(QString());
    second->m_MediaInfo = *analysis;
    second->m_llFileSize = fileSize;
    return created ? SecondCameraLink::Created : SecondCameraLink::Replaced;
}

MediaLibraryItem* UnlinkCameraPair(MediaLibraryList& list, MediaLibraryItem& record)
{
    MediaLibraryItem* partner = GetPairedRecord(list, record);
    record.m_nSecondCameraId = -1;
    record.m_bEnabled = 1;
    if (!partner)
        return nullptr;
    partner->m_nSecondCameraId = -1;
    partner->m_bEnabled = 1;
    return partner;
}

// ---- The link command ----

CCameraLinks::CCameraLinks(CViewCameras& cameras, CViewLibrary& library, CPreviewSession& session,
                           const CProjectTabs& tabs, CameraFileState file)
    : m_cameras(cameras), m_library(library), m_session(session), m_tabs(tabs), m_file(std::move(file))
{
}

CCameraLinks::~CCameraLinks() = default;

void CCameraLinks::BindCommands(CCommandTable& table)
{
    for (UINT id : {ID_LIBRARY_LINK_SECOND_CAMERA, UINT(IDC_LINK_SECOND_CAMERA_BUTTON)})
        table.Bind(this, id, [this] {
            CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
            const int first = grid ? grid->GetFirstSelected() : -1;
            LinkSecondCameraFile(first >= 0 ? grid->GetLibraryItem(first) : nullptr);
        });
    // The add-camera tab stands over the file on screen: that file's record is linked, the
    // previewed one while the library preview shows it.
    table.Bind(this, IDC_CAMERA_ADD_TAB, [this] {
        const CLibraryPreview* preview = m_file.libraryPreview();
        if (preview && preview->IsPreviewing()) {
            LinkSecondCameraFile(FindLibraryItemById(m_library.GetLibraryItems(), preview->GetPreviewedItemId()));
            return;
        }
        LinkSecondCameraFile(m_file.loaded() ? FindLibraryItemByName(m_library.GetLibraryItems(), m_file.inputFile())
                                             : nullptr);
    });
}

bool CCameraLinks::IsUsedByEditingTimeline(int32_t id) const
{
    // A tab showing the file itself (opened on its own) is where a link is made; any other
    // timeline that uses the file would lose its clips' camera.
    for (const auto& [tab, files] : m_tabs.GetFileLists()) {
        if (std::find(files.begin(), files.end(), id) == files.end())
            continue;
        if (tab != m_tabs.GetCurrentItem() || files.size() != 1)
            return true;
    }
    return false;
}

void CCameraLinks::LinkSecondCameraFile(MediaLibraryItem* record)
{
    if (IsLinking() || m_file.busy() || !record)
        return;
    // A timeline of several files on screen is a project: linking belongs to a file on its own.
    if (const std::vector<int32_t>* live = m_tabs.GetFileList(m_tabs.GetCurrentItem()); live && live->size() > 1)
        return;
    if (IsUsedByEditingTimeline(record->m_nId)) {
        ShowLinkBox(m_library.LibraryWindow(), GetLanguageString(QStringLiteral("spl_unable_to_link_second_camera"),
                                              QStringLiteral("\n\nUnable to link second camera file,\nbecause current file "
                                                             "referenced in editing project!\nPlease remove the file from "
                                                             "the project!")));
        return;
    }
    m_nLinkCandidate = record->m_nId;
    CDialogOpenSourceFile dialog(g_SettingsStore, record->m_MediaInfo.GetSecondCameraFile(),
                                 SecondCameraFilter(record->m_strPath), m_library.LibraryWindow());
    if (dialog.DoModal() != SHELL_IDOK || dialog.GetPathName().isEmpty()) {
        m_nLinkCandidate = -1;
        return;
    }
    const QString path = dialog.GetPathName();
    const int32_t type = record->m_MediaInfo.GetFileType();
    const QString profile = m_file.filterProfile();
    g_Logger.Write(u"CVantorelAppView::OnLinkSecondCameraFile ").Write(path).Write(u"\r\n");
    m_worker.PostFor(
        this,
        [path, type, profile](const std::atomic<bool>& cancel) {
            AnalysedFile file;
            if (cancel)
                return file;
            HRESULT hr = E_FAIL;
            auto analysis = std::make_shared<CMediaTypeChecker>(path, type, &hr, profile, QString(), 0, 3);
            analysis->ReleaseGraph();
            if (SUCCEEDED(hr))
                file.analysis = std::move(analysis);
            file.size = QFileInfo(path).size();
            return file;
        },
        [this, path](AnalysedFile file) { OnAnalysed(path, std::move(file.analysis), file.size); });
}

void CCameraLinks::OnAnalysed(const QString& path, std::shared_ptr<CMediaTypeChecker> analysis, int64_t size)
{
    const int32_t id = std::exchange(m_nLinkCandidate, -1);
    MediaLibraryList& list = m_library.GetLibraryItems();
    const SecondCameraLink result = LinkSecondCameraRecord(list, id, path, analysis.get(), size);
    if (result == SecondCameraLink::NoRecord) {
        // The record left the library while its partner was analysed.
        emit linkFinished(false);
        return;
    }
    if (result == SecondCameraLink::Refused) {
        ShowLinkBox(m_library.LibraryWindow(), GetLanguageString(QStringLiteral("spl_err_cant_link_second_camera"),
                                              QStringLiteral("The file cannot be linked as the second camera: it cannot "
                                                             "be analysed or has no video.")) +
                                QStringLiteral("\n") + path);
        emit linkFinished(false);
        return;
    }
    // The linked file is one the user chose, as an opened one is.
    theApp.AddToRecentFileList(path);
    m_cameras.RefreshCameraFiles();
    // On the Player tab the selection is previewed again, now as a pair.
    CLibraryPreview* preview = m_file.libraryPreview();
    if (preview && m_tabs.GetPlayerItem() > 0 && m_tabs.GetCurrentItem() == m_tabs.GetPlayerItem()) {
        preview->PreviewMediaLibrarySelection();
        m_cameras.UpdateCameraButtons();
        emit linkFinished(true);
        return;
    }
    // The file on screen takes its new partner at once; the kept fragments playing take it
    // when the whole source is back.
    const MediaLibraryItem* front = FindLibraryItemById(list, id);
    const CMpegPlayerAdv* player = m_session.Player();
    if (front && m_file.loaded() && m_file.inputFile() == front->m_strPath && player &&
        player->GetFileName() == front->m_strPath)
        m_cameras.SetCameraPair(&m_session, front->m_strPath);
    m_cameras.UpdateCameraButtons();
    emit linkFinished(true);
}
