/*
 * Checks XmlSettingsStore over its two backends, the registry and an XML preference file, and pins
 * down where their answers differ. The parameterised tests run one body per backend against
 * m_store, which SetUp opens and Reopen replaces in order to show what survives in a fresh store.
 * The tests on the plain fixture go further into one backend or the move between them: raw
 * registry types, a store switched from file to registry, two stores on one file, and the global
 * store used from several threads. The base fixture gives them a private configuration folder, so
 * values never carry over from one test to the next.
 */
#include "SettingsTestSupport.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "core/XmlSettingsStore.h"
#include "platform/registry/Registry.h"

namespace {

// Ends in a backslash so that a test can append the value name directly. The text after the last
// backslash is the value name, the text before it the key.
const QString kView = QStringLiteral("HKCU\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\View\\");

enum class Mode { Registry, Xml };
// gtest finds this through the namespace of Mode, so the two must stay together; without it a
// failure message would not show the mode by name.
void PrintTo(Mode m, std::ostream* os) { *os << (m == Mode::Registry ? "Registry" : "Xml"); }

// The same store behaviour, once on the registry and once on a mirror file.
class StoreModeTest : public SettingsTest, public ::testing::WithParamInterface<Mode> {
protected:
    void SetUp() override
    {
        // The base goes first: it checks the temporary folder that FilePath builds on and resets
        // the registry before the store opens.
        SettingsTest::SetUp();
        m_file = FilePath("export.xml");
        if (Xml())
            WriteAll(m_file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences/>\n");
        // Held by pointer so that Reopen can destroy this store before it makes the next one.
        m_store = std::make_unique<XmlSettingsStore>();
        ASSERT_TRUE(Open(*m_store));
    }
    void TearDown() override
    {
        // The store goes before the base resets the registry underneath it.
        m_store.reset();
        SettingsTest::TearDown();
    }
    bool Xml() const { return GetParam() == Mode::Xml; }
    // A null name selects the registry, a file name selects the mirror.
    bool Open(XmlSettingsStore& store) const { return Xml() ? store.Open(m_file) : store.Open(nullptr); }

    // A second store, as the next run of the program would see the values.
    std::unique_ptr<XmlSettingsStore> Reopen()
    {
        // The old store must be gone first, so that nothing the new one returns can come from its
        // memory. m_store stays null until the caller puts the returned store there.
        m_store.reset();
        if (!Xml()) {
            // Flush has to precede Reset: Reset drops the loaded registry, so the next read must
            // find the values where Flush stored them.
            EXPECT_EQ(registry::Flush(), LONG(ERROR_SUCCESS));
            registry::Reset();
        }
        auto store = std::make_unique<XmlSettingsStore>();
        EXPECT_TRUE(Open(*store));
        return store;
    }

    QString m_file;
    std::unique_ptr<XmlSettingsStore> m_store;
};

TEST_P(StoreModeTest, EveryValueTypeReadsBackAsWritten)
{
    // HighBit would show a detour through a signed type. The table stops at 0xFFFFFFFE because
    // 0xFFFFFFFF is stored but reads as missing.
    const std::vector<std::pair<const char*, DWORD>> dwords = {
        {"Zero", 0}, {"One", 1}, {"MaxSigned", 0x7FFFFFFF}, {"HighBit", 0x80000000u}, {"AlmostAll", 0xFFFFFFFEu}};
    // The folder name holds characters that XML must escape, and the last text has one character
    // outside the 16-bit range, which takes two UTF-16 units.
    const std::vector<std::pair<const char*, QString>> strings = {
        {"Empty", QString()},
        {"LNG", QStringLiteral("eng.xml")},
        {"Folder", QStringLiteral("/home/user/My Videos/clip & co <1>.avi")},
        {"NonLatin", QStringLiteral("\u65e5\u672c\u8a9e \u00e4\u00f6\u00fc \U0001F3AC")},
    };
    const int64_t i64 = -1234567890123456789LL;
    const double r8 = -2.5e-7;
    // Three begins with a zero byte, so its length is given explicitly; taken as a C string it
    // would be empty.
    const std::vector<std::pair<const char*, QByteArray>> blobs = {
        {"Empty", QByteArray()},
        {"Three", QByteArray("\x00\xff\x10", 3)},
        {"Int64", QByteArray(reinterpret_cast<const char*>(&i64), 8)},
        {"Double", QByteArray(reinterpret_cast<const char*>(&r8), 8)},
    };
    // The prefixes D, S and B keep the value names apart. Both the texts and the blobs have an
    // entry named Empty, and without a prefix the later write would replace the earlier one.
    for (const auto& [name, v] : dwords)
        ASSERT_TRUE(m_store->SetDWORD(kView + QLatin1String("D") + QLatin1String(name), v)) << name;
    for (const auto& [name, v] : strings)
        ASSERT_TRUE(m_store->SetString(kView + QLatin1String("S") + QLatin1String(name), v)) << name;
    for (const auto& [name, v] : blobs)
        ASSERT_TRUE(m_store->SetBinary(kView + QLatin1String("B") + QLatin1String(name),
                                       reinterpret_cast<const BYTE*>(v.constData()), DWORD(v.size())))
            << name;

    // Pass 0 reads through the store that wrote the values, pass 1 through a freshly opened one,
    // so a value that was only held in memory fails in the second pass.
    for (int pass = 0; pass < 2; ++pass) {
        XmlSettingsStore* store = m_store.get();
        std::unique_ptr<XmlSettingsStore> next;
        // next owns the reopened store while the raw pointer is in use; m_store is null during
        // this pass.
        if (pass == 1)
            store = (next = Reopen()).get();
        for (const auto& [name, v] : dwords) {
            // A value that is not in the table, so a read that reports success without writing
            // anything is noticed.
            DWORD got = 0xDEAD;
            EXPECT_TRUE(store->GetDWORD(kView + QLatin1String("D") + QLatin1String(name), &got)) << name;
            EXPECT_EQ(got, v) << name << " pass " << pass;
        }
        for (const auto& [name, v] : strings) {
            QString got = QStringLiteral("untouched");
            // The registry refuses a stored size of 0: an emptied text reads as missing there.
            const bool present = !v.isEmpty() || Xml();
            EXPECT_EQ(store->GetString(kView + QLatin1String("S") + QLatin1String(name), &got), present) << name;
            EXPECT_EQ(got, present ? v : QStringLiteral("untouched")) << name << " pass " << pass;
        }
        for (const auto& [name, v] : blobs) {
            const QString path = kView + QLatin1String("B") + QLatin1String(name);
            DWORD size = 0;
            ASSERT_TRUE(store->GetBinary(path, nullptr, &size)) << name;
            // Only a lower limit is checked, because the mirror answers with the Base64 length: 8
            // stored bytes give 12.
            EXPECT_GE(size, DWORD(v.size())) << name;
            // The four spare bytes make the buffer larger than the answer and keep it from being
            // empty for the empty blob. The read then sets size to the real length, and only that
            // many bytes are compared.
            QByteArray got(qsizetype(size) + 4, '\x55');
            size = DWORD(got.size());
            ASSERT_TRUE(store->GetBinary(path, reinterpret_cast<BYTE*>(got.data()), &size)) << name;
            EXPECT_EQ(got.left(qsizetype(size)), v) << name << " pass " << pass;
        }
        // Gives the fixture an open store again after Reopen emptied m_store.
        if (pass == 1)
            m_store = std::move(next);
    }
}

// A null buffer asks for the size alone, counted in characters for texts and in bytes for blobs. A
// caller may allocate what is reported, so the answer may be too large but not too small.
TEST_P(StoreModeTest, SizeQueriesLeaveRoomForTheData)
{
    const QString text = QStringLiteral("eng.xml");
    ASSERT_TRUE(m_store->SetString(kView + QLatin1String("LNG"), text));
    DWORD length = 0;
    // For the 7 characters of eng.xml the registry answers 8 and the mirror 9.
    ASSERT_TRUE(m_store->GetString(kView + QLatin1String("LNG"), nullptr, &length));
    // Registry: the characters plus a terminator; the mirror's answer is one larger.
    EXPECT_EQ(length, DWORD(text.size() + (Xml() ? 2 : 1)));

    WCHAR buffer[16];
    // The filler shows whether a failed read wrote anything, and it leaves no zero in the buffer
    // that could pass for a terminator.
    std::fill(std::begin(buffer), std::end(buffer), WCHAR('x'));
    length = DWORD(text.size());  // no room for the terminator
    EXPECT_FALSE(m_store->GetString(kView + QLatin1String("LNG"), buffer, &length));
    EXPECT_EQ(buffer[0], WCHAR('x')) << "a failed read leaves the buffer alone";
    length = DWORD(text.size() + 1);
    ASSERT_TRUE(m_store->GetString(kView + QLatin1String("LNG"), buffer, &length));
    // No length is passed, so the conversion stops at the first zero: this also proves that the
    // read wrote the terminator.
    EXPECT_EQ(QString::fromUtf16(buffer), text);
    EXPECT_EQ(length, DWORD(text.size() + 1)) << "the length argument is not changed";

    const QByteArray blob("\x01\x02\x03", 3);
    ASSERT_TRUE(m_store->SetBinary(kView + QLatin1String("Blob"), reinterpret_cast<const BYTE*>(blob.constData()), 3));
    DWORD size = 0;
    ASSERT_TRUE(m_store->GetBinary(kView + QLatin1String("Blob"), nullptr, &size));
    EXPECT_EQ(size, Xml() ? 4u : 3u) << "the mirror reports the Base64 length, an upper bound";
    // Two bytes for a blob of three. Both backends set size to 3, but the mirror succeeds and
    // writes 1 and 2, while the registry fails and leaves the zeros.
    BYTE two[2] = {0, 0};
    size = 2;
    const bool cut = m_store->GetBinary(kView + QLatin1String("Blob"), two, &size);
    EXPECT_EQ(size, 3u) << "the stored size is reported";
    // The registry refuses a short buffer; the mirror fills what fits.
    EXPECT_EQ(cut, Xml());
    EXPECT_EQ(two[0], Xml() ? 1 : 0);
}

TEST_P(StoreModeTest, MissingValuesAndSentinelsReadAsMissing)
{
    // Each output starts with a recognisable value, as a failed read must leave it alone. That
    // lets a caller preset its default and ignore the result.
    DWORD d = 77;
    QString s = QStringLiteral("default");
    BYTE b = 9;
    DWORD size = 1;
    EXPECT_FALSE(m_store->GetDWORD(kView + QLatin1String("Nothing"), &d));
    EXPECT_FALSE(m_store->GetString(kView + QLatin1String("Nothing"), &s));
    EXPECT_FALSE(m_store->GetBinary(kView + QLatin1String("Nothing"), &b, &size));
    // Here the key is missing too, not just the value.
    EXPECT_FALSE(m_store->GetDWORD(QStringLiteral("HKCU\\No\\Such\\Key\\Value"), &d));
    EXPECT_EQ(d, 77u);
    EXPECT_EQ(s, QStringLiteral("default"));
    EXPECT_EQ(b, 9);

    // Callers rely on these two reading as missing.
    ASSERT_TRUE(m_store->SetDWORD(kView + QLatin1String("Sentinel"), 0xFFFFFFFFu));
    // The write succeeded, so it is the read that turns this number into a missing value; d keeps
    // its 77.
    EXPECT_FALSE(m_store->GetDWORD(kView + QLatin1String("Sentinel"), &d));
    ASSERT_TRUE(m_store->SetString(kView + QLatin1String("Marker"), u"#?#?"));
    EXPECT_FALSE(m_store->GetString(kView + QLatin1String("Marker"), &s));
    EXPECT_EQ(d, 77u);
}

// One path with the outcome expected from each backend; the same flag holds for writing and for
// reading back.
struct PathCase {
    const char* label;
    QString path;
    bool registryOk;
    bool xmlOk;
};

TEST_P(StoreModeTest, PathRules)
{
    const QString part259(259, QLatin1Char('k'));
    const QString part260(260, QLatin1Char('k'));
    // In the last two cases the two levels and the backslash between them come to 128 + 1 + 129 =
    // 258 and 128 + 1 + 130 = 259 characters; the labels count one backslash more.
    const std::vector<PathCase> cases = {
        {"value under the root", QStringLiteral("HKCU\\Direct"), true, true},
        {"long root name", QStringLiteral("HKEY_CURRENT_USER\\Software\\X"), true, true},
        {"no backslash", QStringLiteral("HKCU"), false, false},
        // The registry's default value; the mirror has no element for it.
        {"empty value name", QStringLiteral("HKCU\\Software\\"), true, false},
        {"lower-case root", QStringLiteral("hkcu\\Software\\X"), false, true},
        {"unknown root", QStringLiteral("HKXX\\Software\\X"), false, true},
        {"value name of 259", QStringLiteral("HKCU\\Software\\") + part259, true, true},
        {"value name of 260", QStringLiteral("HKCU\\Software\\") + part260, false, false},
        // Two levels, as a registry key name is at most 255 characters.
        {"key of 259", QStringLiteral("HKCU\\") + part259.left(128) + QStringLiteral("\\") + part259.left(129) + QStringLiteral("\\V"), true, true},
        {"key of 260", QStringLiteral("HKCU\\") + part259.left(128) + QStringLiteral("\\") + part259.left(130) + QStringLiteral("\\V"), false, false},
    };
    for (const PathCase& c : cases) {
        const bool ok = Xml() ? c.xmlOk : c.registryOk;
        EXPECT_EQ(m_store->SetDWORD(c.path, 5), ok) << c.label;
        DWORD v = 0;
        // After a refused write the read must fail as well and leave v at 0, so a path cannot be
        // turned down by one call and accepted by the other.
        EXPECT_EQ(m_store->GetDWORD(c.path, &v), ok) << c.label;
        EXPECT_EQ(v, ok ? 5u : 0u) << c.label;
    }
}

// A store that was never opened has no backend: it does not fall back to the registry, and a read
// keeps the caller's value.
TEST_P(StoreModeTest, UnopenedStoreDoesNothing)
{
    XmlSettingsStore fresh;
    DWORD d = 3;
    EXPECT_FALSE(fresh.SetDWORD(kView + QLatin1String("X"), 1));
    EXPECT_FALSE(fresh.GetDWORD(kView + QLatin1String("X"), &d));
    EXPECT_EQ(d, 3u);
}

INSTANTIATE_TEST_SUITE_P(Settings, StoreModeTest, ::testing::Values(Mode::Registry, Mode::Xml),
                         [](const ::testing::TestParamInfo<Mode>& i) {
                             // gtest allows only letters, digits and underscores in these names,
                             // and they must be unique within the suite.
                             return std::string(i.param == Mode::Registry ? "Registry" : "Xml");
                         });

// Reads through the registry functions instead of the store, so a layout that only the store
// itself understands would fail here.
TEST_F(SettingsTest, RegistryModeWritesTheRegistryKeysAndTypes)
{
    XmlSettingsStore store;
    ASSERT_TRUE(store.Open(nullptr));
    ASSERT_TRUE(store.SetString(kView + QLatin1String("LNG"), u"eng.xml"));
    ASSERT_TRUE(store.SetDWORD(QStringLiteral("HKCU\\Direct"), 9));

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Tesmark\\Lumett Ruruz Ovidezuv\\View", 0, KEY_READ, &key),
              LONG(ERROR_SUCCESS));
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueEx(key, u"LNG", nullptr, &type, nullptr, &size), LONG(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_SZ);
    // 7 characters of 2 bytes each; a stored terminator would make it 16.
    EXPECT_EQ(size, 14u) << "strings are stored without a terminator";
    RegCloseKey(key);
    DWORD v = 0;
    // size is both input and output, and the query above left 14 in it.
    size = 4;
    // A path without a middle part puts its value straight under the root, whose predefined handle
    // needs no opening or closing.
    ASSERT_EQ(RegQueryValueEx(HKEY_CURRENT_USER, u"Direct", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(v, 9u);

    // A value of another type is not read as a string.
    QString s;
    EXPECT_FALSE(store.GetString(QStringLiteral("HKCU\\Direct"), &s));
}

TEST_F(SettingsTest, OpenWithoutNameAfterXmlSwitchesToTheRegistryAndKeepsTheFileName)
{
    const QString file = PreferenceFile("prefs.xml");
    XmlSettingsStore store;
    ASSERT_TRUE(store.Open(file));
    ASSERT_TRUE(store.SetDWORD(kView + QLatin1String("Where"), 1));
    // Open may be called again on an open store: a null name changes the backend, yet GetFileName
    // still returns the last file.
    ASSERT_TRUE(store.Open(QString()));
    EXPECT_EQ(store.GetFileName(), file);
    DWORD v = 0;
    EXPECT_FALSE(store.GetDWORD(kView + QLatin1String("Where"), &v)) << "the registry does not hold the file's value";
    // Writing 2 where the file has 1 shows that reads and writes both use the registry now.
    ASSERT_TRUE(store.SetDWORD(kView + QLatin1String("Where"), 2));
    ASSERT_TRUE(store.GetDWORD(kView + QLatin1String("Where"), &v));
    EXPECT_EQ(v, 2u);
}

TEST_F(SettingsTest, XmlModeSeesChangesMadeByAnotherWriterUnlessReloadIsOff)
{
    const QString file = PreferenceFile("prefs.xml");
    XmlSettingsStore reader, other;
    ASSERT_TRUE(reader.Open(file));
    ASSERT_TRUE(other.Open(file));
    // Written after both stores were opened, so the reader can only get it by looking at the file
    // again. The second round shows that the first read did not fix the value.
    ASSERT_TRUE(other.SetDWORD(kView + QLatin1String("Count"), 1));
    DWORD v = 0;
    ASSERT_TRUE(reader.GetDWORD(kView + QLatin1String("Count"), &v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(other.SetDWORD(kView + QLatin1String("Count"), 2));
    ASSERT_TRUE(reader.GetDWORD(kView + QLatin1String("Count"), &v));
    EXPECT_EQ(v, 2u);

    // With the reload flag off a batch reads one parsed document.
    reader.SetReloadAfterAccess(0);
    // This read settles the document that holds 2. The 3 written after it stays unseen until the
    // flag is on again, and then the very next read finds it.
    ASSERT_TRUE(reader.GetDWORD(kView + QLatin1String("Count"), &v));
    ASSERT_TRUE(other.SetDWORD(kView + QLatin1String("Count"), 3));
    ASSERT_TRUE(reader.GetDWORD(kView + QLatin1String("Count"), &v));
    EXPECT_EQ(v, 2u);
    reader.SetReloadAfterAccess(1);
    ASSERT_TRUE(reader.GetDWORD(kView + QLatin1String("Count"), &v));
    EXPECT_EQ(v, 3u);
}

TEST_F(SettingsTest, GlobalStoreServesConcurrentReadersAndWriters)
{
    // Opened once before the threads start, as they all share this one store.
    ASSERT_TRUE(g_SettingsStore.Open(nullptr));
    // kRounds must stay below 1000, because the check on the shared value takes the remainder by
    // 1000.
    constexpr int kThreads = 6, kRounds = 300;
    // The threads only count their failures; the one assertion on them comes after the join.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            const QString own = QStringLiteral("HKCU\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\T%1\\").arg(t);
            for (int i = 0; i < kRounds; ++i) {
                const QString text = QStringLiteral("thread %1 round %2").arg(t).arg(i);
                QString back;
                DWORD shared = 0;
                // Nobody else writes below this thread's key, so the text read back must be
                // exactly the one just written.
                if (!g_SettingsStore.SetString(own + QLatin1String("Text"), text) ||
                    !g_SettingsStore.GetString(own + QLatin1String("Text"), &back) || back != text)
                    ++failures;
                // Every thread also writes one shared value; a reader must see a whole value.
                g_SettingsStore.SetDWORD(kView + QLatin1String("Shared"), DWORD(t * 1000 + i));
                // Another thread may have written in between, so only the form is checked: thread
                // 4 in round 37 writes 4037, remainder 37. A remainder of 300 or more cannot come
                // from any single write.
                if (!g_SettingsStore.GetDWORD(kView + QLatin1String("Shared"), &shared) || shared % 1000 >= kRounds)
                    ++failures;
            }
        });
    }
    // The threads use failures by reference, so they must end before it is read or goes out of
    // scope.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    // Each thread's last text, from round 299, must have survived the writes of the others.
    for (int t = 0; t < kThreads; ++t) {
        QString back;
        ASSERT_TRUE(g_SettingsStore.GetString(
            QStringLiteral("HKCU\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\T%1\\Text").arg(t), &back));
        EXPECT_EQ(back, QStringLiteral("thread %1 round %2").arg(t).arg(kRounds - 1));
    }
}

} // namespace
