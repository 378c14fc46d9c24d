// The camera tabs' choice as the library preview follows it.
#include "VantorelAppView.h"

QMetaObject::Connection CVantorelAppView::OnCameraSwitched(QObject* context, std::function<void(int camera)> slot)
{
    return connect(this, &CVantorelAppView::cameraSwitched, context, std::move(slot));
}
