#pragma once
// Output file names of the save commands: path pieces, numbered names, mask names and the
// checks that keep an output off its sources and inside the chosen folder.
#include <QString>
#include <QStringList>
#include <functional>

namespace engine {

// Folder (with its trailing separator), name without extension and extension without dot.
// The extension comes from the file-name part only: "dir.v2/file" has none.
struct PathPieces {
    QString folder;
    QString name;
    QString ext;
};
PathPieces SplitOutputPath(const QString& path);

// Whether a file exists; tests replace it to stage name clashes.
using ExistsFn = std::function<bool(const QString&)>;
bool FileExistsOnDisk(const QString& path);

// The next numbered name that does not exist ("clip_0004.mp4"); counter is the fragment counter
// and is advanced past every name found taken.
QString MakeNumberedOutputName(const QString& source, const QString& current, int32_t& counter,
                               const ExistsFn& exists = FileExistsOnDisk);

// The name from the output-name mask ("[source]_[n:4]"); an empty mask gives name_0001. A mask
// without a counter cannot give another name: then the taken name comes back and the caller
// must ask before writing over it.
QString MakeTemplateOutputName(const QString& source, const QString& output, const QString& mask, int32_t& counter,
                               const ExistsFn& exists = FileExistsOnDisk);

// Every output name of the save commands comes from the three below, by the output-name rules:
// with the mask enabled (enabledMask not empty) from the mask, otherwise numbered.
//
// The name a save dialog proposes for source, given the current output name: current as it
// stands while counter is 1 and it is free; else, with a mask, the mask's name in the folder and
// with the extension of current (the source's without one), without, the next numbered name
// after it. defaultName, when given, gets the name the dialog gives back when its mask box is
// switched off: the same kept name, else the numbered one.
QString ProposeOutputName(const QString& source, const QString& current, const QString& enabledMask, int32_t& counter,
                          const ExistsFn& exists = FileExistsOnDisk, QString* defaultName = nullptr);
// The next name of a series named without a dialog (the batch's automatic naming).
QString NextOutputName(const QString& source, const QString& current, const QString& enabledMask, int32_t& counter,
                       const ExistsFn& exists = FileExistsOnDisk);
// The file of one fragment of a save into a file per fragment: the mask's name, or chosen with
// the counter as four digits before its extension ("movie.mp4", 3: "movie0003.mp4"; the default
// name "clip_.mp4" gives "clip_0003.mp4").
QString FragmentOutputName(const QString& source, const QString& chosen, const QString& enabledMask, int32_t& counter,
                           const ExistsFn& exists = FileExistsOnDisk);
QString NumberedFragmentName(const QString& chosen, int32_t counter);

// The mask expanded over source name and counter, made safe as one file name: separators and
// characters a file name cannot hold become "_", leading dots are dropped.
QString ExpandOutputNameMask(const QString& mask, const QString& sourceName, int32_t counter);

// 1-based index of the filter pair whose single pattern is "*.<ext>" (case-sensitive); -1.
int FindSaveFilterIndex(const QString& filter, const QString& ext);

// Whether two paths name the same file (links and "." / ".." resolved).
bool IsSameFile(const QString& a, const QString& b);
// The first of sources that output would write over, or an empty string.
QString OutputOverSource(const QString& output, const QStringList& sources);

// A new empty file of a unique name in the folder "Quorvel Multimedia" of the temporary
// folder (made when missing); empty when it cannot be made. Paths are absolute throughout.
QString MakeTempFileName();

} // namespace engine
