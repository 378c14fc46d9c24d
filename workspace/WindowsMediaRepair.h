#pragma once
// Windows Media sources that cannot be seeked: the index check of the open file and of a file
// joining the library, the remux into a new file that the question offers, and Tools > Repair
// Windows Media File.
//
// Threads: UI thread. The repairer checks and remuxes on its own worker and reports back by
// queued calls; a report of a check that is no longer the current one is dropped.
#include <QPointer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CASFFileRepairier;
class CDialogProgress;
class CWnd;

class CWindowsMediaRepair final : public QObject {
    Q_OBJECT
public:
    // owner: the window of the questions and the progress; openFile: the open file's path;
    // openRepaired opens a repaired copy of the open file; inPlace: the copy the open file's own
    // check made, which takes the damaged file's place.
    CWindowsMediaRepair(CWnd* owner, std::function<QString()> openFile,
                        std::function<void(const QString& path, bool inPlace)> openRepaired, QObject* parent = nullptr);
    ~CWindowsMediaRepair() override;

    // The open file, a Windows Media one, is checked; while a library file's check runs, once
    // that ends.
    void CheckOpenFile();
    // The open file repaired into a name the user checks, then opened when the user wants it.
    void RepairOpenFile();
    // done(path, keep) follows on the UI thread, once: path the file to take (the new one after
    // a remux), keep false when the user cancelled the question. Another check running: done at
    // once.
    using PreparedHandler = std::function<void(const QString& path, bool keep)>;
    void PrepareFile(const QString& path, PreparedHandler done);
    // The open file's check or repair goes with it; a library file's goes on.
    void OnOpenFileClosed();

signals:
    // The check found whether the file needs an index.
    void indexCheckDone(bool needsIndex);
    // The index question about the open file was cancelled: the open is given up.
    void openAbandoned();

private:
    bool StartCheckOf(const QString& path);
    // The check of a library file ended (the open file's ends without a handler).
    void FinishPreparing(QString path, bool keep);
    // The open file's check that waited for a library file's starts once no check runs.
    void RunWaitingOpenCheck();
    // The file the running check is for: the library file being added, else the open file.
    QString CheckedFile() const;
    void OnIndexChecked();
    void OfferIndexRemux();
    bool OpenRepairer(const QString& path);
    QString AskRepairedName(const QString& source);
    void StartRepair(const QString& output);
    void OnRepairDone();
    void RepairFailed();
    // The progress window of the check (kind 8), the repair (7) or the remux (2); EndProgress
    // closes it and tells whether the user cancelled.
    void ShowProgress(int kind, const QString& output);
    bool EndProgress();

    CWnd* m_pOwner;
    std::function<QString()> m_fnOpenFile;
    std::function<void(const QString&, bool)> m_fnOpenRepaired;
    std::unique_ptr<CASFFileRepairier> m_pIndexCheck;
    std::unique_ptr<CDialogProgress> m_pRemuxProgress;
    // Where the keys went before the window came: they go there again when it ends.
    QPointer<QWidget> m_focusBefore;
    QString m_strRepairOutput;  // the copy the repair is writing; empty while it checks
    QString m_strRepairSource;  // the file the repair copies, checked again when it fails
    quint64 m_nIndexCheck = 0;  // the current check; the reports of older ones are dropped
    bool m_bRemuxing = false;  // the running repair is the remux of a file without an index
    bool m_bAskOpenRepaired = false;  // the repair came from the Tools menu: ask before opening
    QString m_strPreparing;            // the library file the running check is for
    PreparedHandler m_fnPrepared;      // its handler; empty for the open file's check
    bool m_bOpenCheckWaiting = false;  // the open file's check follows the library file's
};
