// What the view draws between its child windows: the background, the separators between the
// panes, the picture in place of a hidden video, the band above the video, the map pane's
// message and the captions of the input/output panel.
#include <QPainter>
#include <QPainterPath>

#include <mutex>

#include "WorkspaceLayout.h"
#include "FileCaps.h"
#include "ViewOptions.h"
#include "ViewOpenedFile.h"
#include "ViewControlSet.h"
#include "ViewMenus.h"
#include "ViewSettings.h"
#include "WorkspaceCommands.h"
#include "app/VantorelApp.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"
#include "platform/win/ProgramFonts.h"

namespace {

// Paints the parts of the view that its child windows leave uncovered, reading their positions
// from the controls and from m_Panes, so the layout has to be settled before a paint.
// PaintWorkspace fills the background and then draws lines, bands and messages over it; in full
// screen it stops after the few lines of the strip. The separator's colour and the two placeholder
// pictures are drawn in code, registered as bitmap resources on first use and fetched by id.
// PaintPanelCaptions comes last and needs the same scale factor, because its rows are placed in
// scaled steps below the panel's buttons.
const QColor kBackground(0x46, 0x46, 0x46);
const QColor kSeparator(0x21, 0x21, 0x21);
const QColor kBand(0x31, 0x31, 0x31);
constexpr int kFullScreenLineY = 38;  // under the full-screen strip's top row

constexpr UINT IDB_SEPARATOR = 394;
constexpr UINT IDB_NO_FILE_PICTURE = 159;
constexpr UINT IDB_AUDIO_PICTURE = 272;

// Draws on a square of 240 pixels filled with the band's colour, the same colour PaintWorkspace
// puts behind the picture, so no edge shows around it.
QImage DrawPlaceholder(bool audio)
{
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(kBand);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x5A, 0x5A, 0x5A);
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (audio) {
        // A loudspeaker with its waves.
        QPainterPath speaker;
        speaker.moveTo(62, 100);
        speaker.lineTo(90, 100);
        speaker.lineTo(124, 70);
        speaker.lineTo(124, 170);
        speaker.lineTo(90, 140);
        speaker.lineTo(62, 140);
        speaker.closeSubpath();
        p.drawPath(speaker);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. From
        // -60 over 120 degrees gives the right-hand bulge of each ellipse, from -60 to +60.
        p.drawArc(QRectF(110, 90, 40, 60), -60 * 16, 120 * 16);
        p.drawArc(QRectF(110, 70, 70, 100), -60 * 16, 120 * 16);
    } else {
        // A film frame with its play mark.
        p.drawRoundedRect(QRectF(50, 66, 140, 108), 10, 10);
        // Six holes along the top and six along the bottom: x runs 64, 84 ... 164, so the points
        // stand at 68 to 168 within the frame's 50 to 190. The round pen of width 6 turns each
        // point into a dot.
        for (int x = 64; x < 180; x += 20) {
            p.drawPoint(QPointF(x + 4, 78));
            p.drawPoint(QPointF(x + 4, 162));
        }
        // The brush is set only now, so the frame above stays hollow and the triangle is filled.
        p.setBrush(ink);
        const QPointF play[] = {{106, 100}, {140, 120}, {106, 140}};
        p.drawPolygon(play, 3);
    }
    return image;
}

void RegisterDrawingBitmaps()
{
    // Bitmap() comes through here at each request; the flag lets the registration run once, also
    // when two threads ask together.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterBitmapResource(IDB_SEPARATOR, 24, [] {
            QImage image(1, 1, QImage::Format_RGB32);
            image.fill(kSeparator);
            return image;
        });
        RegisterBitmapResource(IDB_NO_FILE_PICTURE, 24, [] { return DrawPlaceholder(false); });
        RegisterBitmapResource(IDB_AUDIO_PICTURE, 24, [] { return DrawPlaceholder(true); });
    });
}

// Gives a null image when the resource cannot be loaded. SeparatorColour tests for that, and
// QPainter draws nothing for a null image, so a failed picture leaves the plain band.
QImage Bitmap(UINT id)
{
    RegisterDrawingBitmaps();
    BitmapResource bitmap;
    return LoadBitmapResource(id, &bitmap) ? bitmap.image : QImage();
}

// The separator bitmap is a single colour, so its first pixel stands for the whole; kSeparator
// serves when it fails to load.
QColor SeparatorColour()
{
    const QImage one = Bitmap(IDB_SEPARATOR);
    return one.isNull() ? kSeparator : QColor(one.pixel(0, 0));
}

}  // namespace

void CWorkspaceLayout::PaintWorkspace(QPainter& p) const
{
    const int k = Scale();
    const ViewSettings& o = m_options.Get();
    const int width = m_owner.width();
    const int height = m_owner.height();
    const QColor separator = SeparatorColour();
    p.fillRect(m_owner.rect(), kBackground);
    CWnd* slider = m_controls.Get(IDC_TIMELINE_SLIDER);
    // A missing or hidden slider gives an empty rectangle, and the tests below take that as "no
    // timeline to draw around".
    const QRect sliderRect = slider && slider->isVisible() ? slider->geometry() : QRect();
    if (m_bFullScreen) {
        if (!sliderRect.isEmpty()) {
            p.fillRect(QRect(sliderRect.left(), sliderRect.top() - 1, sliderRect.width(), 1), kBand);
            p.fillRect(QRect(sliderRect.left(), sliderRect.bottom() + 1, sliderRect.width(), 1), Qt::black);
        }
        // The main player's strip: a line under its transport row.
        if (!m_Panes.previewSlider)
            p.fillRect(QRect(0, kFullScreenLineY, width, 1), separator);
        return;
    }

    // Under the upper area, above the timeline bar.
    p.fillRect(QRect(0, m_nPanelBottom, width, 1), separator);
    if (o.ShowInputOutputPanel1) {
        if (CWnd* output = m_controls.Get(IDC_OUTPUT_BUTTON))
            p.fillRect(QRect(0, output->y() - 3, 153, 1), separator);
    }
    if (!sliderRect.isEmpty())
        p.fillRect(QRect(sliderRect.left(), sliderRect.top() - 1, sliderRect.width(), 1), kBand);

    if (IsMapVisible()) {
        const QRect map = m_Panes.map;
        // QRect::bottom() is the last row inside, so the line from row 0 needs bottom() + 1 rows:
        // a map ending at row 399 gets 400.
        p.fillRect(QRect(map.left(), 0, 1, map.bottom() + 1), separator);
        if (!m_Panes.sensorsSplitter.isEmpty())
            p.fillRect(QRect(map.left(), m_Panes.sensorsSplitter.top() + 1, map.width(), 1), separator);
        CWnd* page = m_controls.Get(IDC_MAP_BROWSER);
        if (m_Panes.mapExpanded && page && !page->isVisible()) {
            // No map page exists yet, and with it no GPS track: the message says so.
            const QString message = Lang("spl_wr_unable_to_display_map", "Unable to display map") + QLatin1Char('\n')
                + Lang("spl_wr_no_gps_data_found", "No GPS data found!");
            // The font has to be set before boundingRect, which measures with the painter's
            // current one.
            p.setFont(ProgramFont(QStringLiteral("Arial"), 15 * k));
            p.setPen(Qt::white);
            const QRect box = page->geometry().adjusted(-1, -1, 2, 2);
            // The alignment flags centre the text only sideways, so its height is measured first
            // and the spare room halved: in a box 300 high, a text of 40 starts 130 below the top.
            const QRect measured = p.boundingRect(box, Qt::AlignHCenter | Qt::TextWordWrap, message);
            p.drawText(QRect(box.left(), box.top() + (box.height() - measured.height()) / 2, box.width(), measured.height()),
                       Qt::AlignHCenter | Qt::TextWordWrap, message);
        }
    } else {
        // With no map the line runs down the view's last column and ends 4 pixels above the
        // timeline, or above the view's bottom when there is none.
        const int bottom = (sliderRect.isEmpty() ? height : sliderRect.top()) - 4;
        p.fillRect(QRect(width - 1, 0, 1, bottom), separator);
    }
    const QRect library = GetLibraryPaneRect();
    // The line takes the first column past the pane, the same column IsOnLibraryRightEdge uses as
    // the middle of its grip.
    if (!library.isEmpty())
        p.fillRect(QRect(library.right() + 1, 0, 1, library.bottom() + 1), separator);
    if (sliderRect.height() > 1 && m_menus.AreEditControlsEnabled())
        p.fillRect(QRect(0, height - 48 * k, width, 1), Qt::black);

    if (CWnd* video = m_controls.Get(IDC_VIDEO_WINDOW)) {
        const QRect area = video->geometry();
        // The geometry is in the view's coordinates only while the video is the view's own child;
        // EnterFullScreen moves it to another window.
        if (!video->isVisible() && video->parentWidget() == &m_owner) {
            p.fillRect(area, kBand);
            const bool audio = !m_openedFile.GetInputFileName().isEmpty() && m_openedFile.GetFileCaps().hasAudio && !m_openedFile.GetFileCaps().hasVideo;
            // The audio picture tells what is loaded; the logo is only decoration the user can turn off.
            if (audio || o.ShowLogoOnVideoWindowBackGround) {
                const QImage picture = Bitmap(audio ? IDB_AUDIO_PICTURE : IDB_NO_FILE_PICTURE);
                p.save();
                // The picture keeps its size, so in a small video area it would spill over the
                // panes without the clip. The restore below lifts the clip again, which the band
                // above the video needs, as it lies outside the area.
                p.setClipRect(area);
                // center() rounds down for an even width, and the + 1 makes up for it: an area at
                // 100, 640 wide, has its centre at 419, and 419 - 120 + 1 = 300 leaves 200 on both
                // sides.
                p.drawImage(QPoint(area.center().x() - picture.width() / 2 + 1, area.center().y() - picture.height() / 2 + 1),
                            picture);
                p.restore();
            }
        }
        p.fillRect(QRect(area.left(), area.top() - 6, area.width(), 6), kBand);
    }
    if (o.ShowInputOutputPanel1)
        PaintPanelCaptions(p);
}

// The information panel's captions before the lines that the labels under Input and Output show.
void CWorkspaceLayout::PaintPanelCaptions(QPainter& p) const
{
    const int k = Scale();
    // The interface language's own name (upper case), not its file's.
    const QString language = theApp.GetLanguageName();
    QFont font;
    int h = m_controls.Get(IDC_INPUT_BUTTON) ? m_controls.Get(IDC_INPUT_BUTTON)->height() : 0;
    if (language.contains(QLatin1String("RUSSIAN"))) {
        font = ProgramFont(QStringLiteral("Arial"), 12 * k, QFont::DemiBold);
        // Raises the captions under Input by two pixels; those under Output are placed from their
        // own button and do not move.
        h -= 2;
    } else {
        font = ProgramFont(QStringLiteral("Verdana"), (language.contains(QLatin1String("CHINESE")) ? 12 : 9) * k, QFont::Bold);
    }
    // A translation may give the main window a font of its own, made for its script.
    const QWidget* frame = m_owner.window();
    // Replaces the font chosen above. WA_SetFont is set on a widget given a font explicitly, so
    // one merely inherited does not count.
    if (!language.isEmpty() && !language.contains(QLatin1String("ENGLISH")) && frame && frame != &m_owner &&
        frame->testAttribute(Qt::WA_SetFont))
        font = frame->font();
    p.setFont(font);
    // A COLORREF keeps red in its lowest byte, unlike a QRgb, so the parts are taken out one by
    // one.
    const COLORREF info = m_controls.InfoTextColor();
    p.setPen(QColor(GetRValue(info), GetGValue(info), GetBValue(info)));
    const int ascent = p.fontMetrics().ascent();
    // drawText with a point puts the baseline there. Adding the ascent lets y mean the top of the
    // text.
    auto caption = [&](int y, const char* key, const char* english) {
        p.drawText(QPoint(10, y + ascent), Lang(key, english));
    };
    caption(h + 9 * k, "spl_file_inf", "File:");
    caption(h + 36 * k, "spl_duration", "Duration:");
    caption(h + 63 * k, "spl_byte_size", "Byte size:");
    caption(h + 91 * k, "spl_video_inf", "Video:");
    caption(h + 119 * k, "spl_audio_inf", "Audio:");
    if (CWnd* output = m_controls.Get(IDC_OUTPUT_BUTTON)) {
        const int b = output->geometry().bottom() + 1;
        caption(b + 5 * k, "spl_file_inf", "File:");
        caption(b + 33 * k, "spl_size_info", "Size:");
        caption(b + 61 * k, "spl_selection", "Selection:");
    }
}
