/*
 * Supplies the pictures of the workspace's buttons, drawn in code rather than loaded. One table
 * ties each control to a bitmap number, a glyph and a frame size; registration walks it and hands
 * the bitmap resources a drawing function for the normal and the double size of each number.
 * WorkspaceButtonBitmap reads the same table to give a control its number, so registration has to
 * run before that number has a picture from here. The library's two view buttons have their own
 * drawing, as they need a checked row.
 */
#include "WorkspaceBitmaps.h"

#include <QPainter>

#include <map>
#include <mutex>

#include "resources/BitmapResources.h"
#include "WorkspaceCommands.h"

namespace {

// How one button looks. It is copied into the drawing functions, so it holds plain values only.
struct ButtonImage {
    // The normal number; the large picture is registered at kLargeBitmapBase plus this.
    UINT bitmap;
    SkinGlyph glyph;
    int width;   // one frame, normal interface
    int height;
    // Passed on as the strip's accent flag, which gives the blue plate.
    bool accent;
};

using G = SkinGlyph;

const std::map<int, ButtonImage>& ButtonImages()
{
    // Built on the first call and kept until the program ends, so the returned reference and
    // iterators into it stay valid. Two controls may share a number, as 447 and 511 do; their
    // entries must then agree in glyph and size, because one picture serves both.
    static const std::map<int, ButtonImage> images = {
        {IDC_AUDIO_CURVE_ON_BUTTON, {623, G::ArrowUp, 26, 30, false}},   {IDC_AUDIO_CURVE_OFF_BUTTON, {624, G::ArrowDown, 26, 30, false}},
        {IDC_THUMBNAILS_ON_BUTTON, {625, G::FullScreen, 26, 30, false}}, {IDC_THUMBNAILS_OFF_BUTTON, {626, G::Minus, 26, 30, false}},
        {IDC_PREV_KFRAME_BUTTON, {386, G::ArrowLeft, 30, 30, false}},  {IDC_PLAY_BUTTON, {141, G::Play, 36, 30, true}},
        {IDC_STOP_BUTTON, {140, G::Stop, 30, 30, false}},       {IDC_NEXT_KFRAME_BUTTON, {385, G::ArrowRight, 30, 30, false}},
        {IDC_PAUSE_BUTTON, {164, G::Pause, 36, 30, true}},      {IDC_NEXT_FRAME_BUTTON, {139, G::NextFrame, 30, 30, false}},
        {IDC_PREV_FRAME_BUTTON, {134, G::PreviousFrame, 30, 30, false}},
        {IDC_ADD_BEGIN_MARKER_BUTTON, {147, G::MarkerIn, 30, 30, false}},  {IDC_ADD_END_MARKER_BUTTON, {532, G::MarkerOut, 30, 30, false}},
        {IDC_REMOVE_MARKERS_BUTTON, {148, G::Close, 30, 30, false}},     {IDC_KEEP_FRAGMENT_BUTTON, {149, G::Plus, 30, 30, false}},
        {IDC_CUT_OUT_FRAGMENT_BUTTON, {260, G::Cut, 30, 30, false}},       {IDC_CUT_OUT_PREVIOUS_BUTTON, {531, G::Cut, 30, 30, false}},
        {IDC_CUT_OUT_DROPDOWN, {530, G::ArrowDown, 16, 30, false}}, {IDC_INVERT_FRAGMENTS_BUTTON, {150, G::ArrowUp, 30, 30, false}},
        {IDC_AUDIO_SILENCE_BUTTON, {405, G::Mute, 30, 30, false}},      {IDC_SAVE_CURRENT_FRAGMENT_BUTTON, {481, G::Save, 30, 30, false}},
        {IDC_SAVE_ALL_FRAGMENTS_BUTTON, {480, G::Save, 30, 30, false}},      {IDC_ADD_TASK_BUTTON, {477, G::Plus, 30, 30, false}},
        {IDC_SLICING_BUTTON, {479, G::Cut, 30, 30, false}},       {IDC_START_PREVIEW_BUTTON, {549, G::Play, 30, 30, false}},
        {IDC_SAVE_BUTTON, {151, G::None, 100, 30, true}},      {IDC_BROWSE_OUTPUT_BUTTON, {447, G::Folder, 30, 30, false}},
        {IDC_MARKER_MODE_DROPDOWN, {557, G::None, 64, 30, false}},      {IDC_SAVE_DROPDOWN, {478, G::ArrowDown, 16, 30, false}},
        {IDC_CALC_SIZE_BUTTON, {482, G::None, 30, 30, false}},      {IDC_INPUT_BUTTON, {224, G::None, 130, 26, false}},
        {IDC_OPEN_FILE_BUTTON, {511, G::Open, 160, 40, false}},     {IDC_OPEN_FILE_BUTTON2, {511, G::Open, 160, 40, false}},
        {IDC_VIDEO_ZOOM_IN_BUTTON, {512, G::ZoomIn, 30, 30, false}},    {IDC_VIDEO_ZOOM_OUT_BUTTON, {513, G::ZoomOut, 30, 30, false}},
        {IDC_OUTPUT_BUTTON, {223, G::None, 130, 26, false}},      {IDC_MUTE_BUTTON, {360, G::Mute, 30, 30, false}},
        {IDC_ZOOM_BUTTON, {558, G::ZoomIn, 30, 30, false}},    {IDC_SCREENSHOT_BUTTON, {446, G::Screenshot, 30, 30, false}},
        {IDC_BROWSE_SCREENSHOTS_BUTTON, {447, G::Folder, 30, 30, false}},    {IDC_LINK_SECOND_CAMERA_BUTTON, {608, G::Plus, 30, 30, false}},
        {IDC_ADD_LIBRARY_FILES_BUTTON, {547, G::Plus, 120, 40, false}},     {IDC_ENTER_FULLSCREEN_BUTTON, {630, G::FullScreen, 30, 30, false}},
        {IDC_LEAVE_FULLSCREEN_BUTTON, {631, G::Close, 30, 30, false}},
        // The timeline bar: collapse and expand.
        {IDC_COLLAPSE_TIMELINE_BUTTON, {640, G::ArrowDown, 40, 12, false}}, {IDC_EXPAND_TIMELINE_BUTTON, {641, G::ArrowUp, 40, 12, false}},
        // The panes' edge bars and the sensors bar. The edge bars stand upright and show their
        // strip turned a quarter to the left: up points left, down points right.
        {IDC_HIDE_LIBRARY_BUTTON, {643, G::ArrowUp, 24, 12, false}}, {IDC_SHOW_LIBRARY_BUTTON, {644, G::ArrowDown, 24, 12, false}},
        {IDC_COLLAPSE_MAP_BUTTON, {645, G::ArrowDown, 24, 12, false}}, {IDC_EXPAND_MAP_BUTTON, {646, G::ArrowUp, 24, 12, false}},
        {IDC_COLLAPSE_SENSORS_BUTTON, {647, G::ArrowDown, 40, 12, false}}, {IDC_EXPAND_SENSORS_BUTTON, {648, G::ArrowUp, 40, 12, false}},
        // The library's extended and simple views: check strips of two rows, drawn below.
        {IDC_LIBRARY_EXTENDED_VIEW, {649, G::None, 30, 30, false}}, {IDC_LIBRARY_SIMPLE_VIEW, {650, G::None, 30, 30, false}},
    };
    return images;
}

// The library's two view buttons are check buttons: a row of four frames unchecked above the
// same row checked (the blue plate) below, each with its picture of the view it selects.
QImage DrawLibraryViewStrip(int fw, int fh, bool thumbnails)
{
    // The pixels start out undefined, so the two plate rows drawn first have to cover the whole
    // strip.
    QImage strip(fw * 4, fh * 2, QImage::Format_RGB32);
    QPainter p(&strip);
    for (int row = 0; row < 2; ++row)
        p.drawImage(0, row * fh, DrawGlyphButtonStrip(fw, fh, SkinGlyph::None, row == 1));
    // Switched off so that the small bars and squares keep sharp edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The picture is laid out on a 30-pixel grid: u is 1 for the normal frame and 2 for the
    // 60-pixel one, so both sizes keep the same proportions.
    const qreal u = fh / 30.0;
    for (int row = 0; row < 2; ++row)
        for (int frame = 0; frame < 4; ++frame) {
            // Light on every plate, dimmed on the disabled one (the last frame).
            const QColor ink = frame == 3 ? QColor(0x64, 0x64, 0x64) : frame == 2 ? QColor(Qt::white) : QColor(0xD8, 0xD8, 0xD8);
            const QRectF r(frame * fw, row * fh, fw, fh);
            // In the first normal frame this gives left 8, right 23 and top 8, a picture 15 pixels
            // wide.
            const qreal left = r.left() + 8 * u, right = r.right() - 7 * u, top = r.top() + 8 * u;
            if (thumbnails) {
                // Two rows, each a picture and a name line.
                for (int k = 0; k < 2; ++k) {
                    // In a normal frame the rows start at 8 and 16. Each has a 6-pixel square from
                    // 8 to 14 and a line from 16 to 23, set 2 pixels lower so that it sits at the
                    // square's middle.
                    const qreal y = top + k * 8 * u;
                    p.fillRect(QRectF(left, y, 6 * u, 6 * u), ink);
                    p.fillRect(QRectF(left + 8 * u, y + 2 * u, right - left - 8 * u, 2 * u), ink);
                }
            } else {
                // Four name lines.
                for (int k = 0; k < 4; ++k)
                    p.fillRect(QRectF(left, top + k * 4 * u, right - left, 2 * u), ink);
            }
        }
    return strip;
}

}  // namespace

void RegisterWorkspaceBitmaps()
{
    static std::once_flag once;
    // Later calls do nothing, so each number is registered from here a single time however often
    // this runs.
    std::call_once(once, [] {
        // These two go first: the table below also lists 649 and 650, but with no glyph, and its
        // plain strips would take the numbers if they were registered earlier.
        for (const auto& [bitmap, thumbnails] : {std::pair {649u, true}, std::pair {650u, false}}) {
            // A lambda cannot capture a structured binding in C++17, hence the plain copy.
            const bool t = thumbnails;
            RegisterBitmapResource(bitmap, 24, [t] { return DrawLibraryViewStrip(30, 30, t); });
            RegisterBitmapResource(kLargeBitmapBase + bitmap, 24, [t] { return DrawLibraryViewStrip(60, 60, t); });
        }
        for (const auto& [id, image] : ButtonImages()) {
            // Copied so that the drawing functions own their values and do not refer to the loop's
            // variables.
            const ButtonImage im = image;
            // A number another part already serves keeps its image.
            RegisterBitmapResource(im.bitmap, 24, [im] { return DrawGlyphButtonStrip(im.width, im.height, im.glyph, im.accent); });
            // Twice the width and height: the play button's 36 by 30 frame becomes 72 by 60.
            RegisterBitmapResource(kLargeBitmapBase + im.bitmap, 24,
                                   [im] { return DrawGlyphButtonStrip(im.width * 2, im.height * 2, im.glyph, im.accent); });
        }
        // The unmuted look of the mute button.
        RegisterBitmapResource(359, 24, [] { return DrawGlyphButtonStrip(30, 30, G::Unmute, false); });
        // Number 359 belongs to no control in the table, so WorkspaceButtonBitmap never returns
        // it; whoever shows the unmuted look has to name it. Its frame matches that of 360, the
        // muted look, so the two can be swapped in place.
        RegisterBitmapResource(kLargeBitmapBase + 359, 24, [] { return DrawGlyphButtonStrip(60, 60, G::Unmute, false); });
    });
}

// The play button gives 141, or kLargeBitmapBase + 141 when large. A control that is not in the
// table gives 0, which callers must take as no picture.
UINT WorkspaceButtonBitmap(int controlId, bool large)
{
    auto it = ButtonImages().find(controlId);
    if (it == ButtonImages().end())
        return 0;
    return large ? kLargeBitmapBase + it->second.bitmap : it->second.bitmap;
}

QImage WorkspaceTrayImage()
{
    return DrawProgramIconImage();
}

// True for the library's and the map's edge bars. Their table size of 24 by 12 is that of the
// strip before its quarter turn, so on screen they are 12 wide and 24 high. The timeline and
// sensors bars lie flat and are left out; a new upright bar has to be added here as well as to the
// table.
bool IsVerticalWorkspaceBar(int controlId)
{
    return controlId == IDC_HIDE_LIBRARY_BUTTON || controlId == IDC_SHOW_LIBRARY_BUTTON || controlId == IDC_EXPAND_MAP_BUTTON || controlId == IDC_COLLAPSE_MAP_BUTTON;
}
