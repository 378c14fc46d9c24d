#include "WorkspaceBitmaps.h"

#include <QPainter>

#include <map>
#include <mutex>

#include "resources/BitmapResources.h"

namespace {

struct ButtonImage {
    UINT bitmap;
    SkinGlyph glyph;
    int width;   // one frame, normal interface
    int height;
    bool accent;
};

using G = SkinGlyph;

const std::map<int, ButtonImage>& ButtonImages()
{
    static const std::map<int, ButtonImage> images = {
        {1404, {623, G::ArrowUp, 26, 30, false}},   {1405, {624, G::ArrowDown, 26, 30, false}},
        {1406, {625, G::FullScreen, 26, 30, false}}, {1407, {626, G::Minus, 26, 30, false}},
        {200, {386, G::ArrowLeft, 30, 30, false}},  {141, {141, G::Play, 36, 30, true}},
        {140, {140, G::Stop, 30, 30, false}},       {139, {385, G::ArrowRight, 30, 30, false}},
        {1001, {164, G::Pause, 36, 30, true}},      {1174, {139, G::NextFrame, 30, 30, false}},
        {1173, {134, G::PreviousFrame, 30, 30, false}},
        {1005, {147, G::MarkerIn, 30, 30, false}},  {1326, {532, G::MarkerOut, 30, 30, false}},
        {1007, {148, G::Close, 30, 30, false}},     {1006, {149, G::Plus, 30, 30, false}},
        {1017, {260, G::Cut, 30, 30, false}},       {1328, {531, G::Cut, 30, 30, false}},
        {1329, {530, G::ArrowDown, 16, 30, false}}, {1008, {150, G::ArrowUp, 30, 30, false}},
        {1195, {405, G::Mute, 30, 30, false}},      {1175, {481, G::Save, 30, 30, false}},
        {1176, {480, G::Save, 30, 30, false}},      {1177, {477, G::Plus, 30, 30, false}},
        {1267, {479, G::Cut, 30, 30, false}},       {1354, {549, G::Play, 30, 30, false}},
        {1009, {151, G::None, 100, 30, true}},      {1373, {447, G::Folder, 30, 30, false}},
        {1357, {557, G::None, 64, 30, false}},      {1266, {478, G::ArrowDown, 16, 30, false}},
        {1015, {482, G::None, 30, 30, false}},      {201, {224, G::None, 130, 26, false}},
        {1311, {511, G::Open, 160, 40, false}},     {1313, {511, G::Open, 160, 40, false}},
        {1302, {512, G::ZoomIn, 30, 30, false}},    {1314, {513, G::ZoomOut, 30, 30, false}},
        {202, {223, G::None, 130, 26, false}},      {1018, {360, G::Mute, 30, 30, false}},
        {1358, {558, G::ZoomIn, 30, 30, false}},    {1229, {446, G::Screenshot, 30, 30, false}},
        {1230, {447, G::Folder, 30, 30, false}},    {1394, {608, G::Plus, 30, 30, false}},
        {1352, {547, G::Plus, 120, 40, false}},     {1408, {630, G::FullScreen, 30, 30, false}},
        {1409, {631, G::Close, 30, 30, false}},
        // The timeline bar: collapse and expand.
        {1399, {640, G::ArrowDown, 40, 12, false}}, {1400, {641, G::ArrowUp, 40, 12, false}},
        // The panes' edge bars and the sensors bar. The edge bars stand upright and show their
        // strip turned a quarter to the left: up points left, down points right.
        {1397, {643, G::ArrowUp, 24, 12, false}}, {1398, {644, G::ArrowDown, 24, 12, false}},
        {1402, {645, G::ArrowDown, 24, 12, false}}, {1401, {646, G::ArrowUp, 24, 12, false}},
        {1218, {647, G::ArrowDown, 40, 12, false}}, {1217, {648, G::ArrowUp, 40, 12, false}},
        // The library's extended and simple views.
        {1361, {649, G::FullScreen, 30, 30, false}}, {1362, {650, G::Minus, 30, 30, false}},
    };
    return images;
}

}  // namespace

void RegisterWorkspaceBitmaps()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto& [id, image] : ButtonImages()) {
            const ButtonImage im = image;
            // A number another part already serves keeps its image.
            RegisterBitmapResource(im.bitmap, 24, [im] { return DrawGlyphButtonStrip(im.width, im.height, im.glyph, im.accent); });
            RegisterBitmapResource(kLargeBitmapBase + im.bitmap, 24,
                                   [im] { return DrawGlyphButtonStrip(im.width * 2, im.height * 2, im.glyph, im.accent); });
        }
        // The unmuted look of the mute button.
        RegisterBitmapResource(359, 24, [] { return DrawGlyphButtonStrip(30, 30, G::Unmute, false); });
        RegisterBitmapResource(kLargeBitmapBase + 359, 24, [] { return DrawGlyphButtonStrip(60, 60, G::Unmute, false); });
    });
}

UINT WorkspaceButtonBitmap(int controlId, bool large)
{
    auto it = ButtonImages().find(controlId);
    if (it == ButtonImages().end())
        return 0;
    return large ? kLargeBitmapBase + it->second.bitmap : it->second.bitmap;
}

QImage WorkspaceTrayImage()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2D, 0x7D, 0xD2));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    p.setBrush(Qt::white);
    const QPointF play[] = {{12, 9}, {24, 16}, {12, 23}};
    p.drawPolygon(play, 3);
    return image;
}

bool IsVerticalWorkspaceBar(int controlId)
{
    return controlId == 1397 || controlId == 1398 || controlId == 1401 || controlId == 1402;
}
