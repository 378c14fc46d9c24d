/*
 * Works out names and folders for output files and wires the save dialog to them. The naming rules
 * sit in engine functions; this code feeds them the open file's names, the mask from the
 * output-files page and a test for names already taken. The page holds the mask settings and is
 * looked up again on each use, so whatever it shows at that moment counts. The save dialog gets
 * callbacks into this object, which must therefore outlive it; changes made through them go to the
 * page first and then to the preferences file.
 */
#include "ViewOutputNames.h"

#include <QPushButton>

#include "BatchManagerWindow.h"
#include "ViewOpenedFile.h"
#include "WorkspaceSettings.h"
#include "app/VantorelApp.h"
#include "batch/TaskListDialog.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/OutputFilesMaskDlg.h"
#include "saving/OutputNaming.h"

namespace {

QString FilePart(const QString& path)
{
    // The cut is by length, so it relies on the folder piece being the exact leading text of path.
    const engine::PathPieces p = engine::SplitOutputPath(path);
    return path.mid(p.folder.size());
}

} // namespace

COutputFilesMaskDlg* CViewOutputNames::GetOutputMaskPage() const
{
    // m_preferences refers to the owner's pointer, so a window made after this object is still
    // found.
    return m_preferences ? m_preferences->GetPageAs<COutputFilesMaskDlg>() : nullptr;
}

QString CViewOutputNames::EnabledOutputMask() const
{
    // No page, an unticked box and an empty mask all give the same empty string, which callers
    // take as "no mask".
    const COutputFilesMaskDlg* page = GetOutputMaskPage();
    return page && page->IsMaskEnableChecked() ? page->GetMask() : QString();
}

QString CViewOutputNames::MakeDefaultOutputName(bool noMask, int32_t& counter) const
{
    const engine::PathPieces source = engine::SplitOutputPath(m_openedFile.GetInputFileName());
    const engine::PathPieces output = engine::SplitOutputPath(m_openedFile.GetOutputFileName());
    // Once an output name is set its extension counts, even an empty one. With source clip.avi, no
    // output and no kept name the result is "clip_.avi"; with a kept name "trip" and an output
    // ending in .mp4 it is "trip.mp4".
    const QString ext = m_openedFile.GetOutputFileName().isEmpty() ? source.ext : output.ext;
    const QString base = m_strKeptOutputName.isEmpty() ? source.name + QLatin1Char('_') : m_strKeptOutputName;
    const QString name = base + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
    if (noMask || EnabledOutputMask().isEmpty())
        return name;
    // Only this path can move the counter or look for taken names; the plain name above is
    // returned unchecked.
    return MakeTemplateOutputName(m_openedFile.GetInputFileName(), name, counter);
}

QString CViewOutputNames::MakeTemplateOutputName(const QString& source, const QString& output, int32_t& counter) const
{
    // The tick box is not consulted here: the mask applies even when switched off, so callers that
    // care must test EnabledOutputMask first.
    const COutputFilesMaskDlg* page = GetOutputMaskPage();
    return engine::MakeTemplateOutputName(source, output, page ? page->GetMask() : QString(), counter,
                                          [this](const QString& path) { return IsOutputNameTaken(path); });
}

bool CViewOutputNames::IsOutputNameTaken(const QString& path) const
{
    if (engine::FileExistsOnDisk(path))
        return true;
    // The batch manager window must exist by now; only its task list may be null, and then the
    // loop does not run.
    const CTaskListDialog* batch = m_batch->GetBatchManager();
    const QVL_TimeLine* task = nullptr;
    for (int i = 0; batch && i < batch->GetTaskCount(); ++i)
        if (batch->GetTask(i, &task) && task)
            for (const QVL_TimeLineGroup& group : task->groups)
                if (engine::IsSameFile(group.output, path))
                    return true;
    return false;
}

QString CViewOutputNames::MakeTemplateNameForDialog(int32_t& counter) const
{
    return MakeTemplateOutputName(m_openedFile.GetInputFileName(), m_openedFile.GetOutputFileName(), counter);
}

QString CViewOutputNames::ProposeOutputName(const QString& current, int32_t& counter, QString* defaultName) const
{
    return engine::ProposeOutputName(m_openedFile.GetInputFileName(), current, EnabledOutputMask(), counter,
                                     [this](const QString& path) { return IsOutputNameTaken(path); }, defaultName);
}

QString CViewOutputNames::NextOutputName(const QString& current, int32_t& counter) const
{
    return engine::NextOutputName(m_openedFile.GetInputFileName(), current, EnabledOutputMask(), counter,
                                  [this](const QString& path) { return IsOutputNameTaken(path); });
}

QString CViewOutputNames::GetOutputFolder(const QString& source) const
{
    const COutputFilesMaskDlg* page = GetOutputMaskPage();
    if (!page)
        return QString();
    QString folder;
    switch (page->GetOutputFolderLocation()) {
    case COutputFilesMaskDlg::kSameAsInput:
        folder = engine::SplitOutputPath(source).folder;
        break;
    case COutputFilesMaskDlg::kLastOutput:
        // The last folder is read from the settings store, so a store must be set when this choice
        // is active.
        folder = CDialogSeparateInitialPath(*m_options.GetSettingsStore(), false, QString(), QString(), QString(), nullptr,
                                            DLG_SAVEFILE_KEY)
                     .ReadFolder();
        break;
    case COutputFilesMaskDlg::kSpecified:
        folder = page->GetOutputFolderPath();
        break;
    default:
        break;
    }
    // "D:/out" becomes "D:/out/", while a path ending in either kind of slash is kept. An empty
    // folder stays empty, since a lone "/" would read as the root instead of "no folder".
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

QString CViewOutputNames::InitialOutputPath(const QString& proposed) const
{
    const QString folder = GetOutputFolder(m_openedFile.GetInputFileName());
    return folder.isEmpty() ? proposed : folder + FilePart(proposed);
}

void CViewOutputNames::SetMaskEnableOption(bool on)
{
    COutputFilesMaskDlg* page = GetOutputMaskPage();
    if (!page)
        return;
    // The page is changed before saving, because the preferences are written from the window that
    // holds it.
    page->SetMaskEnableCheck(on);
    SavePreferences();
}

void CViewOutputNames::SetBrowseOutputOption(bool on)
{
    COutputFilesMaskDlg* page = GetOutputMaskPage();
    if (!page)
        return;
    page->SetBrowseOutputCheck(on);
    SavePreferences();
}

void CViewOutputNames::SetCommonSaveDialogOptions(const QString& source, CDialogSaveFile& dialog,
                                                  const OutputFileParams& params, int32_t& counter)
{
    COutputFilesMaskDlg* page = GetOutputMaskPage();
    OutputFileParams record = params;
    record.maskEnabled = page && page->IsMaskEnableChecked() ? 1 : 0;
    record.browseOutput = page && page->IsBrowseOutputChecked() ? 1 : 0;
    record.sourceName = engine::SplitOutputPath(source).name;
    // The record gets the counter's present value only; later changes reach the caller through the
    // pointer the name callbacks hold.
    record.counter = counter;
    dialog.SetSaveOptions(record, page);
    dialog.m_strLanguageName = theApp.GetLanguageName();
    dialog.m_fnMaskEnableChanged = [this](bool on) { SetMaskEnableOption(on); };
    dialog.m_fnBrowseChanged = [this](bool on) { SetBrowseOutputOption(on); };
    dialog.m_fnCustomize = [this] { ShowOutputMaskPageModal(); };
}

void CViewOutputNames::SetSaveDialogOptions(CDialogSaveFile& dialog, const OutputFileParams& params, int32_t& counter)
{
    SetCommonSaveDialogOptions(m_openedFile.GetInputFileName(), dialog, params, counter);
    // The callbacks run after this method returns, so they keep the address of the caller's
    // counter and advance it directly.
    int32_t* pCounter = &counter;
    dialog.m_fnMaskName = [this, pCounter] { return MakeTemplateNameForDialog(*pCounter); };
    dialog.m_fnDefaultOutputName = [this, pCounter] { return MakeDefaultOutputName(false, *pCounter); };
}

void CViewOutputNames::SetSaveDialogOptionsForFile(const QString& source, CDialogSaveFile& dialog,
                                                   const OutputFileParams& params, int32_t& counter)
{
    SetCommonSaveDialogOptions(source, dialog, params, counter);
    int32_t* pCounter = &counter;
    // Source and output are captured by value, so params need not outlive this call; only the
    // counter must.
    const QString output = params.defaultName;
    dialog.m_fnMaskName = [this, source, output, pCounter] { return MakeTemplateOutputName(source, output, *pCounter); };
    dialog.m_fnDefaultOutputName = [output] { return output; };
}

void CViewOutputNames::ShowOutputMaskPageModal()
{
    COutputFilesMaskDlg* page = GetOutputMaskPage();
    if (!page)
        return;
    // The page is lent to a window of its own for the time and goes back where it was.
    QWidget* home = page->parentWidget();
    // Placement and visibility are noted before the move, because setParent hides a widget and its
    // position is then changed for the host.
    const QRect placed = page->geometry();
    const bool shown = page->isVisible();
    CDialog host(COutputFilesMaskDlg::IDD, &m_window);
    host.setWindowTitle(Lang("spl_ouput_files_settings", "Output Files Settings"));
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(49, 49, 49));
    host.setPalette(palette);
    page->setParent(&host);
    page->move(0, 0);
    page->show();
    auto* close = new QPushButton(Lang("spl_ok", "Close"), &host);
    close->setObjectName(QStringLiteral("closeButton"));
    close->adjustSize();
    close->move(page->width() - close->width() - 10, page->height() + 8);
    QObject::connect(close, &QPushButton::clicked, &host, [&host] { host.EndDialog(IDOK); });
    // A 400 by 300 page with an 80 by 24 button gives a 400 by 340 window, the button at (310,
    // 308) with 8 pixels above and below it.
    host.setFixedSize(page->width(), page->height() + close->height() + 16);
    host.DoModal();
    page->hide();
    // The page must leave the host before this method ends: the host is a local object and would
    // delete its children with it.
    page->setParent(home);
    page->setGeometry(placed);
    // Without a former parent the page would appear as a window of its own, so it then stays
    // hidden.
    page->setVisible(shown && home);
    // Saved however the window was closed, as the dialog's result is not looked at.
    SavePreferences();
}

void CViewOutputNames::SavePreferences() const
{
    if (m_preferences)
        m_preferences->SaveConfig(m_preferences->m_strFileName);
}
