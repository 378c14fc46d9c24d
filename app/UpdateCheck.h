#pragma once
// The update check: the installer's values, the reminder rule, the request to the update
// service and the reading of its answer, and the runner that does the request off the UI
// thread and brings the result back to it.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/JobThread.h"
#include "platform/com/HResult.h"
#include "platform/http/HttpClient.h"

class QWidget;

// ---- installer values and reminder settings ----

QString GetInstallationVersionString();  // "Unknown" when the installer wrote none
QString GetFileVersionString();          // the program's own version, four numbers
QString GetUpdateURL();                  // with the language's "l" query item for Russian and German
QString GetProductURL();
// Adds "l=<code>" to an address, keeping the query it already has.
QString AddLanguageQuery(const QString& url, const QString& languageName);

int LoadUpdateReminderInterval();        // -1 when unreadable
bool SaveUpdateReminderInterval(int days);
bool SaveUpdateCheckDate();              // today's local date
bool IsUpdateCheckDue();
// The rule over given values: the stored "URemainderLast" bytes (none when unreadable), the
// interval (none when unreadable) and the current local time.
bool IsUpdateCheckDueAt(const std::optional<QByteArray>& lastDate, std::optional<int> interval, const QDateTime& now);

// ---- the answer ----

struct UpdateDescriptionSection {
    QString title;
    QStringList items;
};

// Compares dotted (or comma-separated) versions number by number; a missing number counts as
// 0, so 1.2 < 1.2.5 and 6.1 == 6.1.0. Text that is not a number reads as 0.
int CompareVersions(const QString& a, const QString& b);

// The release description as HTML with every server text escaped.
QString DescriptionToHtml(const std::vector<UpdateDescriptionSection>& sections);

class CheckUpdate {
public:
    explicit CheckUpdate(const QString& requestUrl);

    // Requests and reads the answer; the outcome is GetResult(). Checks on one object run one
    // after the other.
    void Check();
    HRESULT GetResult() const;
    // Why the last check failed, for the user: the server was not reached, or what it answered.
    QString GetFailureReason() const;
    bool IsNewVersionAvail(const QString& installed) const;
    QString GetVersion() const;
    QString GetDownloadUrl() const;
    std::vector<UpdateDescriptionSection> GetDescription() const;
    QString GetRequestUrl() const;

    // Reads an answer into the fields (also what Check does with the body). S_OK or a failure.
    HRESULT ParseAnswer(const QByteArray& body);

    // Tests talk to a loopback server over plain http with short timeouts.
    void SetHttpLimits(const HttpLimits& limits);

private:
    std::mutex m_checkLock;       // held for the whole of Check: one check at a time
    mutable std::mutex m_lock;    // guards the fields below
    HRESULT m_hrResult = E_FAIL;
    QString m_strFailureReason;
    QString m_strRequestUrl;
    QString m_strVersion;
    std::vector<UpdateDescriptionSection> m_Description;
    QString m_strDownloadUrl;
    HttpLimits m_Limits;
};

// The process-wide checker; the first call creates it with url, later calls ignore url.
CheckUpdate& GetUpdateChecker(const QString& url);

// -1 when the check failed, 1 when a newer version than installed exists, 0 otherwise. Stores
// today's date after every successful check. Blocking: worker threads only.
// reason, when given, receives why a failed check failed.
int VerifyLatestVersion(const QString& installed, QString* reason = nullptr);

// Runs VerifyLatestVersion on its job thread and shows the outcome on the UI thread:
// by hand, the update dialog or the error message; at start-up, the dialog only when a newer
// version exists. One check at a time; the owner's destruction waits for a running one.
class CUpdateCheckRunner : public QObject {
    Q_OBJECT
public:
    enum class Mode { ByHand, AtStartup };

    explicit CUpdateCheckRunner(QObject* parent = nullptr);
    ~CUpdateCheckRunner() override;

    // False when a check is already running. owner: the window the message box belongs to.
    bool Start(Mode mode, const QString& installed, QWidget* owner = nullptr);
    // The start-up check: runs only when the reminder rule says it is due.
    bool StartIfDue(QWidget* owner = nullptr);
    bool IsRunning() const { return m_bRunning; }

signals:
    // On the UI thread, after the dialog or message (if any) was closed.
    void Finished(int verdict);

private:
    void OnDone(int verdict, const QString& reason);

    bool m_bRunning = false;  // UI thread only, as the two below
    Mode m_Mode = Mode::ByHand;
    QWidget* m_pOwner = nullptr;
    CJobThread m_worker;      // last: joined before the rest goes
};
