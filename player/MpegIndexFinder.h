#pragma once
// Answers the preview player's notice that it builds an MPEG-2 graph without an index (event 1,
// the media path) with the index the engine wrote for that file, beside it or in the Index
// folder, when the index was made from the file as it is now; a stale or foreign index is left
// out, and the graph seeks without one.
//
// Threads: called on the thread that builds the graph (the player's worker).
#include <QString>
#include <functional>

#include "MpegPlayer.h"

class CMpegIndexFinder final : public HelperClasses::CObserver {
public:
    static constexpr int kNoIndexEvent = 1;

    explicit CMpegIndexFinder(std::function<void(const QString&)> found) : m_fnFound(std::move(found)) {}
    void Notify(int event, const QString& mediaPath) override;

private:
    std::function<void(const QString&)> m_fnFound;
};
