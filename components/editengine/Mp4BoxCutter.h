#pragma once
// Key-frame cuts of MP4 and QuickTime files at the speed of a file copy: the kept run of the
// media data is copied by the kernel as it lies, all tracks interleaved as they are, and a new
// index is written around it; samples of the run that the cut does not keep are simply not
// referenced. Which samples are kept, and the index around them (timing, edit lists, chapters,
// rotation and the other side data), are the stream-copy writer's own: it cuts a stand-in of
// the source whose media data is left unread, and the index it writes is then pointed at the
// copied bytes. So the output holds the same pictures and sounds as the stream-copy writer's.
#include <atomic>

#include "EditJob.h"
#include "WriterSupport.h"

namespace editengine {

// Writes a key-frame cut job by copying its media data. E_NOTIMPL when the job is not one the
// data can be copied for: the message says why, or is empty when the source is no MP4 or
// QuickTime file at all (or the stream-copy writer would refuse the job); the stream-copy
// writer then cuts it. On failure or cancel the partial output is removed.
WriteResult CutMp4Boxes(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress);

} // namespace editengine
