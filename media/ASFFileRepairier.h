#pragma once
// Checks the index of a Windows Media (ASF) file and writes a repaired copy.
//
// The check reads the file's data packets and its Simple Index: each video stream must begin
// with a key frame, every stream's media-object numbers must run on without gaps, and a file
// with video must carry an index that points into its packets. The repair remuxes the file
// through the editing engine into a new file, whose muxer writes a fresh index; the source is
// never written.
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Result codes of the check.
enum : uint32_t {
    ASF_CHECK_OK = 0,
    ASF_CHECK_NO_KEY_FRAME_FIRST = 0x0E,
    ASF_CHECK_OBJECT_NUMBER_JUMP = 0x21,
    ASF_CHECK_CANNOT_READ = 0x10000001,   // not an ASF file, or it cannot be opened
    ASF_CHECK_NO_INDEX = 0x10000002,      // video without a Simple Index
    ASF_CHECK_TRUNCATED = 0x10000003,     // fewer packets than the file declares
    ASF_CHECK_BAD_INDEX = 0x10000004,     // an index entry points past the packets
    ASF_CHECK_BAD_PACKET = 0x10000005,    // a packet's fields do not fit the packet
    ASF_CHECK_CANCELLED = 0x10000010,
};

// Called on the worker with each new percentage; true asks to cancel.
using AsfProgressFn = std::function<bool(int percent)>;

// The check itself; cancel is read once per packet.
uint32_t CheckAsfIndex(const QString& path, const AsfProgressFn& progress, const std::atomic<bool>* cancel = nullptr);

class CASFFileRepairier {
public:
    enum class Verdict { Unknown, Good, NeedsRepair };

    CASFFileRepairier() = default;
    ~CASFFileRepairier();  // asks a running worker to stop and joins it
    CASFFileRepairier(const CASFFileRepairier&) = delete;
    CASFFileRepairier& operator=(const CASFFileRepairier&) = delete;

    // Reads the header; false for a file that is not ASF or cannot be read.
    bool Open(const QString& path, AsfProgressFn progress = {});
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
    uint64_t m_nDuration = 0;
    std::atomic<int> m_nProgress {0};  // written by the worker
    std::atomic<bool> m_bCancel {false};
    std::atomic<bool> m_bDone {false};  // set last by the worker
    std::thread m_worker;             // owned, joined before a new one and in the destructor
    mutable std::mutex m_lock;        // guards the results below
    Verdict m_verdict = Verdict::Unknown;
    uint32_t m_nCheckCode = ASF_CHECK_OK;
    int32_t m_nRepairResult = 0;
    QString m_strError;
};
