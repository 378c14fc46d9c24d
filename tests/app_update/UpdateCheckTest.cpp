/*
 * Checks the update check in layers, from raw HTTP answers down to the reminder rule. A loopback
 * server plays prepared answers, silence or dropped connections, and the tests look at the result,
 * the number of attempts and the connections it counted. Reading of answers and comparing of
 * versions are tested without a request, by handing the XML straight to the parser. The last group
 * covers the language query and the stored reminder settings.
 */
#include <gtest/gtest.h>

#include <QThread>

#include "UpdateTestSupport.h"
#include "app/UpdateCheck.h"
#include "platform/http/HttpClient.h"

namespace {

HttpLimits LoopbackLimits()
{
    HttpLimits limits;
    limits.allowPlainHttp = true;  // the test's own server on 127.0.0.1
    limits.connectTimeoutMs = 400;
    limits.totalTimeoutMs = 1500;
    return limits;
}

// The raw bytes are the whole HTTP response, headers included. The version is compared for good
// answers; a rejected one must leave it empty.
struct AnswerRow {
    const char* name;
    QByteArray raw;
    bool ok;
    const char* version;  // expected after a good answer
};

class UpdateAnswerTest : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(UpdateAnswerTest, CheckReadsOrRejectsTheAnswer)
{
    LoopbackServer server;
    server.SetAnswer(GetParam().raw);
    CheckUpdate checker(server.Url().toString());
    checker.SetHttpLimits(LoopbackLimits());
    checker.Check();
    EXPECT_EQ(checker.GetResult() == S_OK, GetParam().ok);
    if (GetParam().ok)
        EXPECT_EQ(checker.GetVersion(), QString::fromLatin1(GetParam().version));
    else
        EXPECT_TRUE(checker.GetVersion().isEmpty());
    EXPECT_GE(server.Connections(), 1);
    EXPECT_TRUE(server.LastRequest().contains("User-Agent: QuorvelanFraxilonAgent/1.0"));
}

// Pads the answer with spaces in front of the root element, where white space does not change the
// XML, until the body is exactly the given size. The size must not be below that of the unpadded
// answer.
QByteArray Big(int size)
{
    QByteArray body = UpdateAnswer("9.9", "https://example.com/d");
    body.insert(body.indexOf("<methodResponse>"), QByteArray(size - body.size(), ' '));
    return body;
}

// The size bound is exclusive: 102399 bytes are read and 102400 are refused. The row without a
// length header can be caught only by counting the bytes as they arrive. The 404 row carries a
// well-formed answer, so it is the status that has to reject it. The two redirects lead to schemes
// other than HTTP and must fail rather than be followed.
INSTANTIATE_TEST_SUITE_P(Answers, UpdateAnswerTest,
    ::testing::Values(
        AnswerRow {"UpToDate", LoopbackServer::Ok(UpdateAnswer("1.0.0", "https://example.com/d")), true, "1.0.0"},
        AnswerRow {"Newer", LoopbackServer::Ok(UpdateAnswer("2.1", "https://example.com/d", "<i>Faster</i>")), true, "2.1"},
        AnswerRow {"Malformed", LoopbackServer::Ok("<methodResponse><params><param>"), false, ""},
        AnswerRow {"NoStruct", LoopbackServer::Ok("<methodResponse><params/></methodResponse>"), false, ""},
        AnswerRow {"JustUnderBound", LoopbackServer::Ok(Big(102399)), true, "9.9"},
        AnswerRow {"Oversized", LoopbackServer::Ok(Big(102400)), false, ""},
        AnswerRow {"OversizedWithoutLength",
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + Big(300000), false, ""},
        AnswerRow {"EmptyBody", LoopbackServer::Ok(""), false, ""},
        AnswerRow {"NotFound", LoopbackServer::Status(404, {}, UpdateAnswer("9.9", "x")), false, ""},
        AnswerRow {"RedirectToOtherScheme", LoopbackServer::Status(302, "Location: ftp://127.0.0.1/update\r\n"), false, ""},
        AnswerRow {"RedirectToFile", LoopbackServer::Status(302, "Location: file:///etc/passwd\r\n"), false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateRequest, ServerThatNeverAnswersEndsWithinTheTimeout)
{
    LoopbackServer server;
    server.SetMode(LoopbackServer::Mode::Silent);
    const HttpResult r = HttpGetToBuffer(server.Url(), LoopbackLimits());
    EXPECT_FALSE(r.ok);
    // The server never answers nor closes: only the request's own bounds end it.
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.isEmpty());
    // Silence is not resent, unlike the dropped connections of the next test.
    EXPECT_EQ(r.attempts, 1);
}

TEST(UpdateRequest, DroppedConnectionsAreResentAtMostThreeTimes)
{
    LoopbackServer server;
    server.SetMode(LoopbackServer::Mode::CloseAtOnce);
    const HttpResult r = HttpGetToBuffer(server.Url(), LoopbackLimits());
    EXPECT_FALSE(r.ok);
    // The first try plus three resends make 4 attempts.
    EXPECT_EQ(r.attempts, 4);
    EXPECT_GE(server.Connections(), 4);
}

TEST(UpdateRequest, PlainHttpIsRefusedOutsideTests)
{
    LoopbackServer server;
    server.SetAnswer(LoopbackServer::Ok(UpdateAnswer("2.0", "https://example.com/d")));
    // Default limits are used on purpose, as they leave plain HTTP switched off.
    const HttpResult r = HttpGetToBuffer(server.Url(), HttpLimits());
    EXPECT_FALSE(r.ok);
    // The condition never holds, so this runs for the full 100 ms and gives a stray connection
    // time to be counted before the zero is checked.
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(server.Connections(), 0);
}

TEST(UpdateRequest, TwoChecksOnOneObjectNeverOverlap)
{
    LoopbackServer server;
    // The 150 ms delay keeps the first check busy while the second thread starts. Two connections
    // with at most one open at a time show that the second check waited its turn and was not
    // dropped.
    server.SetAnswer(LoopbackServer::Ok(UpdateAnswer("2.0", "https://example.com/d")), 150);
    CheckUpdate checker(server.Url().toString());
    checker.SetHttpLimits(LoopbackLimits());
    std::unique_ptr<QThread> a(QThread::create([&] { checker.Check(); }));
    std::unique_ptr<QThread> b(QThread::create([&] { checker.Check(); }));
    a->start();
    b->start();
    ASSERT_TRUE(SpinUntil([&] { return a->isFinished() && b->isFinished(); }, 5000));
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(server.MaxConcurrent(), 1);
    EXPECT_EQ(checker.GetResult(), S_OK);
}

TEST(UpdateAnswerReading, MembersInAnyOrderAndAnswerWithoutUrlKeepsTheEarlierOne)
{
    CheckUpdate checker {QString()};
    // Two list items in one answer become a single description entry with two items.
    ASSERT_EQ(checker.ParseAnswer(UpdateAnswer("3.1", "https://example.com/a", "<i>One</i><i>Two</i>")), S_OK);
    EXPECT_EQ(checker.GetDownloadUrl(), QStringLiteral("https://example.com/a"));
    ASSERT_EQ(checker.GetDescription().size(), 1u);
    EXPECT_EQ(checker.GetDescription()[0].items, (QStringList {QStringLiteral("One"), QStringLiteral("Two")}));
    // Same object, second answer: the unknown member in front is passed over, the version is
    // replaced, and the address from the first answer stays because this one has none.
    ASSERT_EQ(checker.ParseAnswer("<r><params><param><value><struct><member><name>Other</name><value>x</value></member>"
                                  "<member><name>Version</name><value>3.2</value></member></struct></value></param>"
                                  "</params></r>"),
        S_OK);
    EXPECT_EQ(checker.GetVersion(), QStringLiteral("3.2"));
    EXPECT_EQ(checker.GetDownloadUrl(), QStringLiteral("https://example.com/a"));
}

TEST(UpdateVersions, MissingComponentsCountAsZero)
{
    struct Row {
        const char* offered;
        const char* installed;
        bool newer;
    };
    // Parts compare as numbers, so 10.0 beats 9.99, and 6.1 equals 6.1.0. Commas separate like
    // dots. An installed version of "Unknown" counts as zero: 1.0 is newer than it, 0.0 is not.
    const Row rows[] = {
        {"6.2", "6.1.9", true}, {"6.1.2", "6.1.1", true}, {"6.1", "6.1.0", false}, {"6.1.1", "6.1", true},
        {"1.2.5", "1.2", true}, {"1.2", "1.2.5", false}, {"1,2,3", "1.2.3", false}, {"1,2,4", "1.2.3", true},
        {"1.0", "Unknown", true}, {"0.0", "Unknown", false}, {"10.0", "9.99", true},
    };
    for (const Row& row : rows) {
        CheckUpdate checker {QString()};
        ASSERT_EQ(checker.ParseAnswer(UpdateAnswer(row.offered, "")), S_OK);
        EXPECT_EQ(checker.IsNewVersionAvail(QString::fromLatin1(row.installed)), row.newer) << row.offered << " vs " << row.installed;
    }
}

TEST(UpdateSettings, LanguageQueryKeepsTheAddressWellFormed)
{
    struct Row {
        const char* url;
        const char* language;
        const char* expected;
    };
    // The language is joined with & when the address already has a query and with ? when it has
    // none. English adds nothing, the language name is case-sensitive, and an empty address stays
    // empty.
    const Row rows[] = {
        {"https://u.example.com/check?p=1", "RUSSIAN", "https://u.example.com/check?p=1&l=ru"},
        {"https://u.example.com/check", "GERMAN", "https://u.example.com/check?l=de"},
        {"https://u.example.com/check?p=1", "ENGLISH", "https://u.example.com/check?p=1"},
        {"https://u.example.com/check", "german", "https://u.example.com/check"},
        {"", "RUSSIAN", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AddLanguageQuery(QString::fromLatin1(row.url), QString::fromLatin1(row.language)), QString::fromLatin1(row.expected));
}

TEST(UpdateSettings, ReminderRule)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    // Builds the stored form of a date: year minus 2010, month, day and a zero byte, so 10 March
    // 2026 becomes 16, 3, 10, 0. Nothing is validated, which lets a row hold month 13 and day 40.
    auto date = [](int y, int m, int d) {
        const char bytes[4] = {static_cast<char>(y - 2010), static_cast<char>(m), static_cast<char>(d), 0};
        return std::optional<QByteArray>(QByteArray(bytes, 4));
    };
    struct Row {
        std::optional<QByteArray> last;
        std::optional<int> interval;
        bool due;
    };
    // Interval 0 is due even on the same day; -1 or no interval is not. With interval 1, a check
    // one day ago is not yet due and one two days ago is. Interval 45 is already due after 31 days
    // (7 February) but not after 29 (9 February). A date in the future is not due, while a missing
    // or impossible date is.
    const Row rows[] = {
        {date(2026, 3, 10), 0, true},
        {std::nullopt, -1, false},
        {std::nullopt, std::nullopt, false},
        {std::nullopt, 7, true},
        {date(2026, 3, 10), 1, false},
        {date(2026, 3, 9), 1, false},
        {date(2026, 3, 8), 1, true},
        {date(2026, 2, 7), 45, true},
        {date(2026, 2, 9), 45, false},
        {date(2026, 3, 20), 1, false},
        {date(2026, 13, 40), 7, true},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(IsUpdateCheckDueAt(rows[i].last, rows[i].interval, now), rows[i].due) << "row " << i;
}

TEST(UpdateSettings, StoredValuesRoundTrip)
{
    TempSettings settings;
    EXPECT_EQ(LoadUpdateReminderInterval(), -1);
    EXPECT_FALSE(IsUpdateCheckDue());
    ASSERT_TRUE(SaveUpdateReminderInterval(1));
    EXPECT_EQ(LoadUpdateReminderInterval(), 1);
    // An interval with no check date stored yet is due at once.
    EXPECT_TRUE(IsUpdateCheckDue());
    ASSERT_TRUE(SaveUpdateCheckDate());
    EXPECT_FALSE(IsUpdateCheckDue());
    ASSERT_TRUE(SaveUpdateReminderInterval(0));
    // Today's date is still stored, but interval 0 overrides it.
    EXPECT_TRUE(IsUpdateCheckDue());
    EXPECT_EQ(GetInstallationVersionString(), QStringLiteral("Unknown"));
}

} // namespace
