#include <gtest/gtest.h>

#include <QWidget>

#include "app/AppGlobals.h"
#include "app/ComponentControl.h"
#include "platform/win/Wnd.h"

namespace {

// The timeline slider's class id.
constexpr CLSID CLSID_TestSlider = {0xA086E273, 0x774B, 0x4C18, {0x91, 0xDE, 0x80, 0xAB, 0xA5, 0x0F, 0x44, 0x6E}};

class CTestControl : public IComponentControl {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IComponentControl) {
            *ppv = static_cast<IComponentControl*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }
    // A window of the message layer, as the slider's widget is.
    QWidget* CreateControlWindow(QWidget* parent) override { return new CWnd(parent); }

private:
    CRefCounted m_ref;
};

// An object that is not a control.
class CPlainObject : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IUnknown ? this : nullptr;
        if (*ppv)
            AddRef();
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }

private:
    CRefCounted m_ref;
};

class ComponentControl : public ::testing::Test {
protected:
    void SetUp() override { UnregisterComponentFactory(CLSID_TestSlider); }
    void TearDown() override { UnregisterComponentFactory(CLSID_TestSlider); }
};

TEST_F(ComponentControl, CreatesChildWithIdAndStyle)
{
    ASSERT_TRUE(RegisterComponentFactory(CLSID_TestSlider, QString(), QStringLiteral("Slider"), QStringLiteral("1.0.0.0"),
                                         [] { return static_cast<IUnknown*>(new CTestControl); }));
    QWidget parent;
    CComponentRequest request;
    request.Init(GUID_ProductComponents, CLSID_TestSlider, IID_IUnknown);
    CComponentControlWnd control;
    ASSERT_EQ(CreateComponentControl(request, control, 1172, &parent, 0x50000000), S_OK);
    ASSERT_TRUE(control.IsCreated());
    EXPECT_EQ(control.GetWindow()->parentWidget(), &parent);
    EXPECT_EQ(control.GetWindow()->property(kControlIdProperty).toInt(), 1172);
    EXPECT_EQ(control.GetDlgCtrlID(), 1172);
    ASSERT_NE(qobject_cast<CWnd*>(control.GetWindow()), nullptr);
    EXPECT_EQ(qobject_cast<CWnd*>(control.GetWindow())->GetDlgCtrlID(), 1172);
    EXPECT_FALSE(control.GetWindow()->isHidden());
    EXPECT_EQ(control.GetWindow()->geometry(), QRect(10, 10, 190, 190));
    EXPECT_NE(control.GetControlUnknown(), nullptr);
    EXPECT_EQ(g_ControlModulePath, QStringLiteral("QVL_OCXSlider.ocx"));

    CComponentControlWnd hidden;
    ASSERT_EQ(CreateComponentControl(request, hidden, 7, &parent, 0x40000000), S_OK);
    EXPECT_TRUE(hidden.GetWindow()->isHidden());
    hidden.DestroyWindow();
    EXPECT_FALSE(hidden.IsCreated());
}

TEST_F(ComponentControl, MissingOrNonControlComponentFails)
{
    QWidget parent;
    CComponentRequest request;
    request.Init(GUID_ProductComponents, CLSID_TestSlider, IID_IUnknown);
    CComponentControlWnd control;
    EXPECT_EQ(CreateComponentControl(request, control, 1172, &parent, 0x50000000), E_FAIL);
    EXPECT_FALSE(control.IsCreated());
    EXPECT_TRUE(parent.children().isEmpty());

    ASSERT_TRUE(RegisterComponentFactory(CLSID_TestSlider, QString(), QString(), QString(),
                                         [] { return static_cast<IUnknown*>(new CPlainObject); }));
    EXPECT_EQ(CreateComponentControl(request, control, 1172, &parent, 0x50000000), E_FAIL);
    EXPECT_FALSE(control.IsCreated());
}

} // namespace
