/*
 * Answers HTTP requests on a loopback port with text the test sets, moves the user settings into a
 * temporary folder, and pumps events while a test waits. The server has no thread of its own: its
 * handlers run from the event loop, so a test must let events run, as SpinUntil does, before a
 * connection is counted or answered. Mode, answer and delay are read as connections and requests
 * arrive, so set them before the client starts.
 */
#include "UpdateTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include "core/XmlSettingsStore.h"
#include "platform/registry/RegistryStore.h"

LoopbackServer::LoopbackServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            ++m_connections;
            m_maxConcurrent = std::max(m_maxConcurrent, ++m_open);
            // Connected before the abort below, so that a connection closed at once also lowers
            // m_open again.
            connect(s, &QTcpSocket::disconnected, s, [this, s] {
                --m_open;
                s->deleteLater();
            });
            if (m_mode == Mode::CloseAtOnce) {
                s->abort();
                continue;
            }
            // A header may arrive in several pieces; the shared buffer joins them and lives as
            // long as the handler that holds it.
            auto request = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
                *request += s->readAll();
                if (!request->contains("\r\n\r\n") || m_mode == Mode::Silent)
                    return;
                m_lastRequest = *request;
                // Copied now, so that a SetAnswer during the delay does not change an answer
                // already due.
                const QByteArray answer = m_answer;
                // With the socket as context, the timer's call is dropped if the socket is deleted
                // first.
                QTimer::singleShot(m_delayMs, s, [s, answer] {
                    s->write(answer);
                    s->disconnectFromHost();
                });
            });
        }
    });
}

QUrl LoopbackServer::Url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path));
}

void LoopbackServer::SetAnswer(QByteArray raw, int delayMs)
{
    m_answer = std::move(raw);
    m_delayMs = delayMs;
    m_mode = Mode::Answer;
}

void LoopbackServer::ResetCounters()
{
    // m_open is left alone: connections still open will lower it when they close.
    m_connections = 0;
    m_maxConcurrent = 0;
    m_lastRequest.clear();
}

QByteArray LoopbackServer::Ok(const QByteArray& body, const QByteArray& contentType)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray LoopbackServer::Status(int code, const QByteArray& extraHeaders, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(code) + " Status\r\n" + extraHeaders + "Content-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray UpdateAnswer(const QByteArray& version, const QByteArray& url, const QByteArray& descriptionItems)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<methodResponse><params><param><value><struct>"
           "<member><name>Version</name><value>" + version + "</value></member>"
           "<member><name>Description</name><value><description><section title=\"What is new\">" + descriptionItems
        + "</section></description></value></member>"
          "<member><name>Url</name><value>" + url + "</value></member>"
          "</struct></value></param></params></methodResponse>";
}

TempSettings::TempSettings()
{
    qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    registry::Reset();
    g_SettingsStore.Open(QString());
}

TempSettings::~TempSettings()
{
    registry::Reset();
}

bool SpinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // timeout of 0.
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
