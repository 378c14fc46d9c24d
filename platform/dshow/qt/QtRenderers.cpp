/*
 * Puts the Qt-drawn video and audio renderers into the filter registry under the DirectShow
 * renderer class ids, so code that asks for those ids gets them. It also gives graphs their way of
 * posting notify messages to a window. Everything runs inside one call_once, so a concurrent
 * second caller waits until registration is done.
 */
#include "QtRenderers.h"

#include <mutex>

#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/FilterRegistry.h"
#include "platform/win/Wnd.h"

void RegisterQtRenderers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetGraphNotifyPoster([](OAHWND hwnd, LONG msg, LONG_PTR data) {
            PostMessage(reinterpret_cast<HWND>(hwnd), UINT(msg), 0, LPARAM(data));
        });
        const std::pair<CLSID, const char*> videos[] = {
            {CLSID_VideoRendererDefault, "Video Renderer"},
            {CLSID_VideoRenderer, "Video Renderer (GDI)"},
            {CLSID_VideoMixingRenderer, "Video Mixing Renderer 7"},
            {CLSID_VideoMixingRenderer9, "Video Mixing Renderer 9"},
            {CLSID_EnhancedVideoRenderer, "Enhanced Video Renderer"},
        };
        for (const auto& [clsid, name] : videos) {
            CFilterRegistration r;
            r.clsid = clsid;
            r.friendlyName = QString::fromLatin1(name);
            // Only the default renderer can win by merit; the other four keep the value that bars
            // a filter from automatic choice in DirectShow.
            r.merit = clsid == CLSID_VideoRendererDefault ? MERIT_PREFERRED : MERIT_DO_NOT_USE;
            r.categories = {CLSID_LegacyAmFilterCategory};
            r.inputTypes = {{MEDIATYPE_Video, MEDIASUBTYPE_RGB32}};
            r.isRenderer = true;
            // The factory runs after this local array is gone, so it captures a copy, not the
            // loop's reference.
            const CLSID id = clsid;
            r.create = [id](HRESULT* phr) -> IUnknown* {
                *phr = S_OK;
                // The class has several IUnknown bases; going through IBaseFilter picks one.
                return static_cast<IBaseFilter*>(new CVideoRenderer(id));
            };
            CFilterRegistry::Instance().Register(std::move(r));
        }
        CFilterRegistration a;
        a.clsid = CLSID_DSoundRender;
        a.friendlyName = QStringLiteral("Default DirectSound Device");
        a.merit = MERIT_PREFERRED;
        a.categories = {CLSID_AudioRendererCategory, CLSID_LegacyAmFilterCategory};
        a.inputTypes = {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}};
        a.isRenderer = true;
        a.create = [](HRESULT* phr) -> IUnknown* {
            *phr = S_OK;
            return static_cast<IBaseFilter*>(new CAudioRenderer);
        };
        CFilterRegistry::Instance().Register(std::move(a));
    });
}
