/*
 * Checks how components are registered under a class id, created through a request and described
 * by module path, product name and version. A small reference-counted object reports its lifetime
 * to a counter in the fixture, which shows whether a creation leaks or hands over exactly one
 * reference. The table of cases runs one creation per row, by kind or by module name, and the
 * remaining tests query the registration data directly. Registrations outlive a single test, so
 * the fixture clears them before and after each one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "core/ComponentFactory.h"

namespace {

// {9D9BF96C-8E7A-41FC-ABB1-CCC9CEF493E9}
constexpr IID IID_ITestTrimmer = {0x9D9BF96C, 0x8E7A, 0x41FC, {0xAB, 0xB1, 0xCC, 0xC9, 0xCE, 0xF4, 0x93, 0xE9}};
// The editing engine's class id: a row of the class-id table.
constexpr CLSID CLSID_TableComponent = {0xB61C3708, 0xCAA8, 0x48CA, {0x9D, 0x9C, 0x68, 0x2D, 0x0A, 0x5A, 0x38, 0x52}};
// Not in the table.
constexpr CLSID CLSID_OffTable = {0x0A1B2C3D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// Raises the caller's counter when built and lowers it when destroyed, so the counter equals the
// number of live objects. The pointer is kept, so the counter must outlive the object.
class CTestObject : public IUnknown {
public:
    explicit CTestObject(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CTestObject() override { --*m_alive; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Both interfaces share one pointer, and the reference is added on the caller's behalf. A
        // refused interface clears the output, so the caller is not left with a stale pointer.
        if (riid == IID_IUnknown || riid == IID_ITestTrimmer) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }

private:
    CRefCounted m_ref;
    int* m_alive;
};

class ComponentFactory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An earlier registration blocks a later one for the same class id, so a leftover from
        // another test would make Register fail. Removing an id that is not registered is fine
        // here, and the result is ignored.
        for (const CLSID& c : {CLSID_TableComponent, CLSID_OffTable})
            UnregisterComponentFactory(c);
    }
    void TearDown() override { SetUp(); }
    bool Register(REFCLSID clsid, const QString& module)
    {
        // The factory lambda captures the fixture, so the registration must be gone before the
        // fixture is destroyed; TearDown sees to that.
        return RegisterComponentFactory(clsid, module, QStringLiteral("Test Product"), QStringLiteral("1.2.3.4"),
                                        [this] { return new CTestObject(&m_alive); });
    }
    int m_alive = 0;
};

// One creation request together with the registrations that exist when it is made. The kind
// matters only when moduleName is null, because the named route does not pass it on.
struct FactoryCase {
    const char* name;
    bool registerTable;     // the table's class id has a component
    bool registerOffTable;  // the off-table class id has a component, module "Custom.ax"
    CLSID clsid;
    GUID kind;
    const char* moduleName; // InitWithDll when not null
    IID iid;
    HRESULT expected;
    const char* expectedModule; // file name in the result's module path; "" for none
};

class ComponentFactoryRoutes : public ComponentFactory, public ::testing::WithParamInterface<FactoryCase> {};

TEST_P(ComponentFactoryRoutes, CreatesOrReportsMissing)
{
    const FactoryCase& c = GetParam();
    if (c.registerTable) {
        // No module name is given here, yet the cases expect QVL_EditEngine.dll: for this class id
        // the name comes from the class-id table.
        ASSERT_TRUE(Register(CLSID_TableComponent, QString()));
    }
    if (c.registerOffTable) {
        ASSERT_TRUE(Register(CLSID_OffTable, QStringLiteral("Custom.ax")));
    }

    CComponentRequest request;
    // Only a null pointer selects the route by kind. An empty string still goes through
    // InitWithDll, which the row EmptyNameGoesToActivation relies on.
    if (c.moduleName)
        request.InitWithDll(QString::fromLatin1(c.moduleName), c.clsid, c.iid);
    else
        request.Init(c.kind, c.clsid, c.iid);
    // Starts as a non-null dummy, so the null check in the failure branch proves that the call
    // itself cleared the pointer. It must not be dereferenced before the call has succeeded.
    IUnknown* p = reinterpret_cast<IUnknown*>(0x1);
    CComponentResult result(&p);
    EXPECT_EQ(CreateComponentObject(request, result), c.expected);
    if (SUCCEEDED(c.expected)) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m_alive, 1);
        // The added slash makes the whole file name count, so a module called MyCustom.ax would
        // not pass for Custom.ax. The spelling is the registered one: a request for custom.AX
        // reports Custom.ax.
        EXPECT_TRUE(result.m_strModulePath.endsWith(QLatin1Char('/') + QString::fromLatin1(c.expectedModule)))
            << result.m_strModulePath.toStdString();
        EXPECT_TRUE(QFileInfo(result.m_strModulePath).isAbsolute());
        EXPECT_EQ(result.m_strProductName, QStringLiteral("Test Product"));
        EXPECT_EQ(result.m_strFileVersion, QStringLiteral("1.2.3.4"));
        // The caller owns a single reference, so this one Release has to bring the counter from 1
        // back to 0.
        p->Release();
        EXPECT_EQ(m_alive, 0);
    } else {
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(m_alive, 0) << "a failed creation must not leak the object";
        EXPECT_TRUE(result.m_strModulePath.isEmpty());
        EXPECT_TRUE(result.m_strFileVersion.isEmpty());
    }
}

const IID IID_Other = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};

// WrongInterface is the case where the class is found but the interface is refused, so an object
// built on the way has to be destroyed again. OtherNameStillActivates asks for Other.ax and gets
// the component from Custom.ax, so a differing name does not stop the creation.
INSTANTIATE_TEST_SUITE_P(
    Routes, ComponentFactoryRoutes,
    ::testing::Values(
        FactoryCase {"TableHitNoKind", true, false, CLSID_TableComponent, GUID_NULL, nullptr, IID_ITestTrimmer, S_OK,
                     "QVL_EditEngine.dll"},
        FactoryCase {"TableHitProductKind", true, false, CLSID_TableComponent, GUID_ProductComponents, nullptr,
                     IID_ITestTrimmer, S_OK, "QVL_EditEngine.dll"},
        FactoryCase {"TableComponentMissing", false, false, CLSID_TableComponent, GUID_NULL, nullptr,
                     IID_ITestTrimmer, REGDB_E_CLASSNOTREG, ""},
        FactoryCase {"TableComponentMissingProductKind", false, false, CLSID_TableComponent, GUID_ProductComponents,
                     nullptr, IID_ITestTrimmer, REGDB_E_CLASSNOTREG, ""},
        FactoryCase {"WrongInterface", true, false, CLSID_TableComponent, GUID_NULL, nullptr, IID_Other,
                     E_NOINTERFACE, ""},
        FactoryCase {"NamedModule", false, true, CLSID_OffTable, GUID_NULL, "/opt/elsewhere/custom.AX",
                     IID_ITestTrimmer, S_OK, "Custom.ax"},
        FactoryCase {"NamedWindowsPath", false, true, CLSID_OffTable, GUID_NULL, "C:\\Program Files\\Custom.ax",
                     IID_ITestTrimmer, S_OK, "Custom.ax"},
        FactoryCase {"EmptyNameGoesToActivation", false, true, CLSID_OffTable, GUID_NULL, "", IID_ITestTrimmer,
                     S_OK, "Custom.ax"},
        FactoryCase {"OtherNameStillActivates", false, true, CLSID_OffTable, GUID_NULL, "Other.ax",
                     IID_ITestTrimmer, S_OK, "Custom.ax"},
        FactoryCase {"OffTableMissing", false, false, CLSID_OffTable, GUID_NULL, "Custom.ax", IID_ITestTrimmer,
                     REGDB_E_CLASSNOTREG, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComponentFactory, RegistrationIsFirstWinsAndRemovable)
{
    EXPECT_TRUE(Register(CLSID_OffTable, QStringLiteral("A.ax")));
    EXPECT_FALSE(Register(CLSID_OffTable, QStringLiteral("B.ax")));
    EXPECT_FALSE(RegisterComponentFactory(CLSID_OffTable, {}, {}, {}, nullptr));
    // The path still names A.ax, which shows that the refused second registration changed nothing.
    EXPECT_TRUE(GetRegisteredServerPath(CLSID_OffTable).endsWith(QStringLiteral("/A.ax")));
    EXPECT_TRUE(UnregisterComponentFactory(CLSID_OffTable));
    EXPECT_FALSE(IsComponentRegistered(CLSID_OffTable));
    EXPECT_TRUE(GetRegisteredServerPath(CLSID_OffTable).isEmpty());
}

TEST_F(ComponentFactory, ReportsKeyPathsAndVersions)
{
    ASSERT_TRUE(Register(CLSID_TableComponent, QString()));
    const QString key = GetComponentsKeyPath(GUID_ProductComponents);
    EXPECT_EQ(key, QStringLiteral("CLSID\\{1110034E-9D23-4EB6-B637-022140478491}\\Components"));
    // With the second argument set, the same kind yields no path, and neither does an id that is
    // not a component kind.
    EXPECT_TRUE(GetComponentsKeyPath(GUID_ProductComponents, true).isEmpty());
    EXPECT_TRUE(GetComponentsKeyPath(CLSID_OffTable).isEmpty());

    const QString path = GetComponentsPath(key, CLSID_TableComponent);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/QVL_EditEngine.dll")));
    // A trailing backslash on the key makes no difference, but the key has to reach down to
    // Components: the next check cuts that part off and gets an empty path.
    EXPECT_EQ(GetComponentsPath(key + QStringLiteral("\\"), CLSID_TableComponent), path);
    EXPECT_TRUE(GetComponentsPath(QStringLiteral("CLSID\\{1110034E-9D23-4EB6-B637-022140478491}"), CLSID_TableComponent).isEmpty());
    EXPECT_TRUE(GetComponentsPath(key, CLSID_OffTable).isEmpty());

    // Version and product are looked up by the full path. The last check uses the same file name
    // in another folder and finds nothing.
    EXPECT_EQ(GetModuleFileVersion(path), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(GetComponentProductName(path), QStringLiteral("Test Product"));
    EXPECT_EQ(GetComponentFileVersionByClsid(CLSID_TableComponent, QString()), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(GetInprocServerPath(CLSID_TableComponent, QString()), path);
    EXPECT_TRUE(GetModuleFileVersion(QStringLiteral("/nowhere/QVL_EditEngine.dll")).isEmpty());
}

TEST(ComponentTable, NamesModulesOfKnownClassIds)
{
    // The second row is written in lower case, so the text form of a class id is read without
    // regard to the case of its hex digits.
    struct Row { const char* clsid; const char* module; };
    for (const Row& r : {Row {"{A086E273-774B-4C18-91DE-80ABA50F446E}", "QVL_OCXSlider.ocx"},
                         Row {"{7e46f4c0-aa90-4d84-8548-e11bce264834}", "QVL_FileSourceAsync.ax"},
                         Row {"{3C46A1D3-C35A-48C0-95AD-A1C7143F124B}", "ElMIxReader.dll"}})
        EXPECT_EQ(GetComponentDllName(ClsidFromText(QString::fromLatin1(r.clsid))), QString::fromLatin1(r.module));
    EXPECT_FALSE(GetComponentDllName(CLSID_OffTable));
    // Text that cannot be parsed gives GUID_NULL instead of an error.
    EXPECT_EQ(ClsidFromText(QStringLiteral("not a guid")), GUID_NULL);
}

} // namespace
