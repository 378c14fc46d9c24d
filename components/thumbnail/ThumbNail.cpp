/*
 * Wraps the frame grabber in a reference-counted component with a flat function interface. Setters
 * only store values, closing the grabber when the file or stream changes; the file is opened by
 * the first ScreenShot or ahead of it by RestoreScreenShootGraph. ScreenShot grabs a picture,
 * packs it as pixels or JPEG, and keeps the buffer in a map until the caller frees it. One mutex
 * guards settings, grabber and buffers alike. The TN* functions forward to the instance and
 * tolerate a null one; the component must be registered before TNCreateNewInstance can find it.
 */
#include "ThumbNail.h"

#include <map>
#include <memory>
#include <mutex>

#include "FrameGrabber.h"
#include "core/ComponentFactory.h"
#include "core/ProgramVersion.h"

namespace {

class CQVLThumbNail final : public IQVLThumbNail {
public:
    // Both accepted ids lead to the same pointer, with a reference added for the caller. A refused
    // id sets *ppv to null, so no stale pointer is left behind.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IQVLThumbNail) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IQVLThumbNail*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }

    void SetSilentPathVars(const QString& profile, REFGUID kind, int32_t flag) override
    {
        std::lock_guard lock(m_mutex);
        m_profile = profile;
        m_kind = kind;
        m_silent = flag;
    }
    void SetFileName(const QString& path, int32_t fileType) override
    {
        std::lock_guard lock(m_mutex);
        m_path = path;
        m_fileType = fileType;
        // Closes even when the path is the same. The new file isn't touched here, so a bad path
        // shows up only at the next RestoreScreenShootGraph or ScreenShot.
        m_grabber.Close();
    }
    void SetIndexFileName(const QString& path) override
    {
        std::lock_guard lock(m_mutex);
        m_indexPath = path;  // the demultiplexer seeks by itself
    }
    void SetActiveVStream(int32_t stream) override
    {
        std::lock_guard lock(m_mutex);
        // Setting the same stream again keeps the open decoder, which spares a reopening.
        if (stream != m_stream)
            m_grabber.Close();
        m_stream = stream;
    }
    void SetOpenWithShareWriteMode(BOOL) override {}
    void SetNavigateToInterlacedFieldsAVC(int32_t on) override
    {
        std::lock_guard lock(m_mutex);
        m_fields = on;
    }
    void SetMode(int32_t mode) override
    {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
    }
    void UseInternalResize(BOOL on, int32_t width, int32_t height, BOOL keepAspect) override
    {
        // Negative sizes count as 0, the picture's own size, and switching off returns to the
        // defaults. The grabber stays open, as the size is passed with each grab.
        std::lock_guard lock(m_mutex);
        m_size = on ? thumbnail::GrabSize {std::max(0, width), std::max(0, height), keepAspect != 0}
                    : thumbnail::GrabSize {};
    }
    // Opens the file ahead of the first picture, and succeeds at once if it is already open. On
    // success why is empty, so storing it clears an older error.
    HRESULT RestoreScreenShootGraph() override
    {
        std::lock_guard lock(m_mutex);
        QString why;
        const bool ok = m_grabber.IsOpen() || m_grabber.Open(m_path, m_stream, &why);
        m_error = why;
        return ok ? S_OK : E_FAIL;
    }
    // Opens the file if needed, so it also works after a setter or DestroyScreenShootGraph has
    // closed it. The position is in 100-ns units from the file's start. On failure it returns
    // null, leaves the header alone and keeps the reason for LastError.
    uint8_t* ScreenShot(int64_t position, BITMAPINFOHEADER* header, uint32_t* byteCount) override
    {
        std::lock_guard lock(m_mutex);
        if (byteCount)
            *byteCount = 0;
        QString why;
        if (!m_grabber.IsOpen() && !m_grabber.Open(m_path, m_stream, &why)) {
            m_error = why;
            return nullptr;
        }
        // Only the key-frame mode takes the short way; JPEG mode decodes up to the exact frame, as
        // pixel mode does.
        const QImage image = m_grabber.Grab(position, m_mode == TN_MODE_KEYFRAME_ONLY, m_size, &why);
        if (image.isNull()) {
            m_error = why;
            return nullptr;
        }
        QByteArray bytes;
        if (m_mode == TN_MODE_JPEG) {
            bytes = thumbnail::CFrameGrabber::EncodeJpeg(image, &why);
        } else {
            // Rows top to bottom, 4 bytes a pixel, no padding.
            bytes.resize(qsizetype(image.width()) * image.height() * 4);
            // Copied row by row because an image's own row stride need not equal width * 4. A
            // 160x90 picture gives 57600 bytes.
            for (int y = 0; y < image.height(); ++y)
                memcpy(bytes.data() + qsizetype(y) * image.width() * 4, image.constScanLine(y), size_t(image.width()) * 4);
        }
        if (bytes.isEmpty()) {
            m_error = why;
            return nullptr;
        }
        if (header) {
            *header = BITMAPINFOHEADER();
            header->biWidth = image.width();
            header->biHeight = image.height();
            header->biPlanes = 1;
            header->biBitCount = 32;
            // The length of what is returned: in JPEG mode that of the file, not width * height *
            // 4.
            header->biSizeImage = static_cast<DWORD>(bytes.size());
        }
        auto buffer = std::make_unique<uint8_t[]>(size_t(bytes.size()));
        memcpy(buffer.get(), bytes.constData(), size_t(bytes.size()));
        // The address serves as both map key and return value, while ownership moves into the map;
        // moving the pointer doesn't move the bytes.
        uint8_t* raw = buffer.get();
        m_buffers.emplace(raw, std::move(buffer));
        if (byteCount)
            *byteCount = static_cast<uint32_t>(bytes.size());
        m_error.clear();
        return raw;
    }
    // Erasing the entry frees the memory. The address is only compared, not read, so null or an
    // already freed buffer finds no entry.
    void FreeImageBuffer(uint8_t* buffer) override
    {
        std::lock_guard lock(m_mutex);
        m_buffers.erase(buffer);  // a buffer not ours is left alone
    }
    // Settings and handed-out buffers survive; only the file and decoder go, and the next
    // ScreenShot opens them again.
    void DestroyScreenShootGraph() override
    {
        std::lock_guard lock(m_mutex);
        m_grabber.Close();
    }
    QString LastError() const override
    {
        // LastError is const, which is why the mutex is mutable. The text is returned as a copy,
        // so it stays valid after the lock is gone.
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    // Private, so that outside code can end the object only through Release; the friend
    // declaration lets the reference counter delete it.
    ~CQVLThumbNail() override = default;
    friend class ::CRefCounted;

    CRefCounted m_ref;
    mutable std::mutex m_mutex;  // guards everything below: one caller at a time
    QString m_profile, m_path, m_indexPath, m_error;
    GUID m_kind {};
    int32_t m_silent = 0, m_fileType = 0, m_stream = 0, m_fields = 0, m_mode = TN_MODE_PIXELS;
    thumbnail::GrabSize m_size;
    // Made without a cancel flag, so a grab can't be interrupted, and other calls on this instance
    // wait for it to finish.
    thumbnail::CFrameGrabber m_grabber;
    // Keyed by the address given to the caller. Buffers not freed by then go with the object.
    std::map<uint8_t*, std::unique_ptr<uint8_t[]>> m_buffers;
};

} // namespace

bool RegisterThumbNailComponent()
{
    return RegisterComponentFactory(CLSID_QVLThumbNail, QStringLiteral("QVL_ThumbNail.dll"),
                                    QStringLiteral("Quorvelan Thumbnail Library"), ProgramFileVersion(),
                                    []() -> IUnknown* { return static_cast<IQVLThumbNail*>(new CQVLThumbNail()); });
}

// Any failure in the factory gives null, which the other TN* functions accept. A caller ends its
// use of an instance with TNReleaseInstance.
TNInstance TNCreateNewInstance()
{
    IQVLThumbNail* instance = nullptr;
    CComponentRequest request;
    request.Init(GUID_QVLComponents, CLSID_QVLThumbNail, IID_IQVLThumbNail);
    CComponentResult result(&instance);
    return SUCCEEDED(CreateComponentObject(request, result)) ? instance : nullptr;
}

void TNSetSilentPathVars(TNInstance i, const QString& profile, GUID kind, int32_t flag)
{
    if (i)
        i->SetSilentPathVars(profile, kind, flag);
}
void TNSetFileName(TNInstance i, const QString& path, int32_t fileType)
{
    if (i)
        i->SetFileName(path, fileType);
}
void TNSetIndexFileName(TNInstance i, const QString& path)
{
    if (i)
        i->SetIndexFileName(path);
}
void TNSetActiveVStream(TNInstance i, int32_t stream)
{
    if (i)
        i->SetActiveVStream(stream);
}
void TNSetOpenWithShareWriteMode(TNInstance i, BOOL on)
{
    if (i)
        i->SetOpenWithShareWriteMode(on);
}
void TNSetNavigateToInterlacedFieldsAVC(TNInstance i, int32_t on)
{
    if (i)
        i->SetNavigateToInterlacedFieldsAVC(on);
}
void TNSetMode(TNInstance i, int32_t mode)
{
    if (i)
        i->SetMode(mode);
}
void TNUseInternalResize(TNInstance i, BOOL on, int32_t width, int32_t height, BOOL keepAspect)
{
    if (i)
        i->UseInternalResize(on, width, height, keepAspect);
}
HRESULT TNRestoreScreenShootGraph(TNInstance i) { return i ? i->RestoreScreenShootGraph() : E_POINTER; }
// With a null instance neither the header nor byteCount is written.
uint8_t* TNScreenShot(TNInstance i, int64_t position, BITMAPINFOHEADER* header, uint32_t* byteCount)
{
    return i ? i->ScreenShot(position, header, byteCount) : nullptr;
}
void TNFreeImageBuffer(TNInstance i, uint8_t* buffer)
{
    if (i)
        i->FreeImageBuffer(buffer);
}
void TNDestroyScreenShootGraph(TNInstance i)
{
    if (i)
        i->DestroyScreenShootGraph();
}
// The last release also frees the buffers not yet given back, so their pointers must not be used
// afterwards.
void TNReleaseInstance(TNInstance i)
{
    if (i)
        i->Release();
}
