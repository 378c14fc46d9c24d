#pragma once
// Reader of the older form rooted at a single "timeline": groups with their settings as
// attributes, tracks and clips as the child elements of a group and of a track.
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "TimeLines.h"
#include "platform/com/HResult.h"

struct QVL_GroupParseClip {
    int64_t start = 0;
    int64_t stop = 0;
    DWORD flags = 0;  // 0x1 audio silence
    QString src;
    int32_t start_position = 0;
    int32_t stop_position = 0;
};

struct QVL_GroupParseTrack {
    int32_t video = 0;
    int32_t audio = 0;
    QString index;
    std::vector<QVL_GroupParseClip> clips;
    int32_t out_type = 0;
    int32_t accuracy = -1;
    DWORD flags = 0;
    int32_t split_mode = 0;  // 0 none, 1 by time, 2 by size
    int64_t split_value = 0;
    int32_t text = 0;
    int32_t compatibility = 0;

    int32_t clip_count() const { return static_cast<int32_t>(clips.size()); }
    void AllocClips(int32_t n)
    {
        clips.clear();
        clips.resize(n > 0 ? size_t(n) : 0);
    }
};

struct QVL_GroupParseRecord {
    QString name;
    int32_t mode = 0;  // 0 none, 1 joining, 3 multiplexing, 5 indexation
    int32_t out_type = 0;
    int32_t compatibility = 0;
    // As many tracks as the group has child elements.
    std::vector<QVL_GroupParseTrack> tracks;

    int32_t track_count() const { return static_cast<int32_t>(tracks.size()); }
    void FreeClips()
    {
        for (QVL_GroupParseTrack& t : tracks)
            t.clips.clear();
    }
};

class CXTLGroupParser {
public:
    CXTLGroupParser();
    ~CXTLGroupParser();
    CXTLGroupParser(const CXTLGroupParser&) = delete;
    CXTLGroupParser& operator=(const CXTLGroupParser&) = delete;

    static bool IsTimelineFile(const QString& path);
    // E_FAIL (with GetLastError) for a file that is not a well-formed single-timeline document.
    HRESULT LoadFile(const QString& path);
    void ReleaseDocument();
    const QString& GetLastError() const { return m_strLastError; }
    // Clips that were dropped while reading the last group.
    const QStringList& GetReadWarnings() const { return m_warnings; }

    HRESULT CountGroups(int* count) const;
    HRESULT GetGroupNode(int g, pugi::xml_node& node) const;
    HRESULT ReadGroup(int g, QVL_GroupParseRecord& record);
    HRESULT ReadView(QVL_TimeLineView& view) const;
    bool HasTextTimes() const { return m_bTextTimes; }
    void MakeAbsolutePath(QString& path) const;

    // Group level.
    HRESULT ReadName(int g, QString& name) const;
    HRESULT ReadMode(int g, int32_t& mode) const;
    HRESULT ReadCompatibility(int g, int32_t& compatibility) const;
    HRESULT ReadOutType(int g, int32_t& outType) const;
    HRESULT ReadTrackCount(int g, int32_t& count) const;
    // Track level.
    HRESULT ReadTrack(int g, int t, DWORD& flags) const;
    HRESULT ReadVideo(int g, int t, int32_t& video) const;
    HRESULT ReadAudio(int g, int t, int32_t& audio) const;
    HRESULT ReadText(int g, int t, int32_t& text) const;
    HRESULT ReadAccuracy(int g, int t, int32_t& accuracy) const;
    HRESULT ReadTrackCompatibility(int g, int t, int32_t& compatibility) const;
    HRESULT ReadAutoSplit(int g, int t, int32_t& mode, int64_t& value) const;
    HRESULT ReadTrackOutType(int g, int t, int32_t& outType) const;
    HRESULT ReadIndexFile(int g, int t, QString& index) const;
    HRESULT ReadClipCount(int g, int t, int32_t& count) const;
    HRESULT ReadClip(int g, int t, int c, QVL_GroupParseClip& clip);

private:
    HRESULT GetTrackNode(int g, int t, pugi::xml_node& node) const;
    // The same rules on a node already found, so that reading a group is one walk.
    HRESULT ReadTrackNode(pugi::xml_node track, DWORD& flags) const;
    HRESULT ReadVideoNode(pugi::xml_node track, int32_t& video) const;
    HRESULT ReadAudioNode(pugi::xml_node track, int32_t& audio) const;
    HRESULT ReadTextNode(pugi::xml_node track, int32_t& textStream) const;
    HRESULT ReadAccuracyNode(pugi::xml_node track, int32_t& accuracy) const;
    HRESULT ReadTrackCompatibilityNode(pugi::xml_node track, int32_t& compatibility) const;
    HRESULT ReadAutoSplitNode(pugi::xml_node track, int32_t& mode, int64_t& value) const;
    HRESULT ReadTrackOutTypeNode(pugi::xml_node track, int32_t& outType) const;
    HRESULT ReadIndexFileNode(pugi::xml_node track, QString& index) const;
    HRESULT ReadClipCountNode(pugi::xml_node track, int32_t& count) const;
    HRESULT ReadClipNode(pugi::xml_node clip, QVL_GroupParseClip& record);

    std::unique_ptr<pugi::xml_document> m_pDocument;
    QString m_strLoadedPath;
    bool m_bTextTimes = false;
    QString m_strLastError;
    QStringList m_warnings;
};

HRESULT GetXmlNodeAttribute(pugi::xml_node element, const char* name, QString& text);
void GroupFromParseRecord(QVL_TimeLineGroup& group, const QVL_GroupParseRecord& record);
// Every group of a single-timeline file appended to the list. S_FALSE when a group or a
// clip had to be left out (see warnings).
HRESULT ReadGroupList(const QString& path, std::vector<QVL_TimeLineGroup>& list, QStringList* warnings = nullptr);
// Only the first group of a single-timeline file; a failure when that group cannot be read,
// whatever the later groups hold.
HRESULT ReadFirstGroup(const QString& path, QVL_TimeLineGroup& group, QStringList* warnings = nullptr);
