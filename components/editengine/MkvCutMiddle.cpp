#include "MkvCut.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "Ebml.h"

namespace editengine::mkvcut {

using namespace ebml;

void CMiddleCopy::Start(const MiddleLayout& layout)
{
    std::vector<Run> runs;
    int64_t at = layout.at;
    for (const MiddleLayout::Cluster& c : layout.clusters) {
        int64_t in = at + kClusterHead;
        for (const auto& [from, size] : c.runs) {
            runs.push_back({in, {from, size}});
            in += size;
        }
        at += c.size;
    }
    const QByteArray local = QFile::encodeName(m_output);
    m_out = ::open(local.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_out < 0)
        return;  // the output's own writing says why
    m_thread = std::thread([this, runs = std::move(runs)] { Copy(runs); });
}

HRESULT CMiddleCopy::Join(QString* why)
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_out >= 0 && ::close(std::exchange(m_out, -1)) != 0 && SUCCEEDED(m_hr))
        m_hr = OutputWriteFailed(m_output, errno, &m_why);
    if (why)
        *why = m_why;
    return m_hr;
}

void CMiddleCopy::Abandon()
{
    m_stop = true;
    const bool created = Started();
    Join(nullptr);
    if (created)
        QFile::remove(m_output);
}

// On the copy's thread: reads the source's structure, which stays as it is, and its handle by
// place alone; writes through its own handle only.
void CMiddleCopy::Copy(const std::vector<Run>& runs)
{
    bool kernel = true;
    for (const auto& [to, run] : runs) {
        if (::lseek(m_out, to, SEEK_SET) < 0) {
            m_hr = OutputWriteFailed(m_output, errno, &m_why);
            return;
        }
        for (int64_t done = 0; done < run.second; done += kCopyChunk) {
            if (m_stop.load() || m_cancel.load()) {
                m_hr = E_ABORT;
                m_why = QStringLiteral("Stopped");
                return;
            }
            m_hr = CopyFileBytes(m_file.Handle(), m_source, run.first + done, std::min(kCopyChunk, run.second - done), m_out, m_output,
                                 &kernel, &m_why);
            if (FAILED(m_hr))
                return;
        }
    }
}

// The most the elements before the clusters can take: the headers as the source has them,
// with room for the length and for chapter times written longer.
int64_t CMkvCut::HeaderBound() const
{
    int64_t n = m_file.ebmlHeader.size() + 12 + 256 + m_file.info.size() + 16 + m_file.tracksElement.size() + 2 * m_file.chapters.size()
                + 2 * m_file.tags.size() + 1024;
    if (m_file.attachmentsEl)
        n += m_file.attachmentsEl->End() - m_file.attachmentsEl->pos;
    return n;
}

// The output laid out around the middle copied already, a void element filling what the head
// leaves of the room before it. False where the clusters laid out are not those copied or the
// head outgrew its room: the output is then written whole.
bool CMkvCut::LayAroundMiddle(const MiddleLayout& middle, std::vector<OutCluster>& clusters, std::vector<Piece>& pieces)
{
    const auto first = std::find_if(clusters.begin(), clusters.end(), [&](const OutCluster& oc) { return oc.source == middle.clusters.front().source; });
    if (first == clusters.end() || size_t(clusters.end() - first) < middle.clusters.size())
        return false;
    for (size_t j = 0; j < middle.clusters.size(); ++j) {
        OutCluster& oc = first[ptrdiff_t(j)];
        const MiddleLayout::Cluster& m = middle.clusters[j];
        if (oc.source != m.source || oc.size != m.size || oc.parts.size() != m.runs.size() + 1)
            return false;
        for (size_t k = 0; k < m.runs.size(); ++k)
            if (oc.parts[k + 1].from != m.runs[k].first || oc.parts[k + 1].size != m.runs[k].second)
                return false;
    }
    const size_t m = size_t(first - clusters.begin());
    if (!LayAround(clusters, pieces))
        return false;
    size_t parts = 0;
    for (const OutCluster& oc : clusters)
        parts += oc.parts.size();
    size_t before = pieces.size() - parts - 1;  // the headers
    for (size_t c = 0; c < m; ++c)
        before += clusters[c].parts.size();
    int64_t head = 0;
    for (size_t i = 0; i < before; ++i)
        head += pieces[i].Size();
    const int64_t gap = middle.at - head;
    if (gap != 0 && gap < 9)
        return false;
    std::vector<OutCluster> placed = clusters;
    for (size_t j = 0; j < middle.clusters.size(); ++j)
        for (size_t k = 1; k < placed[m + j].parts.size(); ++k)
            placed[m + j].parts[k].laid = true;
    if (gap > 0) {
        CWriter fill;
        fill.Id(kVoid);
        fill.Size(uint64_t(gap - 9), 8);
        OutCluster room;
        room.parts.push_back(Piece {fill.Bytes() + QByteArray(qsizetype(gap - 9), '\0'), -1, 0});
        room.size = gap;
        placed.insert(placed.begin() + ptrdiff_t(m), std::move(room));
    }
    pieces.clear();
    return LayAround(placed, pieces);
}

} // namespace editengine::mkvcut
