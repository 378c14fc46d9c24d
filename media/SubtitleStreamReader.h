#pragma once
// Reader of the "GAB2" blocks in which AVI files carry a text-subtitle stream: the stream
// name and the whole SubRip or SubStation Alpha text in one block.
#include <QByteArray>
#include <QString>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

// The media type of a parsed text-subtitle stream: the subtitle major type, a UTF8, SSA or
// ASS subtype and FORMAT_SubtitleInfo with its block (SUBTITLEINFO, then the script header).
struct tagSUBTITLEMEDIATYPE {
    GUID majortype;
    GUID subtype;
    GUID formattype;
    QByteArray format;
};

class SubtitleStreamReader {
public:
    SubtitleStreamReader() = default;
    ~SubtitleStreamReader() = default;

    // True when buffer holds a complete block. Sizes from the block are checked against the
    // bytes present before anything is copied.
    bool Parse(const BYTE* buffer, uint32_t size);
    // E_FAIL without data or when the text is neither SubRip nor SubStation Alpha.
    HRESULT Load(tagSUBTITLEMEDIATYPE* mediaType) const;
    QString GetName() const { return m_strName; }

    bool IsValid() const { return m_bValid; }
    const QByteArray& GetData() const { return m_data; }
    uint32_t GetLength() const { return static_cast<uint32_t>(m_data.size()); }

private:
    bool m_bValid = false;
    QByteArray m_data;
    QString m_strName;
};

// Kind of text a subtitle buffer holds: 0 none, 1 SubRip, 2 SubStation Alpha, 3 Advanced SSA.
int32_t DetectSubtitleText(const QByteArray& text);

// A filter's property pages have no counterpart on this platform: E_INVALIDARG for no filter,
// otherwise E_FAIL (nothing to show).
HRESULT ShowFilterPropertyPages(IUnknown* filter, void* ownerWindow);
