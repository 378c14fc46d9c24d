/*
 * Buffers drawing in an off-screen image that the destructor lays over the target in one step.
 * Printers and pictures are painted directly instead, with no buffer. The target painter is kept
 * by pointer, so it must stay alive and active until this object is destroyed.
 */
#include "MemDC.h"

#include <QPaintDevice>
#include <QPixmap>

namespace {
bool IsVectorTarget(const QPaintDevice* device)
{
    const int type = device ? device->devType() : 0;
    return type == QInternal::Printer || type == QInternal::Picture;
}
} // namespace

CMemDC::CMemDC(QPainter* target, const QRect* rect, BOOL copyFirst) : m_pTarget(target)
{
    if (!target || !target->isActive())
        return;
    QPaintDevice* device = target->device();
    if (rect) {
        m_rect = *rect;
    } else if (target->hasClipping()) {
        m_rect = target->clipBoundingRect().toAlignedRect();
    } else {
        // The device area is mapped back through the transform because m_rect is in the painter's
        // own coordinates.
        m_rect = target->transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
    }

    m_bMemDC = !IsVectorTarget(device);
    if (!m_bMemDC) {
        m_pPainter = target;
        return;
    }
    if (m_rect.isEmpty())
        return;

    const qreal dpr = device->devicePixelRatioF();
    const QRect deviceRect = target->transform().mapRect(m_rect);
    // The surface holds device pixels: 100 x 50 at a ratio of 1.5 becomes 150 x 75.
    m_bitmap = QImage((QSizeF(m_rect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_bitmap.setDevicePixelRatio(dpr);
    if (copyFirst) {
        // Only image-backed targets can be read back; on a widget the surface starts clear
        // and is laid over the target, which shows the same where nothing is drawn.
        QImage source;
        if (device->devType() == QInternal::Image)
            source = *static_cast<QImage*>(device);
        else if (device->devType() == QInternal::Pixmap)
            source = static_cast<QPixmap*>(device)->toImage();
        if (!source.isNull()) {
            // With the painter shifted by (5, 5), a rectangle at (10, 20) lies at (15, 25), which
            // is pixel (30, 50) at a ratio of 2.
            const QRect px((QPointF(deviceRect.topLeft()) * dpr).toPoint(), m_bitmap.size());
            m_bitmap = source.copy(px).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            m_bitmap.setDevicePixelRatio(dpr);
            m_bExactCopy = true;
        } else {
            m_bitmap.fill(Qt::transparent);
        }
    } else {
        m_bitmap.fill(target->background().color());
        m_bExactCopy = true;
    }
    m_ownPainter = std::make_unique<QPainter>(&m_bitmap);
    // Callers keep using the target's coordinates; the rectangle's corner lands at the surface's
    // origin.
    m_ownPainter->translate(-m_rect.topLeft());
    m_ownPainter->setFont(target->font());
    m_ownPainter->setPen(target->pen());
    m_ownPainter->setBackground(target->background());
    m_pPainter = m_ownPainter.get();
}

CMemDC::~CMemDC()
{
    if (!m_bMemDC || !m_ownPainter)
        return;
    m_ownPainter->end();
    // An exact copy replaces the target's pixels, while a surface that started clear is blended;
    // save and restore keep that mode from leaking out.
    m_pTarget->save();
    if (m_bExactCopy)
        m_pTarget->setCompositionMode(QPainter::CompositionMode_Source);
    m_pTarget->drawImage(m_rect.topLeft(), m_bitmap);
    m_pTarget->restore();
}
