#include "IndexRuns.h"

#include "core/ComponentFactory.h"

HRESULT CreateEditEngine(ComPtr<ITrimmerObjControl>& engine, ComPtr<IModuleConfig>& config)
{
    CComponentRequest request;
    request.Init(GUID_NULL, CLSID_QVLEditEngine, IID_ITrimmerObjControl);
    CComponentResult created(engine.GetAddressOf());
    const HRESULT hr = CreateComponentObject(request, created);
    if (FAILED(hr) || !engine)
        return FAILED(hr) ? hr : E_FAIL;
    if (FAILED(engine.As(IID_IModuleConfig, config)) || !config)
        return E_NOINTERFACE;
    return S_OK;
}

HRESULT RunMpeg2Indexing(const QString& mediaPath, ITrimmerObjControlCB* callback, const QString& profile,
                         QString& indexPath, ComPtr<ITrimmerObjControl>& engine, int32_t kind,
                         const IndexNameAsker& askName, const QString& languageFile)
{
    ComPtr<IModuleConfig> config;
    if (const HRESULT hr = CreateEditEngine(engine, config); FAILED(hr))
        return hr;
    const CVariant language(languageFile);
    config->SetValue(&EEP_LanguageFile, &language);
    const CVariant source(mediaPath);
    config->SetValue(&EEP_SourceFile, &source);
    const QString key = GetComponentsKeyPath(GUID_ProductComponents);
    if (!key.isEmpty()) {
        const CVariant keyValue(key);
        config->SetValue(&EEP_ComponentsKey, &keyValue);
    }
    const CVariant profileValue(profile);
    config->SetValue(&EEP_Profile, &profileValue);

    QString failed;
    QString chosen = ChooseIndexTarget(mediaPath, indexPath, kind, &failed);
    if (chosen.isEmpty() && kind == INDEX_KIND_MPEG2 && askName)
        chosen = askName(failed);
    if (chosen.isEmpty())
        return S_FALSE;
    indexPath = chosen;
    const CVariant target(chosen);
    config->SetValue(&EEP_FileToIndex, &target);
    engine->SetCallback(callback);
    const CVariant start(LONG(1));
    return config->SetValue(&EEP_StartIndexing, &start);
}

