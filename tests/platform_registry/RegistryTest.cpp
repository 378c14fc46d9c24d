/*
 * Exercises a registry API in the Windows style whose user root is kept in a file and whose
 * machine root is read from a file beside the program. The fixture points the configuration folder
 * at a temporary directory and then resets the store, so a test starts from an empty user root.
 * Tests write through key handles, read back from memory, and call Reload to flush, close the
 * handles, reset and read the same data from disk. Handles gathered in m_open are closed by the
 * fixture, and any handle held across Reload must be opened again. Other tests cover damaged
 * files, two writer processes and several threads.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"

namespace {

// The path names no root, so the same text opens the key under both the user and the machine root.
const char16_t* const kProduct = u"Software\\Tesmark\\Lumett Ruruz Ovidezuv";

// Copies exactly n bytes, so zero bytes inside the data survive where a plain C string would end.
QByteArray Bytes(const void* p, size_t n) { return QByteArray(static_cast<const char*>(p), qsizetype(n)); }

// Two bytes per UTF-16 code unit and no terminator: "eng.xml" becomes 14 bytes. A case that wants
// a terminator appends it itself.
QByteArray Utf16(const QString& s) { return Bytes(s.utf16(), size_t(s.size()) * 2); }

// Global because a Qt message handler is a plain function and cannot carry state. SetUp clears it
// so that a test counts only its own warnings.
std::vector<QString> g_warnings;
// While this is installed, messages of other types are swallowed, so it should stay in place only
// around the call under test.
void CaptureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings.push_back(text);
}

// Members are destroyed after TearDown has run, so the temporary folder still exists while the
// handles are closed and the store is reset.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Set before the reset, so that the store opened afterwards finds its file in the
        // temporary folder and not in the user's own configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        registry::Reset();
        g_warnings.clear();
    }
    void TearDown() override
    {
        // A test that closes a handle itself must not leave it in this list, or it would be closed
        // a second time here.
        for (HKEY k : m_open)
            RegCloseKey(k);
        registry::Reset();
    }

    // Opens the key or creates it with the missing levels of its path, and hands the handle to the
    // fixture to close. It uses EXPECT because a fatal GoogleTest assertion cannot be used in a
    // function that returns a value, so a failure still returns to the caller.
    HKEY Create(HKEY root, const QString& path)
    {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), LONG(ERROR_SUCCESS))
            << path.toStdString();
        m_open.push_back(k);
        return k;
    }
    HKEY Product() { return Create(HKEY_CURRENT_USER, QString::fromUtf16(kProduct)); }

    // Drops everything in memory and reads the user root back from disk.
    void Reload()
    {
        // The flush has to come before the reset, which discards what is in memory. A failed
        // assertion here leaves only Reload, and the calling test goes on.
        ASSERT_EQ(registry::Flush(), LONG(ERROR_SUCCESS));
        for (HKEY k : m_open)
            RegCloseKey(k);
        // Emptied so that TearDown does not close these handles again. Callers must fetch new
        // ones, as in key = Product().
        m_open.clear();
        registry::Reset();
    }

    // Type and size first, then the data, as callers do.
    static LONG Query(HKEY key, const QString& name, DWORD* type, QByteArray* data)
    {
        DWORD size = 0;
        // With no buffer the call reports only the type and the byte count. An error ends the
        // helper with data untouched.
        LONG err = RegQueryValueEx(key, name, nullptr, type, nullptr, &size);
        if (err != LONG(ERROR_SUCCESS))
            return err;
        data->resize(qsizetype(size));
        err = RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size);
        // The second call writes back the number of bytes it delivered, and the array is cut to
        // that.
        data->resize(qsizetype(size));
        return err;
    }

    static QString SubKeyName(HKEY key, DWORD index)
    {
        WCHAR name[256];
        // On input this is the room in characters including the terminator. On success it becomes
        // the length without it, which is what fromUtf16 needs.
        DWORD cch = 256;
        if (RegEnumKeyEx(key, index, name, &cch) != LONG(ERROR_SUCCESS))
            return QStringLiteral("<none>");
        return QString::fromUtf16(name, qsizetype(cch));
    }

    QTemporaryDir m_dir;
    // Handles the fixture must close. A test that opens a key directly adds its handle here or
    // closes it itself.
    std::vector<HKEY> m_open;
};

// The label also serves as the name of the value, so labels must differ even when case is ignored,
// or one case would overwrite another.
struct TypeCase {
    const char* label;
    DWORD type;
    QByteArray data;
};

// Stored bytes must come back unchanged, with nothing padded, trimmed or terminated on the way,
// first from memory and then from the file.
TEST_F(RegistryTest, EveryTypeRoundTripsInMemoryAndThroughTheFile)
{
    const DWORD big = 0xFFFFFFFFu;
    // Needs more than the 53 bits of precision a double has, so it would come back changed if it
    // were ever held as one.
    const int64_t i64 = -1234567890123456789LL;
    const double r8 = -0.1;
    // Several entries do not fit their type: a REG_DWORD of two bytes, and a REG_SZ of three
    // bytes, which is not a whole number of UTF-16 units. Both must keep their type and length.
    // The strings with and without a terminator must stay different too.
    const std::vector<TypeCase> cases = {
        {"dword zero", REG_DWORD, Bytes("\0\0\0\0", 4)},
        {"dword max", REG_DWORD, Bytes(&big, 4)},
        {"dword short data", REG_DWORD, QByteArray("\x01\x02", 2)},
        {"binary empty", REG_BINARY, QByteArray()},
        {"binary with nulls", REG_BINARY, QByteArray("\x00\xff\x00\x7f", 4)},
        {"int64 as binary", REG_BINARY, Bytes(&i64, 8)},
        {"double as binary", REG_BINARY, Bytes(&r8, 8)},
        {"string empty", REG_SZ, QByteArray()},
        {"string", REG_SZ, Utf16(QStringLiteral("C:\\Media\\clip one.avi"))},
        {"string non-latin", REG_SZ, Utf16(QStringLiteral("Dateiname \u00e4\u00df \u65e5\u672c \U0001F3AC"))},
        {"string with terminator", REG_SZ, Utf16(QStringLiteral("eng.xml")) + QByteArray(2, '\0')},
        {"string odd size", REG_SZ, QByteArray("abc", 3)},
        {"expand string", REG_EXPAND_SZ, Utf16(QStringLiteral("%HOME%/x"))},
        {"other type", REG_QWORD, Bytes(&i64, 8)},
    };
    HKEY key = Product();
    // All cases are written before any is read, so they also have to live side by side under one
    // key.
    for (const TypeCase& c : cases)
        ASSERT_EQ(RegSetValueEx(key, QString::fromLatin1(c.label), 0, c.type,
                                reinterpret_cast<const BYTE*>(c.data.constData()), DWORD(c.data.size())),
                  LONG(ERROR_SUCCESS))
            << c.label;
    // Pass 0 reads what memory holds. Pass 1 runs the same checks on what was parsed back from
    // disk.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            Reload();
            // Reload closed the old handle.
            key = Product();
        }
        for (const TypeCase& c : cases) {
            DWORD type = 0;
            QByteArray data;
            ASSERT_EQ(Query(key, QString::fromLatin1(c.label), &type, &data), LONG(ERROR_SUCCESS)) << c.label;
            EXPECT_EQ(type, c.type) << c.label << " pass " << pass;
            EXPECT_EQ(data, c.data) << c.label << " pass " << pass;
        }
    }
}

TEST_F(RegistryTest, QueryReportsSizeFirstAndMoreDataWhenShort)
{
    HKEY key = Product();
    const QByteArray text = Utf16(QStringLiteral("eng.xml"));
    // 14 bytes are seven characters of two bytes each. No terminator is stored, and the size
    // reported later must not include one.
    ASSERT_EQ(RegSetValueEx(key, u"LNG", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.constData()), 14),
              LONG(ERROR_SUCCESS));

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(key, u"LNG", nullptr, &type, nullptr, &size), LONG(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 14u);

    BYTE buf[32];
    // A fill pattern that the text does not start with, so that a write into the buffer would
    // show.
    std::memset(buf, 0xAB, sizeof buf);
    // One byte too few. The call must fail, yet still report the 14 bytes that are needed.
    size = 13;
    EXPECT_EQ(RegQueryValueEx(key, u"LNG", nullptr, &type, buf, &size), LONG(ERROR_MORE_DATA));
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(buf[0], 0xAB) << "a short buffer is left alone";

    // The size is both input and output, so it is set again to the full room before each read. The
    // lower-case name must find the same value.
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(key, u"lng", nullptr, &type, buf, &size), LONG(ERROR_SUCCESS));
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 14), text);

    // A buffer without a size gives the call no limit to respect, so it is refused.
    EXPECT_EQ(RegQueryValueEx(key, u"LNG", nullptr, &type, buf, nullptr), LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegQueryValueEx(key, u"Missing", nullptr, &type, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND));

    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Nobody", 0, KEY_READ, &missing), LONG(ERROR_FILE_NOT_FOUND));
    // A failed open must leave no handle behind that a caller could mistake for a valid one.
    EXPECT_EQ(missing, nullptr);
}

TEST_F(RegistryTest, NamesCompareCaseInsensitivelyAndKeepTheirSpelling)
{
    HKEY key = Create(HKEY_CURRENT_USER, QStringLiteral("Software\\Tesmark\\Lumett Ruruz Ovidezuv\\View"));
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(key, u"ShowMenu", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), LONG(ERROR_SUCCESS));

    HKEY again = nullptr;
    DWORD disposition = 0;
    // Every part of the path is spelled in another case and a backslash ends it, yet it must lead
    // to the existing key.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\tesmark\\LUMETT RURUZ OVIDEZUV\\view\\", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &again, &disposition),
              LONG(ERROR_SUCCESS));
    m_open.push_back(again);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    DWORD v = 0, size = 4;
    EXPECT_EQ(RegQueryValueEx(again, u"SHOWMENU", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(v, 1u);

    // Writing under another spelling replaces the value instead of adding a second one.
    const DWORD two = 2;
    ASSERT_EQ(RegSetValueEx(again, u"showmenu", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4), LONG(ERROR_SUCCESS));
    DWORD values = 0;
    // Asked through the first handle although the write went through the second: both stand for
    // the same key.
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(values, 1u);

    HKEY product = Product();
    // The key keeps the spelling it was created with, not the one it was last opened with.
    EXPECT_EQ(SubKeyName(product, 0), QStringLiteral("View"));
}

// Keys are listed by name without regard to case, so "controls" comes before "Gif", which plain
// code order would turn round. Values keep the order in which they were first written.
TEST_F(RegistryTest, EnumeratesKeysByNameAndValuesInCreationOrder)
{
    HKEY key = Product();
    for (const char16_t* name : {u"Slicing", u"controls", u"View", u"Gif"})
        Create(key, QString::fromUtf16(name));
    for (const char16_t* name : {u"zeta", u"Alpha", u"mid"})
        ASSERT_EQ(RegSetValueEx(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>("12345"), 5), LONG(ERROR_SUCCESS));

    QStringList keys;
    // The loop has no upper limit of its own and relies on the enumeration failing past the last
    // key.
    for (DWORD i = 0;; ++i) {
        const QString n = SubKeyName(key, i);
        if (n == QStringLiteral("<none>"))
            break;
        keys << n;
    }
    EXPECT_EQ(keys, (QStringList{"controls", "Gif", "Slicing", "View"}));
    WCHAR name[8];
    DWORD cch = 8;
    // Four keys take the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(RegEnumKeyEx(key, 4, name, &cch), LONG(ERROR_NO_MORE_ITEMS));
    cch = 7;  // "Slicing" needs room for its terminator
    // Index 2 is "Slicing" in sorted order: seven letters and a terminator need 8 characters, one
    // more than is offered.
    EXPECT_EQ(RegEnumKeyEx(key, 2, name, &cch), LONG(ERROR_MORE_DATA));

    QStringList values;
    for (DWORD i = 0;; ++i) {
        WCHAR vn[16];
        // Declared inside the loop because the call overwrites the name's room with its length,
        // which would be too small for a longer name in the next round.
        DWORD vcch = 16, type = 0, size = 0;
        const LONG err = RegEnumValue(key, i, vn, &vcch, nullptr, &type, nullptr, &size);
        if (err == LONG(ERROR_NO_MORE_ITEMS))
            break;
        // Any other error fails the test at once, so the endless loop cannot go on spinning on it.
        ASSERT_EQ(err, LONG(ERROR_SUCCESS));
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_EQ(size, 5u);
        values << QString::fromUtf16(vn, qsizetype(vcch));
    }
    EXPECT_EQ(values, (QStringList{"zeta", "Alpha", "mid"}));

    DWORD subKeys = 0, maxKey = 0, count = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxKey, nullptr, &count, &maxName, &maxData,
                              nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(subKeys, 4u);
    // The longest names are "controls" with 8 characters and "Alpha" with 5, both counted without
    // a terminator. The largest data is counted in bytes.
    EXPECT_EQ(maxKey, 8u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(maxName, 5u);
    EXPECT_EQ(maxData, 5u);
}

TEST_F(RegistryTest, DeleteKeyRefusesSubKeysAndDeleteTreeRemovesEverything)
{
    HKEY product = Product();
    // One call creates all three levels, and the handle is kept to see what becomes of it once its
    // key is deleted.
    HKEY deep = Create(product, QStringLiteral("Tools\\Nested\\Deeper"));
    // Two characters of two bytes each, without the terminator.
    ASSERT_EQ(RegSetValueEx(deep, u"Log", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"on"), 4), LONG(ERROR_SUCCESS));
    Create(product, QStringLiteral("Keep"));

    // Tools still holds Nested, so a plain delete must refuse and change nothing. The innermost
    // key has no sub-keys and may go, even though it has a value and an open handle.
    EXPECT_EQ(RegDeleteKey(product, u"Tools"), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKey(product, u"Tools\\Nested\\Deeper"), LONG(ERROR_SUCCESS));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(deep, u"Log", nullptr, nullptr, nullptr, &size), LONG(ERROR_KEY_DELETED))
        << "a handle to a deleted key must not read stale data";

    // Tools\Nested outlived the delete above, so the tree to remove again has several levels.
    Create(product, QStringLiteral("Tools\\Nested\\Again\\More"));
    // The name matches in another case, and the second call finds nothing because the first took
    // the whole branch.
    EXPECT_EQ(RegDeleteTree(product, u"tools"), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegDeleteTree(product, u"Tools"), LONG(ERROR_FILE_NOT_FOUND));
    // The deletion has to reach the file as well, or Tools would return when the root is read
    // again.
    Reload();
    product = Product();
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyEx(product, u"Tools", 0, KEY_READ, &k), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(SubKeyName(product, 0), QStringLiteral("Keep"));

    // No sub-key: the key itself is emptied but stays.
    ASSERT_EQ(RegSetValueEx(product, u"Top", 0, REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegDeleteTree(product, nullptr), LONG(ERROR_SUCCESS));
    // Starting from 9 makes the check fail if the call leaves the counts unwritten.
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKey(product, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                              nullptr, nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(subKeys + values, 0u);

    // Top went with the emptied key, so deleting it by name reports that it is not there.
    EXPECT_EQ(RegDeleteValue(product, u"Top"), LONG(ERROR_FILE_NOT_FOUND));
}

// The access asked for when a key is opened stays with the handle: a read-only handle refuses both
// a new value and a new sub-key.
TEST_F(RegistryTest, HandlesEnforceWriteAccessAndDieWhenClosed)
{
    // The key must exist first, since RegOpenKeyEx does not create it.
    Product();
    HKEY ro = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_READ, &ro), LONG(ERROR_SUCCESS));
    const DWORD v = 7;
    EXPECT_EQ(RegSetValueEx(ro, u"X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), LONG(ERROR_ACCESS_DENIED));
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyEx(ro, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegCloseKey(ro), LONG(ERROR_SUCCESS));
    // The handle is spent after the first close, and a second close or a query reports this
    // instead of succeeding. It is kept out of m_open for that reason.
    EXPECT_EQ(RegCloseKey(ro), LONG(ERROR_INVALID_HANDLE));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(ro, u"X", nullptr, nullptr, nullptr, &size), LONG(ERROR_INVALID_HANDLE));
    // Closing a predefined root is accepted, so callers need not tell it apart from a key they
    // opened.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), LONG(ERROR_SUCCESS));
}

// Three processes write to one user file at once. Each save has to keep what the others have
// written, not replace the file with its own view.
TEST_F(RegistryTest, TwoWriterProcessesLoseNothing)
{
    // This process holds a value and an open view of the file before the others start.
    HKEY shared = Create(HKEY_CURRENT_USER, QString::fromUtf16(kProduct) + QStringLiteral("\\Shared"));
    const DWORD mine = 42;
    ASSERT_EQ(RegSetValueEx(shared, u"Parent", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mine), 4),
              LONG(ERROR_SUCCESS));
    // Puts Parent into the file before the writers start, so they must preserve a value they did
    // not write.
    ASSERT_EQ(registry::Flush(), LONG(ERROR_SUCCESS));

    constexpr int kCount = 40;
    QProcess a, b;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The children must share this test's folder, or they would write to another file and nothing
    // would be contested.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
    a.setProcessEnvironment(env);
    b.setProcessEnvironment(env);
    // Both writers are started before either is waited for, so that their writes can overlap. They
    // are expected to leave A0 to A39 and B0 to B39, each holding its own number.
    a.start(QStringLiteral(REGISTRY_WRITER), {QStringLiteral("A"), QString::number(kCount)});
    b.start(QStringLiteral(REGISTRY_WRITER), {QStringLiteral("B"), QString::number(kCount)});
    // Meanwhile this process keeps writing too.
    const DWORD later = 43;
    ASSERT_EQ(RegSetValueEx(shared, u"ParentLater", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&later), 4),
              LONG(ERROR_SUCCESS));
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    ASSERT_EQ(registry::Flush(), LONG(ERROR_SUCCESS));

    // Checks the 80 values of the writers and the two of this process. A fatal assertion in here
    // leaves only the lambda, not the test.
    auto expectAll = [&](HKEY key) {
        for (const char* prefix : {"A", "B"}) {
            for (int i = 0; i < kCount; ++i) {
                // No writer stores 0xDEAD, since the numbers end at 39, so an output left
                // unwritten cannot pass as a result.
                DWORD v = 0xDEAD, size = 4;
                const QString name = QLatin1String(prefix) + QString::number(i);
                ASSERT_EQ(RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                          LONG(ERROR_SUCCESS))
                    << name.toStdString();
                EXPECT_EQ(v, DWORD(i));
            }
        }
        for (auto [name, value] : {std::pair{u"Parent", mine}, std::pair{u"ParentLater", later}}) {
            DWORD v = 0, size = 4;
            ASSERT_EQ(RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                      LONG(ERROR_SUCCESS));
            EXPECT_EQ(v, value);
        }
    };
    // Opening a key picks up what the other processes saved, without a restart...
    HKEY view = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, QString::fromUtf16(kProduct) + QStringLiteral("\\Shared"), 0,
                           KEY_READ, &view),
              LONG(ERROR_SUCCESS));
    m_open.push_back(view);
    expectAll(view);
    // ...and the file itself holds every value.
    Reload();
    expectAll(Create(HKEY_CURRENT_USER, QString::fromUtf16(kProduct) + QStringLiteral("\\Shared")));
}

// Takes the bytes of a valid file and returns those that replace it. Being a plain function
// pointer, it accepts only lambdas without captures.
struct DamageCase {
    const char* label;
    QByteArray (*damage)(const QByteArray& good);
};

// The parameter comes in through WithParamInterface because RegistryTest already derives from
// ::testing::Test, and TestWithParam would bring in that base a second time.
class DamagedFileTest : public RegistryTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, IsMovedAsideReportedAndTheStoreStartsEmpty)
{
    const QString file = registry::UserFilePath();
    // Guards the overwriting below: it may only happen inside the temporary folder.
    ASSERT_TRUE(file.startsWith(m_dir.path()));
    const DWORD v = 5;
    ASSERT_EQ(RegSetValueEx(Product(), u"Old", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              LONG(ERROR_SUCCESS));
    // Writes the valid file and empties the memory, so that the next open has to read whatever the
    // test puts in its place.
    Reload();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray damaged = GetParam().damage(f.readAll());
    f.close();
    // Truncating matters because some replacements are shorter than the valid file, whose tail
    // would otherwise remain.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(damaged);
    f.close();

    // Captures only what the open reports. Passing nullptr afterwards restores Qt's default
    // handler before any check can leave the test.
    qInstallMessageHandler(CaptureWarnings);
    HKEY key = nullptr;
    const LONG err = RegOpenKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_READ, &key);
    qInstallMessageHandler(nullptr);
    // The damage does not surface as an error of its own: the caller sees an empty store, in which
    // the product key does not exist.
    EXPECT_EQ(err, LONG(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("damaged"))) << g_warnings[0].toStdString();

    const QDir dir = QFileInfo(file).dir();
    // The copy keeps the file's name and adds ".damaged-" with a varying ending, so it is found by
    // pattern. There must be exactly one.
    const QStringList aside = dir.entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged) << "the damaged file is kept as it was";

    // The store works again and writes a fresh file.
    ASSERT_EQ(RegSetValueEx(Product(), u"New", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              LONG(ERROR_SUCCESS));
    // Reading from disk again shows that the new file is valid and that Old was not brought back
    // from the damaged one.
    Reload();
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(Product(), u"New", nullptr, nullptr, nullptr, &size), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegQueryValueEx(Product(), u"Old", nullptr, nullptr, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND));
}

// The cases range from bytes that are not JSON to valid JSON with the wrong content.
// UnknownValueType works only because the stored value Old is a REG_DWORD and the file spells that
// type by name; without a match the file would stay valid.
INSTANTIATE_TEST_SUITE_P(
    Registry, DamagedFileTest,
    ::testing::Values(
        DamageCase{"Truncated", [](const QByteArray& good) { return good.left(good.size() / 2); }},
        DamageCase{"Empty", [](const QByteArray&) { return QByteArray(); }},
        DamageCase{"NotJson", [](const QByteArray&) { return QByteArray("\x00\x01garbage", 9); }},
        DamageCase{"OtherJson", [](const QByteArray&) { return QByteArray("{\"preferences\": []}"); }},
        DamageCase{"UnknownValueType",
                   [](const QByteArray& good) { return QByteArray(good).replace("\"REG_DWORD\"", "\"REG_NOTHING\""); }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.label); });

TEST_F(RegistryTest, MachineRootComesFromTheProgramFolder)
{
    const QString machine = QStringLiteral(VANTOREL_BIN_DIR "/machine-registry.json");
    QFile f(machine);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Replaces the store set up by the fixture with one that takes its machine root from this
    // file. The reset in TearDown ends that again.
    registry::Reset({}, machine);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, &key), LONG(ERROR_SUCCESS));
    m_open.push_back(key);
    for (const char16_t* name : {u"Version", u"UpdateURL", u"ProductURL", u"LogPath"}) {
        DWORD type = 0;
        QByteArray data;
        EXPECT_EQ(Query(key, QString::fromUtf16(name), &type, &data), LONG(ERROR_SUCCESS));
        EXPECT_EQ(type, REG_SZ);
    }
    DWORD type = 0;
    QByteArray version;
    ASSERT_EQ(Query(key, QStringLiteral("Version"), &type, &version), LONG(ERROR_SUCCESS));
    EXPECT_FALSE(version.isEmpty());

    // Writes to the machine roots last for the process only; the program folder is untouched.
    HKEY w = Create(HKEY_LOCAL_MACHINE, QString::fromUtf16(kProduct));
    // The four bytes are the number 1 in little-endian order.
    ASSERT_EQ(RegSetValueEx(w, u"Imported", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(registry::Flush(), LONG(ERROR_SUCCESS));
    // Closed and opened again so that the comparison reads the file from its start, after the
    // flush.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Nothing was written under the user root, so the flush must not have created a user file
    // either.
    EXPECT_FALSE(QFile::exists(registry::UserFilePath()));
}

// Four threads write and read at once, each in its own sub-key of a shared parent handle, and must
// always read back what they just wrote.
TEST_F(RegistryTest, ConcurrentThreadsSeeConsistentValues)
{
    HKEY product = Product();
    constexpr int kThreads = 4, kValues = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes t while earlier threads
        // are still running. The rest is shared by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            HKEY key = nullptr;
            if (RegCreateKeyEx(product, QStringLiteral("T%1").arg(t), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                               nullptr) != LONG(ERROR_SUCCESS)) {
                ++failures;
                return;
            }
            for (int i = 0; i < kValues; ++i) {
                // With 200 values per thread the ranges do not meet (0 to 199, 1000 to 1199 and so
                // on), so a value that strayed from another thread would be noticed.
                const DWORD v = DWORD(t * 1000 + i);
                DWORD back = 0, size = 4;
                if (RegSetValueEx(key, QString::number(i), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) !=
                        LONG(ERROR_SUCCESS) ||
                    RegQueryValueEx(key, QString::number(i), nullptr, nullptr, reinterpret_cast<BYTE*>(&back),
                                    &size) != LONG(ERROR_SUCCESS) ||
                    back != v)
                    ++failures;
            }
            // Closed by the thread itself, since m_open has no lock and must not be changed from
            // several threads.
            RegCloseKey(key);
        });
    }
    // All threads must have ended before Reload, which closes the parent handle they use.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    Reload();
    product = Product();
    DWORD subKeys = 0;
    ASSERT_EQ(RegQueryInfoKey(product, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(subKeys, DWORD(kThreads));
    HKEY last = Create(product, QStringLiteral("T3"));
    DWORD v = 0, size = 4;
    ASSERT_EQ(RegQueryValueEx(last, QString::number(kValues - 1), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              LONG(ERROR_SUCCESS));
    // The last value of the last thread: 3 * 1000 + 199 = 3199, this time read from the file.
    EXPECT_EQ(v, DWORD(3 * 1000 + kValues - 1));
}

} // namespace
