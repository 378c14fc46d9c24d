/*
 * Runs the open, save and folder dialogs over Qt's widgets, or hands the question to an installed
 * hook before a dialog is built. A file request becomes name filters, a start folder and a
 * preselected name, and paths come back only on acceptance. With options attached, user input goes
 * from the widgets into the options object, its owner reacts, and a refresh copies the state back
 * to the widgets. That refresh points at widgets of the dialog, so it is dropped once the dialog
 * has closed. The folder picker asks again until it has an acceptable folder or a cancel.
 */
#include "FileDialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QRegularExpression>
#include <QTreeView>

namespace {

FileDialogHook& FileHook()
{
    // Built on first use, so a hook can be installed even while other static objects are still
    // being initialised.
    static FileDialogHook hook;
    return hook;
}

FolderPickerHook& FolderHook()
{
    static FolderPickerHook hook;
    return hook;
}

ErrorBoxHook& ErrorHook()
{
    static ErrorBoxHook hook;
    return hook;
}

void ShowErrorBox(QWidget* owner, const QString& caption, const QString& text)
{
    if (ErrorHook()) {
        ErrorHook()(caption, text);
        return;
    }
    QMessageBox::critical(owner, caption, text);
}

// Qt's own dialog (used where the desktop offers no native one) in the program's dark skin, so
// that it does not stand out light in the middle of the dark window.
void UseSkinColours(QFileDialog& dialog)
{
    const QColor window(0x31, 0x31, 0x31), base(0x26, 0x26, 0x26), alternate(0x2C, 0x2C, 0x2C),
        button(0x46, 0x46, 0x46), text(0xF2, 0xF2, 0xF2), dim(0x80, 0x80, 0x80), accent(0x42, 0x63, 0x98);
    QPalette p = dialog.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled controls differ from the rest only in their dimmed text; the backgrounds are
        // the same in all three groups.
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, alternate);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ToolTipBase, window);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            p.setColor(group, role, off ? dim : text);
        p.setColor(group, QPalette::PlaceholderText, dim);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, accent.lighter(150));
        // The factor is a percentage: the button grey 0x46 (70) becomes about 91 at 130 and about
        // 80 at 115.
        p.setColor(group, QPalette::Light, button.lighter(130));
        p.setColor(group, QPalette::Midlight, button.lighter(115));
        p.setColor(group, QPalette::Mid, dim);
        p.setColor(group, QPalette::Dark, base.darker(130));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    dialog.setPalette(p);
}

// Asks the user (or the hook) once; null when cancelled.
QString AskFolder(const CBrowseFolderParams& params)
{
    if (FolderHook())
        return FolderHook()(params);
    QFileDialog dialog(params.m_pOwner, params.m_strTitle, params.m_strInitialFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    UseSkinColours(dialog);
    // The null string returned here is what BrowseForFolder reads as cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// Qt's dialog reads a typed name that holds a double quote as a list of quoted names, so a file
// named with one could not be chosen at all. A name the folder takes as typed is taken whole.
class CNameDialog : public QFileDialog {
public:
    CNameDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {}
    QStringList Chosen() const { return m_chosen.isEmpty() ? selectedFiles() : m_chosen; }

    // Runs when the user confirms. The name field is found by the object name Qt gives it; if it
    // is not there, typed stays empty and Qt's own handling goes ahead.
    void accept() override
    {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text() : QString();
        if (!typed.contains(u'"'))
            return QFileDialog::accept();
        // A relative name is taken from the folder on show, an absolute one stays as typed.
        QFileInfo info(directory().absoluteFilePath(typed));
        if (acceptMode() == AcceptOpen) {
            // A file called 7" mix.mp4 exists as typed and is taken whole, while "a.mp4" "b.mp4"
            // names no single file and is left to Qt to split.
            if (!info.isFile())
                return QFileDialog::accept();  // a list of quoted names, or none: Qt's answer
        } else {
            if (info.isDir() || !info.dir().exists())
                return QFileDialog::accept();
            // The suffix goes on before the existence check, so that the question is about the
            // final name: 7" mix with the suffix mp4 is checked as 7" mix.mp4.
            if (info.suffix().isEmpty() && !defaultSuffix().isEmpty())
                info.setFile(info.filePath() + u'.' + defaultSuffix());
            // QFileDialog::accept is bypassed below and its overwrite question with it, so the
            // question is asked here. Any answer but Yes leaves the dialog open.
            if (info.exists() && !testOption(DontConfirmOverwrite)
                && QMessageBox::warning(this, windowTitle(),
                                        tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        // Set before closing, because Chosen prefers this list to selectedFiles. QDialog::accept
        // then closes the dialog without Qt's splitting at the quotes.
        m_chosen = {info.absoluteFilePath()};
        QDialog::accept();
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        QFileDialog::showEvent(e);
        // Qt's own detail view gives the size column a fixed width that cuts "870.5 MiB" to
        // "87....MiB": the column takes its contents' width.
        if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView")))
            details->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    }

private:
    QStringList m_chosen;
};

// The option boxes under Qt's own dialog, kept in step with the options' state both ways.
void AddOptionBoxes(CNameDialog& dialog, CFileDialogOptions& options, const QStringList& nameFilters)
{
    // Both are parts of Qt's own widget dialog, which is why RunFileDialog turns the native one
    // off first. If either is not found the dialog runs without the boxes.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!grid || !edit)
        return;
    // The dialog owns the panel and the panel owns the boxes, so they are all freed with the
    // dialog.
    auto* panel = new QWidget(&dialog);
    auto* boxes = new QGridLayout(panel);
    boxes->setContentsMargins(0, 0, 0, 0);
    std::vector<std::pair<int, QAbstractButton*>> widgets;
    for (const FileDialogOption& o : options.Options()) {
        QAbstractButton* w = o.checkBox ? static_cast<QAbstractButton*>(new QCheckBox(o.text, panel))
                                        : static_cast<QAbstractButton*>(new QPushButton(o.text, panel));
        w->setObjectName(QStringLiteral("option%1").arg(o.id));
        // The grid has two columns: a whole-line option starts at 0 and spans both, another takes
        // the single cell its column names.
        boxes->addWidget(w, o.line, o.wholeLine ? 0 : o.column, 1, o.wholeLine ? 2 : 1);
        widgets.emplace_back(o.id, w);
    }
    grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
    // The closure outlives this function in m_fnChanged and in the connections, so it holds its
    // own copy of the widget list; options refers to the caller's object, which must last as long
    // as the dialog.
    auto refresh = [&options, widgets, edit] {
        for (const auto& [id, w] : widgets)
            if (const FileDialogOption* o = options.Find(id)) {
                // setChecked does not emit clicked, so a refresh cannot set off the click handler
                // again. On a push button, which is not checkable, it has no effect.
                w->setChecked(o->checked);
                w->setEnabled(o->enabled);
            }
        // Setting the text moves the cursor, so it is done only on a real difference; otherwise
        // typing in the middle of a name would be disturbed. setText does not emit textEdited
        // either.
        if (edit->text() != options.FileName())
            edit->setText(options.FileName());
    };
    for (const auto& [id, w] : widgets) {
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(options.IsChecked(id));
        QObject::connect(w, &QAbstractButton::clicked, &dialog, [&options, edit, refresh, id = id] {
            // The field may have been filled by a pick in the file list, which textEdited does not
            // report, so its text is stored before the owner reacts. The check box has already
            // flipped itself on screen; refresh then sets it to what the options decided.
            options.TypeFileName(edit->text());
            options.Click(id);
            refresh();
        });
    }
    QObject::connect(edit, &QLineEdit::textEdited, &dialog, [&options](const QString& text) { options.TypeFileName(text); });
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&options, edit, refresh, nameFilters](const QString& f) {
        options.TypeFileName(edit->text());
        // Type numbers start at 1: the first filter has index 0 and is passed as 1. A filter not
        // in the list would give -1 and arrive as 0.
        options.SelectType(int(nameFilters.indexOf(f)) + 1);
        refresh();
    });
    // From here a Changed() call by the options' owner updates the widgets at once.
    options.m_fnChanged = refresh;
    refresh();
}

} // namespace

const FileDialogOption* CFileDialogOptions::Find(int id) const
{
    // The result points into m_options and is valid only until that vector is next resized or
    // reassigned. Of options with equal ids the first is found.
    for (const FileDialogOption& o : m_options)
        if (o.id == id)
            return &o;
    return nullptr;
}

FileDialogOption* CFileDialogOptions::FindOption(int id)
{
    // The cast only takes off the const that Find added; the object is not const in this method,
    // so writing through the result is allowed.
    return const_cast<FileDialogOption*>(Find(id));
}

bool CFileDialogOptions::IsChecked(int id) const
{
    const FileDialogOption* o = Find(id);
    return o && o->checked;
}

void SetFileDialogHook(FileDialogHook hook)
{
    // An empty function takes the hook out again, since it is tested before each call.
    FileHook() = std::move(hook);
}

void SetFolderPickerHook(FolderPickerHook hook)
{
    FolderHook() = std::move(hook);
}

void SetErrorBoxHook(ErrorBoxHook hook)
{
    ErrorHook() = std::move(hook);
}

QStringList DialogFilterToNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    // Parts go in pairs. "desc|*.a|desc2|*.*||" splits into six, the last two empty: 0 and 2 start
    // filters, and 4 ends the list. A last part without a partner is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break; // "||" ends the list
        // "Video (*.mp4)" shows its patterns already; Qt wants them once, in its own form.
        static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        QString description = parts[i];
        description.remove(trailingPatterns);
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            // For Qt "*.*" would ask for a dot in the name and hide files without a suffix.
            patterns.append(p == QLatin1String("*.*") ? QStringLiteral("*") : p);
        }
        if (patterns.isEmpty())
            patterns.append(QStringLiteral("*"));
        result.append(description + QLatin1String(" (") + patterns.join(u' ') + u')');
    }
    return result;
}

int RunFileDialog(const FileDialogRequest& request, QStringList& out)
{
    if (FileHook()) {
        QStringList answer;
        // The hook fills a local list, so out keeps its content unless the answer is SHELL_IDOK.
        const int result = FileHook()(request, answer);
        if (result == SHELL_IDOK)
            out = answer;
        return result;
    }
    CNameDialog dialog(request.parent, request.title);
    UseSkinColours(dialog);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (request.open)
        dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    QStringList nameFilters = DialogFilterToNameFilters(request.filter);
    if (nameFilters.isEmpty())
        nameFilters.append(QStringLiteral("All files (*)"));
    dialog.setNameFilters(nameFilters);
    // A "*" suffix would be appended as it stands, giving names that end in ".*".
    if (!request.defaultSuffix.isEmpty() && request.defaultSuffix != QLatin1String("*"))
        dialog.setDefaultSuffix(request.defaultSuffix);
    const QFileInfo initial(request.initialPath);
    if (!request.initialPath.isEmpty()) {
        // An existing folder is just opened. Anything else, a file that does not exist yet
        // included, is split: /a/b.mp4 opens /a with b.mp4 in the name field.
        if (initial.isDir()) {
            dialog.setDirectory(initial.absoluteFilePath());
        } else {
            dialog.setDirectory(initial.absolutePath());
            dialog.selectFile(initial.fileName());
        }
    }
    if (CFileDialogOptions* options = request.options) {
        // The boxes live in the dialog's own layout, which the desktop's dialogs do not offer.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        const int type = options->TypeNumber();
        // Type 2 selects nameFilters[1]; a number outside the list leaves the dialog's own choice.
        if (type >= 1 && type <= nameFilters.size())
            dialog.selectNameFilter(nameFilters[type - 1]);
        if (!options->FileName().isEmpty())
            dialog.selectFile(options->FileName());
        AddOptionBoxes(dialog, *options, nameFilters);
    }
    if (request.minimumWidth > 0) {
        dialog.setMinimumWidth(request.minimumWidth);
        if (dialog.width() < request.minimumWidth)
            dialog.resize(request.minimumWidth, dialog.height());
    }
    const int result = dialog.exec();
    // The closure holds pointers to children of the local dialog, so a Changed() call after the
    // return would reach destroyed widgets.
    if (request.options)
        request.options->m_fnChanged = nullptr;
    if (result != QDialog::Accepted || dialog.Chosen().isEmpty())
        return SHELL_IDCANCEL;
    out = dialog.Chosen();
    return SHELL_IDOK;
}

int ShowFileDialog(const QString& path, bool open, QWidget* parent, QString& out)
{
    FileDialogRequest request;
    request.open = open;
    request.initialPath = path;
    request.filter = QStringLiteral("All files (*.*)|*.*||");
    // With the path /a/b.mp4, a new name typed without a suffix is saved as .mp4.
    request.defaultSuffix = QFileInfo(path).suffix();
    request.parent = parent;
    QStringList chosen;
    const int result = RunFileDialog(request, chosen);
    if (result != SHELL_IDOK)
        return result;
    // RunFileDialog confirms its own dialog only with at least one path; a hook that answers
    // SHELL_IDOK must fill its list too, as the first entry is read unchecked.
    out = chosen.constFirst();
    return SHELL_IDOK;
}

int BrowseForFolder(const CBrowseFolderParams& params, QString& out, bool validate)
{
    // Each pass asks afresh from the initial folder. A hook must in the end give an existing
    // folder or a null string, or the loop goes on when validate is set.
    for (;;) {
        const QString folder = AskFolder(params);
        if (folder.isNull())
            return SHELL_IDCANCEL;
        if (validate && !QFileInfo(folder).isDir()) {
            ShowErrorBox(params.m_pOwner,
                         params.m_strInvalidFolderCaption.isEmpty() ? params.m_strTitle : params.m_strInvalidFolderCaption,
                         params.m_strInvalidFolderMessage);
            continue;
        }
        out = folder;
        return SHELL_IDOK;
    }
}
