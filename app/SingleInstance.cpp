#include "SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QVariant>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// "VNT2": the arguments, switches included. A program that knows only "VNT1" (files alone)
// refuses it, and the start then opens its own window rather than have switches taken as files.
constexpr quint32 kMagic = 0x564E5432;
constexpr quint32 kMaxMessage = 4u << 20;
constexpr char kAccepted = 'A';
// The start's last word once it has the answer in time: it ends, the running program opens.
// Without it the start gave up waiting and opens the files itself, so they are dropped here.
constexpr char kEnding = 'E';
const char* const kFilesProperty = "vantorelHandedFiles";

// Message: magic, byte count, then the arguments in UTF-8, each ended by a zero byte.
QByteArray Encode(const QStringList& arguments)
{
    QByteArray body;
    for (const QString& argument : arguments)
        body += argument.toUtf8() + '\0';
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

QString CSingleInstance::RuntimeFolder(QString* why)
{
    const QString named = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (named.isEmpty()) {
        // Qt's per-user fallback, made private to the user.
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty() && QDir().mkpath(runtime))
            return runtime;
        if (why)
            *why = QStringLiteral("there is no runtime folder (XDG_RUNTIME_DIR is not set)");
        return {};
    }
    // A folder others can reach would let them take or answer the socket; Qt would quietly
    // swap in a shared fallback folder, where another program of this user may listen.
    struct stat st {};
    QString problem;
    if (::stat(QFile::encodeName(named).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        problem = QStringLiteral("does not exist");
    else if (st.st_uid != getuid())
        problem = QStringLiteral("belongs to another user");
    else if ((st.st_mode & 0777) != 0700)
        problem = QStringLiteral("has the mode %1 instead of 0700").arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    if (problem.isEmpty())
        return named;
    if (why)
        *why = QStringLiteral("the runtime folder %1 (XDG_RUNTIME_DIR) %2").arg(named, problem);
    return {};
}

QString CSingleInstance::ServerName()
{
    const QString runtime = RuntimeFolder();
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral("vantorel-instance"));
}

bool CSingleInstance::HandOff(const QStringList& arguments, int timeoutMs)
{
    const QString name = ServerName();
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!IsPeerSameUser(socket)) {
        qWarning("the program's socket %s belongs to another user; not used", qPrintable(name));
        return false;
    }
    socket.write(Encode(arguments));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    char answer = 0;
    if (!socket.getChar(&answer) || answer != kAccepted)
        return false;
    return socket.putChar(kEnding) && socket.waitForBytesWritten(timeoutMs);
}

bool CSingleInstance::Listen()
{
    m_strError.clear();
    const QString runtime = RuntimeFolder(&m_strError);
    if (runtime.isEmpty())
        return false;
    const QString name = QDir(runtime).filePath(QStringLiteral("vantorel-instance"));
    m_pServer = std::make_unique<QLocalServer>();
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_pServer->listen(name)) {
        // A socket left by a program that ended without closing it: nobody answers there.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            m_strError = QStringLiteral("another program already listens on %1").arg(name);
            m_pServer.reset();
            return false;
        }
        QLocalServer::removeServer(name);
        if (!m_pServer->listen(name)) {
            m_strError = QStringLiteral("cannot listen on %1: %2").arg(name, m_pServer->errorString());
            m_pServer.reset();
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
        // The start's last word may come together with its close.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (socket->bytesAvailable() > 0)
                OnReadyRead(socket);
        });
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
    const QVariant answered = socket->property(kFilesProperty);
    if (answered.isValid()) {
        char word = 0;
        if (!socket->getChar(&word))
            return;
        socket->setProperty(kFilesProperty, QVariant());
        socket->disconnectFromServer();
        if (word == kEnding)
            emit StartReceived(answered.toStringList());
        return;
    }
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
    QStringList arguments;
    for (const QByteArray& part : body.split('\0'))
        if (!part.isEmpty())
            arguments.append(QString::fromUtf8(part));
    // Answered here, taken only at the start's word: a start that gave up waiting (a loaded
    // machine can hold this loop for seconds) acts on them in a window of its own.
    socket->setProperty(kFilesProperty, arguments);
    socket->putChar(kAccepted);
    socket->flush();
}
