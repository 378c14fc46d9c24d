/*
 * Names the filter for its base, which takes m_lock's address before m_lock itself is constructed.
 */
#include "KeyFrameManager.h"

#include "EditEngineIds.h"

CKeyFrameManagerFilter::CKeyFrameManagerFilter()
    : CBaseFilter(QStringLiteral("Quorvelan Key Frame Manager Filter"), &m_lock, CLSID_QVLKFrManager)
{
}
