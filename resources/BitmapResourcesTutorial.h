#pragma once
// Bitmaps of the start-up tutorial: the page ornaments, the check box backdrop, the pictures
// at the foot of each page and the frame's background.
#include <vector>

#include "BitmapResourcesFrames.h"

std::vector<BitmapDrawing> TutorialBitmapDrawings();

// The frames of the animated pictures 601 and 602, in order (the first is the still bitmap of
// that number); empty for any other number. Each frame stands kTutorialAnimationFrameMs.
std::vector<QImage> TutorialAnimationFrames(UINT id);
inline constexpr int kTutorialAnimationFrameMs = 120;

constexpr UINT IDB_TUTORIAL_COUNTER_RULE = 595;  // a rule broken for the page counter
constexpr UINT IDB_TUTORIAL_RULE = 596;          // the same rule with a mark (last page)
constexpr UINT IDB_TUTORIAL_CHECK_BAND = 598;    // behind a page's check box
constexpr UINT IDB_TUTORIAL_SYNC = 599;          // media list in step with the timeline
constexpr UINT IDB_TUTORIAL_COLLAPSED = 600;     // cut-out intervals collapsed
constexpr UINT IDB_TUTORIAL_MEDIALIB = 601;      // the media library (still of its animation)
constexpr UINT IDB_TUTORIAL_MODES = 602;         // cut and keep modes (still of its animation)
constexpr UINT IDB_TUTORIAL_BACKGROUND = 603;    // the wizard frame, 700 x 500
