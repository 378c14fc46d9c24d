/*
 * Draws styled ASS/SSA events with libass onto 32-bit pictures that the caller owns. The library
 * handle comes first and the track is made from it; if the library fails to start, both stay null
 * and the other calls do nothing. SetHeader replaces the track and the events in it, so it has to
 * come before the AddEvent calls it belongs to. The renderer is made only in Render, which brings
 * its fonts and frame size up to date, asks libass for the images of one moment and hands each to
 * Blend.
 */
#include "AssRenderer.h"

#include <algorithm>
#include <cstdarg>

extern "C" {
#include <ass/ass.h>
}

namespace {

constexpr REFERENCE_TIME kPerMs = 10000;

// libass speaks on stderr by default; only its errors are worth anyone's time here.
void QuietMessages(int, const char*, va_list, void*) {}

void Blend(const ASS_Image* img, unsigned char* data, int width, int height, int stride, bool bottomUp)
{
    // The low byte of a libass colour is transparency, not alpha: 0 is opaque and 255 invisible.
    const unsigned opacity = 255 - (img->color & 0xFF);
    const unsigned r = img->color >> 24, g = (img->color >> 16) & 0xFF, b = (img->color >> 8) & 0xFF;
    for (int y = 0; y < img->h; ++y) {
        const int row = img->dst_y + y;
        if (row < 0 || row >= height)
            continue;
        // Image rows count from the top; in a bottom-up buffer of 480 rows, row 0 lies at memory
        // row 479.
        unsigned char* dst = data + qsizetype(bottomUp ? height - 1 - row : row) * stride;
        const unsigned char* src = img->bitmap + qsizetype(y) * img->stride;
        for (int x = 0; x < img->w; ++x) {
            const int col = img->dst_x + x;
            if (col < 0 || col >= width)
                continue;
            // Coverage times opacity, rounded: src 255 at opacity 127 gives k = 127, and a blue of
            // 255 over 100 then becomes 177.
            const unsigned k = (src[x] * opacity + 127) / 255;
            if (!k)
                continue;
            unsigned char* px = dst + col * 4;  // B, G, R, X
            px[0] = static_cast<unsigned char>((b * k + px[0] * (255 - k) + 127) / 255);
            px[1] = static_cast<unsigned char>((g * k + px[1] * (255 - k) + 127) / 255);
            px[2] = static_cast<unsigned char>((r * k + px[2] * (255 - k) + 127) / 255);
        }
    }
}

} // namespace

void CAssRenderer::LibraryDone::operator()(ass_library* p) const { ass_library_done(p); }
void CAssRenderer::RendererDone::operator()(ass_renderer* p) const { ass_renderer_done(p); }
void CAssRenderer::TrackDone::operator()(ass_track* p) const { ass_free_track(p); }

CAssRenderer::CAssRenderer()
    : m_library(ass_library_init())
{
    if (!m_library)
        return;
    ass_set_message_cb(m_library.get(), QuietMessages, nullptr);
    m_track.reset(ass_new_track(m_library.get()));
}

CAssRenderer::~CAssRenderer()
{
    // The track and the renderer belong to the library: they go first.
    m_track.reset();
    m_renderer.reset();
}

void CAssRenderer::SetHeader(const QByteArray& header)
{
    if (!m_library)
        return;
    m_track.reset(ass_new_track(m_library.get()));
    if (m_track && !header.isEmpty()) {
        QByteArray copy = header;  // libass takes a writable buffer
        ass_process_codec_private(m_track.get(), copy.data(), int(copy.size()));
    }
}

void CAssRenderer::AddFont(const QString& name, const QByteArray& data)
{
    if (!m_library || data.isEmpty())
        return;
    ass_add_font(m_library.get(), name.toUtf8().constData(), data.constData(), int(data.size()));
    m_fontsChanged = true;
}

void CAssRenderer::AddEvent(const QByteArray& event, REFERENCE_TIME start, REFERENCE_TIME duration)
{
    if (!m_track || event.isEmpty())
        return;
    QByteArray copy = event;
    // libass counts in milliseconds: a start of 15000000 becomes 1500. A negative duration counts
    // as 0.
    ass_process_chunk(m_track.get(), copy.data(), int(copy.size()), start / kPerMs, std::max<REFERENCE_TIME>(duration, 0) / kPerMs);
}

int CAssRenderer::Render(unsigned char* data, int width, int height, int stride, bool bottomUp, REFERENCE_TIME at)
{
    // With no event in the track it stops here, before a renderer is made and fonts are looked up.
    if (!m_track || !data || width <= 0 || height <= 0 || m_track->n_events == 0)
        return 0;
    if (!m_renderer) {
        m_renderer.reset(ass_renderer_init(m_library.get()));
        if (!m_renderer)
            return 0;
    }
    // The flag starts out true, so a new renderer gets its fonts on the first pass; AddFont raises
    // it again.
    if (m_fontsChanged) {
        // The file's own fonts first, the machine's through fontconfig for the rest.
        ass_set_fonts(m_renderer.get(), nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
        m_fontsChanged = false;
    }
    if (width != m_width || height != m_height) {
        ass_set_frame_size(m_renderer.get(), width, height);
        ass_set_storage_size(m_renderer.get(), width, height);
        m_width = width;
        m_height = height;
    }
    int changed = 0;
    int pieces = 0;
    // The image list belongs to the renderer and holds only until the next ass_render_frame, so it
    // is blended at once.
    for (const ASS_Image* img = ass_render_frame(m_renderer.get(), m_track.get(), at / kPerMs, &changed); img; img = img->next) {
        if (img->w <= 0 || img->h <= 0)
            continue;
        Blend(img, data, width, height, stride, bottomUp);
        ++pieces;
    }
    return pieces;
}
