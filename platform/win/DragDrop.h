#pragma once
// Dragging files out of the program: a text/uri-list of the files, plus an optional format of
// the program's own.
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/win/WinDefs.h"

class QMimeData;
class QWidget;

// The MIME type under which an extra drag format of the program travels.
QString DragFormatMimeType(const QString& formatName);
// Data of a file drag: the files as URLs (text/uri-list) and their paths as text.
QMimeData* MakeFileDragData(const QStringList& paths);

// Runs the drag and returns the drop effect (DROPEFFECT_*), DROPEFFECT_NONE without a drop.
// Takes ownership of data.
DWORD DoDragDrop(QWidget* source, QMimeData* data, DWORD allowedEffects);

// Tests answer the drag instead of the window system.
using DragDropRunner = std::function<DWORD(QWidget* source, const QMimeData& data, DWORD allowedEffects)>;
void SetDragDropRunner(DragDropRunner runner);
