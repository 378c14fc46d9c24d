/*
 * Drives the creation of a windowed control from a component class id against small fake
 * components. Each case registers a factory under the slider's class id, fills a request with that
 * id and calls CreateComponentControl, which hands the created window to a CComponentControlWnd.
 * The tests then look at the widget, at the path left in g_ControlModulePath and at the log. The
 * registrations and both globals belong to the process, so a case has to set up what it relies on
 * and take it down again.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <vector>

#include "app/AppGlobals.h"
#include "app/ComponentControl.h"
#include "core/Logger.h"
#include "platform/win/Wnd.h"

namespace {

// The timeline slider's class id.
constexpr CLSID CLSID_TestSlider = {0xA086E273, 0x774B, 0x4C18, {0x91, 0xDE, 0x80, 0xAB, 0xA5, 0x0F, 0x44, 0x6E}};

// Answers for both IUnknown and IComponentControl, so it passes as a control. With givesWindow
// false it still does, but CreateControlWindow returns null, which reaches the failure that comes
// after the object itself was made.
class CTestControl : public IComponentControl {
public:
    explicit CTestControl(bool givesWindow = true) : m_bGivesWindow(givesWindow) {}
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
    QWidget* CreateControlWindow(QWidget* parent) override { return m_bGivesWindow ? new CWnd(parent) : nullptr; }

private:
    CRefCounted m_ref;
    bool m_bGivesWindow;
};

// An object that is not a control.
class CPlainObject : public IUnknown {
public:
    // Knows IUnknown alone. A request for the control interface sets the result to null and
    // returns E_NOINTERFACE, and the reference is added only when a pointer is handed out.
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
    // Clearing on both sides keeps a registration from leaking in from an earlier test or out of
    // one that an ASSERT ended early.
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
    // Declared after the parent, so it is destroyed first, while the parent widget still exists.
    CComponentControlWnd control;
    ASSERT_EQ(CreateComponentControl(request, control, 1172, &parent, 0x50000000), S_OK);
    ASSERT_TRUE(control.IsCreated());
    EXPECT_EQ(control.GetWindow()->parentWidget(), &parent);
    EXPECT_EQ(control.GetWindow()->property(kControlIdProperty).toInt(), 1172);
    EXPECT_EQ(control.GetDlgCtrlID(), 1172);
    // An ASSERT, because the next line dereferences the result of the same cast.
    ASSERT_NE(qobject_cast<CWnd*>(control.GetWindow()), nullptr);
    EXPECT_EQ(qobject_cast<CWnd*>(control.GetWindow())->GetDlgCtrlID(), 1172);
    // Asks isHidden and not isVisible: the parent is never shown, so isVisible would be false for
    // any child, whatever its style.
    EXPECT_FALSE(control.GetWindow()->isHidden());
    EXPECT_EQ(control.GetWindow()->geometry(), QRect(10, 10, 190, 190));
    EXPECT_NE(control.GetControlUnknown(), nullptr);
    EXPECT_EQ(g_ControlModulePath, QStringLiteral("QVL_OCXSlider.ocx"));

    CComponentControlWnd hidden;
    // The style differs from the first one in the bit 0x10000000 alone. With it the window comes
    // up shown, without it the window is created but hidden.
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
    // SetUp left the class id without a factory, so nothing can be created. The parent must end up
    // without children, which shows that no half-made widget stays behind.
    EXPECT_EQ(CreateComponentControl(request, control, 1172, &parent, 0x50000000), E_FAIL);
    EXPECT_FALSE(control.IsCreated());
    EXPECT_TRUE(parent.children().isEmpty());

    ASSERT_TRUE(RegisterComponentFactory(CLSID_TestSlider, QString(), QString(), QString(),
                                         [] { return static_cast<IUnknown*>(new CPlainObject); }));
    EXPECT_EQ(CreateComponentControl(request, control, 1172, &parent, 0x50000000), E_FAIL);
    EXPECT_FALSE(control.IsCreated());
}

// One way to reach the control: what is registered, whether the control yields a window, and the
// result, path and log entry that follow.
struct ModuleRouteRow {
    const char* label;
    const char* registeredModule;  // "" for the table's module beside the program
    bool givesWindow;
    HRESULT expected;
    const char* modulePath;  // g_ControlModulePath afterwards
    bool logsFailure;
};

TEST_F(ComponentControl, TakesTheModuleFirstThenTheRegistrationAndLogsAControlWithoutWindow)
{
    const std::vector<ModuleRouteRow> rows = {
        {"module beside the program", "", true, S_OK, "QVL_OCXSlider.ocx", false},
        {"module missing: from the registration", "Elsewhere.ocx", true, S_OK, "untouched", false},
        {"the control gives no window", "", false, E_FAIL, "QVL_OCXSlider.ocx", true},
    };
    for (const ModuleRouteRow& row : rows) {
        SCOPED_TRACE(row.label);
        // SetUp runs once for the whole test and not per row, so the previous row's factory has to
        // be removed here.
        UnregisterComponentFactory(CLSID_TestSlider);
        // Copied into a local so that the factory captures a plain bool and holds no reference to
        // the row.
        const bool window = row.givesWindow;
        ASSERT_TRUE(RegisterComponentFactory(CLSID_TestSlider, QString::fromLatin1(row.registeredModule), QString(),
                                             QString(), [window] { return static_cast<IUnknown*>(new CTestControl(window)); }));
        QTemporaryDir logs;
        g_Logger.m_bEnabled = TRUE;
        ASSERT_TRUE(CLogger::OpenLogFile(logs.path(), QStringLiteral("test"), g_Logger, true));
        // A marker: if it is still there after the call, the control came by the route that does
        // not set the path.
        g_ControlModulePath = QStringLiteral("untouched");
        QWidget parent;
        CComponentRequest request;
        request.Init(GUID_ProductComponents, CLSID_TestSlider, IID_IUnknown);
        CComponentControlWnd control;
        EXPECT_EQ(CreateComponentControl(request, control, 1172, &parent, 0x50000000), row.expected);
        EXPECT_EQ(control.IsCreated(), row.expected == S_OK);
        // Compares only what follows the last slash, so the program's folder does not matter. A
        // text without a slash, such as the marker, is compared whole.
        EXPECT_EQ(g_ControlModulePath.section(QLatin1Char('/'), -1), QString::fromLatin1(row.modulePath));
        g_Logger.CloseLog();
        g_Logger.m_bEnabled = FALSE;
        QFile log(logs.filePath(QStringLiteral("test.log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        // Checks both directions: the failure line must be there in the last row and must be
        // absent in the two that succeed.
        EXPECT_EQ(log.readAll().contains("COCXHelper::Create pOCXObject->CreateControl FAILED\r\n"), row.logsFailure);
    }
}

TEST(ComponentServerPath, NamesTheRegisteredModuleOrTheRegistryError)
{
    UnregisterComponentFactory(CLSID_TestSlider);
    // Starts with old text to show that a failed lookup empties the result instead of leaving it
    // as it was.
    QString path = QStringLiteral("stale");
    EXPECT_EQ(GetComponentServerPath(CLSID_TestSlider, &path), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(path.isEmpty());
    ASSERT_TRUE(RegisterComponentFactory(CLSID_TestSlider, QString(), QString(), QString(),
                                         [] { return static_cast<IUnknown*>(new CTestControl); }));
    EXPECT_EQ(GetComponentServerPath(CLSID_TestSlider, &path), 0);
    EXPECT_TRUE(path.endsWith(QLatin1String("/QVL_OCXSlider.ocx"))) << path.toStdString();
    EXPECT_EQ(GetInprocServerPath(CLSID_TestSlider, QString()), path) << "the server path stands in for the components key";
    UnregisterComponentFactory(CLSID_TestSlider);
}

} // namespace
