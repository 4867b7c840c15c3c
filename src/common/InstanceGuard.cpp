/*
 * Lets a second start or another program talk to the running station over a local socket. The
 * static methods are the client side and open a new connection for each call; listen and the
 * constructor's handlers are the server side, which reports each message by signal and itself
 * answers only "version".
 */
#include "InstanceGuard.h"

#include "common/AppState.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

InstanceGuard::InstanceGuard(QObject* parent) : QObject(parent)
{
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                const QByteArray m = s->readAll().trimmed();
                emit messageReceived(m);
                if (m == "close") emit closeRequested();
                if (m == "version") {
                    // The line feed ends the answer: askRunning reads until it sees one.
                    s->write(appState().ProgramVersion.toLatin1() + '\n');
                    s->flush();
                }
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

QString InstanceGuard::serverName()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + QStringLiteral("/Presvo");
}

bool InstanceGuard::tellRunning(const QByteArray& message)
{
    QLocalSocket s;
    s.connectToServer(serverName());
    if (!s.waitForConnected(1000)) return false;
    s.write(message);
    s.flush();
    s.waitForBytesWritten(1000);
    s.disconnectFromServer();
    return true;
}

QByteArray InstanceGuard::askRunning(const QByteArray& message)
{
    QLocalSocket s;
    s.connectToServer(serverName());
    if (!s.waitForConnected(1000)) return {};
    s.write(message);
    s.flush();
    QByteArray answer;
    // Each wait lasts up to two seconds, so a message that gets no answer ends with an empty
    // result.
    while (!answer.contains('\n') && s.waitForReadyRead(2000))
        answer += s.readAll();
    return answer.trimmed();
}

bool InstanceGuard::isRunning()
{
    QLocalSocket s;
    s.connectToServer(serverName());
    const bool running = s.waitForConnected(1000);
    s.abort();
    return running;
}

// Call this only after tellRunning or isRunning has found no station, because a failed first
// attempt removes the name without asking who holds it.
bool InstanceGuard::listen()
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(serverName())) return true;
    // A name left behind by a station that crashed: nobody answers on it.
    QLocalServer::removeServer(serverName());
    return server_.listen(serverName());
}
