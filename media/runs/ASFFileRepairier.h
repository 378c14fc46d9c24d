#pragma once
// Checks a Windows Media (ASF) file's index on a worker and writes a repaired copy: the file is
// remuxed through the editing engine into a new file, whose muxer writes a fresh index. The
// source is never written.
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/JobThread.h"
#include "media/AsfIndexCheck.h"

class CASFFileRepairier {
public:
    enum class Verdict { Unknown, Good, NeedsRepair };

    CASFFileRepairier() = default;
    ~CASFFileRepairier();  // asks a running worker to stop; it is joined as the object goes
    CASFFileRepairier(const CASFFileRepairier&) = delete;
    CASFFileRepairier& operator=(const CASFFileRepairier&) = delete;

    // Reads the header; false for a file that is not ASF or cannot be read. progress is called
    // on the worker; true from it stops the work.
    bool Open(const QString& path, AsfProgressFn progress = {});
    // Called on the worker as each check or repair ends, after its results are in place; set
    // before starting one. The owner hands it on to its own thread.
    void SetDoneHandler(std::function<void()> done) { m_fnDone = std::move(done); }
    bool Check(bool asynchronous);
    // outputPath must differ from the source; false at once otherwise.
    bool Repair(const QString& outputPath, bool asynchronous);
    void Cancel() { m_bCancel = true; }

    bool IsDone() const { return m_bDone.load(std::memory_order_acquire); }
    // After the check: the index was found faulty. A cancelled check is neither good nor faulty.
    bool NeedsRepair() const { return GetVerdict() == Verdict::NeedsRepair; }
    Verdict GetVerdict() const;
    uint32_t GetCheckCode() const;
    bool RepairSucceeded() const;
    // The reason a repair failed.
    QString GetError() const;
    // Where it failed: the engine refused the task, or it reported an error while writing.
    enum class Failure { None, Refused, Reported, Other };
    Failure GetFailure() const;
    int GetProgress() const { return m_nProgress.load(); }
    // Play duration in 100-ns units, from the header.
    uint64_t GetDuration() const { return m_nDuration; }

private:
    void StartWorker(std::function<void()> work);
    void CheckWorker();
    void RepairWorker();
    bool Report(int percent);

    QString m_strSourcePath;          // set by Open, before any worker
    QString m_strOutputPath;          // set by Repair, before its worker
    AsfProgressFn m_progress;         // set by Open, called on the worker
    std::function<void()> m_fnDone;   // set before a worker starts, called on it
    uint64_t m_nDuration = 0;
    std::atomic<int> m_nProgress {0};  // written by the worker
    std::atomic<bool> m_bCancel {false};
    std::atomic<bool> m_bDone {false};  // set last by the worker
    mutable std::mutex m_lock;        // guards the results below
    Verdict m_verdict = Verdict::Unknown;
    uint32_t m_nCheckCode = ASF_CHECK_OK;
    int32_t m_nRepairResult = 0;
    Failure m_failure = Failure::None;
    QString m_strError;
    CJobThread m_worker;              // last: joined before the rest goes
};
