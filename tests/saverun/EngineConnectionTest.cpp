// The engine's callbacks come on its worker thread; the connection hands them to the UI thread.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include "RunHarness.h"
#include "components/editengine/EditEngineRegistration.h"
#include "core/ComponentFactory.h"
#include "saving/EngineConnection.h"

using namespace engine;

// Drives the engine connection from creation to teardown, first with a fake engine placed in the
// component factory and later with the registered one. The fake has to be in the factory before
// CreateEditEngine, because that call fetches the engine from there. A run begins through
// Control()->Start(), and its callbacks come back as Qt signals once the UI thread's event loop
// turns. The later tests cover a callback that outlives its connection, a factory without an
// engine, and the component list.
TEST(EngineConnection, CallbacksArriveOnTheUiThreadAndTheErrorIsKept)
{
    FakeEngineInFactory fake;
    // S_FALSE counts as a success code and E_ACCESSDENIED as a failure, so the first is expected
    // as a warning and only the second as an error.
    fake.engine->errors = {{S_FALSE, QStringLiteral("notice")}, {E_ACCESSDENIED, QStringLiteral("denied")}};
    fake.engine->notices = {QStringLiteral("stream left out")};
    CEngineConnection connection;
    ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    QStringList events;
    bool allOnUi = true;
    // The lambdas are connected without a context object, so Qt calls them directly on the
    // emitting thread. The thread check therefore shows where the signal was emitted.
    auto note = [&](const QString& e) {
        allOnUi = allOnUi && QThread::currentThread() == qApp->thread();
        events << e;
    };
    QObject::connect(&connection, &CEngineConnection::started, [&] { note(QStringLiteral("start")); });
    QObject::connect(&connection, &CEngineConnection::warningReported, [&](const QString& t) { note(QStringLiteral("warning ") + t); });
    QObject::connect(&connection, &CEngineConnection::errorReported,
                     [&](HRESULT, const QString& t) { note(QStringLiteral("error ") + t); });
    // The spy is set up before Start, so even a run that ends at once cannot stop unseen.
    QSignalSpy stopped(&connection, &CEngineConnection::stopped);
    ASSERT_EQ(connection.Control()->Start(), S_OK);
    ASSERT_TRUE(stopped.wait(10000));
    EXPECT_TRUE(allOnUi);
    EXPECT_NE(fake.engine->callbackThread, std::this_thread::get_id());
    EXPECT_EQ(events, (QStringList {"start", "warning stream left out", "warning notice", "error denied"}));
    EXPECT_EQ(connection.GetLastEngineError(), E_ACCESSDENIED) << "a notice never replaces the stored error";
    EXPECT_EQ(connection.GetLastEngineErrorText(), QStringLiteral("denied"));
}

TEST(EngineConnection, ACallbackAfterTheConnectionIsGoneIsDropped)
{
    FakeEngineInFactory fake;
    {
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    }
    // Start was not called here, so the engine got its callback during CreateEditEngine.
    ASSERT_TRUE(fake.engine->keptCallback);
    // A run still going calls back after the connection is gone, from its own thread.
    std::thread late([cb = fake.engine->keptCallback.Get()] {
        cb->OnStart();
        cb->OnError(E_FAIL, reinterpret_cast<const WCHAR*>(u"late"));
        cb->OnStop();
    });
    // The thread holds only a raw pointer, so keptCallback must keep its reference until the join.
    late.join();
    // Delivers whatever the late calls may have posted to this thread; reaching the end is the
    // result.
    QCoreApplication::processEvents();
    fake.engine->keptCallback = nullptr;
    SUCCEED();
}

TEST(EngineConnection, MissingEngineIsReported)
{
    UnregisterComponentFactory(CLSID_QVLEditEngine);
    CEngineConnection connection;
    EXPECT_EQ(connection.CreateEditEngine(), E_FAIL);
    EXPECT_FALSE(connection.HasEngine());
    EXPECT_EQ(connection.SetCommonEditEngineFlags(EngineOptions {}), E_POINTER);
    FakeEngineInFactory restore;  // puts the real engine back when it ends
}

TEST(EngineConnection, StartUpHandsOverTheProfileAndListsTheComponents)
{
    RegisterEditEngineComponent();
    CEngineConnection connection;
    ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    EXPECT_EQ(connection.SetStartupParameters(GetComponentsKeyPath(GUID_QVLComponents), QStringLiteral("profile")), S_OK);
    const std::vector<EngineComponent> list = connection.ReadComponentList();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().name, QStringLiteral("Quorvelan Video Editing Engine"));
    EXPECT_FALSE(list.front().version.isEmpty());

    // The fake now answers for the factory, so the second connection gets an engine without
    // components.
    FakeEngineInFactory fake;  // answers every read with 0: no list
    CEngineConnection other;
    ASSERT_EQ(other.CreateEditEngine(), S_OK);
    EXPECT_TRUE(other.ReadComponentList().empty());
}
