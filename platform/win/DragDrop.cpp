/*
 * Starts a drag of files and reports its outcome as a DROPEFFECT_* value. DoDragDrop converts the
 * allowed effects to Qt actions, runs QDrag and converts the chosen action back, unless a runner
 * is set, which then answers in its place.
 */
#include "DragDrop.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <memory>

namespace {
DragDropRunner& Runner()
{
    static DragDropRunner runner;
    return runner;
}

Qt::DropActions ActionsFromEffects(DWORD effects)
{
    Qt::DropActions actions;
    if (effects & DROPEFFECT_COPY)
        actions |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE)
        actions |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK)
        actions |= Qt::LinkAction;
    return actions;
}

DWORD EffectFromAction(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}
} // namespace

QString DragFormatMimeType(const QString& formatName)
{
    // Lower-cased, so names differing only in case give the same type.
    return QStringLiteral("application/x-vantorel-") + formatName.toLower();
}

QMimeData* MakeFileDragData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

void SetDragDropRunner(DragDropRunner runner)
{
    Runner() = std::move(runner);
}

DWORD DoDragDrop(QWidget* source, QMimeData* data, DWORD allowedEffects)
{
    // Owned from the start, so the early returns free the data; a runner only borrows it.
    std::unique_ptr<QMimeData> owned(data);
    if (!data)
        return DROPEFFECT_NONE;
    if (Runner())
        return Runner()(source, *data, allowedEffects);
    if (!source)
        return DROPEFFECT_NONE;
    auto* drag = new QDrag(source);
    // QDrag takes the data over here, hence the release.
    drag->setMimeData(owned.release());
    const Qt::DropActions actions = ActionsFromEffects(allowedEffects);
    // Without a known effect bit a copy is offered.
    return EffectFromAction(drag->exec(actions ? actions : Qt::CopyAction));
}
