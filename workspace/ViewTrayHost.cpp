/*
 * Passes the request for the run's progress text on to the workspace parts currently set.
 */
#include "ViewTrayHost.h"

#include "WorkspaceParts.h"

QString CViewTrayHost::GetProgressSummary() const
{
    return m_pParts->GetProgressSummary();
}
