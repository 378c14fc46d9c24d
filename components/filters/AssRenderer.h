#pragma once
// Styled ASS/SSA subtitles through libass: the script's styles, positions and override tags,
// blended onto RGB32 pictures.
//
// Threads: none of its own and no lock; the owner serialises every call.
#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/com/WinTypes.h"

struct ass_library;
struct ass_renderer;
struct ass_track;

class CAssRenderer {
public:
    CAssRenderer();
    ~CAssRenderer();
    CAssRenderer(const CAssRenderer&) = delete;
    CAssRenderer& operator=(const CAssRenderer&) = delete;

    // False when libass could not start: the caller draws the text plainly.
    bool IsValid() const { return m_track != nullptr; }
    // The script's header ([Script Info], styles, the events' format); starts a new track.
    void SetHeader(const QByteArray& header);
    // A font the file carries (a Matroska attachment), found by the family names inside it.
    void AddFont(const QString& name, const QByteArray& data);
    // One event in Matroska's form ("ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text");
    // an event whose ReadOrder is known already is dropped.
    void AddEvent(const QByteArray& event, REFERENCE_TIME start, REFERENCE_TIME duration);
    // Blends what shows at `at` onto a 32-bit BGRX picture; the number of pieces drawn, 0 when
    // nothing shows.
    int Render(unsigned char* data, int width, int height, int stride, bool bottomUp, REFERENCE_TIME at);

private:
    struct LibraryDone { void operator()(ass_library* p) const; };
    struct RendererDone { void operator()(ass_renderer* p) const; };
    struct TrackDone { void operator()(ass_track* p) const; };

    std::unique_ptr<ass_library, LibraryDone> m_library;
    std::unique_ptr<ass_renderer, RendererDone> m_renderer;  // made at the first picture
    std::unique_ptr<ass_track, TrackDone> m_track;
    bool m_fontsChanged = true;  // the renderer's font list must be rebuilt
    int m_width = 0, m_height = 0;
};
