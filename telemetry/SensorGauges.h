#pragma once
// The sensors panel under the map: a speedometer, an accelerometer dot and a compass, each over
// its background bitmap. The setters only store and invalidate, so an idle player paints
// nothing; paintEvent only reads. UI thread only.
#include <QImage>
#include <QPointF>
#include <QSize>
#include <functional>

#include "platform/win/Wnd.h"

class QMenu;

constexpr UINT IDB_COMPASS_BACK = 391;
constexpr UINT IDB_SPEEDOMETER_BACK = 430;
constexpr UINT IDB_ACCELEROMETER_BACK = 431;
constexpr UINT IDB_SPEEDOMETER_NEEDLE = 432;
constexpr UINT IDB_COMPASS_NEEDLE = 433;
constexpr UINT IDB_SPEED_UP_ARROW = 442;
constexpr UINT IDB_SPEED_DOWN_ARROW = 443;
constexpr UINT IDR_SPEED_DIMENSION_MENU = 607;
constexpr UINT ID_SPEED_KMH = 33263;
constexpr UINT ID_SPEED_MPH = 33264;

// Serves the gauges' pictures by number (drawn once, on first use).
void RegisterSensorBitmaps();

class CBGBitmapBase {
public:
    bool LoadBackground(UINT id);
    void DrawBackground(QPainter& p) const;
    QSize GetSize() const { return {m_nWidth, m_nHeight}; }

protected:
    QImage m_bmpBackground;
    int m_nWidth = 0, m_nHeight = 0;
};

// Two pictures side by side in one bitmap: the left half shows while the state is set.
class CTwoStateBitmap {
public:
    bool Load(UINT id);
    void SetState(bool state) { m_bState = state; }
    bool GetState() const { return m_bState; }
    void Draw(QPainter& p, int x, int y) const;
    QSize GetSize() const { return {m_nWidth, m_nHeight}; }
    const QImage& Half(bool first) const { return first ? m_bmpFirst : m_bmpSecond; }

private:
    int m_nWidth = 0, m_nHeight = 0;
    QImage m_bmpFirst, m_bmpSecond;
    bool m_bState = false;
};

class CAccelerometrControl : public CWnd, public CBGBitmapBase {
    Q_OBJECT
public:
    explicit CAccelerometrControl(QWidget* parent = nullptr) : CWnd(parent) {}
    static constexpr double kPixelsPerUnit = 13;
    static constexpr double kMaxRadius = 39;
    void SetValues(double value1, double value2, double value3);
    // The dot's offset from the centre for the first two values, screen y downwards.
    static QPointF DotOffset(double x, double y);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double m_dValue1 = 0, m_dValue2 = 0, m_dValue3 = 0;
};

class CCompasControl : public CWnd, public CBGBitmapBase {
    Q_OBJECT
public:
    explicit CCompasControl(QWidget* parent = nullptr) : CWnd(parent) {}
    bool LoadBitmaps(UINT background, UINT needle);
    // Degrees, clockwise.
    void SetAngle(double degrees);
    double GetAngle() const { return m_dAngle; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_bmpNeedle;
    double m_dAngle = 0;
};

class CSpeedometerControl : public CWnd, public CBGBitmapBase {
    Q_OBJECT
public:
    explicit CSpeedometerControl(QWidget* parent = nullptr);
    ~CSpeedometerControl() override;
    static constexpr double kKmhToMph = 0.6213711922;
    bool LoadBitmaps(UINT background, UINT needle, UINT up, UINT down);
    // Speeds in km/h: now, before and after; the arrows show the trend.
    void SetTrend(double speed, double previous, double next);
    void SetUnit(bool mph) { m_bMph = mph; }
    bool IsMph() const { return m_bMph; }
    bool IsRising() const { return m_arrowUp.GetState(); }
    bool IsFalling() const { return m_arrowDown.GetState(); }
    // The needle's clockwise turn from pointing right: -220 at rest, at most +40.
    static double NeedleAngle(double kmh);
    // The whole number shown for a speed in km/h.
    static int DisplayedSpeed(double kmh, bool mph);
    // Told when the user picks a unit from the gauge's menu.
    std::function<void(bool mph)> m_fnUnitChanged;

protected:
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    double m_dSpeed = 0, m_dPrevSpeed = 0, m_dNextSpeed = 0;
    QImage m_bmpNeedle;
    CTwoStateBitmap m_arrowUp, m_arrowDown;
    std::unique_ptr<QMenu> m_menu;
    bool m_bMph = true;
};

class CSensorsWindow : public CWnd {
    Q_OBJECT
public:
    static constexpr int kGap = 6;
    explicit CSensorsWindow(QWidget* parent = nullptr);

    CSpeedometerControl& Speedometer() { return *m_speedometer; }
    CCompasControl& Compass() { return *m_compass; }
    CAccelerometrControl& Accelerometer() { return *m_accelerometer; }
    // Presses and moves over the panel that the target's hit test puts on its splitter go to it.
    void SetMouseTarget(CWnd* target, std::function<bool(QPoint targetPoint)> onSplitter);
    void Layout();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Forward(UINT message, QPoint point);

    CSpeedometerControl* m_speedometer;
    CCompasControl* m_compass;
    CAccelerometrControl* m_accelerometer;
    CWnd* m_pMouseTarget = nullptr;
    std::function<bool(QPoint)> m_fnOnSplitter;
};
