#include "SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr quint32 kMagic = 0x564E5431;  // "VNT1"
constexpr quint32 kMaxMessage = 4u << 20;
constexpr char kAccepted = 'A';

// Message: magic, byte count, then the paths in UTF-8, each ended by a zero byte.
QByteArray Encode(const QStringList& files)
{
    QByteArray body;
    for (const QString& file : files)
        body += file.toUtf8() + '\0';
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << kMagic << static_cast<quint32>(body.size());
    message += body;
    return message;
}
} // namespace

bool IsPeerSameUser(const QLocalSocket& socket)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    ucred cred {};
    socklen_t length = sizeof cred;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == getuid();
}

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance()
{
    if (m_pServer)
        m_pServer->close();
}

QString CSingleInstance::ServerName()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir().mkpath(runtime))
        return QDir(runtime).filePath(QStringLiteral("vantorel-instance"));
    return QStringLiteral("vantorel-instance-%1").arg(getuid());
}

bool CSingleInstance::HandOff(const QStringList& files, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!IsPeerSameUser(socket)) {
        qWarning("the program's socket %s belongs to another user; not used", qPrintable(ServerName()));
        return false;
    }
    socket.write(Encode(files));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == kAccepted;
}

bool CSingleInstance::Listen()
{
    m_pServer = std::make_unique<QLocalServer>();
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ServerName();
    if (!m_pServer->listen(name)) {
        // A socket left by a program that ended without closing it: nobody answers there.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500))
            return false;
        QLocalServer::removeServer(name);
        if (!m_pServer->listen(name)) {
            qWarning("cannot listen on %s: %s", qPrintable(name), qPrintable(m_pServer->errorString()));
            return false;
        }
    }
    connect(m_pServer.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!IsPeerSameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void CSingleInstance::OnReadyRead(QLocalSocket* socket)
{
    constexpr qint64 header = 8;
    if (socket->bytesAvailable() < header)
        return;
    QDataStream in(socket->peek(header));
    quint32 magic = 0;
    quint32 size = 0;
    in >> magic >> size;
    if (magic != kMagic || size > kMaxMessage) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < header + size)
        return;
    socket->skip(header);
    const QByteArray body = socket->read(size);
    QStringList files;
    for (const QByteArray& part : body.split('\0'))
        if (!part.isEmpty())
            files.append(QString::fromUtf8(part));
    socket->putChar(kAccepted);
    socket->flush();
    emit FilesReceived(files);
}
