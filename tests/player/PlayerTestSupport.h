#pragma once
// Shared by the player tests: the graph set-up once per process and reading the frame number
// a fixture carries in its pixels.
#include <QImage>

#include <type_traits>
#include <mutex>

#include "core/ComponentFactory.h"
#include "components/filters/PlayerFilters.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "player/MpegPlayer.h"

inline void SetUpMediaGraph()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetComponentActivation([](REFCLSID clsid, REFIID iid, void** ppv) {
            return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, iid, ppv);
        });
        RegisterQtRenderers();
        RegisterPlayerFilters();
    });
}

// The number in the 16 blocks of a 320 x 240 frame, read at scale times its size from origin.
inline int FrameNumberOfImage(const QImage& img, double scale = 1.0, QPoint origin = {}, int bits = 16)
{
    int n = 0;
    for (int k = 0; k < bits; ++k)
        if (qGray(img.pixel(origin.x() + int((k * 20 + 10) * scale), origin.y() + int(60 * scale))) >= 128)
            n |= 1 << k;
    return n;
}

// Commands given on the owner's thread return at once: a test that looks at their outcome
// first waits until the last one asked has been served and the graph has settled after it.
inline bool Settled(DSUtils::CDSPlayer& player, LONG ms = 10000)
{
    return player.WaitForSettled(player.LastAsked(), ms);
}

// Also for the live player a workspace lends for reading: the test looks into its graph.
template <class Player>
CVideoRenderer* RendererOf(Player& player)
{
    DSUtils::CDSFilter f = const_cast<std::remove_const_t<Player>&>(player).FindVideoRenderer();
    return f ? static_cast<CVideoRenderer*>(f.Filter()) : nullptr;
}
