#pragma once
// Index files for the library and the timeline: which MPEG files of a folder still need an
// index, and the index files a finished indexing gives the live timeline's clips.
//
// Threads: any; nothing here keeps state.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "medialib/MediaLibraryItem.h"
#include "project/TimeLines.h"

// The name masks a folder is searched with for MPEG files to index.
inline constexpr char kIndexFolderMasks[] = "*.vob;*.mpg;*.mpeg;*.mpv;*.m2v;*.ts;*.m2t;*.ves;*.mts;*.m2ts;*.h264";

// The files of folder and its sub-folders whose names match the masks, sorted by path.
QStringList FindFilesInFolder(const QString& folder, const QString& masks);
// The files worth indexing: none of the extensions that are never media (ignoring case), and
// no index beside the file or in the index folder that belongs to it as it is now.
QStringList CollectFilesToIndex(const QStringList& files);
// Whether a fresh MPEG-2 index of the file exists where indexing puts one.
bool HasValidIndexFile(const QString& mediaPath);

// Every clip of the first group's first track whose source is a listed record's file (ignoring
// letter case) gets that record's index file. True when a clip changed.
bool ApplyIndexFilesToClips(const MediaLibraryList& library, const std::vector<int32_t>& ids, QVL_TimeLine& timeline);
