/*
 * Checks the COM groundwork: ids to and from text, Win32 errors folded into HRESULTs, reference
 * counting through ComPtr, and who owns the strings in CVariant and BSTR. The tests share no
 * state. Counted is their one helper, an object that reports its own destruction through an int
 * owned by the test, so a leaked reference shows as a count of 0.
 */
#include <gtest/gtest.h>

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace {

TEST(Guid, ParseAndFormatRoundTrip)
{
    const char* text = "{4E14FE1B-BE4E-4B6A-A21D-0A3C8C1D3D10}";
    const auto g = GuidFromString(std::string_view(text));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Data1, 0x4E14FE1Bu);
    EXPECT_EQ(g->Data2, 0xBE4E);
    EXPECT_EQ(g->Data4[7], 0x10);
    EXPECT_EQ(GuidToString(*g), QString::fromLatin1(text));
    // Lower case and missing braces parse to the same id.
    EXPECT_EQ(GuidFromString(QStringLiteral("4e14fe1b-be4e-4b6a-a21d-0a3c8c1d3d10")), g);
}

TEST(Guid, RejectsMalformed)
{
    // Besides the empty forms: a digit too few, a digit that is not hexadecimal, a wrong separator
    // and the wrong kind of bracket.
    for (const char* bad : {"", "{}", "{4E14FE1B-BE4E-4B6A-A21D-0A3C8C1D3D1}", "{4E14FE1B-BE4E-4B6A-A21D-0A3C8C1D3D1X}",
                            "{4E14FE1BXBE4E-4B6A-A21D-0A3C8C1D3D10}", "(4E14FE1B-BE4E-4B6A-A21D-0A3C8C1D3D10)"})
        EXPECT_FALSE(GuidFromString(std::string_view(bad))) << bad;
}

TEST(HResult, Win32Folding)
{
    // The failure bit, facility 7 and the code 112 (0x70) make 0x80070070. Success has to stay 0
    // and not become 0x80070000.
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_DISK_FULL)), 0x80070070u);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

class Counted : public IUnknown {
public:
    explicit Counted(int* deleted) : m_deleted(deleted) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown) { *ppv = this; AddRef(); return S_OK; }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }
    ~Counted() override { ++*m_deleted; }

private:
    CRefCounted m_ref;
    int* m_deleted;
};

TEST(ComPtr, ReleasesExactlyOnce)
{
    int deleted = 0;
    {
        // Attach takes over the reference the new object is born with. Adding another would keep
        // deleted at 0 after the block.
        auto p = ComPtr<Counted>::Attach(new Counted(&deleted));
        ComPtr<Counted> copy = p;
        ComPtr<IUnknown> unk;
        EXPECT_EQ(p.As(IID_IUnknown, unk), S_OK);
        ComPtr<IUnknown> none;
        EXPECT_EQ(p.As(GUID {1, 2, 3, {}}, none), E_NOINTERFACE);
        EXPECT_FALSE(none);
        ComPtr<Counted> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(Variant, CopyDuplicatesStringsAndKeepsPointers)
{
    struct Record { int a; } rec {42};
    CVariant s(QStringLiteral("C:\\media\\clip.avi"));
    CVariant copy = s;
    ASSERT_EQ(copy.vt, VT_BSTR);
    // Each variant frees its own string, so a shared pointer would be freed twice.
    EXPECT_NE(copy.bstrVal, s.bstrVal);
    EXPECT_EQ(copy.AsString(), QStringLiteral("C:\\media\\clip.avi"));

    CVariant ref = CVariant::FromPointer(&rec);
    CVariant refCopy = ref;
    EXPECT_EQ(refCopy.AsPointer<Record>(), &rec);
    EXPECT_EQ(CVariant(LONG(5)).AsPointer<Record>(), nullptr);

    // The value needs 37 bits; a copy that kept only 32 would give 0x3456789A.
    CVariant big = CVariant::FromI8(0x123456789ALL);
    EXPECT_EQ(CVariant(big).llVal, 0x123456789ALL);
}

TEST(BStr, LengthPrefixAndEmbeddedNulls)
{
    const char16_t raw[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(raw, 3);
    // The length comes from the prefix, so the null in the middle does not end the string at 1.
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(QStringFromBStr(s).size(), 3);
    SysFreeString(s);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_TRUE(QStringFromBStr(nullptr).isEmpty());
}

} // namespace
