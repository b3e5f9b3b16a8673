#include "core/AddressHandOver.h"

#include "core/FeedAddress.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// A message is the address's length (4 bytes, big-endian) and its UTF-8 bytes; the answer to
// an address taken is this one byte.
constexpr qint64 LengthBytes = 4;
constexpr char Taken = 'y';

qint64 remainingMs(const QDeadlineTimer& deadline)
{
    return std::max<qint64>(deadline.remainingTime(), 0);
}

} // namespace

QString AddressHandOver::serverName(const QString& rootDir)
{
    const QFileInfo info(rootDir);
    QString root = info.canonicalFilePath();
    if (root.isEmpty())
        root = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(root), QCryptographicHash::Sha256).toHex();
    const QString name = QStringLiteral("tarnel-rss-") + QString::fromLatin1(hash.left(16));
    // The runtime folder is the user's alone. Without one there is no hand-over: a bare name
    // would be in the shared temporary folder, where another user could take it first.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + u'/' + name;
}

bool AddressHandOver::handOver(const QString& serverName, const QString& address,
                               std::chrono::milliseconds wait)
{
    const QByteArray bytes = address.toUtf8();
    if (serverName.isEmpty() || bytes.isEmpty() || bytes.size() > MaxAddressBytes)
        return false;
    const QDeadlineTimer deadline(wait);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(remainingMs(deadline))))
        return false;
    QByteArray message(LengthBytes, '\0');
    qToBigEndian<quint32>(quint32(bytes.size()), message.data());
    socket.write(message + bytes);
    socket.flush();
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(remainingMs(deadline))))
            return false;
    }
    return socket.read(1) == QByteArray(1, Taken);
}

AddressHandOver::AddressHandOver(QString serverName, QObject* parent)
    : QObject(parent)
    , m_name(std::move(serverName))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            accept(socket);
    });
}

// Each connection costs an open file and buffers: a few at a time, each for a short while, so
// that idle connections cannot pile up in the reader.
void AddressHandOver::accept(QLocalSocket* socket)
{
    if (m_connections >= MaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_connections;
    connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
    socket->setReadBufferSize(LengthBytes + MaxAddressBytes);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { take(socket); });
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    deadline->start(m_messageTime);
    take(socket);
}

AddressHandOver::~AddressHandOver() = default;

Result<void> AddressHandOver::listen()
{
    if (m_name.isEmpty())
        return failed(QStringLiteral("no runtime folder of this user's own to listen in"));
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(1000))
            return failed(QStringLiteral("another reader listens at %1").arg(m_name));
    }
    QLocalServer::removeServer(m_name);
    if (!m_server.listen(m_name))
        return failed(
            QStringLiteral("cannot listen at %1: %2").arg(m_name, m_server.errorString()));
    return {};
}

void AddressHandOver::startDelivering()
{
    m_delivering = true;
    const QStringList waiting = std::exchange(m_waiting, {});
    for (const QString& address : waiting)
        Q_EMIT addressReceived(address);
}

// Reads one message once it is whole. Anything that is not an address in the resolved form
// ends the connection without an answer.
void AddressHandOver::take(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < LengthBytes)
        return;
    const QByteArray head = socket->peek(LengthBytes);
    const qint64 length = qFromBigEndian<quint32>(head.constData());
    const auto refuse = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    if (length == 0 || length > MaxAddressBytes)
        return refuse();
    if (socket->bytesAvailable() < LengthBytes + length)
        return;
    socket->skip(LengthBytes);
    const QByteArray bytes = socket->read(length);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString address = utf8(bytes);
    if (utf8.hasError() || !FeedAddress::isResolved(address))
        return refuse();
    socket->write(QByteArray(1, Taken));
    socket->disconnectFromServer();
    // Loading the address may run events of its own; it must not run inside this socket's
    // signal, which the socket's end would cut short.
    QMetaObject::invokeMethod(
        this, [this, address] { deliver(address); }, Qt::QueuedConnection);
}

void AddressHandOver::deliver(const QString& address)
{
    if (m_delivering)
        Q_EMIT addressReceived(address);
    else
        m_waiting.append(address);
}
