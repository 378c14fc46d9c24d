/*
 * Offers Windows-style registry calls over files, with one process-wide Registry object holding a
 * tree for each root under a single mutex. A call resolves its handle, which loads the root on
 * first use, then finds the key in the tree and reads or changes it. Changes to the user root are
 * also queued by Record. A writer thread or an explicit flush then takes the file lock, reads the
 * file afresh, replays the queue onto it and writes it back, so that several processes can share
 * the file. Changes to the other two roots stay in memory. Key pointers hold only while the mutex
 * is held, because a refresh or a save replaces the user tree.
 */
#include "Registry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "RegistryStore.h"
#include "RegistryTree.h"

namespace registry {
namespace {

constexpr int kRootCount = 3;
// The numbers serve as index into the per-root arrays, as index into kRootNames and as offset of
// the predefined handle from 0x80000000, so the order cannot change in one place alone.
enum RootIndex { kClassesRoot = 0, kCurrentUser = 1, kLocalMachine = 2 };
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

constexpr const char* kUserFileName = "registry.json";
constexpr const char* kMachineFileName = "machine-registry.json";
constexpr int kLockTimeoutMs = 10000;
constexpr auto kWriteBehind = std::chrono::milliseconds(100);
constexpr auto kRetryAfterFailure = std::chrono::seconds(2);

// What an open key stands for. It holds a path and no pointer to a node, since the tree may be
// replaced between two calls; a key deleted meanwhile is then simply not found.
struct Handle {
    int root = 0;
    QStringList path;  // as the caller spelled it; resolved case-insensitively on every use
    REGSAM access = 0;
};

// One change to the user root, replayed onto the file's contents at each save so that values
// another instance wrote in the meantime survive.
struct Change {
    // SetValue uses all the fields, DeleteValue the path and name, the others the path alone.
    // Entries are replayed in the order they were made, so a delete followed by a set ends with
    // the value present.
    enum Kind { SetValue, DeleteValue, CreateKey, DeleteKey, DeleteTree, ClearKey } kind;
    QStringList path;
    QString name;
    DWORD type = 0;
    QByteArray data;
};

// Tells whether the file changed without reading it. QSaveFile puts a new file in place of the old
// one, so device and inode can tell two saves apart even where time and size agree.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtimeNs = 0;
    int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const QString& path)
{
    FileStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        s.size = st.st_size;
    }
    return s;
}

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

// Callers treat these differently: Missing and Damaged allow a fresh start, whereas Unreadable
// means there may be good settings on disk, which must not be replaced.
enum class ReadResult { Ok, Missing, Damaged, Unreadable };

// Reads one root of a registry file. A damaged file is renamed aside when asked, so that the
// next save cannot overwrite what a person might still recover by hand.
ReadResult ReadRoot(const QString& file, const char* rootName, std::unique_ptr<RegNode>* out, bool moveDamagedAside,
                    RegFileRoots* allRoots = nullptr)
{
    QFile f(file);
    if (!f.exists())
        return ReadResult::Missing;
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("registry: cannot read %s: %s", qPrintable(file), qPrintable(f.errorString()));
        return ReadResult::Unreadable;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    RegFileRoots roots;
    QString error;
    if (!ParseRegistryFile(bytes, &roots, &error)) {
        if (moveDamagedAside) {
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            QString aside = file + QStringLiteral(".damaged-") + stamp;
            // Two damaged files within one second would share a name; the second gets -2, the next
            // -3, so no earlier copy is overwritten.
            for (int n = 2; QFile::exists(aside); ++n)
                aside = file + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
            if (QFile::rename(file, aside))
                qWarning("registry: %s is damaged (%s); kept as %s, starting with empty settings",
                         qPrintable(file), qPrintable(error), qPrintable(aside));
            else
                qWarning("registry: %s is damaged (%s) and could not be moved aside", qPrintable(file),
                         qPrintable(error));
        } else {
            qWarning("registry: %s is damaged (%s); ignored", qPrintable(file), qPrintable(error));
        }
        return ReadResult::Damaged;
    }
    // A file without this root still gives an empty node, so after Ok *out is not null when a root
    // was asked for. SaveLocked relies on that to tell a readable file from a damaged one.
    if (rootName) {
        auto it = roots.roots.find(QString::fromLatin1(rootName));
        *out = it != roots.roots.end() ? std::move(it->second) : std::make_unique<RegNode>();
    }
    if (allRoots)
        *allRoots = std::move(roots);
    return ReadResult::Ok;
}

void Replay(RegNode* root, const Change& c)
{
    switch (c.kind) {
    case Change::SetValue:
        root->Create(c.path)->SetValue(c.name, c.type, c.data);
        break;
    case Change::DeleteValue:
        if (RegNode* n = root->Find(c.path))
            n->DeleteValue(c.name);
        break;
    case Change::CreateKey:
        root->Create(c.path);
        break;
    case Change::DeleteKey:
    case Change::DeleteTree: {
        // For the path A, B, C this looks up A, B and then erases C from its children. An empty
        // path names the root itself, which has no parent to be erased from.
        RegNode* parent = root->Find(c.path.mid(0, c.path.size() - 1));
        if (!parent || c.path.isEmpty())
            break;
        auto it = parent->children.find(FoldName(c.path.last()));
        // A plain delete never takes away sub-keys another instance added meanwhile.
        if (it != parent->children.end() && (c.kind == Change::DeleteTree || it->second->children.empty()))
            parent->children.erase(it);
        break;
    }
    case Change::ClearKey:
        if (RegNode* n = root->Find(c.path))
            n->Clear();
        break;
    }
}

class Registry {
public:
    // Stops the writer thread and saves what is pending. Runs at exit; changes made after it
    // (by destructors of other globals) are saved at once.
    void Shutdown()
    {
        {
            // Set under the mutex so that the writer cannot miss it between testing its condition
            // and going to sleep. The mutex must be free again before the join, since the writer
            // needs it to leave its wait.
            std::lock_guard lk(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_saver.joinable())
            m_saver.join();
        std::lock_guard lk(m_mutex);
        SaveLocked();
    }

    std::mutex m_mutex;  // guards everything below

    // Resolves a handle; predefined roots are always valid.
    LONG Resolve(HKEY hKey, Handle* out)
    {
        // Predefined handles are plain numbers, not table entries: 0x80000001 less 0x80000000
        // gives 1, the user root, with an empty path and full access.
        const auto v = reinterpret_cast<uintptr_t>(hKey);
        if (v >= 0x80000000u && v <= 0x80000002u) {
            out->root = int(v - 0x80000000u);
            out->path.clear();
            out->access = KEY_ALL_ACCESS;
        } else {
            auto it = m_handles.find(v);
            if (it == m_handles.end())
                return LONG(ERROR_INVALID_HANDLE);
            *out = it->second;
        }
        EnsureLoaded(out->root);
        return LONG(ERROR_SUCCESS);
    }

    RegNode* Tree(int root) { return m_trees[root].get(); }

    // The key a handle stands for, or null with ERROR_KEY_DELETED.
    RegNode* Node(const Handle& h, LONG* err)
    {
        RegNode* n = Tree(h.root)->Find(h.path);
        *err = n ? LONG(ERROR_SUCCESS) : LONG(ERROR_KEY_DELETED);
        return n;
    }

    HKEY NewHandle(const Handle& h)
    {
        // Numbers go up by 4: 0x1000, 0x1004, 0x1008. Neither a close nor Reset sets the counter
        // back, so an old handle does not come to name another key.
        const uintptr_t id = m_nextHandle;
        m_nextHandle += 4;
        m_handles.emplace(id, h);
        return reinterpret_cast<HKEY>(id);
    }

    bool CloseHandle(HKEY hKey) { return m_handles.erase(reinterpret_cast<uintptr_t>(hKey)) != 0; }

    // Queues a change that the caller has already made in the tree. Changes to the machine roots
    // are dropped here, so they last only as long as the loaded tree.
    void Record(int root, Change change)
    {
        if (root != kCurrentUser)
            return;
        m_changes.push_back(std::move(change));
        if (m_stop) {
            SaveLocked();
            return;
        }
        if (!m_saver.joinable())
            m_saver = std::thread([this] { SaverLoop(); });
        m_wake.notify_all();
    }

    // Picks up what another instance saved since we last read the file.
    void RefreshUser()
    {
        if (!m_loaded[kCurrentUser] || !m_userWritable)
            return;
        if (StampOf(m_userFile) == m_userStamp)
            return;
        QLockFile lock(m_userFile + QStringLiteral(".lock"));
        if (!lock.tryLock(kLockTimeoutMs))
            return;
        std::unique_ptr<RegNode> disk;
        const ReadResult r = ReadRoot(m_userFile, kRootNames[kCurrentUser], &disk, true);
        if (r == ReadResult::Ok) {
            // The tree is replaced as a whole, so our own unsaved changes are replayed onto the
            // new one; otherwise they would vanish from view until the next save.
            for (const Change& c : m_changes)
                Replay(disk.get(), c);
            m_trees[kCurrentUser] = std::move(disk);
        }
        // Taken even when the read failed: the tree in memory stays, and this method does not read
        // the file again until it changes once more.
        m_userStamp = StampOf(m_userFile);
    }

    // Merges the pending changes into the file's present contents and writes the result; the mutex
    // must be held. The queue is emptied after a successful write, or when the file may not be
    // overwritten. After a failed lock, read or write it stays, so a later call tries again.
    LONG SaveLocked()
    {
        if (m_changes.empty() || !m_loaded[kCurrentUser])
            return LONG(ERROR_SUCCESS);
        if (!m_userWritable) {
            qWarning("registry: %s could not be read, so it is not overwritten; changes are kept in memory",
                     qPrintable(m_userFile));
            m_changes.clear();
            return LONG(ERROR_ACCESS_DENIED);
        }
        QDir().mkpath(QFileInfo(m_userFile).absolutePath());
        // Held from the read to the commit, so that no other instance can save in between and have
        // its values lost.
        QLockFile lock(m_userFile + QStringLiteral(".lock"));
        if (!lock.tryLock(kLockTimeoutMs)) {
            qWarning("registry: %s is locked by another process; changes not saved yet", qPrintable(m_userFile));
            return LONG(ERROR_SHARING_VIOLATION);
        }
        std::unique_ptr<RegNode> disk;
        const ReadResult r = ReadRoot(m_userFile, kRootNames[kCurrentUser], &disk, true);
        if (r == ReadResult::Unreadable)
            return LONG(ERROR_CANTREAD);
        if (r == ReadResult::Missing)
            disk = std::make_unique<RegNode>();
        if (disk) {
            for (const Change& c : m_changes)
                Replay(disk.get(), c);
        }
        // A damaged file was moved aside: what this process holds is the best there is.
        const RegNode* merged = disk ? disk.get() : Tree(kCurrentUser);
        const QByteArray bytes =
            SerializeRegistryFile({{QString::fromLatin1(kRootNames[kCurrentUser]), merged}});
        QSaveFile out(m_userFile);
        // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves the
        // old contents in place.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            qWarning("registry: cannot write %s: %s", qPrintable(m_userFile), qPrintable(out.errorString()));
            return LONG(ERROR_CANTWRITE);
        }
        // The merged tree becomes ours, so values from other instances show up after a save as
        // well. Pointers into the old tree end here.
        if (disk)
            m_trees[kCurrentUser] = std::move(disk);
        m_changes.clear();
        m_userStamp = StampOf(m_userFile);
        return LONG(ERROR_SUCCESS);
    }

    // Goes back to the state before first use, with other files; an empty name selects the default
    // one. Unsaved changes are dropped and open handles become invalid, so call Flush first if the
    // changes matter.
    void Reset(const QString& userFile, const QString& machineFile)
    {
        m_userFileOverride = userFile;
        m_machineFileOverride = machineFile;
        for (int i = 0; i < kRootCount; ++i) {
            m_loaded[i] = false;
            m_trees[i].reset();
        }
        m_handles.clear();
        m_changes.clear();
        m_userStamp = FileStamp{};
        m_userWritable = true;
    }

    QString UserFile()
    {
        if (!m_userFileOverride.isEmpty())
            return m_userFileOverride;
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/Tesmark/Lumett Ruruz Ovidezuv/") + QLatin1String(kUserFileName);
    }

    QString MachineFile()
    {
        if (!m_machineFileOverride.isEmpty())
            return m_machineFileOverride;
        return ProgramFolder() + QLatin1Char('/') + QLatin1String(kMachineFileName);
    }

private:
    void EnsureLoaded(int root)
    {
        if (m_loaded[root])
            return;
        if (root == kCurrentUser) {
            m_userFile = UserFile();
            m_userWritable = true;
            QDir().mkpath(QFileInfo(m_userFile).absolutePath());
            QLockFile lock(m_userFile + QStringLiteral(".lock"));
            const bool locked = lock.tryLock(kLockTimeoutMs);
            std::unique_ptr<RegNode> tree;
            // Without the lock another instance may be mid-save; leave the file where it is.
            const ReadResult r = ReadRoot(m_userFile, kRootNames[kCurrentUser], &tree, locked);
            // Keeps SaveLocked from replacing settings that exist but could not be read; changes
            // then live in memory only, until Reset.
            if (r == ReadResult::Unreadable)
                m_userWritable = false;
            m_trees[kCurrentUser] = tree ? std::move(tree) : std::make_unique<RegNode>();
            m_userStamp = StampOf(m_userFile);
            m_loaded[kCurrentUser] = true;
            return;
        }
        // Both machine roots come from the one file in the program folder.
        RegFileRoots roots;
        const QString file = MachineFile();
        // Without a root name the roots come back in one map, so a single parse serves both. A
        // missing or damaged file leaves the map empty, and both roots start as empty keys.
        if (ReadRoot(file, nullptr, nullptr, false, &roots) == ReadResult::Missing)
            qWarning("registry: no machine settings at %s", qPrintable(file));
        for (int i : {kClassesRoot, kLocalMachine}) {
            auto it = roots.roots.find(QString::fromLatin1(kRootNames[i]));
            m_trees[i] = it != roots.roots.end() ? std::move(it->second) : std::make_unique<RegNode>();
            m_loaded[i] = true;
        }
    }

    // Waits for a change, pauses 100 ms and saves. The waits release the mutex, so other calls go
    // on meanwhile, and Record's notify does not cut the pause short because its condition looks
    // at m_stop alone.
    void SaverLoop()
    {
        std::unique_lock lk(m_mutex);
        while (!m_stop) {
            m_wake.wait(lk, [this] { return m_stop || !m_changes.empty(); });
            if (m_stop)
                break;
            // Let a burst of changes go out in one write.
            m_wake.wait_for(lk, kWriteBehind, [this] { return m_stop; });
            if (m_stop)
                break;
            // After a failed lock, read or write the changes are still queued, and the wait above
            // would return at once; the 2 s pause keeps the loop from spinning.
            if (SaveLocked() != LONG(ERROR_SUCCESS))
                m_wake.wait_for(lk, kRetryAfterFailure, [this] { return m_stop; });
        }
    }

    bool m_loaded[kRootCount] = {};
    std::unique_ptr<RegNode> m_trees[kRootCount];
    std::map<uintptr_t, Handle> m_handles;
    uintptr_t m_nextHandle = 0x1000;
    std::vector<Change> m_changes;  // user-root changes not yet saved
    QString m_userFileOverride, m_machineFileOverride;
    QString m_userFile;
    FileStamp m_userStamp;  // of the file as we last read or wrote it
    bool m_userWritable = true;

    std::condition_variable m_wake;
    bool m_stop = false;
    // Started by Record at the first user-root change and joined by Shutdown.
    std::thread m_saver;  // owned here; joined in the destructor
};

// Never destroyed: globals of other files may still close keys while the process exits.
Registry& Reg()
{
    // The exit handler is registered at first use. Globals built before that are destroyed after
    // it has run, and their changes reach Record with m_stop set.
    static Registry* const instance = [] {
        auto* r = new Registry;
        std::atexit([] { Reg().Shutdown(); });
        return r;
    }();
    return *instance;
}

// Splits at backslashes and skips empty parts, so a leading, doubled or trailing one makes no
// difference. An empty string gives no parts, which stands for the key itself.
LONG SplitSubKey(QStringView subKey, QStringList* parts)
{
    *parts = subKey.toString().split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& p : *parts) {
        if (DWORD(p.size()) > REG_MAX_KEY_NAME)
            return LONG(ERROR_INVALID_PARAMETER);
    }
    return LONG(ERROR_SUCCESS);
}

// Copies a name with its terminating null into a caller's buffer of *cch characters.
LONG CopyName(const QString& name, WCHAR* buffer, DWORD* cch)
{
    if (!buffer || !cch)
        return LONG(ERROR_INVALID_PARAMETER);
    // On input *cch counts the terminating null, on output it does not: the name "Path" needs 5
    // and returns 4. When the buffer is too small, *cch is left as it was.
    if (DWORD(name.size()) + 1 > *cch)
        return LONG(ERROR_MORE_DATA);
    std::memcpy(buffer, name.utf16(), size_t(name.size()) * sizeof(WCHAR));
    buffer[name.size()] = 0;
    *cch = DWORD(name.size());
    return LONG(ERROR_SUCCESS);
}

// The size-query protocol shared by RegQueryValueEx and RegEnumValue.
LONG CopyData(const RegValue& v, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    if (lpType)
        *lpType = v.type;
    const DWORD size = DWORD(v.data.size());
    if (!lpData) {
        if (lpcbData)
            *lpcbData = size;
        return LONG(ERROR_SUCCESS);
    }
    if (!lpcbData)
        return LONG(ERROR_INVALID_PARAMETER);
    // A buffer that is too small is not written to, and the size needed is reported: for 10 bytes
    // of data and room for 4, *lpcbData becomes 10.
    if (*lpcbData < size) {
        *lpcbData = size;
        return LONG(ERROR_MORE_DATA);
    }
    if (size)
        std::memcpy(lpData, v.data.constData(), size);
    *lpcbData = size;
    return LONG(ERROR_SUCCESS);
}

// The key a handle names (the registry's lock held); null with *err set when the handle or its
// key is gone. refresh: the user's hive is read again first where its file changed.
RegNode* KeyOf(Registry& r, HKEY hKey, bool refresh, Handle* h, LONG* err)
{
    *err = r.Resolve(hKey, h);
    if (*err != LONG(ERROR_SUCCESS))
        return nullptr;
    // Has to come before the node is looked up, since a refresh replaces the tree and a node found
    // earlier would dangle.
    if (refresh && h->root == kCurrentUser)
        r.RefreshUser();
    return r.Node(*h, err);
}

// Opening reads the user file again if it changed, so this is where another instance's values
// become visible. The result is a new handle even for an empty sub-key, and sam is stored with it
// for the checks made when writing.
LONG OpenImpl(HKEY hKey, QStringView lpSubKey, REGSAM sam, bool create, PHKEY phkResult, DWORD* disposition)
{
    if (!phkResult)
        return LONG(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    Registry& r = Reg();
    std::lock_guard lk(r.m_mutex);
    Handle h;
    LONG err = LONG(ERROR_SUCCESS);
    RegNode* base = KeyOf(r, hKey, true, &h, &err);
    if (!base)
        return err;
    QStringList parts;
    if ((err = SplitSubKey(lpSubKey, &parts)) != LONG(ERROR_SUCCESS))
        return err;
    RegNode* node = base->Find(parts);
    if (!node && !create)
        return LONG(ERROR_FILE_NOT_FOUND);
    if (disposition)
        *disposition = node ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    if (!node) {
        // The right needed is that of the handle passed in, not the one asked for in sam; opening
        // a key that exists does not need it.
        if (!(h.access & KEY_CREATE_SUB_KEY))
            return LONG(ERROR_ACCESS_DENIED);
        base->Create(parts);
        r.Record(h.root, Change{Change::CreateKey, h.path + parts, {}, 0, {}});
    }
    *phkResult = r.NewHandle(Handle{h.root, h.path + parts, sam});
    return LONG(ERROR_SUCCESS);
}

// Runs fn(registry, handle, key) under the lock for an existing key.
template <typename Fn>
LONG WithKey(HKEY hKey, Fn fn)
{
    // The mutex is not recursive, so fn must not call back into a Reg function, nor keep the node
    // pointer past its return.
    Registry& r = Reg();
    std::lock_guard lk(r.m_mutex);
    Handle h;
    LONG err = LONG(ERROR_SUCCESS);
    // No refresh here: the call works on the tree as last loaded, and another instance's changes
    // show after the next open or save.
    RegNode* node = KeyOf(r, hKey, false, &h, &err);
    return node ? fn(r, h, node) : err;
}

// Serves both kinds of delete. With tree set and no sub-key, the key is emptied but itself stays;
// otherwise the last part is erased from its parent's children. Handles to an erased key stay in
// the table and answer ERROR_KEY_DELETED unless the key is created again.
LONG DeleteKeyImpl(HKEY hKey, QStringView lpSubKey, bool tree)
{
    QStringList parts;
    LONG err = SplitSubKey(lpSubKey, &parts);
    if (err != LONG(ERROR_SUCCESS))
        return err;
    if (parts.isEmpty() && !tree)
        return LONG(ERROR_INVALID_PARAMETER);
    return WithKey(hKey, [&](Registry& r, const Handle& h, RegNode* node) -> LONG {
        if (parts.isEmpty()) {
            node->Clear();
            r.Record(h.root, Change{Change::ClearKey, h.path, {}, 0, {}});
            return LONG(ERROR_SUCCESS);
        }
        RegNode* parent = node->Find(parts.mid(0, parts.size() - 1));
        auto it = parent ? parent->children.find(FoldName(parts.last())) : decltype(node->children.end()){};
        if (!parent || it == parent->children.end())
            return LONG(ERROR_FILE_NOT_FOUND);
        if (!tree && !it->second->children.empty())
            return LONG(ERROR_ACCESS_DENIED);
        parent->children.erase(it);
        r.Record(h.root, Change{tree ? Change::DeleteTree : Change::DeleteKey, h.path + parts, {}, 0, {}});
        return LONG(ERROR_SUCCESS);
    });
}

} // namespace

QString UserFilePath()
{
    std::lock_guard lk(Reg().m_mutex);
    return Reg().UserFile();
}

QString MachineFilePath()
{
    std::lock_guard lk(Reg().m_mutex);
    return Reg().MachineFile();
}

LONG Flush()
{
    std::lock_guard lk(Reg().m_mutex);
    return Reg().SaveLocked();
}

void Reset(const QString& userFile, const QString& machineFile)
{
    std::lock_guard lk(Reg().m_mutex);
    Reg().Reset(userFile, machineFile);
}

} // namespace registry

using namespace registry;

LONG RegOpenKeyEx(HKEY hKey, QStringView lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return OpenImpl(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegOpenKey(HKEY hKey, QStringView lpSubKey, PHKEY phkResult)
{
    if (!phkResult)
        return LONG(ERROR_INVALID_PARAMETER);
    // An empty sub-key returns the handle itself and not a new one, so closing the result closes
    // hKey as well; RegOpenKeyEx makes a separate handle in this case.
    if (lpSubKey.isEmpty()) {
        Handle h;
        std::lock_guard lk(Reg().m_mutex);
        const LONG err = Reg().Resolve(hKey, &h);
        if (err == LONG(ERROR_SUCCESS))
            *phkResult = hKey;
        return err;
    }
    return OpenImpl(hKey, lpSubKey, KEY_ALL_ACCESS, false, phkResult, nullptr);
}

LONG RegCreateKeyEx(HKEY hKey, QStringView lpSubKey, DWORD, const WCHAR*, DWORD, REGSAM samDesired, const void*,
                    PHKEY phkResult, DWORD* lpdwDisposition)
{
    return OpenImpl(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegCreateKey(HKEY hKey, QStringView lpSubKey, PHKEY phkResult)
{
    return OpenImpl(hKey, lpSubKey, KEY_ALL_ACCESS, true, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey)
{
    const auto v = reinterpret_cast<uintptr_t>(hKey);
    if (v >= 0x80000000u && v <= 0x80000002u)
        return LONG(ERROR_SUCCESS);
    std::lock_guard lk(Reg().m_mutex);
    return Reg().CloseHandle(hKey) ? LONG(ERROR_SUCCESS) : LONG(ERROR_INVALID_HANDLE);
}

LONG RegFlushKey(HKEY hKey)
{
    // Whichever key is named, all pending user-root changes are saved; hKey only has to be valid
    // and its key present.
    return WithKey(hKey, [](Registry& r, const Handle&, RegNode*) { return r.SaveLocked(); });
}

LONG RegQueryValueEx(HKEY hKey, QStringView lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    return WithKey(hKey, [&](Registry&, const Handle&, RegNode* node) -> LONG {
        const RegValue* v = node->FindValue(lpValueName);
        if (!v)
            return LONG(ERROR_FILE_NOT_FOUND);
        return CopyData(*v, lpType, lpData, lpcbData);
    });
}

LONG RegSetValueEx(HKEY hKey, QStringView lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // A null pointer is accepted with a length of 0, which stores empty data.
    if (DWORD(lpValueName.size()) > REG_MAX_VALUE_NAME || (!lpData && cbData))
        return LONG(ERROR_INVALID_PARAMETER);
    return WithKey(hKey, [&](Registry& r, const Handle& h, RegNode* node) -> LONG {
        if (!(h.access & KEY_SET_VALUE))
            return LONG(ERROR_ACCESS_DENIED);
        const QByteArray data(reinterpret_cast<const char*>(lpData), qsizetype(cbData));
        const QString name = lpValueName.toString();
        node->SetValue(name, dwType, data);
        r.Record(h.root, Change{Change::SetValue, h.path, name, dwType, data});
        return LONG(ERROR_SUCCESS);
    });
}

LONG RegDeleteValue(HKEY hKey, QStringView lpValueName)
{
    return WithKey(hKey, [&](Registry& r, const Handle& h, RegNode* node) -> LONG {
        if (!(h.access & KEY_SET_VALUE))
            return LONG(ERROR_ACCESS_DENIED);
        if (!node->DeleteValue(lpValueName))
            return LONG(ERROR_FILE_NOT_FOUND);
        r.Record(h.root, Change{Change::DeleteValue, h.path, lpValueName.toString(), 0, {}});
        return LONG(ERROR_SUCCESS);
    });
}

namespace {
// Keys here have no class and no last write time.
void ClearClassAndTime(WCHAR* lpClass, DWORD* lpcchClass, void* lpftLastWriteTime)
{
    if (lpClass && lpcchClass && *lpcchClass)
        lpClass[0] = 0;
    if (lpcchClass)
        *lpcchClass = 0;
    if (lpftLastWriteTime)
        std::memset(lpftLastWriteTime, 0, 8);
}

// The enumeration protocol of subkeys and values: the entry at an index (pick gives null past
// the last), its name copied, then what the kind adds.
template <class Pick, class Rest>
LONG EnumEntry(HKEY hKey, DWORD dwIndex, WCHAR* lpName, DWORD* lpcchName, Pick pick, Rest rest)
{
    return WithKey(hKey, [&](Registry&, const Handle&, RegNode* node) -> LONG {
        const auto* entry = pick(*node, dwIndex);
        if (!entry)
            return LONG(ERROR_NO_MORE_ITEMS);
        // The name is copied before rest runs, so *lpcchName holds the length afterwards even when
        // rest fails. A caller walking the indexes must set it back to its buffer size each time:
        // 256 turns into 4 after "Path", and a longer name would then give ERROR_MORE_DATA.
        const LONG err = CopyName(entry->name, lpName, lpcchName);
        return err != LONG(ERROR_SUCCESS) ? err : rest(*entry);
    });
}
} // namespace

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, WCHAR* lpName, DWORD* lpcchName, DWORD*, WCHAR* lpClass,
                  DWORD* lpcchClass, void* lpftLastWriteTime)
{
    const auto pick = [](const RegNode& node, DWORD i) -> const RegNode* {
        // Deleting a key moves the later ones down by one, so a loop that deletes as it goes must
        // ask for the same index again.
        return i < node.children.size() ? std::next(node.children.begin(), i)->second.get() : nullptr;
    };
    return EnumEntry(hKey, dwIndex, lpName, lpcchName, pick, [&](const RegNode&) {
        ClearClassAndTime(lpClass, lpcchClass, lpftLastWriteTime);
        return LONG(ERROR_SUCCESS);
    });
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, WCHAR* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                  BYTE* lpData, DWORD* lpcbData)
{
    const auto pick = [](const RegNode& node, DWORD i) { return i < node.values.size() ? &node.values[i] : nullptr; };
    return EnumEntry(hKey, dwIndex, lpValueName, lpcchValueName, pick,
                     [&](const RegValue& v) { return CopyData(v, lpType, lpData, lpcbData); });
}

LONG RegQueryInfoKey(HKEY hKey, WCHAR* lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                     DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                     DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                     void* lpftLastWriteTime)
{
    return WithKey(hKey, [&](Registry&, const Handle&, RegNode* node) -> LONG {
        // Names are measured in characters without the terminating null, data in bytes. With
        // sub-keys "Sound" and "Video2" maxKey is 6, and RegEnumKeyEx needs room for 7.
        DWORD maxKey = 0, maxName = 0, maxData = 0;
        for (const auto& [folded, child] : node->children)
            maxKey = std::max(maxKey, DWORD(child->name.size()));
        for (const RegValue& v : node->values) {
            maxName = std::max(maxName, DWORD(v.name.size()));
            maxData = std::max(maxData, DWORD(v.data.size()));
        }
        ClearClassAndTime(lpClass, lpcchClass, lpftLastWriteTime);
        if (lpcSubKeys)
            *lpcSubKeys = DWORD(node->children.size());
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = maxKey;
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = 0;
        if (lpcValues)
            *lpcValues = DWORD(node->values.size());
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = maxName;
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = maxData;
        if (lpcbSecurityDescriptor)
            *lpcbSecurityDescriptor = 0;
        return LONG(ERROR_SUCCESS);
    });
}

// Refuses with ERROR_ACCESS_DENIED while the key still has sub-keys; RegDeleteTree takes them
// along.
LONG RegDeleteKey(HKEY hKey, QStringView lpSubKey) { return DeleteKeyImpl(hKey, lpSubKey, false); }

LONG RegDeleteTree(HKEY hKey, QStringView lpSubKey) { return DeleteKeyImpl(hKey, lpSubKey, true); }
