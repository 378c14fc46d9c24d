#include "MediaGraphComponents.h"

#include "core/ComponentFactory.h"
#include "platform/dshow/DShow.h"

void UseMediaGraphForComponentActivation()
{
    SetComponentActivation([](REFCLSID clsid, REFIID iid, void** ppv) {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, iid, ppv);
    });
}

QString DescribeGraphFilters(IFilterGraph* graph, const QString& componentsKeyPath)
{
    if (!graph)
        return {};
    IEnumFilters* rawEnum = nullptr;
    if (FAILED(graph->EnumFilters(&rawEnum)) || !rawEnum)
        return {};
    const auto filters = ComPtr<IEnumFilters>::Attach(rawEnum);
    QString text;
    IBaseFilter* raw = nullptr;
    ULONG fetched = 0;
    while (filters->Next(1, &raw, &fetched) == S_OK && fetched == 1) {
        const auto filter = ComPtr<IBaseFilter>::Attach(raw);
        FILTER_INFO info;
        if (FAILED(filter->QueryFilterInfo(&info)))
            continue;
        if (info.pGraph)
            info.pGraph->Release();
        CLSID clsid {};
        filter->GetClassID(&clsid);
        text += QString::fromUtf16(info.achName) + QStringLiteral(" | ") + GuidToString(clsid) + QStringLiteral(" | ") +
                GetComponentFileVersionByClsid(clsid, componentsKeyPath) + QStringLiteral(" | ") +
                GetInprocServerPath(clsid, componentsKeyPath) + QStringLiteral("\r\n");
    }
    return text;
}
