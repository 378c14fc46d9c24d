/*
 * Runs the open and save dialogs from a folder remembered per kind of file, and keeps the save
 * dialog's file name in step with its option boxes. The base constructor fills m_request from the
 * settings store; DoModal runs that request and stores the folder of the first file chosen. For a
 * save with options, SetSaveOptions must come before DoModal, which attaches the object to the
 * request for the length of the run. Click and SelectType then rewrite the shared m_strFileName
 * and m_nTypeNumber and end in Changed.
 */
#include "SeparateInitialPath.h"

#include "core/OutputNameTemplate.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "prefs/OutputFilesMaskDlg.h"
#include "saving/SaveFilters.h"

namespace {

// Both kinds of separator count, so a mixed path works: "C:\a/b.mp4" gives 4. Without a separator
// the result is -1, which FilePart relies on.
qsizetype LastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

// "/v/clip.mp4" -> "clip.mp4"
QString FilePart(const QString& path)
{
    // With no separator this is mid(0), the whole name; a path that ends in a separator gives "".
    return path.mid(LastSeparator(path) + 1);
}

// The extension of a name with its dot ("" when it has none).
QString ExtensionOf(const QString& name)
{
    // The folder is cut off first, so a dot in a folder name is not taken for an extension:
    // "/v.1/clip" gives "".
    const QString file = FilePart(name);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot);
}

// The file's name without folder and extension.
QString TitleOf(const QString& path)
{
    const QString file = FilePart(path);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // Just the last extension goes: "clip.part1.mp4" gives "clip.part1".
    return dot < 0 ? file : file.left(dot);
}

// The description of the 1-based type of a "desc|pattern|...||" filter, with its pattern when
// the description names no extension.
QString TypeText(const QString& filter, int typeNumber)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Each type takes two parts, so type 2 has its description at index 2 and its pattern at index
    // 3.
    const qsizetype i = qsizetype(typeNumber - 1) * 2;
    if (typeNumber < 1 || i + 1 >= parts.size())
        return QString();
    // A description such as "All files" has no dot, so its pattern "*.*" is returned; NameForType
    // reads the "*" there as "keep the name".
    return parts[i].contains(QLatin1Char('.')) ? parts[i] : parts[i + 1];
}

} // namespace

CDialogSeparateInitialPath::CDialogSeparateInitialPath(XmlSettingsStore& store, bool open, const QString& defaultExt,
                                                       const QString& initialFile, const QString& filter,
                                                       QWidget* parent, const QString& valueName, const QString& keyPath)
    : m_store(store), m_strKey(keyPath), m_strValueName(valueName)
{
    m_request.open = open;
    m_request.defaultSuffix = defaultExt;
    m_request.filter = filter;
    m_request.parent = parent;
    m_request.initialPath = initialFile;
    // Without a key or a value name there is no stored folder, and initialFile stays in the
    // request as given.
    if (m_strKey.isEmpty() || m_strValueName.isEmpty())
        return;
    const QString folder = ReadFolder();
    if (initialFile.isEmpty()) {
        // A bare name is joined to the stored folder, while a path with a folder of its own wins
        // over it. FolderOf also gives "" for "/clip.mp4", so the separator tests are needed to
        // leave such a path alone.
        m_request.initialPath = folder;
    } else if (FolderOf(initialFile).isEmpty() && !initialFile.contains(QLatin1Char('\\')) &&
               !initialFile.contains(QLatin1Char('/')) && !folder.isEmpty()) {
        const bool ends = folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
        m_request.initialPath = (folder + (ends ? QString() : QStringLiteral("/")) + initialFile).left(259);
    }
}

QString CDialogSeparateInitialPath::ValuePath() const
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + m_strKey + QLatin1Char('\\') + m_strValueName;
}

QString CDialogSeparateInitialPath::ReadFolder() const
{
    if (m_strKey.isEmpty() || m_strValueName.isEmpty())
        return QString();
    QString folder;
    // A failed read and a stored empty string look the same to the caller: both mean no folder.
    if (!m_store.GetString(ValuePath(), &folder))
        return QString();
    return folder;
}

QString CDialogSeparateInitialPath::FolderOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : path.left(slash);
}

void CDialogSeparateInitialPath::SaveFolderOf(const QString& path)
{
    RememberFolder(FolderOf(path));
}

// Does nothing when the dialog has no value name. An empty folder is written like any other.
void CDialogSeparateInitialPath::RememberFolder(const QString& folder)
{
    if (!m_strKey.isEmpty() && !m_strValueName.isEmpty())
        m_store.SetString(ValuePath(), folder);
}

// An accepted dialog without files counts as cancelled. A cancelled run leaves m_chosen and the
// stored folder as they were, so GetPathName tells about this run only after SHELL_IDOK.
int CDialogSeparateInitialPath::DoModal()
{
    QStringList out;
    const int result = RunFileDialog(m_request, out);
    if (result != SHELL_IDOK || out.isEmpty())
        return SHELL_IDCANCEL;
    m_chosen = out;
    SaveFolderOf(out.front());
    return SHELL_IDOK;
}

CDialogOpenSourceFile::CDialogOpenSourceFile(XmlSettingsStore& store, const QString& initialFile, const QString& filter,
                                             QWidget* parent, bool multiSelect)
    : CDialogSeparateInitialPath(store, true, QString(), initialFile, filter, parent, DLG_OPENSOURCE_KEY)
{
    m_request.multiSelect = multiSelect;
}

CDialogSaveFile::CDialogSaveFile(XmlSettingsStore& store, const QString& defaultExt, const QString& initialFile,
                                 const QString& filter, QWidget* parent)
    : CDialogSeparateInitialPath(store, false, defaultExt, initialFile, filter, parent, DLG_SAVEFILE_KEY)
{
}

// Copies the record, picks the template and rebuilds the option list from nothing, so a second
// call replaces the first. Mode 0 gives template 366; otherwise a nonzero saveOptions gives 567
// and zero gives 568.
void CDialogSaveFile::SetSaveOptions(const OutputFileParams& params, COutputFilesMaskDlg* maskPage)
{
    m_params = params;
    m_pMaskPage = maskPage;
    m_bHasOptions = true;
    m_nTypeNumber = params.filterIndex != -1 ? params.filterIndex : 1;
    m_nTemplate = params.mode == 0 ? IDD_SAVEFILE_PLAIN : params.saveOptions ? IDD_SAVEFILE_FRAGMENTS : IDD_SAVEFILE_EXTENDED;
    const bool extended = m_nTemplate != IDD_SAVEFILE_PLAIN;
    m_options.clear();
    // Lines below the type box: browse; the fragments boxes side by side; the mask and its
    // button; the streams across. A box the template lacks takes no line.
    int line = 0;
    auto add = [this, &line](int id, QString text, bool checkBox, bool checked, bool enabled, int column, bool whole) {
        m_options.push_back({id, std::move(text), checkBox, checked, enabled, line, column, whole});
    };
    if (extended) {
        if (params.offerStartLater)
            add(IDC_SAVEFILE_DONT_START_NOW, Lang("spl_dont_start_now", "Don't start now"), true,
                params.dontStartNow != 0, true, 0, false);
        add(IDC_SAVEFILE_BROWSE_OUTPUT, Lang("spl_browse_output", "Browse output file(s)"), true, params.browseOutput != 0,
            true, 1, false);
        ++line;
    }
    if (m_nTemplate == IDD_SAVEFILE_FRAGMENTS) {
        add(IDC_SAVEFILE_SAVE_ALL_KEEP, Lang("spl_save_all_keep", "Save all keep fragments"), true,
            params.saveKeptFragments != 0, true, 0, false);
        add(IDC_SAVEFILE_SAVE_ALL_CUT, Lang("spl_save_all_cut", "Save all cut fragments"), true,
            params.saveCutFragments != 0, true, 1, false);
        ++line;
    }
    add(IDC_SAVEFILE_USE_MASK,
        extended ? Lang("spl_mask_enable", "Use mask for output file names") : Lang("spl_mask_enable", "Use mask"), true,
        params.maskEnabled != 0, true, 0, false);
    // Customize is enabled just while the mask is on; OnUseMask and OnCustomize keep to the same
    // rule later.
    add(IDC_SAVEFILE_CUSTOMIZE, Lang("spl_mask_customize", "Customize"), false, false, params.maskEnabled != 0, 1, false);
    ++line;
    if (extended)
        add(IDC_SAVEFILE_SELECT_STREAMS, Lang("spl_streamselection", "Select Streams..."), false, false, true, 0, true);
}

int CDialogSaveFile::DoModal()
{
    if (!m_bHasOptions)
        return CDialogSeparateInitialPath::DoModal();
    // Opening: the select-streams button needs its owner; the name follows the preselected type.
    if (FileDialogOption* o = FindOption(IDC_SAVEFILE_SELECT_STREAMS))
        o->enabled = bool(m_fnSelectStreams);
    if (!m_params.caption.isEmpty())
        m_request.title = m_params.caption;
    // The options edit the bare name; the folder stays in the request's initialPath.
    m_strFileName = FilePart(m_request.initialPath);
    // Forced, so that the owner's streams, the extension and the default suffix fit the
    // preselected type before the dialog is shown.
    TypeChanged(true);
    const QString language = m_strLanguageName.toUpper();
    if (m_nTemplate != IDD_SAVEFILE_PLAIN &&
        (language.contains(QLatin1String("RUSSIAN")) || language.contains(QStringLiteral("РУССКИЙ"))))
        m_request.minimumWidth = kRussianSaveDialogWidth;
    // The base run reaches the options through this pointer, so it is set before the run and taken
    // away after it.
    m_request.options = this;
    const int result = CDialogSeparateInitialPath::DoModal();
    m_request.options = nullptr;
    return result;
}

// An id the template lacks is ignored, so the handlers need not ask which template is in use.
void CDialogSaveFile::SetOption(int id, bool checked, bool enabled)
{
    if (FileDialogOption* o = FindOption(id)) {
        o->checked = checked;
        o->enabled = enabled;
    }
}

void CDialogSaveFile::Click(int id)
{
    FileDialogOption* o = FindOption(id);
    if (!o || !o->enabled)
        return;
    // The box flips before its handler runs: the handlers below read the new state with IsChecked.
    if (o->checkBox)
        o->checked = !o->checked;
    switch (id) {
    case IDC_SAVEFILE_USE_MASK:
        OnUseMask();
        break;
    case IDC_SAVEFILE_CUSTOMIZE:
        OnCustomize();
        break;
    case IDC_SAVEFILE_BROWSE_OUTPUT:
        if (m_fnBrowseChanged)
            m_fnBrowseChanged(o->checked);
        break;
    case IDC_SAVEFILE_SAVE_ALL_KEEP:
    case IDC_SAVEFILE_SAVE_ALL_CUT:
        OnFragmentsBox(id);
        break;
    case IDC_SAVEFILE_SELECT_STREAMS:
        if (m_fnSelectStreams) {
            // The owner may answer another type, for which the name and streams are then forced; 0
            // keeps the present one.
            const int type = m_fnSelectStreams(m_nTypeNumber);
            if (type > 0) {
                m_nTypeNumber = type;
                TypeChanged(true);
            }
        }
        break;
    default:
        break;
    }
    Changed();
}

// The result serves as a title without an extension: callers append their own and do not cut it at
// a dot. It is empty when there is no mask page.
QString CDialogSaveFile::MaskExpansion() const
{
    if (!m_pMaskPage)
        return QString();
    return ExpandOutputNameTemplate(m_pMaskPage->GetMask(), COutputNameParams(m_params.sourceName, m_params.counter));
}

// Swaps the typed name for the mask's and back. The typed name is kept when the box goes on and
// returns when it goes off; if none was kept, as when the mask was on from the start, the name is
// rebuilt.
void CDialogSaveFile::OnUseMask()
{
    const QString ext = ExtensionOf(m_strFileName);
    bool on = IsChecked(IDC_SAVEFILE_USE_MASK);
    if (on) {
        m_strTypedWhileMask = m_strFileName;
        // A name that is not empty also proves that m_pMaskPage is set, which the call to
        // WarnNoEnumeration below depends on.
        const QString name = MaskExpansion();
        // A mask that numbers nothing would give every output the same name: the user decides.
        if (!name.isEmpty() && m_pMaskPage->WarnNoEnumeration()) {
            // The owner's mask name is the next one that is free, as the proposal's is.
            const QString free = m_fnMaskName ? TitleOf(m_fnMaskName()) : QString();
            // The owner's name loses its folder and extension: "/v/clip_002.mp4" with a current
            // ".mkv" becomes "clip_002.mkv".
            m_strFileName = (free.isEmpty() ? name : free) + ext;
        } else {
            // The user refused or there is no mask name: the box goes back to off and the typed
            // name was never replaced.
            on = false;
            m_strTypedWhileMask.clear();
        }
        SetOption(IDC_SAVEFILE_USE_MASK, on, true);
    } else if (!m_strTypedWhileMask.isEmpty()) {
        m_strFileName = m_strTypedWhileMask;
        m_strTypedWhileMask.clear();
    } else {
        RebuildFileName();
    }
    SetOption(IDC_SAVEFILE_CUSTOMIZE, false, on);
    if (m_fnMaskEnableChanged)
        m_fnMaskEnableChanged(on);
}

void CDialogSaveFile::OnCustomize()
{
    if (m_fnCustomize)
        m_fnCustomize();
    // The mask page's own box decides, since the user may have changed it there.
    const bool on = m_pMaskPage && m_pMaskPage->IsMaskEnableChecked();
    SetOption(IDC_SAVEFILE_USE_MASK, on, true);
    SetOption(IDC_SAVEFILE_CUSTOMIZE, false, on);
    const QString ext = ExtensionOf(m_strFileName);
    const QString name = on ? (m_fnMaskName ? m_fnMaskName() : MaskExpansion()) : m_params.defaultName;
    if (!name.isEmpty())
        m_strFileName = (on && !m_fnMaskName ? name : TitleOf(name)) + ext;
}

// The first box to go on keeps the typed name, and a second one must not overwrite it with the
// generated name. The typed name comes back once both boxes are off.
void CDialogSaveFile::OnFragmentsBox(int id)
{
    const int other = id == IDC_SAVEFILE_SAVE_ALL_KEEP ? IDC_SAVEFILE_SAVE_ALL_CUT : IDC_SAVEFILE_SAVE_ALL_KEEP;
    if (IsChecked(id)) {
        if (m_strTypedWhileFragments.isEmpty())
            m_strTypedWhileFragments = m_strFileName;
        if (m_fnDefaultOutputName) {
            const QString name = m_fnDefaultOutputName();
            if (!name.isEmpty())
                m_strFileName = FilePart(name);
        }
    } else if (!IsChecked(other)) {
        if (!m_strTypedWhileFragments.isEmpty()) {
            m_strFileName = m_strTypedWhileFragments;
            m_strTypedWhileFragments.clear();
        } else {
            RebuildFileName();
        }
    }
}

// Chooses the title by precedence: the mask, then the default name when no fragments box is on,
// then the owner's output name. An empty title leaves the current name alone.
void CDialogSaveFile::RebuildFileName()
{
    const QString ext = ExtensionOf(m_strFileName);
    QString title;
    if (IsChecked(IDC_SAVEFILE_USE_MASK))
        title = MaskExpansion();
    else if (!IsChecked(IDC_SAVEFILE_SAVE_ALL_KEEP) && !IsChecked(IDC_SAVEFILE_SAVE_ALL_CUT))
        title = TitleOf(m_params.defaultName);
    else if (m_fnDefaultOutputName)
        title = TitleOf(m_fnDefaultOutputName());
    if (!title.isEmpty())
        m_strFileName = title + ext;
}

void CDialogSaveFile::SelectType(int typeNumber)
{
    m_nTypeNumber = typeNumber;
    TypeChanged(false);
    Changed();
}

// The owner hears of the type first, even when the name then stays as it is.
void CDialogSaveFile::TypeChanged(bool force)
{
    if (m_fnTypeChanged)
        m_fnTypeChanged(m_nTypeNumber, force);
    // The last type of the table (all files) keeps whatever extension the name has.
    if (!m_params.pFilterMap || m_nTypeNumber == int(m_params.pFilterMap->entries.size()))
        return;
    const QString text = TypeText(m_request.filter, m_nTypeNumber);
    const QString renamed = NameForType(m_strFileName, text);
    if (renamed == m_strFileName && ExtensionOf(renamed).isEmpty())
        return;
    m_strFileName = renamed;
    // The suffix is stored without its dot: ".mkv" gives "mkv".
    m_request.defaultSuffix = ExtensionOf(renamed).mid(1);
}

QString CDialogSaveFile::NameForType(const QString& fileName, const QString& typeText)
{
    const qsizetype dot = typeText.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return fileName;
    const qsizetype close = typeText.indexOf(QLatin1Char(')'), dot);
    // "MP4 (*.mp4)" gives "mp4". A bare pattern has no ")", so three characters are taken: "*.mkv"
    // gives "mkv". Of several patterns the last one counts.
    const QString ext = close < 0 ? typeText.mid(dot + 1, 3) : typeText.mid(dot + 1, close - dot - 1);
    if (ext.isEmpty() || ext == QLatin1String("*"))
        return fileName;
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')));
    const qsizetype own = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the last separator belongs to a folder: "/v.1/clip" becomes "/v.1/clip.mp4",
    // not "/v.mp4".
    const QString base = own > slash ? fileName.left(own) : fileName;
    return base + QLatin1Char('.') + ext;
}
