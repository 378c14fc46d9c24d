/*
 * Checks that the media graph's classes can be created through the program's component factory,
 * and that the filters in a graph are described as lines of text. The activation hook and the
 * registered factories are shared by the whole process: SetUp installs the hook, and TearDown
 * removes it together with the factory that the second test registers.
 */
#include <gtest/gtest.h>

#include "app/MediaGraphComponents.h"
#include "core/ComponentFactory.h"
#include "media/DSUtils.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/DShowGuids.h"

namespace {

class MediaGraphComponents : public ::testing::Test {
protected:
    void SetUp() override { UseMediaGraphForComponentActivation(); }
    void TearDown() override
    {
        SetComponentActivation(nullptr);
        // Runs after both tests, although only the second registers this class, so that a factory
        // left behind cannot answer the other test's request.
        UnregisterComponentFactory(CLSID_NullRenderer);
    }
};

TEST_F(MediaGraphComponents, GraphClassesComeThroughOrdinaryActivation)
{
    CComponentRequest request;
    request.Init(GUID_NULL, CLSID_NullRenderer, IID_IBaseFilter);
    IBaseFilter* filter = nullptr;
    // The result keeps the address of filter, so each later request through it writes to the same
    // pointer.
    CComponentResult result(&filter);
    ASSERT_EQ(CreateComponentObject(request, result), S_OK);
    ASSERT_NE(filter, nullptr);
    CLSID id {};
    filter->GetClassID(&id);
    EXPECT_EQ(id, CLSID_NullRenderer);
    // The object came from the activation hook and not from a component with a file of its own, so
    // there is no module path.
    EXPECT_TRUE(result.m_strModulePath.isEmpty());
    // Released before the next request, which overwrites the pointer and would lose this
    // reference.
    filter->Release();

    const CLSID unknown = *GuidFromString(std::string_view("{00000000-1111-2222-3333-444444444444}"));
    request.Init(GUID_ProductComponents, unknown, IID_IBaseFilter);
    EXPECT_EQ(CreateComponentObject(request, result), REGDB_E_CLASSNOTREG);
    // A failed request must clear the pointer, which still held the address of the released
    // filter.
    EXPECT_EQ(filter, nullptr);

    // Without the graph's activation the same class reads as missing.
    SetComponentActivation(nullptr);
    request.Init(GUID_NULL, CLSID_NullRenderer, IID_IBaseFilter);
    EXPECT_EQ(CreateComponentObject(request, result), REGDB_E_CLASSNOTREG);
}

TEST_F(MediaGraphComponents, DescribesEveryFilterOfTheGraph)
{
    EXPECT_EQ(DescribeGraphFilters(nullptr, QString()), QString());

    IGraphBuilder* rawGraph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, reinterpret_cast<void**>(&rawGraph)), S_OK);
    // Attach takes over the reference that CoCreateInstance returned without adding another, so
    // the graph is released exactly once.
    const auto graph = ComPtr<IGraphBuilder>::Attach(rawGraph);
    EXPECT_EQ(DescribeGraphFilters(graph.Get(), QString()), QString());

    IBaseFilter* rawFilter = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void**>(&rawFilter)), S_OK);
    const auto filter = ComPtr<IBaseFilter>::Attach(rawFilter);
    ASSERT_EQ(graph->AddFilter(filter.Get(), u"Null Out"), S_OK);

    // A class no component names: the program's own filter, from the program's file.
    const QString clsid = GuidToString(CLSID_NullRenderer);
    const QString own = DescribeGraphFilters(graph.Get(), QString());
    // The fields are name, class id, version and module path. With no component named, the version
    // stays empty, which leaves two spaces between the bars.
    EXPECT_TRUE(own.startsWith(QStringLiteral("Null Out | ") + clsid + QStringLiteral(" |  | /"))) << own.toStdString();
    EXPECT_TRUE(own.endsWith(QStringLiteral("\r\n")) && own.count(QStringLiteral("\r\n")) == 1) << own.toStdString();

    // A class a built-in component provides: its version and module path.
    ASSERT_TRUE(RegisterComponentFactory(CLSID_NullRenderer, QStringLiteral("QVL_Null.ax"), QStringLiteral("P"),
                                         QStringLiteral("2.0.0.1"), [] { return static_cast<IUnknown*>(nullptr); }));
    // The factory registered above yields no object, which does no harm here: the filter is
    // already in the graph, and just the registered version and file name show up in its line.
    const QString line = DescribeGraphFilters(graph.Get(), GetComponentsKeyPath(GUID_ProductComponents));
    EXPECT_TRUE(line.startsWith(QStringLiteral("Null Out | ") + clsid + QStringLiteral(" | 2.0.0.1 | /"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("/QVL_Null.ax\r\n"))) << line.toStdString();
}

} // namespace
