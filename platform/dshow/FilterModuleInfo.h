#pragma once
// What stands behind a filter of the graph: the FFmpeg library that does its work (with that
// library's version) and the shared object its code was loaded from. Read from the running
// process; no module is loaded to answer.
#include <QString>
#include <vector>

#include "DShow.h"

struct FilterModuleInfo {
    QString library;  // "libavformat", "libavcodec"; empty for a filter of the program's own
    QString version;  // "a.b.c" of that library; empty without one
    QString path;     // the shared object (or the program) holding the code; empty when unknown
};

FilterModuleInfo DescribeFilterModule(IBaseFilter* filter);

// One filter of a graph as the filter lists show it.
struct GraphFilterInfo {
    QString name;  // the filter's name in the graph
    FilterModuleInfo module;
    ComPtr<IBaseFilter> filter;
};
// The graph's filters in its enumeration order; E_POINTER for a null graph.
HRESULT DescribeGraphFilters(IFilterGraph* graph, std::vector<GraphFilterInfo>& out);
