/*
 * Decides when an update check is due, asks the update server for the newest release, compares it
 * with the installed version and shows the outcome. A check starts in CUpdateCheckRunner on the UI
 * thread, runs through VerifyLatestVersion and the shared CheckUpdate object on the job thread,
 * and returns to OnDone with a verdict and a reason. The release details stay behind in the shared
 * checker, whose lock lets other threads read them. Installer values come from the machine branch
 * of the settings store, while the reminder interval and the last check date live in the user
 * branch. A successful check stores its date, and the next due decision reads it.
 */
#include "UpdateCheck.h"

#include <QCoreApplication>
#include <QtEndian>
#include <cstring>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>
#include <pugixml.hpp>

#include "app/VantorelApp.h"
#include "app/UpdateDialog.h"
#include "core/ProgramVersion.h"
#include "core/Logger.h"
#include "core/XmlSettingsStore.h"

namespace {

QString MachineValue(const char* name)
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\") + QString::fromUtf16(kProductKey) + QLatin1Char('\\') + QLatin1String(name);
}

// Reminder values go under the current user, so each user has an interval and last check date
// apart from the installer's machine-wide values.
QString UserValue(const char* name)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey) + QLatin1Char('\\') + QLatin1String(name);
}

QString ReadMachineString(const char* name)
{
    QString value;
    if (!g_SettingsStore.GetString(MachineValue(name), &value))
        return QString();
    return value;
}

// Empty when the value can't be read or isn't exactly four bytes long, so callers can decode all
// four bytes without checking the length again.
std::optional<QByteArray> ReadBinary4(const char* name)
{
    BYTE bytes[4] = {};
    // The size goes in as the buffer's capacity and is compared afterwards, which rejects a
    // shorter stored value instead of padding it with zeros.
    DWORD size = sizeof bytes;
    if (!g_SettingsStore.GetBinary(UserValue(name), bytes, &size) || size != sizeof bytes)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(bytes), 4);
}

// The first element child with exactly that name.
pugi::xml_node Child(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(c.name(), name) == 0)
            return c;
    return {};
}

// All the text inside an element, as an untyped element's value reads.
QString InnerText(const pugi::xml_node& node)
{
    // Text and CDATA pieces are joined in document order, descending into child elements. A value
    // holding 6.1 directly and one wrapping it in a string element therefore both read as 6.1.
    QString text;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            text += QString::fromUtf8(n.value());
        else if (n.type() == pugi::node_element)
            text += InnerText(n);
    }
    return text;
}

} // namespace

// The fallback text has no numeric part, so CompareVersions treats it as version 0 and a server
// version such as 6.1 counts as newer.
QString GetInstallationVersionString()
{
    const QString version = ReadMachineString("Version");
    return version.isEmpty() ? QStringLiteral("Unknown") : version;
}

QString GetFileVersionString()
{
    return ProgramFileVersion();
}

QString AddLanguageQuery(const QString& url, const QString& languageName)
{
    QString code;
    if (languageName.contains(QLatin1String("RUSSIAN")))
        code = QStringLiteral("ru");
    else if (languageName.contains(QLatin1String("GERMAN")))
        code = QStringLiteral("de");
    // Other languages keep the address exactly as stored, and an empty address stays empty rather
    // than becoming a lone query.
    if (code.isEmpty() || url.isEmpty())
        return url;
    QUrl u(url);
    QUrlQuery query(u);
    // The item is appended to the parsed query, so a=1 becomes a=1&l=ru for Russian.
    query.addQueryItem(QStringLiteral("l"), code);
    u.setQuery(query);
    return u.toString();
}

QString GetUpdateURL()
{
    return AddLanguageQuery(ReadMachineString("UpdateURL"), theApp.GetLanguageName());
}

QString GetProductURL()
{
    return ReadMachineString("ProductURL");
}

// The interval is a signed 32-bit number stored low byte first: 7 is 07 00 00 00. A stored -1
// can't be told from an unreadable value here, but the due rule treats both as no checks.
int LoadUpdateReminderInterval()
{
    const std::optional<QByteArray> bytes = ReadBinary4("URemainderInterval");
    if (!bytes)
        return -1;
    return static_cast<int32_t>(qFromLittleEndian<quint32>(bytes->constData()));
}

bool SaveUpdateReminderInterval(int days)
{
    BYTE bytes[4];
    qToLittleEndian<qint32>(days, bytes);
    return g_SettingsStore.SetBinary(UserValue("URemainderInterval"), bytes, 4);
}

bool SaveUpdateCheckDate()
{
    const QDate today = QDate::currentDate();
    // Year since 2010, month, day and a zero byte; the year 2024 is stored as 14.
    // IsUpdateCheckDueAt decodes the same layout, so both must change together.
    const BYTE bytes[4] = {static_cast<BYTE>(today.year() - 2010), static_cast<BYTE>(today.month()),
                           static_cast<BYTE>(today.day()), 0};
    return g_SettingsStore.SetBinary(UserValue("URemainderLast"), bytes, 4);
}

// The interval is judged before the date: a missing or negative one turns the start-up check off
// whatever date is stored, and zero makes every start due. Only a positive interval needs the
// date, and without a usable one the check is due.
bool IsUpdateCheckDueAt(const std::optional<QByteArray>& lastDate, std::optional<int> interval, const QDateTime& now)
{
    if (!interval || *interval < 0)
        return false;
    if (*interval == 0)
        return true;
    if (!lastDate || lastDate->size() != 4)
        return true;
    const auto* b = reinterpret_cast<const unsigned char*>(lastDate->constData());
    const QDate stored(b[0] + 2010, b[1], b[2]);
    // A stored value that is no calendar date reads as no stored date.
    if (!stored.isValid())
        return true;
    // Counts whole days from the stored day's midnight, and the comparison is strict. With an
    // interval of 7, a start 7 days and 23 hours after that midnight gives 7 and is not due; at 8
    // days it is. Intervals above 30 act as 30, and a stored date in the future is not due.
    const qint64 days = QDateTime(stored, QTime(0, 0)).secsTo(now) / 86400;
    return days > std::min(*interval, 30);
}

bool IsUpdateCheckDue()
{
    const std::optional<QByteArray> bytes = ReadBinary4("URemainderInterval");
    std::optional<int> interval;
    if (bytes)
        interval = static_cast<int32_t>(qFromLittleEndian<quint32>(bytes->constData()));
    return IsUpdateCheckDueAt(ReadBinary4("URemainderLast"), interval, QDateTime::currentDateTime());
}

// Parts compare as numbers, so 1.10 is newer than 1.9 where a text comparison would say the
// opposite. The first differing part decides, and empty parts are dropped, making 1..2 equal to
// 1.2.
int CompareVersions(const QString& a, const QString& b)
{
    static const QRegularExpression separators(QStringLiteral("[.,]"));
    const QStringList pa = a.split(separators, Qt::SkipEmptyParts);
    const QStringList pb = b.split(separators, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qlonglong x = i < pa.size() ? pa[i].trimmed().toLongLong() : 0;
        const qlonglong y = i < pb.size() ? pb[i].trimmed().toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Server text is escaped before the tags are put around it, so the list markup stays intact
// whatever a title or item contains. No sections give an empty string.
QString DescriptionToHtml(const std::vector<UpdateDescriptionSection>& sections)
{
    QString html;
    for (const UpdateDescriptionSection& s : sections) {
        QString list;
        for (const QString& item : s.items)
            list += QStringLiteral("<li>") + item.toHtmlEscaped() + QStringLiteral("</li>");
        html += QStringLiteral("<b>") + s.title.toHtmlEscaped() + QStringLiteral("</b>:<ul>") + list + QStringLiteral("</ul>");
    }
    return html;
}

// ---------------------------------------------------------------------------------------------

CheckUpdate::CheckUpdate(const QString& requestUrl) : m_strRequestUrl(requestUrl) {}

void CheckUpdate::SetHttpLimits(const HttpLimits& limits)
{
    std::lock_guard lk(m_lock);
    m_Limits = limits;
}

HRESULT CheckUpdate::GetResult() const
{
    std::lock_guard lk(m_lock);
    return m_hrResult;
}

QString CheckUpdate::GetFailureReason() const
{
    std::lock_guard lk(m_lock);
    return m_strFailureReason;
}

QString CheckUpdate::GetVersion() const
{
    std::lock_guard lk(m_lock);
    return m_strVersion;
}

QString CheckUpdate::GetDownloadUrl() const
{
    std::lock_guard lk(m_lock);
    return m_strDownloadUrl;
}

std::vector<UpdateDescriptionSection> CheckUpdate::GetDescription() const
{
    std::lock_guard lk(m_lock);
    return m_Description;
}

QString CheckUpdate::GetRequestUrl() const
{
    std::lock_guard lk(m_lock);
    return m_strRequestUrl;
}

bool CheckUpdate::IsNewVersionAvail(const QString& installed) const
{
    return CompareVersions(GetVersion(), installed) > 0;
}

void CheckUpdate::Check()
{
    // Lock order is m_checkLock first, then m_lock. This one spans the whole request, so a second
    // caller waits and then makes its own request.
    std::lock_guard one(m_checkLock);
    g_Logger.Write("CheckUpdate::Check\r\n");
    g_Logger.Write("CheckUpdate::Check Load\r\n");
    QString url;
    HttpLimits limits;
    {
        // The inputs are copied out so that m_lock is free during the network wait; otherwise
        // every getter would block until the server answered or timed out.
        std::lock_guard lk(m_lock);
        url = m_strRequestUrl;
        limits = m_Limits;
    }
    const HttpResult answer = HttpGetToBuffer(QUrl(url), limits);
    if (!answer.ok) {
        g_Logger.Write("CheckUpdate::Check failed Load(requestURL, xml): ").Write(answer.error).Write("\r\n");
        std::lock_guard lk(m_lock);
        m_hrResult = E_FAIL;
        // Status 200 on a failed request means the server replied but the body was not usable;
        // another positive status is reported as such, and anything else counts as not reached.
        // Version, address and description from an earlier success stay in place, so callers must
        // look at GetResult first.
        if (answer.status == 200)
            m_strFailureReason = QStringLiteral("The update server's answer could not be read.");
        else if (answer.status > 0)
            m_strFailureReason = QStringLiteral("The update server answered with HTTP status %1.").arg(answer.status);
        else
            m_strFailureReason = QStringLiteral("The update server could not be reached (%1).").arg(answer.error);
        return;
    }
    const HRESULT hr = ParseAnswer(answer.body);
    if (SUCCEEDED(hr))
        g_Logger.Write("CheckUpdate::Check End\r\n");
}

// Takes m_lock itself, in the failure helper and at the final store, so it must be called without
// that lock held: the mutex is not recursive.
HRESULT CheckUpdate::ParseAnswer(const QByteArray& body)
{
    g_Logger.Write("CheckUpdate::Check iXMLDoc->loadXML\r\n");
    // The body counts up to its first NUL byte.
    const QByteArray text = body.left(body.indexOf('\0') < 0 ? body.size() : body.indexOf('\0'));
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.constData(), static_cast<size_t>(text.size()),
        pugi::parse_default, pugi::encoding_utf8);
    auto fail = [this](const char* what) {
        g_Logger.Write("CheckUpdate::Check failed ").Write(what).Write("\r\n");
        std::lock_guard lk(m_lock);
        m_hrResult = E_FAIL;
        m_strFailureReason = QStringLiteral("The update server's answer could not be read.");
        return E_FAIL;
    };
    if (!parsed)
        return fail("iXMLDoc->loadXML");
    const pugi::xml_node root = doc.document_element();
    if (!root)
        return fail("iXMLDoc->get_documentElement");
    // A missing level yields a null node, whose children are null too, so the single test below
    // covers the whole path.
    const pugi::xml_node members = Child(Child(Child(Child(root, "params"), "param"), "value"), "struct");
    if (!members)
        return fail("struct");

    // Results gather in locals and are stored only once the whole answer is read, so a failed
    // parse leaves the earlier release details untouched. Optionals tell an absent member from an
    // empty one.
    std::optional<QString> version;
    std::optional<QString> url;
    std::vector<UpdateDescriptionSection> description;
    for (pugi::xml_node m = members.first_child(); m; m = m.next_sibling()) {
        if (m.type() != pugi::node_element)
            continue;
        const QString name = InnerText(Child(m, "name"));
        const pugi::xml_node value = Child(m, "value");
        if (name == QLatin1String("Version")) {
            version = InnerText(value);
        } else if (name == QLatin1String("Url")) {
            url = InnerText(value);
        } else if (name == QLatin1String("Description")) {
            for (pugi::xml_node s = Child(value, "description").first_child(); s; s = s.next_sibling()) {
                if (s.type() != pugi::node_element)
                    continue;
                UpdateDescriptionSection section;
                section.title = QString::fromUtf8(s.attribute("title").value());
                for (pugi::xml_node item = s.first_child(); item; item = item.next_sibling())
                    if (item.type() == pugi::node_element)
                        section.items << InnerText(item);
                description.push_back(std::move(section));
            }
        }
    }
    // All fields change under one lock. An absent Version or Url keeps its previous value, while
    // the description is always replaced, by an empty one if the answer has none.
    std::lock_guard lk(m_lock);
    m_Description = std::move(description);
    if (version)
        m_strVersion = version->trimmed();
    if (url)
        m_strDownloadUrl = url->trimmed();
    m_hrResult = S_OK;
    m_strFailureReason.clear();
    return S_OK;
}

CheckUpdate& GetUpdateChecker(const QString& url)
{
    static CheckUpdate checker(url);  // created once, thread-safely, on first use
    return checker;
}

int VerifyLatestVersion(const QString& installed, QString* reason)
{
    g_Logger.Write("DialogUpdates::VerifyLatestVersion Begin\r\n");
    // The address is worked out on each call, but only the first call's address creates the
    // checker, so a later language change does not alter the request in this run.
    CheckUpdate& checker = GetUpdateChecker(GetUpdateURL());
    checker.Check();
    int verdict = -1;
    if (checker.GetResult() == S_OK) {
        // Stored only after success, so a failed check does not postpone the next start-up check.
        SaveUpdateCheckDate();
        verdict = checker.IsNewVersionAvail(installed) ? 1 : 0;
    } else if (reason) {
        *reason = checker.GetFailureReason();
    }
    g_Logger.Write("DialogUpdates::VerifyLatestVersion End \r\n");
    return verdict;
}

// ---------------------------------------------------------------------------------------------

CUpdateCheckRunner::CUpdateCheckRunner(QObject* parent) : QObject(parent) {}

// The request is bounded by its total timeout, so the job thread's join at the end ends.
CUpdateCheckRunner::~CUpdateCheckRunner() = default;

bool CUpdateCheckRunner::StartIfDue(QWidget* owner)
{
    if (!IsUpdateCheckDue())
        return false;
    return Start(Mode::AtStartup, GetInstallationVersionString(), owner);
}

// Must be called on the UI thread, since m_bRunning has no lock. The owner is kept as a plain
// pointer until OnDone uses it, so the window has to outlive the check.
bool CUpdateCheckRunner::Start(Mode mode, const QString& installed, QWidget* owner)
{
    if (m_bRunning)
        return false;
    m_bRunning = true;
    m_Mode = mode;
    m_pOwner = owner;
    struct Outcome {
        int verdict = -1;
        QString reason;
    };
    // The version is captured by value because the job runs after this call has returned. The job
    // touches no runner members; its verdict and reason travel in Outcome to the second callback,
    // which may use them.
    m_worker.PostFor(
        this,
        [installed](const std::atomic<bool>&) {
            Outcome outcome;
            outcome.verdict = VerifyLatestVersion(installed, &outcome.reason);
            return outcome;
        },
        [this](const Outcome& outcome) { OnDone(outcome.verdict, outcome.reason); });
    return true;
}

void CUpdateCheckRunner::OnDone(int verdict, const QString& reason)
{
    // Cleared before a window opens, so a new check can be started while the dialog or message is
    // still showing.
    m_bRunning = false;
    if (m_Mode == Mode::AtStartup) {
        // Exactly one verdict line per start-up check.
        g_Logger.Write(verdict == 1 ? "DialogUpdates::VerifyLatestVersion TRUE \r\n" : "DialogUpdates::VerifyLatestVersion FALSE \r\n");
        // At start-up, a failure or an up-to-date program stays silent apart from the log. A check
        // by hand always shows something: the error for -1, the dialog for both 0 and 1.
        if (verdict == 1)
            ShowUpdateDialog(m_pOwner);
    } else if (verdict < 0) {
        ShowUpdateErrorMessage(m_pOwner, reason);
    } else {
        ShowUpdateDialog(m_pOwner);
    }
    emit Finished(verdict);
}
