#pragma once
// The timeline on screen: ruler, thumbnails, waveform, fragments, markers and the cursor, and
// the user's mouse, wheel and keys. Paints what the control holds; changes go through it.
#include <QBrush>
#include <QPixmap>
#include <QWidget>

#include <cstdint>

namespace slider {

class CQVLSliderCtrl;

class CSliderWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRulerHeight = 22;
    static constexpr int kThumbRowHeight = 48;
    static constexpr int kWaveRowHeight = 36;
    static constexpr int kTrackHeight = 26;
    static constexpr int kMarkerGrip = 5;  // pixels either side of a marker that pick it up

    // The control must outlive the widget or detach itself first.
    CSliderWidget(CQVLSliderCtrl* control, QWidget* parent);
    ~CSliderWidget() override;

    static int HeightFor(bool thumbnails, bool waveform);
    void DetachControl() { m_control = nullptr; }
    void SetEmptyText(const QString& text);

    // Rows in widget coordinates.
    QRect RulerRect() const;
    QRect ThumbRect() const;
    QRect WaveRect() const;
    QRect TrackRect() const;
    // The thumbnail and waveform switches in the ruler.
    QRect ThumbToggleRect() const;
    QRect WaveToggleRect() const;
    // Where a time is drawn; the marker under a point, -1 none.
    int XOf(int64_t t) const;
    int32_t MarkerAt(const QPoint& p) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, HeightFor(false, false)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

public:
    // Tells the workspace what the steps now move, when that changed.
    void ReportStepMode();

private:
    enum class Drag { None, Cursor, Marker };
    void PaintLayer(QPainter& p);
    void PaintRuler(QPainter& p);
    void PaintPictures(QPainter& p);
    void PaintFragments(QPainter& p);
    void PaintMarkersAndCursor(QPainter& p);
    void MoveCursorByKey(int64_t delta);
    int64_t TimeAtX(int x) const;
    void AutoScroll(int x);
    const QPixmap& Grip(bool selected);
    const QBrush& Hatch();

    CQVLSliderCtrl* m_control;  // not owned; the control detaches itself when it goes first
    void* m_controlRef = nullptr;
    QString m_emptyText;
    Drag m_drag = Drag::None;
    int32_t m_dragMarker = -1;
    int m_lastStepMode = -1;

    // The static layer (ruler, thumbnails, waveform) and what it was drawn for.
    QPixmap m_layer;
    QPixmap m_grip, m_selectedGrip;
    QBrush m_hatch;
    struct LayerKey {
        int64_t start = -1, span = -1;
        int width = 0, height = 0, timeMode = -1;
        uint64_t pictures = 0, model = 0;
        uint32_t back = 0;
        bool thumbs = false, wave = false;
        bool operator==(const LayerKey&) const = default;
    } m_layerKey;
};

} // namespace slider
