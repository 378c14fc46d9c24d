/*
 * Asks for an index file name in a loop that ends only with an acceptable name or a cancelled
 * dialog, reporting each refused name in a message box.
 */
#include "IndexFileName.h"

#include <QFileInfo>

#include "SeparateInitialPath.h"
#include "controls/MessageBoxes.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "media/IndexFiles.h"

void ShowCannotCreateFile(const QString& path, QWidget* owner)
{
    // The cast gives null for an owner that is not a CWnd, and the box then has no parent.
    CDlgOK box(qobject_cast<CWnd*>(owner));
    box.m_strMessageText = CannotCreateFileMessage(path);
    box.m_strCaption = CannotCreateFileCaption();
    box.DoModal();
}

QString ChooseIndexFileName(const QString& mediaPath, QWidget* owner)
{
    const QString initial = MakeIndexFilePath(mediaPath, false, false, INDEX_KIND_MPEG2);
    const QString filter = GetLanguageString(QStringLiteral("spl_mpeg2_index_files"), QStringLiteral("MPEG2 Index files")) +
                           QStringLiteral(" (*.mlmix)|*.mlmix||");
    const QString media = QFileInfo(mediaPath).absoluteFilePath();
    for (;;) {
        // A fresh dialog each time: it opens again with its first values.
        CDialogSeparateInitialPath dialog(g_SettingsStore, false, QStringLiteral("mlmix"), initial, filter, owner, QString());
        if (dialog.DoModal() != SHELL_IDOK)
            return QString();
        const QString chosen = dialog.GetPathName();
        // Both paths are made absolute, so a relative spelling of the media file is recognised
        // too.
        if (!chosen.isEmpty() && IsFileWritable(chosen) && QFileInfo(chosen).absoluteFilePath() != media)
            return chosen;
        ShowCannotCreateFile(chosen, owner);
    }
}
