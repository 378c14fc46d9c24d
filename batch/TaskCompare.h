#pragma once
// Whether two tasks would make the same run: the records compared in order, texts exactly. A
// timeline's view, a track's text stream and its lists of further streams take no part.
#include "project/TimeLines.h"

bool IsEqual(const QVL_TimeLineTask& a, const QVL_TimeLineTask& b);
bool IsEqual(const QVL_TimeLineClip& a, const QVL_TimeLineClip& b);
bool IsEqual(const QVL_TimeLineTrack& a, const QVL_TimeLineTrack& b);
bool IsEqual(const QVL_TimeLineGroup& a, const QVL_TimeLineGroup& b);
bool IsEqual(const QVL_TimeLine& a, const QVL_TimeLine& b);
