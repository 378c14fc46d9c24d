#pragma once
// What an output keeps beside the chosen streams: chapters (trimmed and shifted to the kept
// time), attachments (fonts of styled subtitles) and cover pictures, where its container holds
// them. What it cannot hold is named in the output's warning.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct AVDictionary;
struct AVFormatContext;

namespace ff {
class OutputFile;
struct Error;
}

namespace editengine {

class CKeptExtras {
public:
    CKeptExtras() = default;
    CKeptExtras(const CKeptExtras&) = delete;
    CKeptExtras& operator=(const CKeptExtras&) = delete;
    ~CKeptExtras();

    // Before the header, after the chosen streams: the source's attachments and covers the
    // output can hold, as streams of their own. Call it first: it learns what the output holds.
    bool AddStreams(const AVFormatContext* source, ff::OutputFile& out, ff::Error* error);
    // After the header: the covers' pictures.
    bool WritePictures(ff::OutputFile& out, ff::Error* error);
    // After each clip: the source's chapters over its media times [from, to) (100-ns units),
    // shown in the output from time at.
    void KeepChapters(const AVFormatContext* source, int64_t origin, int64_t from, int64_t to, int64_t at);
    // Before the trailer: the chapters kept.
    bool WriteChapters(ff::OutputFile& out, ff::Error* error);
    // What the output could not keep, or empty.
    QString Warning(const QString& outputPath) const;

private:
    struct Chapter {
        int64_t start, end;  // output time, 100-ns
        AVDictionary* tags = nullptr;
    };
    void Lost(const QString& what, const QString& source);

    std::vector<std::pair<int, int>> m_pictures;  // source stream, output stream
    const AVFormatContext* m_pictureSource = nullptr;
    std::vector<Chapter> m_chapters;
    QStringList m_lost;
    bool m_holdsChapters = false;
};

// Joins two warnings into one text.
QString JoinWarnings(const QString& a, const QString& b);

} // namespace editengine
