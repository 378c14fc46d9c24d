#pragma once
// Shared by the player tests: the graph set-up once per process and reading the frame number
// a fixture carries in its pixels.
#include <QImage>
#include <QTest>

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

// Also for the live player a workspace lends for reading: the test looks into its graph.
template <class Player>
CVideoRenderer* RendererOf(Player& player)
{
    DSUtils::CDSFilter f = const_cast<std::remove_const_t<Player>&>(player).FindVideoRenderer();
    return f ? static_cast<CVideoRenderer*>(f.Filter()) : nullptr;
}

// Waits until the player thread has served every command given so far (the owner's thread
// does not wait for them itself).
inline bool AllServed(CMpegPlayerAdv& player, int ms = 10000)
{
    const uint64_t asked = player.AskedSequence();
    return QTest::qWaitFor([&] { return player.ServedSequence() >= asked; }, ms);
}
