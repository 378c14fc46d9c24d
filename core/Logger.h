#pragma once
// The program's diagnostic log: one text file that every part of the program appends to.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/com/WinTypes.h"

class CLogger {
public:
    CLogger();
    virtual ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // Records folder; with logging on, closes an open file (with its closing banner) and
    // opens folder/fileName, emptied when overwrite is set, else appended to.
    bool CreateLog(const QString& folder, const QString& fileName, bool overwrite);
    // Writes the closing banner and closes the file when logging is on. Always true.
    bool CloseLog();

    // Chaining writers; they do nothing while logging is off.
    CLogger& Write(const QString& text);
    CLogger& Write(QStringView text); // u"..." literals
    CLogger& Write(const char* text); // UTF-8
    CLogger& WriteInt(int32_t value);
    CLogger& WriteHex(uint32_t value);
    CLogger& WriteInt64(int64_t value);
    // True when written or when logging is off; false with logging on and no file open or a
    // failed write. A null text writes nothing.
    bool WriteText(const QString& text);

    QString GetFolder() const;
    bool IsOpen() const;

    // Creates folder with its missing parents and opens folder/name + ".log" on logger.
    static bool OpenLogFile(const QString& folder, const QString& name, CLogger& logger, bool overwrite);
    // The log folder: the machine value "LogPath" below productKey when it names a folder
    // below the user's own folders (a relative value is taken from the program folder), else
    // documents/subFolder/Logs ("Quorvel Multimedia" when subFolder is empty), else the
    // program folder.
    static QString GetLogFolder(const QString& productKey, const QString& documentsSubFolder);
    // The rule of GetLogFolder over given inputs.
    static QString ResolveLogFolder(const QString& logPathValue, const QString& programFolder,
                                    const QString& documentsFolder, const QString& documentsSubFolder,
                                    const QStringList& userOwnFolders);
    // Deletes the ".log" files directly inside folder (no sub-folders, links or other files).
    // False when folder is empty or cannot be listed.
    static bool DeleteLogFiles(const QString& folder);

    // Reads the machine value "LogPath" for a product key; tests replace it.
    using LogPathReader = std::function<QString(const QString& productKey)>;
    static void SetLogPathReader(LogPathReader reader);

    // 0 after construction. The application switches logging on and off here directly; any
    // thread may read it to skip preparing log text.
    std::atomic<BOOL> m_bEnabled {FALSE};

private:
    bool WriteBytes(const QByteArray& bytes); // with m_Lock held
    void CloseFile();                          // with m_Lock held

    mutable std::recursive_mutex m_Lock; // guards m_nFile and m_strFolder
    int m_nFile = -1;
    QString m_strFolder;
};

// The process-wide log. An inline variable is initialised before any variable defined after
// this header in the same file, so other globals may log from their constructors.
inline CLogger g_Logger;

// Texts of the log's banners.
inline constexpr char kLogOpenBanner[] =
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~CLogger::CreateLog~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n";
inline constexpr char kLogCloseBanner[] =
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~CLogger::CloseLog~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n";
