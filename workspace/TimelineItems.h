#pragma once
// Rules over timeline items that need no live player: which library files may share one
// timeline, files removed from the stored items, and the marker state the library asks for
// when it inserts files at a position.
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

#include "medialib/MediaLibraryItem.h"

class IQVLSliderCtrl;

// Same file type, the same video streams (subtype, FourCC, picture size) and the same audio
// streams (subtype, format and its wave parameters); subtitles, lengths and frame rates may
// differ.
bool AreMediaFormatsCompatible(const CMediaTypeChecker& a, const CMediaTypeChecker& b);
// Both paired or both unpaired, and the item's analysis (or else its partner's) compatible
// with the other's.
bool CanShareTimeline(const MediaLibraryList& library, const MediaLibraryItem& item, const MediaLibraryItem& other);

// The stored texts without the clips and timeline_files entries of the removed files, and the
// file lists without their ids. A text that cannot be read is left as it is.
void RemoveFilesFromStoredItems(std::map<int, QString>& storedTexts, std::map<int, std::vector<int32_t>>& fileLists,
                                const std::vector<const MediaLibraryItem*>& removed);

// Whether the fragment in front of a timeline time is kept: true without markers or before
// the first one, else the state of the last marker at or before the time.
bool IsPrecedingMarkerStateSet(IQVLSliderCtrl& slider, int64_t time);
