/*
 * Collects text subtitle cues and draws those that are showing onto RGB32 pictures passing through
 * a filter. Cues arrive in three ways: read whole from the upstream file when the text pin
 * connects, read from a side file named through SetValue, or one by one as samples on the text
 * pin; once a side file is set, the other two are ignored. A picture goes from the video pin
 * through ReceiveVideo and Draw, is changed in place and leaves by the output pin. Draw lets
 * libass try first and otherwise paints the plain text with Qt. The cue list, style and libass
 * renderer are shared between these paths under m_cueMutex.
 */
#include "SubtitleOverlay.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>

#include "platform/dshow/FfmpegMediaType.h"
#include "platform/dshow/PlayerClassIds.h"
#include "platform/ffmpeg/FfmpegPtr.h"

namespace {

// The text a packet carries. Timed text (MP4, MOV, 3GP) starts with the text's length as a
// 16-bit big-endian number and may end with style boxes after the text.
QByteArray PacketText(const uint8_t* data, int size, AVCodecID codec)
{
    if (!data || size <= 0)
        return {};
    if (codec != AV_CODEC_ID_MOV_TEXT)
        return QByteArray(reinterpret_cast<const char*>(data), size);
    if (size < 2)
        return {};
    // The smaller of the stated length and what the packet holds: in a 20-byte packet a prefix of
    // 5 gives 5 bytes and leaves the style boxes out, while a prefix of 40 is cut to 18.
    const int length = std::min((data[0] << 8) | data[1], size - 2);
    return QByteArray(reinterpret_cast<const char*>(data) + 2, length);
}

} // namespace

// Opens the file, finds the stream and reads every packet to the end, so the call takes as long as
// reading the whole file. *error is written only on failure; callers that test it afterwards must
// pass it in empty.
SubtitleTrack ReadSubtitleTrack(const QString& path, int subtitleStream, QString* error)
{
    SubtitleTrack track;
    ff::Error err;
    ff::InputPtr in = ff::OpenInput(path, nullptr, &err);
    if (!in) {
        if (error)
            *error = err.ToString();
        return track;
    }
    int stream = -1;
    // n goes up only on subtitle streams: with video, audio and two subtitle streams,
    // subtitleStream 1 picks stream 3. A negative number matches none and ends in the error below.
    for (unsigned i = 0, n = 0; i < in->nb_streams; ++i)
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && int(n++) == subtitleStream) {
            stream = int(i);
            break;
        }
    if (stream < 0) {
        if (error)
            *error = QStringLiteral("%1 has no subtitle stream %2").arg(path).arg(subtitleStream);
        return track;
    }
    const AVStream* st = in->streams[stream];
    const AVCodecID id = st->codecpar->codec_id;
    track.ass = id == AV_CODEC_ID_ASS || id == AV_CODEC_ID_SSA;
    if (track.ass) {
        if (st->codecpar->extradata_size > 0)
            track.header = QByteArray(reinterpret_cast<const char*>(st->codecpar->extradata), st->codecpar->extradata_size);
        // Scripts name fonts that files such as Matroska carry beside them.
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            const AVCodecParameters* par = in->streams[i]->codecpar;
            if (par->codec_type != AVMEDIA_TYPE_ATTACHMENT || par->extradata_size <= 0)
                continue;
            const AVDictionaryEntry* mime = av_dict_get(in->streams[i]->metadata, "mimetype", nullptr, 0);
            // A font is known by its codec id or, failing that, by its MIME type.
            const bool font = par->codec_id == AV_CODEC_ID_TTF || par->codec_id == AV_CODEC_ID_OTF
                || (mime && (QByteArray(mime->value).contains("font") || QByteArray(mime->value).contains("truetype")));
            if (!font)
                continue;
            const AVDictionaryEntry* name = av_dict_get(in->streams[i]->metadata, "filename", nullptr, 0);
            track.fonts.push_back({name ? QString::fromUtf8(name->value) : QString(),
                                   QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size)});
        }
    }
    // Where the file's clock starts, in 100-ns units: a start_time of 1400000 microseconds becomes
    // 14000000. It is taken off each cue, so a cue stamped 3.4 s in such a file starts at 2 s.
    const REFERENCE_TIME fileStart = in->start_time == AV_NOPTS_VALUE ? 0 : av_rescale(in->start_time, 10000000, AV_TIME_BASE);
    ff::PacketPtr pkt = ff::MakePacket();
    int rc = 0;
    while ((rc = av_read_frame(in.get(), pkt.get())) >= 0) {
        // A packet without a time can't be placed and is passed over.
        if (pkt->stream_index == stream && pkt->pts != AV_NOPTS_VALUE) {
            SubtitleCue cue;
            cue.start = ff::ToRefTime(pkt->pts, st->time_base) - fileStart;
            // An unknown duration leaves stop equal to start, and the plain drawing in Draw then
            // never shows the cue.
            cue.stop = cue.start + ff::ToRefTime(std::max<int64_t>(pkt->duration, 0), st->time_base);
            const QByteArray data = PacketText(pkt->data, pkt->size, id);
            cue.text = SubtitleEventText(data, track.ass);
            if (track.ass)
                cue.event = data;
            // An ASS event whose plain text comes out empty is still kept, since libass works from
            // the event itself.
            if (!cue.text.isEmpty() || !cue.event.isEmpty())
                track.cues.push_back(cue);
        }
        av_packet_unref(pkt.get());
    }
    // Any end but the end of file is reported, yet the cues read up to there are still returned.
    if (rc != AVERROR_EOF && error)
        *error = ff::Error::From(rc, QStringLiteral("av_read_frame"), path).ToString();
    return track;
}

QString SubtitleEventText(const QByteArray& data, bool ass)
{
    QString text = QString::fromUtf8(data).trimmed();
    if (ass) {
        // ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, then the text, which
        // may hold commas itself.
        int at = 0;
        // Steps past eight commas: "0,0,Default,,0,0,0,,Hello, world" leaves "Hello, world". With
        // fewer commas at becomes -1 and the text stays whole.
        for (int i = 0; i < 8 && at >= 0; ++i)
            at = text.indexOf(QLatin1Char(','), at) < 0 ? -1 : text.indexOf(QLatin1Char(','), at) + 1;
        if (at > 0)
            text = text.mid(at);
        static const QRegularExpression tags(QStringLiteral("\\{[^}]*\\}"));
        text.remove(tags);
        text.replace(QStringLiteral("\\N"), QStringLiteral("\n")).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        text.replace(QStringLiteral("\\h"), QStringLiteral(" "));
    } else {
        static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
        text.remove(markup);
    }
    return text.trimmed();
}

// The video pin leads the stream: besides pictures, it passes end of stream, flushes and new
// segments on to the output. Its pointer to the filter is a plain one, as the filter owns the pin.
class CSubtitleOverlay::CVideoInput final : public CBaseInputPin {
public:
    explicit CVideoInput(CSubtitleOverlay* f) : CBaseInputPin(f, &f->m_filterLock, QStringLiteral("Video")), m_f(f) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        // The size check makes sure the format block holds a full VIDEOINFOHEADER, from which
        // ReceiveVideo takes the picture size.
        return pmt->majortype == MEDIATYPE_Video && pmt->subtype == MEDIASUBTYPE_RGB32 && pmt->formattype == FORMAT_VideoInfo
                && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)
            ? S_OK
            : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Receive(IMediaSample* s) override
    {
        const HRESULT hr = CBaseInputPin::Receive(s);
        // Anything but S_OK from the base class goes back to the sender, and the sample is neither
        // drawn on nor delivered.
        return hr == S_OK ? m_f->ReceiveVideo(s) : hr;
    }
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME a, REFERENCE_TIME b, double r) override;

private:
    CSubtitleOverlay* m_f;
};

// Takes subtitle samples and turns them into cues; it sends nothing downstream itself.
class CSubtitleOverlay::CTextInput final : public CBaseInputPin {
public:
    explicit CTextInput(CSubtitleOverlay* f) : CBaseInputPin(f, &f->m_filterLock, QStringLiteral("Subtitle")), m_f(f) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return pmt->majortype == MEDIATYPE_Subtitle || pmt->majortype == MEDIATYPE_Text ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CompleteConnect(IPin* pReceivePin) override
    {
        const HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
        // Loading cues can't fail the connection: if the upstream file can't be read this way, the
        // samples still bring cues.
        if (SUCCEEDED(hr))
            m_f->LoadUpstreamCues(pReceivePin);
        return hr;
    }
    HRESULT Receive(IMediaSample* s) override
    {
        const HRESULT hr = CBaseInputPin::Receive(s);
        if (hr != S_OK)
            return hr;
        REFERENCE_TIME a = 0, b = 0;
        BYTE* data = nullptr;
        // A sample without times or data is dropped, but S_OK keeps the stream running.
        if (FAILED(s->GetTime(&a, &b)) || FAILED(s->GetPointer(&data)) || !data)
            return S_OK;
        const CMediaType mt = CurrentMediaType();
        const AVCodecParameters* par = CodecParametersOf(mt);
        const bool ass = par && (par->codec_id == AV_CODEC_ID_ASS || par->codec_id == AV_CODEC_ID_SSA);
        const QByteArray payload = PacketText(data, s->GetActualDataLength(), par ? par->codec_id : AV_CODEC_ID_NONE);
        // Sample times count from the segment's start, cue times from the start of the media: in a
        // segment starting at 60 s, a sample at 2 s becomes a cue at 62 s. That makes it
        // comparable with the cues read from the file.
        SubtitleCue cue {SegmentStart() + a, SegmentStart() + b, SubtitleEventText(payload, ass), ass ? payload : QByteArray()};
        if (!cue.text.isEmpty() || !cue.event.isEmpty())
            m_f->AddCue(cue, ass && par->extradata_size > 0
                                 ? QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size)
                                 : QByteArray());
        return S_OK;
    }

private:
    CSubtitleOverlay* m_f;
};

class CSubtitleOverlay::COutput final : public CBaseOutputPin {
public:
    explicit COutput(CSubtitleOverlay* f) : CBaseOutputPin(f, &f->m_filterLock, QStringLiteral("Output")), m_f(f) {}
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // Seeking is answered by the filter, which passes it on through the video pin.
        if (riid == IID_IMediaSeeking)
            return m_f->QueryInterface(riid, ppv);
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckConnect(IPin* pPin) override
    {
        // The output has no type of its own, so the video input must be connected first.
        if (!m_f->m_pVideoIn->IsConnected())
            return VFW_E_NOT_CONNECTED;
        return CBaseOutputPin::CheckConnect(pPin);
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        const CMediaType in = m_f->m_pVideoIn->CurrentMediaType();
        // Samples are drawn on in place and passed along, so the output type has to equal the
        // input type exactly.
        return *pmt == in ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int i, CMediaType* pmt) override
    {
        if (i != 0 || !m_f->m_pVideoIn->IsConnected())
            return S_FALSE;
        *pmt = m_f->m_pVideoIn->CurrentMediaType();
        return S_OK;
    }

private:
    CSubtitleOverlay* m_f;
};

HRESULT CSubtitleOverlay::CVideoInput::EndOfStream()
{
    const HRESULT hr = CBaseInputPin::EndOfStream();
    return FAILED(hr) ? hr : m_f->m_pOut->DeliverEndOfStream();
}

// A flush leaves the cue list alone, so cues already known can show again after a seek.
HRESULT CSubtitleOverlay::CVideoInput::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    return m_f->m_pOut->DeliverBeginFlush();
}

HRESULT CSubtitleOverlay::CVideoInput::EndFlush()
{
    CBaseInputPin::EndFlush();
    return m_f->m_pOut->DeliverEndFlush();
}

HRESULT CSubtitleOverlay::CVideoInput::NewSegment(REFERENCE_TIME a, REFERENCE_TIME b, double r)
{
    CBaseInputPin::NewSegment(a, b, r);
    return m_f->m_pOut->DeliverNewSegment(a, b, r);
}

CSubtitleOverlay::CSubtitleOverlay()
    : CBaseFilter(QStringLiteral("Subtitle overlay"), &m_filterLock, CLSID_SubtitleOverlay),
      m_pVideoIn(std::make_unique<CVideoInput>(this)),
      m_pTextIn(std::make_unique<CTextInput>(this)),
      m_pOut(std::make_unique<COutput>(this))
{
}

// Has to be defined here, where the nested pin classes are complete, because the unique_ptr
// members delete them.
CSubtitleOverlay::~CSubtitleOverlay()
{
    // The one member held by a raw pointer; it stays null if seeking was never asked for.
    delete m_pPosition;
}

HRESULT CSubtitleOverlay::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMediaSeeking) {
        {
            // The lock keeps two first requests from each making a helper.
            CAutoLock lock(m_filterLock);
            if (!m_pPosition)
                m_pPosition = new CPosPassThru(static_cast<IBaseFilter*>(this), m_pVideoIn.get());
        }
        *ppv = static_cast<IMediaSeeking*>(m_pPosition);
    } else if (riid == IID_IModuleConfig) {
        *ppv = static_cast<IModuleConfig*>(this);
    } else {
        // The base class counts its own reference, so this path must not reach the AddRef below.
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
}

CBasePin* CSubtitleOverlay::GetPin(int n)
{
    switch (n) {
    case 0: return m_pVideoIn.get();
    case 1: return m_pTextIn.get();
    case 2: return m_pOut.get();
    default: return nullptr;
    }
}

HRESULT CSubtitleOverlay::SetValue(const GUID* parameter, const VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    if (*parameter == PARAM_OverlayStyle) {
        // The VARIANT carries only a byte pointer, so the caller must point it at a whole
        // SubtitleOverlayStyle. The struct is copied, and a null pointer is refused.
        const auto* style = value->vt == (VT_BYREF | VT_UI1) ? reinterpret_cast<const SubtitleOverlayStyle*>(value->pbVal) : nullptr;
        if (!style)
            return E_INVALIDARG;
        std::lock_guard lk(m_cueMutex);
        m_style = *style;
        return S_OK;
    }
    if (*parameter != PARAM_OverlayExternalFile)
        return E_NOTIMPL;
    if (value->vt != VT_BSTR)
        return E_INVALIDARG;
    QString error;
    // Read on the caller's thread and before m_cueMutex is taken, so drawing goes on meanwhile. Of
    // a media file, the first subtitle stream is used.
    SubtitleTrack track = ReadSubtitleTrack(QStringFromBStr(value->bstrVal), 0, &error);
    // Set even after a failed read: the cues read so far are shown, and LastError gives the
    // reason.
    SetTrack(std::move(track), error, true);
    return error.isEmpty() ? S_OK : E_FAIL;
}

HRESULT CSubtitleOverlay::GetValue(const GUID*, VARIANT*)
{
    return E_NOTIMPL;
}

// Returns a copy, so the caller can go through it while the streaming threads change the list.
std::vector<SubtitleCue> CSubtitleOverlay::Cues() const
{
    std::lock_guard lk(m_cueMutex);
    return m_cues;
}

QString CSubtitleOverlay::LastError() const
{
    std::lock_guard lk(m_cueMutex);
    return m_error;
}

void CSubtitleOverlay::AddCue(const SubtitleCue& cue, const QByteArray& assHeader)
{
    std::lock_guard lk(m_cueMutex);
    if (m_external)
        return;
    // Cues read ahead from the file come again as samples, and so do those replayed after a seek.
    // The same start, text and event mean the same cue; stop is not compared.
    const bool known = std::any_of(m_cues.begin(), m_cues.end(), [&](const SubtitleCue& c) {
        return c.start == cue.start && c.text == cue.text && c.event == cue.event;
    });
    if (known)
        return;
    m_cues.push_back(cue);
    if (cue.event.isEmpty())
        return;
    // Made here only if no styled track was loaded before. The header counts for this first event
    // alone, as later events join the same renderer.
    if (!m_pAss) {
        m_pAss = std::make_unique<CAssRenderer>();
        m_pAss->SetHeader(assHeader);
    }
    m_pAss->AddEvent(cue.event, cue.start, cue.stop - cue.start);
}

void CSubtitleOverlay::SetTrack(SubtitleTrack track, const QString& error, bool external)
{
    // libass parses the script outside the lock; the swap is what the delivery thread sees.
    std::unique_ptr<CAssRenderer> ass;
    if (track.ass) {
        ass = std::make_unique<CAssRenderer>();
        ass->SetHeader(track.header);
        for (const SubtitleFont& font : track.fonts)
            ass->AddFont(font.name, font.data);
        for (const SubtitleCue& cue : track.cues)
            ass->AddEvent(cue.event, cue.start, cue.stop - cue.start);
    }
    std::lock_guard lk(m_cueMutex);
    // Tested under the lock, after the parsing, because a side file may have been set in the
    // meantime.
    if (m_external && !external)
        return;  // a side file's cues win over the stream's
    m_external = external;
    m_cues = std::move(track.cues);
    m_error = error;
    // For a plain track this is null, which also drops the renderer of an earlier styled one.
    m_pAss = std::move(ass);
}

// Works out which file and which subtitle stream feed the text pin, then reads that stream whole.
// Each early return leaves the cues to arrive as samples.
void CSubtitleOverlay::LoadUpstreamCues(IPin* upstream)
{
    PIN_INFO info {};
    if (!upstream || FAILED(upstream->QueryPinInfo(&info)) || !info.pFilter)
        return;
    // QueryPinInfo hands out a counted reference; Attach takes it over without adding another.
    ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
    ComPtr<IFileSourceFilter> file;
    // Works only if the filter that owns the pin also opened the file itself.
    if (FAILED(owner.As(IID_IFileSourceFilter, file)))
        return;
    LPOLESTR name = nullptr;
    if (FAILED(file->GetCurFile(&name, nullptr)) || !name)
        return;
    const QString path = QString::fromUtf16(name);
    // GetCurFile allocates the name and the caller frees it, here right after the copy.
    CoTaskMemFree(name);
    // The stream's number among the owner's subtitle pins.
    int index = -1, n = 0;
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(owner->EnumPins(pins.GetAddressOf())) && pins) {
        IPin* p = nullptr;
        ULONG got = 0;
        while (pins->Next(1, &p, &got) == S_OK && p) {
            ComPtr<IPin> pin = ComPtr<IPin>::Attach(p);
            p = nullptr;
            ComPtr<IEnumMediaTypes> types;
            AM_MEDIA_TYPE* mt = nullptr;
            ULONG one = 0;
            if (SUCCEEDED(pin->EnumMediaTypes(types.GetAddressOf())) && types && types->Next(1, &mt, &one) == S_OK && mt) {
                // The first media type of a pin decides its kind. With pins for video, audio and
                // two subtitles, the last gets index 1, the number ReadSubtitleTrack counts to.
                // This relies on the pins standing in the order of the file's streams.
                if (mt->majortype == MEDIATYPE_Subtitle || mt->majortype == MEDIATYPE_Text) {
                    if (pin.Get() == upstream)
                        index = n;
                    ++n;
                }
                DeleteMediaType(mt);
            }
        }
    }
    if (index < 0)
        return;
    QString error;
    SubtitleTrack track = ReadSubtitleTrack(path, index, &error);
    SetTrack(std::move(track), error, false);
}

HRESULT CSubtitleOverlay::ReceiveVideo(IMediaSample* sample)
{
    const CMediaType mt = m_pVideoIn->CurrentMediaType();
    const auto* vih = mt.FormatAs<VIDEOINFOHEADER>();
    BYTE* data = nullptr;
    REFERENCE_TIME a = 0, b = 0;
    if (vih && SUCCEEDED(sample->GetPointer(&data)) && data && SUCCEEDED(sample->GetTime(&a, &b))) {
        const int w = vih->bmiHeader.biWidth, h = std::abs(vih->bmiHeader.biHeight);
        // Draw writes w * h * 4 bytes, so a shorter sample is passed on without text. A positive
        // biHeight means that the rows are stored bottom-up.
        if (w > 0 && sample->GetActualDataLength() >= w * h * 4)
            Draw(data, w, h, vih->bmiHeader.biHeight > 0, m_pVideoIn->SegmentStart() + a);
    }
    // Delivered whether or not anything was drawn, so a subtitle problem never holds up the video.
    return m_pOut->Deliver(sample);
}

void CSubtitleOverlay::Draw(BYTE* data, int width, int height, bool bottomUp, REFERENCE_TIME at) const
{
    QStringList lines;
    SubtitleOverlayStyle style;
    {
        // Held while libass renders too, since AddCue may be adding events to the same track.
        std::lock_guard lk(m_cueMutex);
        style = m_style;
        // Styled cues are drawn by libass; when it draws nothing for showing cues (no renderer,
        // no usable font), they are drawn plainly instead.
        if (m_pAss && m_pAss->IsValid() && m_pAss->Render(data, width, height, width * 4, bottomUp, at) > 0)
            return;
        for (const SubtitleCue& c : m_cues)
            if (c.start <= at && at < c.stop && !c.text.isEmpty())
                lines << c.text;
    }
    if (lines.isEmpty() || width <= 0 || height <= 0)
        return;
    // The text is painted upright on a clear layer of its own and turned over at the end if the
    // picture is bottom-up.
    QImage text(width, height, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::transparent);
    {
        QPainter p(&text);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font;
        QColor fill(255, 255, 0);
        if (style.overrideFont) {
            font.setFamily(style.family);
            font.setPixelSize(std::max(1, style.pixelSize));
            font.setWeight(QFont::Weight(std::clamp(style.weight, 100, 900)));
            font.setItalic(style.italic);
            font.setUnderline(style.underline);
            font.setStrikeOut(style.strikeOut);
            // Red is in the low byte: 0x0000FFFF gives yellow.
            fill = QColor(int(style.color & 0xFF), int((style.color >> 8) & 0xFF), int((style.color >> 16) & 0xFF));
        } else {
            // A picture 480 rows high gets 40-pixel text; below 144 rows the size stays at 12.
            font.setPixelSize(std::max(12, height / 12));
            font.setBold(true);
        }
        p.setFont(font);
        // By default the text stands centred above the bottom edge; placed, its centre and the
        // foot of its last line are at the given percentages of the picture.
        const QRect box(width / 20, height / 2, width - width / 10, height / 2 - height / 20);
        // In a 720 x 480 picture the default centre is 359 and the foot 455; placed at 50 and 90
        // percent they are 360 and 432.
        const int centre = style.overridePlacement ? width * std::clamp(style.x, 0, 100) / 100 : box.center().x();
        const QFontMetrics fm(font);
        const int foot = style.overridePlacement ? height * std::clamp(style.y, 0, 100) / 100 : box.bottom();
        QPainterPath path;
        const QString all = lines.join(QLatin1Char('\n'));
        const QStringList rows = all.split(QLatin1Char('\n'));
        // The baseline of the first row, counted up from the foot. With foot 455, descent 8, line
        // spacing 48 and two rows, the baselines are 399 and 447, and the last descent ends at
        // 455.
        int y = foot - fm.descent() - (int(rows.size()) - 1) * fm.lineSpacing();
        for (const QString& row : rows) {
            // Each row is centred by its own width.
            const int x = centre - fm.horizontalAdvance(row) / 2;
            path.addText(x, y, font, row);
            y += fm.lineSpacing();
        }
        // An outline keeps the text readable on any picture.
        p.strokePath(path, QPen(Qt::black, 3));
        // Filled after the stroke, so the colour covers the inner half of the outline and the
        // letters keep their full shape.
        p.fillPath(path, fill);
    }
    // Wraps the sample's memory without a copy, so painting here changes the sample itself.
    QImage frame(data, width, height, width * 4, QImage::Format_RGB32);
    QPainter p(&frame);
    p.drawImage(0, 0, bottomUp ? text.mirrored(false, true) : text);
}
