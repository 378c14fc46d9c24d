/*
 * Finds out which library and which loaded object do a filter's work by asking the running
 * process. The filter's dynamic type picks the library, the library reports its own version, and
 * the address of one of its functions leads back to the file it was loaded from.
 * DescribeGraphFilters walks a graph's enumerator and runs that lookup on each filter it yields,
 * keeping a reference to the filter beside the answer.
 */
#include "FilterModuleInfo.h"

#include <QFileInfo>
#include <dlfcn.h>

#include "FfmpegDecoder.h"
#include "FfmpegDemux.h"
#include "platform/ffmpeg/LoadedLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// FFmpeg packs a version into one integer, major above the low 16 bits, then minor and micro in 8
// bits each: 0x3D1364 becomes "61.19.100".
QString VersionText(unsigned v)
{
    return QStringLiteral("%1.%2.%3").arg(AV_VERSION_MAJOR(v)).arg(AV_VERSION_MINOR(v)).arg(AV_VERSION_MICRO(v));
}

QString ModuleOf(const void* address)
{
    Dl_info info {};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return QString();
    // The program itself is named as it was started (a bare name found on the search path, or
    // relative to a folder left since): the kernel's link names its real file.
    const QString path = QString::fromLocal8Bit(info.dli_fname);
    if (QFileInfo(path).isAbsolute() && QFileInfo::exists(path))
        return path;
    const QString program = RunningProgramPath();
    return program.isEmpty() ? QFileInfo(path).absoluteFilePath() : program;
}

} // namespace

FilterModuleInfo DescribeFilterModule(IBaseFilter* filter)
{
    FilterModuleInfo out;
    if (!filter)
        return out;
    if (dynamic_cast<CFfmpegDemux*>(filter)) {
        out.library = QStringLiteral("libavformat");
        out.version = VersionText(avformat_version());
        out.path = ModuleOf(reinterpret_cast<const void*>(&avformat_version));
    } else if (dynamic_cast<CFfmpegDecoder*>(filter)) {
        out.library = QStringLiteral("libavcodec");
        out.version = VersionText(avcodec_version());
        out.path = ModuleOf(reinterpret_cast<const void*>(&avcodec_version));
    } else {
        // The program's own filters are linked into it.
        out.path = ModuleOf(reinterpret_cast<const void*>(&DescribeFilterModule));
    }
    return out;
}

// Results are appended: entries already in out stay there.
HRESULT DescribeGraphFilters(IFilterGraph* graph, std::vector<GraphFilterInfo>& out)
{
    if (!graph)
        return E_POINTER;
    ComPtr<IEnumFilters> filters;
    HRESULT hr = graph->EnumFilters(filters.GetAddressOf());
    // A success code that comes without an enumerator is turned into E_FAIL, so the loop below can
    // rely on the pointer.
    if (FAILED(hr) || !filters)
        return FAILED(hr) ? hr : E_FAIL;
    for (;;) {
        ComPtr<IBaseFilter> filter;
        ULONG fetched = 0;
        if (filters->Next(1, filter.GetAddressOf(), &fetched) != S_OK || !filter)
            return S_OK;
        GraphFilterInfo item;
        FILTER_INFO info;
        if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
            item.name = QString::fromUtf16(info.achName);
            // QueryFilterInfo hands back the graph with a reference added; without this Release
            // each listed filter would leave the graph one reference too many.
            if (info.pGraph)
                info.pGraph->Release();
        }
        item.module = DescribeFilterModule(filter.Get());
        item.filter = filter;
        out.push_back(std::move(item));
    }
}
