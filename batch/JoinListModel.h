#pragma once
// The join list without its window: the files to be joined, in joining order, each with its own
// copy of the file's analysis, the output file, the selection and the changed flag, and the
// ".jxtl" file the list is kept in. The join manager and its table draw it; tests drive it
// headless.
//
// UI thread only. Workers analyse files (MakeJoinRowAnalysis may read the disk) and hand the
// results to the UI thread, which appends them.
#include <QString>
#include <QStringList>
#include <vector>

#include "JoinTask.h"
#include "ListModel.h"
#include "media/MediaTypeChecker.h"
#include "platform/com/HResult.h"

class CXTLBuffer;

// The result of comparing the listed files.
enum JoinCompatibility : int {
    JOIN_COMPATIBLE = 0,
    JOIN_INCOMPATIBLE = 1,          // cannot be joined
    JOIN_DIFFERENT_PARAMETERS = 2,  // can be joined; the output may play badly
};

// One file as a row needs it: its analysis and the kind of its first side file ("GPS", "SRT",
// "ASS" or empty), which takes a look at that file.
struct JoinRowAnalysis {
    CMediaTypeChecker analysis;
    QString sideFileKind;
};
// Reads the first side file's kind: call it where the analysis was made (off the UI thread).
JoinRowAnalysis MakeJoinRowAnalysis(const CMediaTypeChecker& analysis);

// How other compares with the reference (the first listed file).
JoinCompatibility CompareJoinTracks(const CMediaTypeChecker& reference, const CMediaTypeChecker& other);
// The first file that differs from the first one decides; an empty list is compatible.
JoinCompatibility CheckJoinTracks(const std::vector<const CMediaTypeChecker*>& rows);

class CJoinListModel : public CListModel<JoinRowAnalysis> {
public:
    // Rows go with their selection; an emptied list forgets its output.
    void RemoveSelected();
    void Clear();

    const QString& OutputFile() const { return m_strOutputFile; }
    void SetOutputFile(const QString& path) { m_strOutputFile = path; }

    // The row's own analysis; null for a row outside the list.
    const CMediaTypeChecker* Analysis(int row) const { return IsRow(row) ? &At(row).analysis : nullptr; }
    QStringList SourcePaths() const;
    // The join takes every stream of each kind: -1 for every kind.
    int StreamChoice(int /*kind*/) const { return -1; }
    bool HasVideo() const;
    // Compares every row with row 0.
    JoinCompatibility CheckTrackParameters() const;

    // The task document of a join run, also what a ".jxtl" list holds.
    QVL_TimeLines BuildTask(const JoinSettings& settings) const;
    // Writes the list to path, or into image when one is given; false when the write failed.
    bool Write(const QString& path, const JoinSettings& settings, CXTLBuffer* image = nullptr) const;
    // Reads a join list (or an older group list) into a document of one timeline; E_FAIL when
    // the file is neither or holds nothing.
    static HRESULT Read(const QString& path, QVL_TimeLines& doc);

private:
    QString m_strOutputFile;
};
