#pragma once
// Reader and writer of "timelines" text.
//
// Writing: WriteXTL turns a document into UTF-16LE text (CRLF, tab indentation) either into
// a file, replaced atomically, or into a CXTLBuffer (the engine's task text, backup images).
// Reading: LoadXTLFile / LoadXTLString, then ReadTimeline or GetChildElement("timeline", i)
// with ReadTimelineElement. Files rooted at a single "timeline" are read by CXTLGroupParser.
#include <QString>
#include <QStringList>

#include <memory>
#include <set>
#include <vector>

#include <pugixml.hpp>

#include "TimeLines.h"
#include "XTLBuffer.h"
#include "platform/com/HResult.h"

class QSaveFile;

using XTLElement = pugi::xml_node;

class CXTLParser {
public:
    CXTLParser();
    ~CXTLParser();
    CXTLParser(const CXTLParser&) = delete;
    CXTLParser& operator=(const CXTLParser&) = delete;

    // ---- Writing ----
    // With a buffer the path is not used. The first failing line fails the whole document;
    // a file is only replaced when every byte was written.
    HRESULT WriteXTL(const QString& path, const QVL_TimeLines& doc, CXTLBuffer* buffer, bool writeBom);
    // One ready text (a CRLF is appended) as a file, replaced atomically.
    HRESULT WriteTextFile(const QString& path, const QString& text, bool writeBom);
    HRESULT WriteText(QString line);
    HRESULT WriteBOM();

    HRESULT WriteTimeline(const QVL_TimeLine& timeline);
    HRESULT WriteGroup(const QVL_TimeLineGroup& group);
    HRESULT WriteTask(const QVL_TimeLineTask& task);
    HRESULT WriteTrack(const QVL_TimeLineTrack& track);
    HRESULT WriteClip(const QVL_TimeLineClip& clip);
    HRESULT WriteView(const QVL_TimeLineView& view);
    HRESULT WriteMarkers(const std::vector<QVL_TimeLineMarker>& markers);
    HRESULT WriteMarker(const QVL_TimeLineMarker& marker);
    HRESULT WriteSlider(int64_t sliderTime);
    HRESULT WritePreviewStreams(const QVL_PreviewStreams& streams);
    HRESULT WriteMediaLibrary(const QVL_MediaList& list);
    HRESULT WriteTimelineFiles(const QVL_MediaList& list);
    HRESULT WriteMediaListClip(const QVL_MediaListItem& item);
    HRESULT WriteTimelinePresentation(const QVL_TimeLineView& view);

    // ---- Loading ----
    // Malformed text, a document type declaration or a wrong root fail with E_FAIL and leave
    // no document; GetLastError() then says why.
    HRESULT LoadXTLFile(const QString& path);
    HRESULT LoadXTLString(const QString& text);
    static bool IsTimelinesFile(const QString& path);
    // Whole file decoded and prepared for the DOM; empty when it cannot be read.
    static QString ReadFileText(const QString& path, QString* error = nullptr);
    static QString DecodeUtf16Text(const QByteArray& bytes);
    static QString DecodeAnsiText(const QByteArray& bytes);
    static QString PrepareXmlText(const QString& text);
    // Parses prepared text; refuses malformed XML and document type declarations.
    static HRESULT ParsePreparedText(const QString& text, pugi::xml_document& doc, QString& error);
    void ReleaseDocument();

    bool IsLoaded() const { return m_bLoaded; }
    const QString& GetLoadedPath() const { return m_strLoadedPath; }
    const QString& GetLoadedText() const { return m_strLoadedText; }
    const QString& GetLastError() const { return m_strLastError; }
    // Parts of the document that could not be read (failed groups, views) since the load.
    const QStringList& GetReadWarnings() const { return m_warnings; }

    // ---- Navigation ----
    HRESULT GetChildElement(const char* name, int index, XTLElement& element) const;
    static HRESULT FindElement(XTLElement node, const char* name, int index, XTLElement& element);
    int CountChildElements(const char* name) const;
    static HRESULT CountDirectChildren(XTLElement node, const char* name, int& count);
    void CollectElements(const char* name, std::vector<XTLElement>& list) const;
    static HRESULT ReadIntAttribute(XTLElement node, const char* name, int32_t& target);
    void MakeAbsolutePath(QString& path) const;

    // ---- Reading into records ----
    // S_FALSE when a part (the view, a group) could not be read: it is left out, the rest
    // is read, and GetReadWarnings() says what was left out.
    HRESULT ReadTimeline(QVL_TimeLine& timeline);
    HRESULT ReadTimelineElement(XTLElement element, QVL_TimeLine& timeline);
    HRESULT ReadView(XTLElement element, QVL_TimeLineView& view);
    HRESULT ReadGroup(XTLElement element, QVL_TimeLineGroup& group);
    HRESULT ReadTrack(XTLElement element, QVL_TimeLineTrack& track);
    static HRESULT ReadTrackOptions(XTLElement element, DWORD& flags);
    static HRESULT ReadStreamList(QVL_TimeLineTrack& track, XTLElement element, const char* kind);
    static HRESULT ReadAdditionalParams(XTLElement element, const char* kind, std::set<int32_t>& values);
    HRESULT ReadClip(XTLElement element, QVL_TimeLineClip& clip);
    static HRESULT ReadTask(XTLElement element, QVL_TimeLineTask& task);
    HRESULT ReadMediaList(XTLElement element, QVL_MediaList& list);
    QString ReadClipSource(XTLElement element);
    // Markers of a "markers" element; shared with the single-timeline reader.
    static HRESULT ReadMarkers(XTLElement markers, QVL_TimeLineView& view);

private:
    HRESULT LoadPrepared(const QString& text);
    HRESULT Emit(const QByteArray& bytes);

    // Writing state: exactly one target while WriteXTL runs.
    std::unique_ptr<QSaveFile> m_pWriteFile;
    CXTLBuffer* m_pTargetBuffer = nullptr;
    HRESULT m_hrWrite = S_OK;  // first failure of the current document
    qint64 m_nWritten = 0;     // bytes handed to the file

    // Reading state.
    std::unique_ptr<pugi::xml_document> m_pDocument;
    QString m_strLoadedPath;
    QString m_strLoadedText;
    bool m_bLoaded = false;
    QString m_strLastError;
    QStringList m_warnings;
};

// Every "timeline" of a file appended to the list. Fails for a file that is not a well-formed
// "timelines" document; S_FALSE when some part could not be read (see warnings).
HRESULT ReadTimelineList(const QString& path, std::vector<QVL_TimeLine>& list, QStringList* warnings = nullptr);

// The same for a text, as the editing engine receives its task (paths stay as written).
HRESULT ReadTimelineListText(const QString& text, std::vector<QVL_TimeLine>& list, QStringList* warnings = nullptr);
// A document as the engine's task text: UTF-16 without byte-order mark.
QString WriteTimelinesText(const QVL_TimeLines& doc);

// Double-quoted attribute values travel to the DOM as "#X" + four hex digits per UTF-16 unit.
QString HexEncodeAttribute(const QString& text);
QString HexDecodeAttribute(const QString& text);
// Attribute text; S_FALSE and an empty text when missing.
HRESULT GetXmlAttributeText(XTLElement node, const char* name, QString& text);
// The value as the writer puts it between double quotes (XML entities for & < > " and
// line breaks), and back.
QString EscapeAttributeValue(const QString& value);
// A double quote, the escaped value and a double quote.
QString QuoteAttribute(const QString& value);
QString UnescapeAttributeValue(const QString& value);
// A path of a document resolved against the folder of the file it came from: values with a
// drive (":") stay, Windows separators become "/", "." and ".." are resolved.
QString ResolveDocumentPath(const QString& path, const QString& documentPath);
