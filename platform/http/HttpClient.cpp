/*
 * Sends a GET and waits for the answer in a local event loop, so that Qt's asynchronous signals
 * look like a blocking call. HttpGetToBuffer checks the address, then calls SendOnce until it
 * reports something other than a resend or a limit is met. Within SendOnce the signal handlers
 * collect the body and abort the reply when a bound is passed; the outcome is judged after the
 * loop has ended.
 */
#include "HttpClient.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

bool SchemeAllowed(const QUrl& url, const HttpLimits& limits)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (limits.allowPlainHttp && scheme == QLatin1String("http"));
}

// Errors after which the request is sent again: the connection went away before an answer.
bool IsResendable(QNetworkReply::NetworkError e)
{
    return e == QNetworkReply::RemoteHostClosedError || e == QNetworkReply::TemporaryNetworkFailureError
        || e == QNetworkReply::NetworkSessionFailedError || e == QNetworkReply::UnknownNetworkError;
}

enum class Outcome { Done, Resend, Failed };

Outcome SendOnce(QNetworkAccessManager& nam, const QUrl& url, const HttpLimits& limits, int remainingMs, HttpResult* r)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kHttpUserAgent));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    request.setTransferTimeout(limits.connectTimeoutMs);

    QNetworkReply* reply = nam.get(request);
    ++r->attempts;
    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
    QEventLoop loop;
    QTimer total;
    total.setSingleShot(true);
    // The loop is the context object of these connections, so they end with it. The lambdas hold
    // references to locals and must not run after the return, while the reply lives on until its
    // deferred deletion.
    QObject::connect(&total, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        if (!SchemeAllowed(target, limits))
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() >= limits.maxBodyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    total.start(std::max(remainingMs, 1));
    // For a reply that is already finished, the loop would wait for a signal that has gone by.
    if (!reply->isFinished())
        loop.exec();
    total.stop();
    body += reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    r->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString message = reply->errorString();
    reply->deleteLater();

    // The two bounds are tested first: abort leaves the reply with an error of its own, which
    // would hide the real reason.
    if (timedOut) {
        r->error = QStringLiteral("no complete answer within %1 ms").arg(limits.totalTimeoutMs);
        return Outcome::Failed;
    }
    if (tooLarge || body.size() >= limits.maxBodyBytes) {
        r->error = QStringLiteral("the answer is %1 bytes or longer").arg(limits.maxBodyBytes);
        return Outcome::Failed;
    }
    // Status 0 means that no HTTP answer came at all, and only then may the request be sent again.
    // A connection lost after the status arrived is a failure, handled below.
    if (error != QNetworkReply::NoError && r->status == 0) {
        r->error = message;
        return IsResendable(error) ? Outcome::Resend : Outcome::Failed;
    }
    if (r->status != 200) {
        r->error = QStringLiteral("HTTP status %1").arg(r->status);
        return Outcome::Failed;
    }
    if (error != QNetworkReply::NoError) {
        r->error = message;
        return Outcome::Failed;
    }
    if (body.isEmpty()) {
        r->error = QStringLiteral("empty answer");
        return Outcome::Failed;
    }
    r->body = std::move(body);
    r->ok = true;
    return Outcome::Done;
}

} // namespace

HttpResult HttpGetToBuffer(const QUrl& url, const HttpLimits& limits)
{
    HttpResult r;
    if (!url.isValid() || url.host().isEmpty()) {
        r.error = QStringLiteral("not a valid address: %1").arg(url.toString());
        return r;
    }
    if (!SchemeAllowed(url, limits)) {
        r.error = QStringLiteral("refused address (https only): %1").arg(url.toString());
        return r;
    }
    QNetworkAccessManager nam;
    QElapsedTimer clock;
    clock.start();
    for (int resend = 0;; ++resend) {
        // The clock runs on across resends, so each attempt gets what is left: 12000 ms spent of
        // 30000 leave 18000 for the next.
        const int remaining = limits.totalTimeoutMs - static_cast<int>(clock.elapsed());
        if (remaining <= 0) {
            r.error = QStringLiteral("no complete answer within %1 ms").arg(limits.totalTimeoutMs);
            return r;
        }
        const Outcome outcome = SendOnce(nam, url, limits, remaining, &r);
        // With 3 resends allowed, resend counts 0 to 3, so at most four requests go out.
        if (outcome != Outcome::Resend || resend >= limits.maxResends)
            return r;
    }
}
