#pragma once
// The save commands besides the plain Save: every fragment to a file of its own, the fragment
// under the cursor, the kept fragments as one file, and the per-stream outputs (audio only,
// video only, GIF, subtitles, GPS). Each builds the engine's tasks here and runs them through
// a save run, or hands them to the batch list instead of running them.
//
//     engine::SaveCommandSource src;      // what the open file and the stream panel say
//     src.source = inputFile; src.streams = chosen; src.streamMode = filterStreamMode;
//     engine::CSaveCommands commands(&saveRun);
//     commands.SaveAllFragments(src, *slider, chosenName, fragmentCounter, saveCut);
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "OutputNaming.h"
#include "SaveRunner.h"
#include "project/TimeLines.h"

struct IQVLSliderCtrl;

namespace engine {

// Stream modes of the save filters: which kinds a track keeps.
enum : int32_t {
    kStreamModeAll = 0,
    kStreamModeAudio = 1,
    kStreamModeVideo = 2,
    kStreamModeText = 3,
};

// Output types the per-stream commands force.
enum : int32_t {
    kOutputTypeSrt = 15,
    kOutputTypeGps = 17,
    kOutputTypeGif = 18,
};

// The clip flag of a fragment played with its audio silenced.
inline constexpr DWORD kClipAudioSilence = 0x1000;

// Enabled streams of the stream panel, by kind, counted from 0.
struct ChosenStreams {
    std::vector<int32_t> video, audio, text;
};

struct SaveCommandSource {
    QString source;
    QString indexFile;
    ChosenStreams streams;
    int32_t streamMode = kStreamModeAll;
    int32_t outputType = 0;           // forced container, 0 the source's own
    // The compatibility a task of the source's own container is written for: the dual-stream
    // camera format's while the preview plays such a file, else the original one.
    int32_t taskMode = QVL_COMPAT_ORIGINAL;
    bool frameAccurate = false;
    DWORD trackFlags = 0;             // the engine's flag word of the Control menu and options
    bool gpsStreamInClips = false;    // a clip comes from a camera file with a GPS data stream
    // Subtitle and GPS files beside the source: a save of every stream writes each one cut to
    // the same fragments beside its output.
    QStringList sideFiles;
    // A "Subtitles Only" type of side files: these are what is saved, cut to the fragments, the
    // first into the output and the others beside it; the source's own streams stay out.
    QStringList sideOnly;
    // The source carries text subtitles inside (an AVI's subtitle stream): a save of every
    // stream writes them as a SubRip file beside the output instead of into it.
    bool innerTextSubtitles = false;
    // Set for a timeline of clips of several files (or with a stream choice of its own): the
    // fragments are then read on the clips joined end to end, and this turns a group's clips
    // into clips of each source file in its own media time.
    std::function<void(QVL_TimeLineGroup&)> toSourceFiles;
    // The other camera's file of a camera pair: a save that keeps the picture writes its
    // fragments too, beside the output under the other camera's name.
    QString secondCamera;
    bool secondCameraHasAudio = false;
    int64_t secondCameraLength = 0;  // 100 ns units; 0 unknown
};

// One fragment of the timeline in media time, with its audio-silence flag.
struct SliderFragment {
    Fragment span;
    bool silence = false;
    bool kept = true;
};

// The fragments of the slider in timeline order: the kept ones, and the cut ones too with
// withCut. In media time, or with onClips on the clips joined end to end (nothing collapsed).
std::vector<SliderFragment> SliderFragments(IQVLSliderCtrl& slider, bool withCut, bool onClips = false);
// Whether any fragment of the slider is cut out.
bool HasCutFragment(IQVLSliderCtrl& slider);

// The track's first streams (counted from 1, 0 none) for the stream mode; the further enabled
// streams go into the kind lists only when every kind is kept.
void FillTrackStreams(QVL_TimeLineTrack& track, const ChosenStreams& streams, int32_t streamMode);
// The streams (counted from 0) of the stream mode's kind that a save type stands for, out of its
// save filter entry's streams by kind (0 video, 1 audio, 2 text). Pictures and sounds only: a
// subtitles type may stand for a file beside the source, whose index counts no stream.
std::vector<int32_t> TypeStreamsOfMode(const std::map<int32_t, std::vector<int32_t>>& streams, int32_t streamMode);
// The one stream of a kind (counted from 0, -1 none) that a type holding that kind alone writes,
// of the chosen ones: the first of the type's streams that is chosen, else the type's first;
// without the type's streams the first chosen. A choice made for that type keeps its first.
int32_t OneStreamOfType(const std::vector<int32_t>& chosen, const std::vector<int32_t>& typeStreams);
// Takes off the track (and its clips) every kind of stream the stream mode leaves out: a type
// that holds one kind refuses a track that brings the others, and holds one stream of that kind,
// OneStreamOfType of the track's choice (every stream of the kind where its first is negative)
// and typeStreams, the type's streams of that kind. All kinds keep the track as it is.
void KeepStreamMode(QVL_TimeLineTrack& track, int32_t streamMode, const std::vector<int32_t>& typeStreams = {});
// The source's streams as a type of one kind takes them: of the stream mode's kind, the one
// stream OneStreamOfType gives of the chosen ones and the type's streams by kind. Every kind, and
// subtitles, keep the choice.
void KeepTypeStream(SaveCommandSource& source, const std::map<int32_t, std::vector<int32_t>>& typeStreams);
// The text stream of every track becomes the camera's GPS stream when a clip has one and a text
// stream is enabled, else none: the fragment saves write no subtitle stream without GPS.
void SetGpsStreamType(QVL_TimeLines& list, const SaveCommandSource& source);
// SetGpsStreamType only when a clip has a GPS stream: the whole-edit save and the queued
// fragments keep the subtitle streams the user chose otherwise.
void SetGpsStreamTypeOfClips(QVL_TimeLines& list, const SaveCommandSource& source);

// The other camera's output beside output: every "CAM1" of its file name becomes "CAM2", or,
// without one, every "CAM2" "CAM1"; a name with neither gains "_CAM2" (or "_CAM1" for a front
// partner), so the two outputs never share a name.
QString SecondCameraOutputName(const QString& output, bool partnerIsRear = true);

// The groups that write the source's subtitles beside the task's first output, cut to the
// clips that output takes from the source: its inner text subtitles as a SubRip file
// (AddSrtTask) and its side files; nothing unless every kind of stream is kept.
void AddSideFileTasks(QVL_TimeLine& task, const SaveCommandSource& source);
// The inner text subtitles' group: "<output name>.srt" beside the output; the output itself
// then carries no subtitle stream. Nothing unless the first subtitle stream is enabled.
void AddSrtTask(QVL_TimeLine& task, const SaveCommandSource& source);

// A camera pair's save: the other camera's group, its first picture (and sound) over the same
// spans of its own file, written under SecondCameraOutputName. Projects do not take it.
void AddSecondCameraGroup(QVL_TimeLine& task, const SaveCommandSource& source);

// One task: one group writing output, one track of the given clips of the source, and the
// source's side files beside it.
QVL_TimeLine MakeSaveTask(const SaveCommandSource& source, const std::vector<SliderFragment>& clips,
                          const QString& output);

// One task per fragment, each to its numbered name, or with the output-files mask enabled to
// the mask's name in the chosen folder; counter advances once per fragment.
QVL_TimeLines BuildFragmentTasks(const SaveCommandSource& source, const std::vector<SliderFragment>& fragments,
                                 const QString& chosen, int32_t& counter, const QString& enabledMask = {});

// The fragment under the slider's cursor, or an empty span when it is in none.
SliderFragment CurrentFragment(IQVLSliderCtrl& slider, bool onClips = false);
// The task of the fragment under the cursor, to chosen numbered with counter, or named by the
// enabled mask (no clip when the cursor is in no fragment).
QVL_TimeLines BuildSelectedFragmentTask(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& chosen,
                                        int32_t counter, const QString& enabledMask = {});

// The per-stream commands: the stream mode each forces on a source, and the output type where
// the chosen save filter gave none (GIF always).
enum class SaveKind { AllKept, AudioOnly, VideoOnly, Gif, Subtitles, Gps };
SaveCommandSource ForKind(SaveCommandSource source, SaveKind kind);

class CSaveCommands {
public:
    explicit CSaveCommands(CSaveRunner* run) : m_pRun(run) {}

    // Every fragment (cut ones too with withCut) to a numbered file of its own, in one run.
    bool SaveAllFragments(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& chosen,
                          int32_t& counter, bool withCut, const QString& enabledMask = {});
    // The kept fragments, the cut ones or both, each to a file of its own, in one run.
    bool SaveEachFragment(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& chosen,
                          int32_t& counter, bool takeKept, bool takeCut, const QString& enabledMask = {});
    // The fragment under the cursor to chosen numbered with counter (the name dialog advanced it),
    // or named by the enabled mask.
    bool SaveSelectedFragment(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& chosen,
                              int32_t counter, const QString& enabledMask = {});
    // All kept fragments into one output, of the given kind.
    bool SaveKept(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& output, SaveKind kind,
                  bool overwriteConfirmed = false);
    // A list of tasks, from a task-list file or the commands above, in one run; operation:
    // a task-list run, or the batch list's run (kOperationBatch).
    bool RunTasks(const QVL_TimeLines& tasks, int32_t operation = kOperationTaskList);

    // What the batch commands queue instead of running: the tasks of the last build.
    const QVL_TimeLines& LastTasks() const { return m_lastTasks; }
    // The outputs of the last run started, one per task.
    const QStringList& ResultNames() const { return m_resultNames; }

private:
    CSaveRunner* m_pRun;
    QVL_TimeLines m_lastTasks;
    QStringList m_resultNames;
};

// The tasks of the "into a task list" and "as a new batch task" commands: the kept fragments
// as one task for the batch list.
QVL_TimeLine MakeBatchTask(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& output);

} // namespace engine
