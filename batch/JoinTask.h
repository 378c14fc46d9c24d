#pragma once
// The join list as the engine and the list files see it: the task document of a join run
// (also the content of a ".jxtl" join list), the five flag words of the run, the proposed output
// name and the save filters of the join manager (its add filter is the format table's). Plain
// functions over values; no window.
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "media/runs/EngineOptions.h"
#include "platform/com/Guid.h"
#include "project/TimeLines.h"

class CMediaTypeChecker;

// The view's settings a join run reads (section "Controls").
using JoinSettings = EngineOptions;
using JoinFlagWord = EngineFlagWord;

// The join's five words, in the order the engine receives them; every word is sent either way.
std::array<JoinFlagWord, kJoinFlagWordCount> JoinFlagWords(const JoinSettings& settings);
// The flag word of the task's track.
DWORD JoinTrackFlags(const JoinSettings& settings);

// What the task needs of one row's analysis.
struct JoinSource {
    QString path;
    int32_t fileType = 0;
    GUID videoSubtype {};
    bool gpsChunk = false;  // an AVI whose GPS or G-sensor chunk follows the first RIFF chunk
    int32_t videoCount = 0;
    int32_t audioCount = 0;
    int32_t textCount = 0;
    QStringList sideFiles;
};
JoinSource JoinSourceOf(const CMediaTypeChecker& analysis);

// The list's stream choice per kind; -1 all streams.
struct JoinStreamChoice {
    int32_t video = -1;
    int32_t audio = -1;
    int32_t text = -1;
};

// The task document: group 0 joins the rows' files whole into output; each side file of row 0
// adds a group joining the rows' side files of the same place. Empty rows give no timeline.
QVL_TimeLines FillTimeLine(const std::vector<JoinSource>& rows, const JoinStreamChoice& choice,
                           const QString& output, const JoinSettings& settings);
// Whether group 0 gets the "joining" task (only asked when row 0 has no side files).
bool NeedsJoiningTask(const JoinSource& first);
// The sources of a join list's first group's first track, in order, empty ones left out.
QStringList JoinListSources(const QVL_TimeLines& doc);
// The output the join list names; empty when it has no group.
QString JoinListOutput(const QVL_TimeLines& doc);

// Paths in the order the list adds them: by UTF-16 code, case-sensitive, stable.
QStringList SortJoinPaths(QStringList paths);

// "Trip_Joined.mp4" for a first row ".../Trip.MP4" (joined: the translated "Joined").
QString ProposedJoinName(const QString& firstSource, const QString& joined);
// The extension offered for a file type ("avi" for 1); empty for types the table lacks.
QString JoinDefaultExtension(int32_t fileType);
// The save dialog's filter for the joined file (English labels; localise afterwards).
QString JoinOutputFilter(int32_t fileType, const QString& extension, bool hasVideo);
// The join-list dialogs' filter with the translated "Joining Projects".
QString JoinListFilter(const QString& label);

// The backup's file name for a list: the list's own name, or "Last_Project.jxtl" for a list
// never saved (lastProject: the translated "Last_Project").
QString JoinBackupDocumentName(const QString& joinListFile, const QString& lastProject);
