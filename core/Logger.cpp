/*
 * Appends the program's diagnostic text to one file through a plain file descriptor, and decides
 * which folder that file belongs in. The chaining writers end in WriteText, which encodes the text
 * and passes it to WriteBytes. Writing needs both logging switched on and a file opened by
 * CreateLog; with logging off the calls succeed without touching the file. One recursive lock
 * guards the descriptor and the folder, and a separate lock guards the replaceable reader of the
 * machine's folder setting.
 */
#include "Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/FileHelpers.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellFolders.h"

namespace {

// The program's 8-bit log text is Windows-1252 (the stand-in for the ANSI code page);
// characters it cannot hold become "?", and null characters are dropped.
QByteArray EncodeAnsi(const QString& text)
{
    // Index k stands for byte 0x80 + k, and 0 marks a byte without a character. U+2026 sits at
    // index 5 and so becomes 0x85.
    static const char16_t kHigh[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0)
            continue;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes.append(static_cast<char>(c));
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] != 0 && kHigh[k] == c) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        // A surrogate pair is one character: one replacement.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        bytes.append(mapped);
    }
    return bytes;
}

// Gives an empty text when the key or value is absent, is not a REG_SZ or cannot be read, which
// sends ResolveLogFolder to its default.
QString ReadMachineLogPath(const QString& productKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, productKey, 0, KEY_QUERY_VALUE, &key) != 0)
        return QString();
    QString value;
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for the size in bytes, the second fetches the data. The two spare
    // zero bytes keep the buffer terminated even if the stored text is not.
    if (RegQueryValueEx(key, u"LogPath", nullptr, &type, nullptr, &size) == 0 && type == REG_SZ && size > 0) {
        QByteArray buffer(static_cast<qsizetype>(size) + 2, '\0');
        DWORD read = size;
        if (RegQueryValueEx(key, u"LogPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) == 0) {
            value = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.constData()), read / 2);
            // The size may include the terminator, so the text is cut at its first null: six bytes
            // give three units, of which two are text.
            const qsizetype nul = value.indexOf(QChar(u'\0'));
            if (nul >= 0)
                value.truncate(nul);
        }
    }
    RegCloseKey(key);
    return value;
}

// A function-local static is built on first use, so globals in other files may call in from their
// constructors whatever the initialisation order.
CLogger::LogPathReader& LogPathReaderSlot()
{
    static CLogger::LogPathReader reader;
    return reader;
}

std::mutex& LogPathReaderLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

CLogger::CLogger() = default;

CLogger::~CLogger()
{
    // Writes the closing banner only while logging is on; the CloseFile below then finds nothing
    // left to close.
    CloseLog();
    std::lock_guard lock(m_Lock);
    // Logging may have been switched off with the file still open.
    CloseFile();
}

void CLogger::CloseFile()
{
    if (m_nFile >= 0) {
        ::close(m_nFile);
        // Forgetting the descriptor matters because the system reuses the number: a second close
        // could hit some other open file.
        m_nFile = -1;
    }
}

bool CLogger::WriteBytes(const QByteArray& bytes)
{
    if (m_nFile < 0)
        return false;
    const char* p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    // write may take only part of the bytes or be interrupted by a signal, so the loop continues
    // from where it stopped. On another error the part already written stays in the file.
    while (left > 0) {
        const ssize_t written = ::write(m_nFile, p, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool CLogger::CreateLog(const QString& folder, const QString& fileName, bool overwrite)
{
    std::lock_guard lock(m_Lock);
    // Recorded before the check of the switch, so GetFolder answers even while logging is off.
    m_strFolder = folder;
    if (!m_bEnabled)
        return true;
    if (m_nFile >= 0) {
        WriteBytes(QByteArray(kLogCloseBanner));
        CloseFile();
    }
    // The old file is closed by now, so a failure from here on leaves no log open.
    if (folder.isEmpty() || fileName.isEmpty())
        return false;
    const QString path = folder.endsWith(u'/') ? folder + fileName : folder + u'/' + fileName;
    // O_APPEND puts each write at the file's current end, and O_CLOEXEC keeps the descriptor out
    // of programs started by this one.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND | (overwrite ? O_TRUNC : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0644);
    if (fd < 0)
        return false;
    m_nFile = fd;
    WriteBytes(QByteArray(kLogOpenBanner));
    return true;
}

bool CLogger::CloseLog()
{
    // With logging off an open file stays open, and writing resumes in it once logging is switched
    // on again.
    if (!m_bEnabled)
        return true;
    std::lock_guard lock(m_Lock);
    if (m_nFile >= 0) {
        WriteBytes(QByteArray(kLogCloseBanner));
        CloseFile();
    }
    return true;
}

bool CLogger::WriteText(const QString& text)
{
    if (!m_bEnabled)
        return true;
    std::lock_guard lock(m_Lock);
    // Tested before the empty text, so even an empty write reports false when no file is open.
    if (m_nFile < 0)
        return false;
    if (text.isEmpty())
        return true;
    return WriteBytes(EncodeAnsi(text));
}

// WriteText takes the same lock again on this thread, which works only because the mutex is
// recursive. The lock covers one call, not a chain: pieces chained by two threads can interleave.
// A failed write is not reported here.
CLogger& CLogger::Write(const QString& text)
{
    if (m_bEnabled) {
        std::lock_guard lock(m_Lock);
        WriteText(text);
    }
    return *this;
}

CLogger& CLogger::Write(QStringView text)
{
    if (m_bEnabled)
        Write(text.toString());
    return *this;
}

CLogger& CLogger::Write(const char* text)
{
    if (m_bEnabled && text)
        Write(QString::fromUtf8(text));
    return *this;
}

CLogger& CLogger::WriteInt(int32_t value)
{
    if (m_bEnabled)
        Write(QString::number(value));
    return *this;
}

// Lower-case digits without prefix or padding: 255 is written as "ff".
CLogger& CLogger::WriteHex(uint32_t value)
{
    if (m_bEnabled)
        Write(QString::number(value, 16));
    return *this;
}

CLogger& CLogger::WriteInt64(int64_t value)
{
    if (m_bEnabled)
        Write(QString::number(static_cast<qlonglong>(value)));
    return *this;
}

QString CLogger::GetFolder() const
{
    std::lock_guard lock(m_Lock);
    return m_strFolder;
}

bool CLogger::IsOpen() const
{
    std::lock_guard lock(m_Lock);
    return m_nFile >= 0;
}

// The suffix added here is the one DeleteLogFiles looks for.
bool CLogger::OpenLogFile(const QString& folder, const QString& name, CLogger& logger, bool overwrite)
{
    // A failed creation shows in CreateLog, which cannot open a file in a missing folder.
    CreateDirectoryTree(folder);
    return logger.CreateLog(folder, name + QLatin1String(".log"), overwrite);
}

void CLogger::SetLogPathReader(LogPathReader reader)
{
    std::lock_guard lock(LogPathReaderLock());
    LogPathReaderSlot() = std::move(reader);
}

QString CLogger::GetLogFolder(const QString& productKey, const QString& documentsSubFolder)
{
    QString value;
    {
        // The reader runs with this lock held and the mutex is not recursive, so a reader must not
        // call GetLogFolder or SetLogPathReader.
        std::lock_guard lock(LogPathReaderLock());
        value = LogPathReaderSlot() ? LogPathReaderSlot()(productKey) : ReadMachineLogPath(productKey);
    }
    return ResolveLogFolder(value, GetProgramFolder(), GetDocumentsFolder(), documentsSubFolder, GetUserOwnFolders());
}

QString CLogger::ResolveLogFolder(const QString& logPathValue, const QString& programFolder,
                                  const QString& documentsFolder, const QString& documentsSubFolder,
                                  const QStringList& userOwnFolders)
{
    if (!logPathValue.isEmpty()) {
        // The value may have been written on Windows.
        QString value = logPathValue;
        value.replace(u'\\', u'/');
        QString candidate;
        if (value.startsWith(u'/'))
            candidate = value;
        else if (!programFolder.isEmpty())
            candidate = programFolder + u'/' + value;
        // Collapses "..", "." and doubled slashes first, so the comparisons below see one spelling
        // of the path. A relative value without a program folder leaves candidate empty and falls
        // through to the default.
        candidate = QDir::cleanPath(candidate);
        // The value comes from outside the program and Clear Logs empties the log folder, so
        // it must lie below the user's own folders (not be one of them) and not be the program's.
        bool ownRoot = candidate == QDir::cleanPath(programFolder);
        for (const QString& root : userOwnFolders)
            ownRoot = ownRoot || candidate == QDir::cleanPath(root);
        if (!candidate.isEmpty() && !ownRoot && IsPathInsideFolders(candidate, userOwnFolders))
            return candidate;
    }
    if (documentsFolder.isEmpty())
        return programFolder;
    const QString sub = documentsSubFolder.isEmpty() ? QStringLiteral("Quorvel Multimedia") : documentsSubFolder;
    // Cleaning drops a trailing slash: "/home/u/Docs/" with sub "X" gives "/home/u/Docs/X/Logs".
    return QDir::cleanPath(documentsFolder) + u'/' + sub + QLatin1String("/Logs");
}

bool CLogger::DeleteLogFiles(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return false;
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::Hidden,
                                                    QDir::Name);
    for (const QFileInfo& entry : entries) {
        // QDir matches name filters without regard to case by default, so the exact suffix test is
        // what spares a file such as "A.LOG". Links to files pass the QDir::Files filter and are
        // skipped here.
        if (entry.isSymLink() || !entry.fileName().endsWith(QLatin1String(".log")))
            continue;
        QFile::remove(entry.filePath());
    }
    // True says that the folder could be listed; a file that could not be removed does not change
    // the result.
    return true;
}
