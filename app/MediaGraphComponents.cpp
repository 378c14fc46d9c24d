/*
 * Points the component factory's activation at CoCreateInstance, with no outer object and
 * in-process servers only.
 */
#include "MediaGraphComponents.h"

#include "core/ComponentFactory.h"
#include "platform/dshow/DShow.h"

void UseMediaGraphForComponentActivation()
{
    SetComponentActivation([](REFCLSID clsid, REFIID iid, void** ppv) {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, iid, ppv);
    });
}
