#pragma once
// A plain HTTP server on the loopback interface whose answer each test chooses, and the
// settings of a test in a temporary configuration folder.
#include <QByteArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <functional>

class LoopbackServer : public QObject {
public:
    enum class Mode { Answer, Silent, CloseAtOnce };

    LoopbackServer();
    QUrl Url(const QString& path = QStringLiteral("/update?p=1")) const;
    quint16 Port() const { return m_server.serverPort(); }

    // The raw answer sent after a request's header arrived, after delayMs.
    void SetAnswer(QByteArray raw, int delayMs = 0);
    void SetMode(Mode mode) { m_mode = mode; }
    int Connections() const { return m_connections; }
    int MaxConcurrent() const { return m_maxConcurrent; }
    QByteArray LastRequest() const { return m_lastRequest; }
    void ResetCounters();

    static QByteArray Ok(const QByteArray& body, const QByteArray& contentType = "text/xml");
    static QByteArray Status(int code, const QByteArray& extraHeaders = {}, const QByteArray& body = {});

private:
    QTcpServer m_server;
    Mode m_mode = Mode::Answer;
    QByteArray m_answer;
    int m_delayMs = 0;
    int m_connections = 0;
    int m_open = 0;
    int m_maxConcurrent = 0;
    QByteArray m_lastRequest;
};

// An answer of the update service.
QByteArray UpdateAnswer(const QByteArray& version, const QByteArray& url, const QByteArray& descriptionItems = {});

// Points the user settings at a temporary folder and opens the store in registry mode.
class TempSettings {
public:
    TempSettings();
    ~TempSettings();
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Waits (running the UI thread's events) until done() or timeoutMs passed.
bool SpinUntil(const std::function<bool()>& done, int timeoutMs);
