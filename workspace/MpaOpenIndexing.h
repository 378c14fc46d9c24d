#pragma once
// The MPEG-audio index an open writes before the file is shown when "IndexMPA" is on and the
// file has none yet: the engine writes it on the indexer's thread while the progress window
// shows the run; at each of the window's ticks the run's percentage is read into it, and its
// Cancel stops the run. The open goes on when it ends, with or without an index.
//
// Threads: the UI thread calls everything here. The indexer runs on its own thread; a job
// thread of this object waits for it and hands the end back by a queued call.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/JobThread.h"
#include "core/Observed.h"
#include "media/runs/MPAIndexer.h"

class CDialogProgress;
class CWnd;

class CMpaOpenIndexing final : public QObject, private HelperClasses::CObserver {
    Q_OBJECT
public:
    explicit CMpaOpenIndexing(QObject* parent = nullptr);
    ~CMpaOpenIndexing() override;

    // Whether an open of path must index it first: MPEG audio with indexing on and no current
    // index in place.
    static bool IsNeeded(int fileType, bool indexingOn, const QString& path);
    // Starts the run with its progress window over owner; done runs on this thread when the run
    // ended (indexed, cancelled or failed), unless Cancel came first.
    void Start(const QString& path, CWnd* owner, std::function<void(bool indexed)> done);
    // The file went: the run stops, its end is not reported.
    void Cancel();
    bool IsRunning() const { return m_pIndexer != nullptr; }
    // The progress window of the running indexing; null when none runs.
    CDialogProgress* Progress() const { return m_pProgress.get(); }

private:
    // The progress window's tick and Cancel.
    void Notify(int event, const QString& text) override;
    void Finish(bool indexed);

    ComPtr<CMPAIndexer> m_pIndexer;
    std::unique_ptr<CDialogProgress> m_pProgress;
    std::function<void(bool)> m_fnDone;
    // Last: joined first, after the indexer it waits for was told to stop.
    CJobThread m_waiter;
};
