#pragma once
#include <atomic>
#include <utility>

#include "Guid.h"
#include "HResult.h"

// IUnknown's interface id.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Reference count for an object implementing one or more interfaces; the object deletes itself
// when the count reaches zero.
class CRefCounted {
public:
    ULONG AddRefImpl() { return ++m_cRef; }
    template <class Self>
    ULONG ReleaseImpl(Self* self)
    {
        const ULONG left = --m_cRef;
        if (left == 0)
            delete self;
        return left;
    }
    ULONG RefCount() const { return m_cRef.load(); }

private:
    std::atomic<ULONG> m_cRef {1};
};

// QueryInterface of an object that is IUnknown and one interface I, whose id is iid.
template <class I, class Self>
HRESULT QueryOneInterface(Self* self, REFIID riid, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == iid) {
        *ppv = static_cast<I*>(self);
        self->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Owning pointer to a COM interface: AddRef on copy, Release on reset.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference of p (as CComPtr does).
    ComPtr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o)
    {
        if (this != &o) {
            ComPtr tmp(o);
            Swap(tmp);
        }
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        if (this != &o) {
            Reset();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    ComPtr& operator=(T* p)
    {
        ComPtr tmp(p);
        Swap(tmp);
        return *this;
    }

    // Adopts a reference the caller already owns.
    static ComPtr Attach(T* p)
    {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    void Swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out-parameters: releases what is held first.
    T** GetAddressOf()
    {
        Reset();
        return &m_p;
    }
    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>& out) const
    {
        if (!m_p)
            return E_POINTER;
        U* p = nullptr;
        const HRESULT hr = m_p->QueryInterface(iid, reinterpret_cast<void**>(&p));
        out = ComPtr<U>::Attach(SUCCEEDED(hr) ? p : nullptr);
        return hr;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};
