#include "medialib/MLCThumbnailsItem.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/PathUtils.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "medialib/MediaLibraryItem.h"
#include "platform/win/ProgramFonts.h"

namespace {

QColor Rgb(uint32_t colorref)
{
    return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

// Channel by channel, wrapping as the painted colours always did.
QColor Adjust(const QColor& c, int amount)
{
    return QColor((c.red() + amount) & 0xFF, (c.green() + amount) & 0xFF, (c.blue() + amount) & 0xFF);
}

constexpr uint32_t kGridBackground = 0x313131;

}  // namespace

std::vector<int64_t> GetLibraryThumbnailTimes(int64_t duration, const std::vector<int64_t>& positions)
{
    std::vector<int64_t> times;
    const bool dense = positions.size() >= 2 && positions[1] - positions[0] < duration / 10;
    for (int percent = 10; percent <= 90; percent += 10) {
        if (dense) {
            const size_t index = positions.size() * percent / 100;
            times.push_back(positions[std::min(index, positions.size() - 1)]);
        } else {
            times.push_back(static_cast<int64_t>(percent / 100.0 * static_cast<double>(duration)));
        }
    }
    return times;
}

std::vector<int64_t> GetLibraryThumbnailTimes(const MediaLibraryItem* record)
{
    if (!record)
        return {};
    return GetLibraryThumbnailTimes(record->m_MediaInfo.GetDuration(), record->m_MediaInfo.GetSampleTimeList());
}

int GetLibraryThumbnailCount(int width)
{
    return std::max(0, (width + kLibraryThumbWidth - 1) / kLibraryThumbWidth);
}

std::vector<int64_t> PickStripTimes(const std::vector<int64_t>& ascending, int count)
{
    std::vector<int64_t> out;
    if (ascending.empty() || count <= 0)
        return out;
    const int n = static_cast<int>(ascending.size());
    count = std::min(count, n);
    out.resize(count);
    for (int i = 0; i < count / 2; ++i) {
        out[i] = ascending[i];
        out[count - 1 - i] = ascending[n - 1 - i];
    }
    if (count % 2)
        out[count / 2] = ascending[n / 2];
    return out;
}

QString ElideLibraryName(const QString& name, int width, const TextMeasure& measure)
{
    if (measure(name) <= width)
        return name;
    const bool keepExtension = width > 155;
    const QString extension = GetFileExtension(name);
    const QString shortest = keepExtension ? QStringLiteral("a...") + extension : QStringLiteral("a...");
    if (measure(shortest) > width)
        return QString();
    // The characters that may go: everything before the extension's dot (or the whole name),
    // keeping at least one so the shortest form above is what remains at worst.
    const int tail = keepExtension && !extension.isEmpty() ? extension.size() + 1 : 0;
    QString head = name.left(name.size() - tail);
    const QString kept = keepExtension ? extension : QString();
    while (head.size() > 1) {
        head.chop(1);
        const QString candidate = head + QStringLiteral("...") + kept;
        if (measure(candidate) <= width)
            return candidate;
    }
    return head + QStringLiteral("...") + kept;
}

bool IsLibrarySingleCamera(const QString& path, bool hasPair)
{
    if (path.contains(QLatin1String("CAM1")) || path.contains(QLatin1String("CAM2")))
        return false;
    return !hasPair;
}

MLCThumbnailsItem::MLCThumbnailsItem(CMediaLibraryCtrlThumbnails* grid, const QString& path, uint64_t token)
    : m_pGrid(grid), m_strPath(path), m_token(token)
{
}

void MLCThumbnailsItem::SetLibraryItem(MediaLibraryItem* record)
{
    m_pRecord = record;
    PrepareThumbnailTimes();
}

QString MLCThumbnailsItem::GetPath() const
{
    return m_pRecord ? m_pRecord->m_strPath : QString();
}

int64_t MLCThumbnailsItem::GetDuration() const
{
    return m_pRecord ? m_pRecord->m_MediaInfo.GetDuration() : 0;
}

int64_t MLCThumbnailsItem::GetFileSize() const
{
    return m_pRecord ? m_pRecord->m_llFileSize : 0;
}

int32_t MLCThumbnailsItem::GetFileType() const
{
    return m_pRecord ? m_pRecord->m_MediaInfo.GetFileType() : 0;
}

bool MLCThumbnailsItem::HasVideo() const
{
    return m_pRecord && !(m_pRecord->m_MediaInfo.GetVideoSubtype() == GUID_NULL);
}

const MediaLibraryItem* MLCThumbnailsItem::PairRecord() const
{
    if (!m_pRecord || !m_pRecord->HasSecondCamera())
        return nullptr;
    return m_pGrid->FindRecordById(m_pRecord->m_nSecondCameraId);
}

void MLCThumbnailsItem::SetSelected(bool selected)
{
    if (!m_pRecord)
        return;
    m_pRecord->m_bSelected = selected ? 1 : 0;
    if (auto* pair = const_cast<MediaLibraryItem*>(PairRecord()))
        pair->m_bSelected = selected ? 1 : 0;
}

bool MLCThumbnailsItem::IsSelected() const
{
    if (!m_pRecord)
        return false;
    const MediaLibraryItem* pair = PairRecord();
    return m_pRecord->m_bSelected || (pair && pair->m_bSelected);
}

void MLCThumbnailsItem::SetRect(const QRect& rect, int index)
{
    if (index >= 0 && index < static_cast<int>(m_rects.size()))
        m_rects[index] = rect;
    else
        m_rects.push_back(rect);
}

void MLCThumbnailsItem::SetWidth(int width)
{
    width = std::clamp(width, kLibraryMinWidth, kLibraryMaxWidth);
    if (width != m_nWidth) {
        m_nWidth = width;
        m_bStripDirty = true;
    }
}

void MLCThumbnailsItem::PrepareThumbnailTimes()
{
    const auto key = m_pGrid->CacheKey(m_strPath);
    for (int64_t t : GetThumbnailTimes())
        m_pGrid->RegisterThumbnailTime(key, t);
}

std::vector<int64_t> MLCThumbnailsItem::GetStripTimes() const
{
    std::vector<int64_t> times;
    for (const auto& [t, pixmap] : m_pGrid->GetThumbnails(m_pGrid->CacheKey(m_strPath), GetThumbnailCount()))
        times.push_back(t);
    return times;
}

bool MLCThumbnailsItem::ShowsCameraMarks() const
{
    return !IsLibrarySingleCamera(m_strPath, PairRecord() != nullptr);
}

bool MLCThumbnailsItem::IsCameraChecked(int camera) const
{
    const QString name = camera == 1 ? QStringLiteral("CAM1") : QStringLiteral("CAM2");
    const MediaLibraryItem* pair = PairRecord();
    return m_strPath.contains(name) || (pair && pair->m_strPath.contains(name));
}

void MLCThumbnailsItem::CameraMarkRects(const QRect& r, int scale, QRect* cam1, QRect* cam2)
{
    const int w = 34 * scale, h = 14 * scale;
    const int top = r.top() + 7 * scale;
    const int right2 = r.x() + r.width() - (r.width() < 155 ? 2 : 61);
    const int left2 = r.width() < 105 ? right2 : right2 - w;
    *cam2 = QRect(QPoint(left2, top), QSize(right2 - left2, h));
    const int right1 = left2 - 13;
    const int left1 = r.width() < 105 - w ? right1 : right1 - w;
    *cam1 = QRect(QPoint(left1, top), QSize(right1 - left1, h));
}

QRect MLCThumbnailsItem::CameraMarkAt(QPoint content, int scale, bool listMode) const
{
    if (m_rects.empty() || !ShowsCameraMarks())
        return {};
    QRect header = m_rects.front();
    if (!listMode)
        header.setHeight(header.height() - kLibraryThumbHeight);
    QRect cam1, cam2;
    CameraMarkRects(header, scale, &cam1, &cam2);
    for (const QRect& mark : {cam1, cam2})
        if (!mark.isEmpty() && mark.contains(content))
            return mark;
    return {};
}

void MLCThumbnailsItem::Paint(QPainter& p, int scale, bool listMode, int indexInList)
{
    if (m_rects.empty())
        return;
    QRect header = m_rects.front();
    if (!listMode)
        header.setHeight(header.height() - kLibraryThumbHeight);
    PaintHeader(p, header, scale, indexInList);
    if (listMode)
        return;
    QRect strip = m_rects.front();
    strip.setTop(header.bottom() + 1);
    PaintStrip(p, strip);
}

void MLCThumbnailsItem::PaintHeader(QPainter& p, const QRect& h, int scale, int indexInList)
{
    QColor fill = IsSelected() ? Rgb(0x1D1D1D) : (indexInList >= 0 && indexInList % 2 == 0 ? Rgb(0x393939) : Rgb(0x313131));
    if (m_bHover)
        fill = Adjust(fill, 5);
    p.fillRect(h, fill);
    const bool indexing = IsIndexing();
    if (indexing) {
        const int filled = static_cast<int>(m_nIndexing / 100.0 * h.width());
        p.fillRect(QRect(h.left(), h.top(), std::min(filled, h.width()), h.height()), Rgb(0xBE5E34));
        p.setPen(Rgb(kGridBackground));
        p.drawRect(h.adjusted(0, 0, -1, -1));
    }
    const int durationWidth = h.width() >= 156 ? 55 * scale : 0;
    int right = h.right() + 1 - 4 * scale - durationWidth;
    const bool marks = ShowsCameraMarks();
    QRect cam1, cam2;
    CameraMarkRects(h, scale, &cam1, &cam2);
    if (marks)
        right = cam1.left() - 2;
    const QFont nameFont = ProgramFont(QStringLiteral("Arial"), 12 * scale);
    p.setFont(nameFont);
    const QFontMetrics fm(nameFont);
    const QRect nameRect(h.left() + 8, h.top(), std::max(0, right - (h.left() + 8)), h.height());
    const QString shown = ElideLibraryName(GetFileNamePart(m_strPath, false), nameRect.width(),
        [&fm](const QString& s) { return fm.horizontalAdvance(s); });
    const bool bright = !indexing && (m_bMarked || IsSelected() || m_bNothingMarked);
    p.setPen(bright ? Rgb(0xFFFFFF) : Rgb(0x808080));
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (!indexing && durationWidth) {
        const int64_t ms = GetDuration() / 10000;
        const QString text = QString::asprintf("%.2u:%.2u:%.2u", unsigned(ms / 3600000), unsigned((ms / 1000) % 3600 / 60),
            unsigned((ms / 1000) % 60));
        p.setPen(m_bMarked || IsSelected() ? Rgb(0xFFFFFF) : Rgb(0x808080));
        p.drawText(QRect(h.right() + 1 - durationWidth, h.top(), durationWidth - 3, h.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    if (marks) {
        const QFont markFont = ProgramFont(QStringLiteral("Arial"), 9 * scale, QFont::Bold);
        p.setFont(markFont);
        for (int camera : {1, 2}) {
            const QRect r = camera == 1 ? cam1 : cam2;
            if (r.width() <= 0)
                continue;
            const bool checked = IsCameraChecked(camera);
            p.fillRect(r, checked ? Rgb(0x995E46) : fill);
            p.setPen(checked ? Rgb(0xFFFFFF) : Rgb(0x808080));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawText(r, Qt::AlignCenter, camera == 1 ? QStringLiteral("CAM1") : QStringLiteral("CAM2"));
        }
    }
}

void MLCThumbnailsItem::PaintStrip(QPainter& p, const QRect& s)
{
    const bool indexing = IsIndexing();
    const QColor background = indexing ? Rgb(0x2F3031) : Rgb(0x151A1B);
    const QColor perforation = indexing ? Rgb(0x434545) : Rgb(0x151A1B);
    if (m_bStripDirty || m_strip.empty()) {
        m_bStripDirty = false;
        m_strip.clear();
        const int count = GetThumbnailCount();
        if (!HasVideo()) {
            m_strip.assign(count, m_pGrid->PlaceholderPixmap());
        } else {
            for (auto& [t, pixmap] : m_pGrid->GetThumbnails(m_pGrid->CacheKey(m_strPath), count))
                m_strip.push_back(pixmap);
        }
    }
    p.fillRect(s, background);
    if (!indexing) {
        int x = s.left();
        p.save();
        p.setClipRect(s);
        for (const QPixmap& frame : m_strip) {
            if (!frame.isNull())
                p.drawPixmap(QRect(x, s.top(), kLibraryThumbWidth, s.height()), frame);
            x += kLibraryThumbWidth;
        }
        p.restore();
    } else {
        const int filled = static_cast<int>(m_nIndexing / 100.0 * s.width());
        p.fillRect(QRect(s.left(), s.top(), std::min(filled, s.width()), s.height()), Rgb(0xBE5E34));
    }
    const int T = s.top(), B = s.bottom() + 1, L = s.left(), R = s.right() + 1;
    if (HasVideo()) {
        for (int y : {T + 1, T + 9, B - 2, B - 10})
            p.fillRect(QRect(L + 2, y, std::max(0, R - 2 - (L + 2)), 1), perforation);
        for (int x = L + 2; x < R - 2; x += 10) {
            p.fillRect(QRect(x, T + 2, std::min(5, R - 2 - x), 6), perforation);
            p.fillRect(QRect(x, B - 9, std::min(5, R - 2 - x), 6), perforation);
        }
    }
    if (!indexing) {
        const int64_t seconds = GetDuration() / 10000000;
        const QString text = QString::asprintf("%u:%.2u", unsigned(seconds / 60), unsigned(seconds % 60));
        const QFont font = ProgramFont(QStringLiteral("Tahoma"), 9);
        const QFontMetrics fm(font);
        const int w = fm.horizontalAdvance(text);
        if (s.width() >= w + 4) {
            p.setFont(font);
            const QRect r(R - 4 - w, B - 10, w, 10);
            p.fillRect(r, perforation);
            p.setPen(Rgb(0xFFFFFF));
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
    // The border with its rounded, smoothed corners.
    QColor border = indexing ? Rgb(0x434545) : (IsSelected() ? Rgb(0x995E46) : Rgb(0x818181));
    if (m_bHover && !indexing)
        border = Adjust(border, 20);
    const QColor smooth = indexing ? border : Adjust(border, -40);
    p.save();
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRect(L, T, R - L - 1, B - T - 1), 3, 3);
    p.restore();
    const QColor grid = Rgb(kGridBackground);
    for (QPoint pt : {QPoint(L, T), QPoint(R - 1, T), QPoint(L, B - 1), QPoint(R - 1, B - 1)})
        p.fillRect(QRect(pt, QSize(1, 1)), grid);
    const QPoint corners[] = {{L + 1, T}, {L, T + 1}, {L + 2, T + 1}, {L + 1, T + 2}, {R - 2, T}, {R - 1, T + 1},
        {R - 3, T + 1}, {R - 2, T + 2}, {L + 1, B - 1}, {L, B - 2}, {L + 2, B - 2}, {L + 1, B - 3}, {R - 2, B - 1},
        {R - 1, B - 2}, {R - 3, B - 2}, {R - 2, B - 3}};
    for (QPoint pt : corners)
        p.fillRect(QRect(pt, QSize(1, 1)), smooth);
}
