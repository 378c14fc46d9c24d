#pragma once
// One GET request with bounds: a connect (no-progress) timeout, a total timeout, a bounded
// number of resends after a dropped connection, and a bounded body. Blocking: call it from a
// worker thread, never from the UI thread.
#include <QByteArray>
#include <QString>
#include <QUrl>

struct HttpLimits {
    int connectTimeoutMs = 10000;  // no answer (or no progress) for this long ends the request
    int totalTimeoutMs = 30000;    // the whole request, resends included
    int maxResends = 3;            // after the server dropped the connection
    qint64 maxBodyBytes = 102400;  // a body this long or longer fails
    bool allowPlainHttp = false;   // only tests talking to a loopback server turn this on
};

struct HttpResult {
    bool ok = false;
    int status = 0;      // the final HTTP status, 0 when none was received
    int attempts = 0;    // requests sent
    QByteArray body;     // the whole body when ok
    QString error;       // why it failed, for the log
};

inline constexpr char kHttpUserAgent[] = "QuorvelanFraxilonAgent/1.0";

// GET url. ok only for status 200 with a non-empty body under the bound. Redirects are
// followed only to the same scheme, host and port; https is required unless the limits allow
// plain http.
HttpResult HttpGetToBuffer(const QUrl& url, const HttpLimits& limits = HttpLimits());
