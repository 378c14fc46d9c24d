#pragma once
// One entry of the media-library grid: its row, the times its film strip shows and the
// painting of the row. The grid creates, lays out, paints and destroys entries on the UI
// thread; nothing here is touched by another thread.
#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "medialib/MediaLibIndexingQueue.h"

class CMediaLibraryCtrlThumbnails;
class MediaLibraryItem;
class QPainter;

constexpr int kLibraryThumbWidth = 110;
constexpr int kLibraryThumbHeight = 80;
constexpr int kLibraryMinWidth = 40;
constexpr int kLibraryMaxWidth = 990;

// The nine frame times (10 % to 90 %) of a record: entries of its sample-time list when that
// list is denser than a tenth of the duration, else shares of the duration. None without one.
std::vector<int64_t> GetLibraryThumbnailTimes(int64_t duration, const std::vector<int64_t>& positions);
std::vector<int64_t> GetLibraryThumbnailTimes(const MediaLibraryItem* record);
// Frames a strip of that width shows: width / 110 rounded up.
int GetLibraryThumbnailCount(int width);
// count of the ascending times: the first and last halves from both ends, an odd middle from
// the middle of the list.
std::vector<int64_t> PickStripTimes(const std::vector<int64_t>& ascending, int count);

// Width of a text in pixels, as the painter's font measures it.
using TextMeasure = std::function<int(const QString&)>;
// The name as shown in width pixels: whole when it fits, else shortened before its extension
// with "..." (rows wider than 155 keep the extension, without its dot); empty when even the
// shortest form does not fit.
QString ElideLibraryName(const QString& name, int width, const TextMeasure& measure);
// Whether a file shows no camera marks: no "CAM1"/"CAM2" in its path and no paired record.
bool IsLibrarySingleCamera(const QString& path, bool hasPair);

class MLCThumbnailsItem {
public:
    MLCThumbnailsItem(CMediaLibraryCtrlThumbnails* grid, const QString& path, uint64_t token);

    uint64_t GetToken() const { return m_token; }
    void SetLibraryItem(MediaLibraryItem* record);
    MediaLibraryItem* GetLibraryItem() const { return m_pRecord; }

    QString GetPath() const;
    int64_t GetDuration() const;
    int64_t GetFileSize() const;
    int32_t GetFileType() const;
    bool HasVideo() const;

    // The record and its paired record share the selected state.
    void SetSelected(bool selected);
    bool IsSelected() const;
    void SetHover(bool hover) { m_bHover = hover; }
    bool IsHover() const { return m_bHover; }
    void SetMarked(bool marked) { m_bMarked = marked; }
    void SetNothingMarked(bool nothing) { m_bNothingMarked = nothing; }
    // Drawn as a tile that can join the live timeline.
    bool IsMarked() const { return m_bMarked; }

    void SetRect(const QRect& rect, int index);
    void ClearRects() { m_rects.clear(); }
    const std::vector<QRect>& GetRects() const { return m_rects; }
    void SetWidth(int width);
    int GetWidth() const { return m_nWidth; }
    int GetThumbnailCount() const { return GetLibraryThumbnailCount(m_nWidth); }

    std::vector<int64_t> GetThumbnailTimes() const { return GetLibraryThumbnailTimes(m_pRecord); }
    // Registers the times the grid's cache does not know yet.
    void PrepareThumbnailTimes();
    std::vector<int64_t> GetStripTimes() const;
    void MarkThumbsDirty() { m_bStripDirty = true; }

    // Camera marks: shown unless the file is a single camera; each checked when the path (or
    // the pair's) names its camera.
    bool ShowsCameraMarks() const;
    bool IsCameraChecked(int camera) const;
    // The marks' rectangles in content coordinates for the row rectangle r (empty: no width).
    static void CameraMarkRects(const QRect& r, int scale, QRect* cam1, QRect* cam2);
    // The shown mark under a point in content coordinates; empty over none.
    QRect CameraMarkAt(QPoint content, int scale, bool listMode) const;

    // Indexing: the task of the file while it is indexed, and its last percent shown.
    void SetIndexingTask(ComPtr<CIndexingTask> task)
    {
        m_task = std::move(task);
        m_nIndexing = 0;
    }
    CIndexingTask* GetIndexingTask() const { return m_task.Get(); }
    bool IsIndexing() const { return static_cast<bool>(m_task); }
    void SetIndexingProgress(int percent) { m_nIndexing = percent; }
    int GetIndexingProgress() const { return m_nIndexing; }

    // Paints the row; rectangles are in content coordinates, the painter is translated.
    void Paint(QPainter& p, int scale, bool listMode, int indexInList);

private:
    const MediaLibraryItem* PairRecord() const;
    void PaintHeader(QPainter& p, const QRect& header, int scale, int indexInList);
    void PaintStrip(QPainter& p, const QRect& strip);

    CMediaLibraryCtrlThumbnails* m_pGrid;
    QString m_strPath;
    uint64_t m_token;                   // unique for the grid's life; frames are delivered by it
    std::vector<QRect> m_rects;
    bool m_bHover = false;
    int m_nWidth = 165;
    bool m_bStripDirty = true;
    std::vector<QPixmap> m_strip;       // frames shown, left to right; null where none yet
    MediaLibraryItem* m_pRecord = nullptr;
    bool m_bMarked = false;
    bool m_bNothingMarked = true;
    ComPtr<CIndexingTask> m_task;
    int m_nIndexing = 0;
};
