/*
 * Draws the gauges' pictures in code, registers them under bitmap numbers and loads them back by
 * number into the controls. Each control paints its background first and then the moving part: a
 * turned needle or a dot. The setters store values and ask for a repaint, and the paint code reads
 * them. The panel registers the pictures, loads the controls and only then lays them out, because
 * their sizes come from the loaded backgrounds. It also passes mouse input over a splitter on to
 * another window.
 */
#include "SensorGauges.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <numbers>

#include <algorithm>
#include <cmath>

#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"

namespace {

const QColor kPanelColour(48, 48, 48);
const QColor kDialColour(28, 28, 28);
const QColor kRimColour(96, 96, 96);
const QColor kTickColour(170, 170, 170);

QImage Transparent(int w, int h)
{
    // A new QImage has undefined pixels, so the fill is needed before anything is drawn on it.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A round dial on the panel's colour: 24-bit, as the gauges copy it whole.
QImage Dial(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kPanelColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRimColour, 2));
    p.setBrush(kDialColour);
    // Inset by 2 pixels so that the 2-pixel rim stays inside the image.
    p.drawEllipse(QRectF(2, 2, w - 4, h - 4));
    return image;
}

QImage SpeedometerBack()
{
    QImage image = Dial(80, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A tick every 20 km/h along the needle's sweep, longer every 60.
    for (int kmh = 0; kmh <= 260; kmh += 20) {
        // The ticks use the needle's own angle function, so scale and needle agree: 0 km/h lies at
        // -220 degrees, 120 at -100 and 260 at 40. With y downwards, growing angles turn
        // clockwise.
        const double a = CSpeedometerControl::NeedleAngle(kmh) * std::numbers::pi / 180;
        const QPointF d(std::cos(a), std::sin(a));
        p.setPen(QPen(kTickColour, kmh % 60 ? 1 : 2));
        // A speed that is no multiple of 60 gets the short tick, from radius 33 to 36; the others
        // start at 30.
        p.drawLine(QPointF(40, 40) + d * (kmh % 60 ? 33 : 30), QPointF(40, 40) + d * 36);
    }
    return image;
}

QImage SpeedometerNeedle()
{
    // Points right, with the thicker 20 pixels at the left end, which paintEvent puts on the
    // dial's centre.
    QImage image = Transparent(34, 6);
    QPainter p(&image);
    p.fillRect(QRect(0, 1, 34, 4), QColor(255, 96, 0));
    p.fillRect(QRect(0, 0, 20, 6), QColor(255, 96, 0));
    return image;
}

QImage TrendArrows(bool up)
{
    // Left half lit, right half dark; 10 x 8 each.
    QImage image(20, 8, QImage::Format_RGB32);
    image.fill(kDialColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int half = 0; half < 2; ++half) {
        // The halves start at x 0 and 10, where CTwoStateBitmap::Load cuts the 20-pixel picture,
        // so the lit arrow becomes its first image.
        const double x = half * 10;
        QPolygonF arrow;
        if (up)
            arrow << QPointF(x + 5, 0) << QPointF(x + 10, 8) << QPointF(x, 8);
        else
            arrow << QPointF(x, 0) << QPointF(x + 10, 0) << QPointF(x + 5, 8);
        p.setBrush(half == 0 ? (up ? QColor(60, 220, 90) : QColor(240, 70, 60)) : QColor(70, 70, 70));
        p.drawPolygon(arrow);
    }
    return image;
}

QImage CompassBack()
{
    QImage image = Dial(80, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int degrees = 0; degrees < 360; degrees += 30) {
        const double a = degrees * std::numbers::pi / 180;
        // Sine and negated cosine put 0 degrees at the top and run clockwise: 90 gives (1, 0), the
        // right side.
        const QPointF d(std::sin(a), -std::cos(a));
        p.setPen(QPen(kTickColour, degrees % 90 ? 1 : 2));
        p.drawLine(QPointF(40, 40) + d * (degrees % 90 ? 33 : 30), QPointF(40, 40) + d * 36);
    }
    return image;
}

QImage CompassNeedle()
{
    // North half red, south half light, pointing up.
    QImage image = Transparent(10, 56);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 40, 40));
    p.drawPolygon(QPolygonF() << QPointF(5, 0) << QPointF(10, 28) << QPointF(0, 28));
    p.setBrush(QColor(220, 220, 220));
    p.drawPolygon(QPolygonF() << QPointF(0, 28) << QPointF(10, 28) << QPointF(5, 56));
    return image;
}

QImage AccelerometerBack()
{
    QImage image(90, 90, QImage::Format_RGB32);
    image.fill(kPanelColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRimColour, 2));
    p.setBrush(kDialColour);
    p.drawEllipse(QPointF(45, 45), 43, 43);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(70, 70, 70), 1));
    // The rings are 13 pixels apart, as kPixelsPerUnit, so they mark lengths 1, 2 and 3; the last
    // is also the dot's limit, kMaxRadius.
    for (int r : {13, 26, 39})
        p.drawEllipse(QPointF(45, 45), r, r);
    p.drawLine(QPointF(6, 45), QPointF(84, 45));
    p.drawLine(QPointF(45, 6), QPointF(45, 84));
    return image;
}

QImage LoadImage(UINT id)
{
    // A failed load gives a null image, which the callers test for.
    BitmapResource resource;
    if (!LoadBitmapResource(id, &resource))
        return {};
    return resource.image;
}

} // namespace

void RegisterSensorBitmaps()
{
    // A second registration is refused, which is what a second panel needs.
    RegisterBitmapResource(IDB_SPEEDOMETER_BACK, 24, SpeedometerBack);
    // The two needles have an alpha channel and are registered with 32 bits, the opaque pictures
    // with 24.
    RegisterBitmapResource(IDB_SPEEDOMETER_NEEDLE, 32, SpeedometerNeedle);
    RegisterBitmapResource(IDB_SPEED_UP_ARROW, 24, [] { return TrendArrows(true); });
    RegisterBitmapResource(IDB_SPEED_DOWN_ARROW, 24, [] { return TrendArrows(false); });
    RegisterBitmapResource(IDB_COMPASS_BACK, 24, CompassBack);
    RegisterBitmapResource(IDB_COMPASS_NEEDLE, 32, CompassNeedle);
    RegisterBitmapResource(IDB_ACCELEROMETER_BACK, 24, AccelerometerBack);
}

// ---- Bitmaps ----

bool CBGBitmapBase::LoadBackground(UINT id)
{
    // Loaded into a local first, so a failure leaves the earlier background and size as they were.
    QImage image = LoadImage(id);
    if (image.isNull())
        return false;
    m_bmpBackground = std::move(image);
    m_nWidth = m_bmpBackground.width();
    m_nHeight = m_bmpBackground.height();
    return true;
}

void CBGBitmapBase::DrawBackground(QPainter& p) const
{
    if (!m_bmpBackground.isNull())
        p.drawImage(0, 0, m_bmpBackground);
}

bool CTwoStateBitmap::Load(UINT id)
{
    const QImage image = LoadImage(id);
    if (image.isNull())
        return false;
    // An odd width loses its last column.
    const int half = image.width() / 2;
    m_bmpFirst = image.copy(0, 0, half, image.height());
    m_bmpSecond = image.copy(half, 0, half, image.height());
    m_nWidth = half;
    m_nHeight = image.height();
    return true;
}

void CTwoStateBitmap::Draw(QPainter& p, int x, int y) const
{
    const QImage& image = m_bState ? m_bmpFirst : m_bmpSecond;
    if (!image.isNull())
        p.drawImage(x, y, image);
}

// ---- Accelerometer ----

void CAccelerometrControl::SetValues(double value1, double value2, double value3)
{
    m_dValue1 = value1;
    m_dValue2 = value2;
    m_dValue3 = value3;
    update();
}

QPointF CAccelerometrControl::DotOffset(double x, double y)
{
    // Only the length is capped, the direction stays: (3, 4) has length 5, held to 3, so s is 1
    // and the offset is (23.4, -31.2). The minus turns y upwards on the screen.
    const double length = std::sqrt(x * x + y * y);
    // Zero, NaN and infinite lengths have no usable direction, and the division below would give
    // NaN; the dot stays in the centre.
    if (!(length > 0) || !std::isfinite(length))
        return {};
    const double s = std::min(length, kMaxRadius / kPixelsPerUnit) / (kMaxRadius / kPixelsPerUnit);
    return {kMaxRadius * s * x / length, -kMaxRadius * s * y / length};
}

void CAccelerometrControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawBackground(p);
    // Whole-number halves: the 90-pixel background gives 45, the centre its rings are drawn
    // around.
    const QPointF centre(m_nWidth / 2, m_nHeight / 2);
    const QPointF dot = centre + DotOffset(m_dValue1, m_dValue2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawLine(centre, dot);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(dot, 4.5, 4.5);
}

// ---- Compass ----

bool CCompasControl::LoadBitmaps(UINT background, UINT needle)
{
    // The needle is stored before the background is tried, so one failing does not stop the other
    // from loading. True needs both; paintEvent copes with a missing one.
    m_bmpNeedle = LoadImage(needle);
    return LoadBackground(background) && !m_bmpNeedle.isNull();
}

void CCompasControl::SetAngle(double degrees)
{
    // An angle that is not finite would spoil the painter's rotation, so it is shown as 0.
    m_dAngle = std::isfinite(degrees) ? degrees : 0;
    update();
}

void CCompasControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawBackground(p);
    if (m_bmpNeedle.isNull())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the dial's centre before the turn, so the needle, drawn half its size up
    // and left, spins about its own middle.
    p.translate(m_nWidth / 2, m_nHeight / 2);
    p.rotate(m_dAngle);
    p.drawImage(QPointF(-m_bmpNeedle.width() / 2.0, -m_bmpNeedle.height() / 2.0), m_bmpNeedle);
}

// ---- Speedometer ----

CSpeedometerControl::CSpeedometerControl(QWidget* parent) : CWnd(parent) {}
CSpeedometerControl::~CSpeedometerControl() = default;

bool CSpeedometerControl::LoadBitmaps(UINT background, UINT needle, UINT up, UINT down)
{
    m_bmpNeedle = LoadImage(needle);
    // When the up arrow fails the down arrow is not tried, but the background is still loaded in
    // the next line.
    const bool arrows = m_arrowUp.Load(up) && m_arrowDown.Load(down);
    return LoadBackground(background) && !m_bmpNeedle.isNull() && arrows;
}

void CSpeedometerControl::SetTrend(double speed, double previous, double next)
{
    m_dSpeed = std::isfinite(speed) ? speed : 0;
    m_dPrevSpeed = previous;
    m_dNextSpeed = next;
    // The trend compares the speeds as given, not the cleaned m_dSpeed, so a NaN makes the
    // comparisons false and both arrows go dark.
    const double s = speed, pr = previous, n = next;
    // Speeds 50, 60, 60 count as rising, since the climb ends at the current one. A plateau's
    // later points (60, 60, 70) and a peak (50, 60, 55) light neither arrow.
    const bool rising = (pr < s && s < n) || (pr < s && s == n);
    const bool falling = (pr > s && s > n) || (pr > s && s == n);
    m_arrowUp.SetState(rising);
    m_arrowDown.SetState(falling);
    update();
}

double CSpeedometerControl::NeedleAngle(double kmh)
{
    // One degree per km/h: 100 gives -120. From 260 on the needle stays at 40, the last tick.
    return std::min(kmh - 220, 40.0);
}

int CSpeedometerControl::DisplayedSpeed(double kmh, bool mph)
{
    // The cast below drops the fraction instead of rounding: 100 km/h is 62.137 mph and shows 62.
    const double shown = mph ? kmh * kKmhToMph : kmh;
    // Far-off values from a damaged log must not overflow the conversion.
    return static_cast<int>(std::clamp(shown, -1e6, 1e6));
}

void CSpeedometerControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawBackground(p);
    if (!m_bmpNeedle.isNull()) {
        // The arrows and texts below use plain widget coordinates, so the shift and turn must not
        // outlast the needle.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(m_nWidth / 2, m_nHeight / 2);
        p.rotate(NeedleAngle(m_dSpeed));
        // Starts at x 0 and half the height up, which puts the left end on the pivot.
        p.drawImage(QPointF(0, -m_bmpNeedle.height() / 2), m_bmpNeedle);
        p.restore();
    }
    m_arrowUp.Draw(p, 35, 7);
    m_arrowDown.Draw(p, 35, 65);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(18);
    p.setFont(font);
    // A QRect made from two points includes both corners, so this one is 33 by 16 pixels.
    p.drawText(QRect(QPoint(23, 26), QPoint(55, 41)), Qt::AlignCenter | Qt::TextSingleLine,
               QString::number(DisplayedSpeed(m_dSpeed, m_bMph)));
    font.setPixelSize(10);
    p.setFont(font);
    p.drawText(QRect(QPoint(23, 41), QPoint(55, 71)), Qt::AlignCenter | Qt::TextSingleLine,
               m_bMph ? QStringLiteral("MPH") : QStringLiteral("KM/H"));
}

void CSpeedometerControl::contextMenuEvent(QContextMenuEvent* e)
{
    // The menu is built at the first right click and then kept. It has no parent, so m_menu alone
    // owns it.
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        m_menu->setTitle(QStringLiteral("Speed Dimension Switch"));
        SetActionCommandId(m_menu->addAction(QStringLiteral("KM/H")), ID_SPEED_KMH);
        SetActionCommandId(m_menu->addAction(QStringLiteral("MPH")), ID_SPEED_MPH);
        for (QAction* action : m_menu->actions())
            action->setCheckable(true);
    }
    // Set at each opening, because SetUnit or an earlier choice may have changed the unit since.
    FindMenuCommand(m_menu.get(), ID_SPEED_KMH)->setChecked(!m_bMph);
    FindMenuCommand(m_menu.get(), ID_SPEED_MPH)->setChecked(m_bMph);
    TrackPopupMenu(m_menu.get(), e->globalPos(), this);
}

BOOL CSpeedometerControl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the command number; commands other than the two units go to the base
    // class.
    const UINT id = LOWORD(wParam);
    if (id != ID_SPEED_KMH && id != ID_SPEED_MPH)
        return CWnd::OnCommand(wParam, lParam);
    m_bMph = id == ID_SPEED_MPH;
    update();
    // Called after the unit is stored, and also when the current unit is picked again. SetUnit
    // does not call it.
    if (m_fnUnitChanged)
        m_fnUnitChanged(m_bMph);
    return TRUE;
}

// ---- Panel ----

CSensorsWindow::CSensorsWindow(QWidget* parent)
    : CWnd(parent), m_speedometer(new CSpeedometerControl(this)), m_compass(new CCompasControl(this)),
      m_accelerometer(new CAccelerometrControl(this))
{
    // Registration has to come before the loads, and the loads before Layout, which would
    // otherwise see sizes of 0. The controls are children of this panel, so Qt deletes them with
    // it.
    RegisterSensorBitmaps();
    m_speedometer->LoadBitmaps(IDB_SPEEDOMETER_BACK, IDB_SPEEDOMETER_NEEDLE, IDB_SPEED_UP_ARROW, IDB_SPEED_DOWN_ARROW);
    m_compass->LoadBitmaps(IDB_COMPASS_BACK, IDB_COMPASS_NEEDLE);
    m_accelerometer->LoadBackground(IDB_ACCELEROMETER_BACK);
    // Qt then no longer clears the panel before painting, so paintEvent must cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Layout();
}

void CSensorsWindow::SetMouseTarget(CWnd* target, std::function<bool(QPoint)> onSplitter)
{
    // The target is not owned and is used at later mouse events, so it must outlive them or be
    // replaced with null.
    m_pMouseTarget = target;
    m_fnOnSplitter = std::move(onSplitter);
}

void CSensorsWindow::Layout()
{
    const QSize s = m_speedometer->GetSize(), a = m_accelerometer->GetSize(), c = m_compass->GetSize();
    const int W = width(), H = height();
    // With the registered pictures this is 90 + 80 + 80 + 12 = 262. Below that the compass goes
    // first; below 80 + 90 + 6 = 176 the accelerometer goes too, and the speedometer always stays.
    // A width of 200 gives a row of 176 starting at x 12.
    const int full = a.width() + c.width() + s.width() + 2 * kGap;
    bool showAccelerometer = true, showCompass = true;
    int row = full;
    if (W < full) {
        showCompass = false;
        if (W >= s.width() + a.width() + kGap) {
            row = s.width() + a.width() + kGap;
        } else {
            showAccelerometer = false;
            row = s.width();
        }
    }
    const int x = W / 2 - row / 2;
    // The speedometer alone sets the top edge for the row; the taller accelerometer reaches
    // further down.
    const int y = (H - s.height()) / 2;
    m_speedometer->setGeometry(x, y, s.width(), s.height());
    int right = x + s.width();
    m_accelerometer->setVisible(showAccelerometer);
    if (showAccelerometer) {
        m_accelerometer->setGeometry(right + kGap, y, a.width(), a.height());
        right += kGap + a.width();
    }
    m_compass->setVisible(showCompass);
    if (showCompass)
        m_compass->setGeometry(right + kGap, y, c.width(), c.height());
    m_speedometer->show();
    update();
}

void CSensorsWindow::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kPanelColour);
}

void CSensorsWindow::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    Layout();
}

void CSensorsWindow::Forward(UINT message, QPoint point)
{
    if (!m_pMouseTarget || !m_fnOnSplitter)
        return;
    // Goes through global coordinates, so the two windows need not be parent and child. The hit
    // test and the message get the same point, in the target's coordinates.
    const QPoint at = m_pMouseTarget->mapFromGlobal(mapToGlobal(point));
    if (m_fnOnSplitter(at))
        m_pMouseTarget->SendMessage(message, 0, PointToLParam(at));
}

void CSensorsWindow::mousePressEvent(QMouseEvent* e)
{
    CWnd::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        Forward(WM_LBUTTONDOWN, e->position().toPoint());
}

void CSensorsWindow::mouseMoveEvent(QMouseEvent* e)
{
    // Moves are passed on whatever button is held; the hit test alone decides. The target gets
    // them before the base class, while a press reaches the base class first.
    Forward(WM_MOUSEMOVE, e->position().toPoint());
    CWnd::mouseMoveEvent(e);
}
