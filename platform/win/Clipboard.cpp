/*
 * Moves plain text between the program and Qt's clipboard, testing each step that can fail before
 * any text is moved.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

BOOL SetClipboardText(const QString& text)
{
    // QClipboard needs a QGuiApplication; with none, or only a QCoreApplication, the cast gives
    // null.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return FALSE;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return FALSE;
    clipboard->setText(text);
    return TRUE;
}

BOOL GetClipboardText(QString* text)
{
    if (!text || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return FALSE;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText())
        return FALSE;
    *text = data->text();
    return TRUE;
}
