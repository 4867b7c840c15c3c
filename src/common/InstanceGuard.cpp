/*
 * Carries short text messages between one user's processes over a local socket. The static calls
 * are the client side: each works out the socket path and connects within a second or gives up.
 * The server side is wired in the constructor but hears nothing until listen() succeeds and the
 * event loop runs. listen() does not ask whether a station answers, so callers need tellRunning or
 * isRunning first.
 */
#include "InstanceGuard.h"
#include "platform/System.h"

#include "common/AppState.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

InstanceGuard::InstanceGuard(QObject* parent) : QObject(parent)
{
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                const QByteArray m = s->read(4096).trimmed();
                emit messageReceived(m);
                const InstanceMessage said = ReadInstanceMessage(m);
                if (said == InstanceMessage::Close) emit closeRequested();
                if (said == InstanceMessage::Version) {
                    // The newline ends the answer for askRunning, which would otherwise wait for
                    // more.
                    s->write(appState().ProgramVersion.toLatin1() + '\n');
                    s->flush();
                }
            });
            // Freed once the peer leaves; otherwise the server would keep the socket for its own
            // lifetime.
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

InstanceMessage ReadInstanceMessage(const QByteArray& message)
{
    const QByteArray m = message.trimmed();
    if (m == "close") return InstanceMessage::Close;
    if (m == "version") return InstanceMessage::Version;
    if (m == "5120") return InstanceMessage::StartedAgain;
    return InstanceMessage::Other;
}

namespace
{
// A folder of the user's own: a real folder (no link), the user's, that nobody else may enter.
bool ownFolder(const QString& path, bool create)
{
    return sys::PrivateFolder(path, create);
}
} // namespace

QString InstanceGuard::serverFolder()
{
    // The session's runtime folder, else one of the user's in the temporary folder, else in the
    // home folder: whichever is the user's alone (another user's folder or socket is never used).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // This folder is only checked, never made here; the two fallbacks are created when missing.
    if (QDir::isAbsolutePath(runtime) && ownFolder(runtime, false)) return runtime;
    const QString temp =
        QDir::tempPath() + QStringLiteral("/presvo-") + QString::number(sys::EffectiveUser());
    if (ownFolder(temp, true)) return temp;
    const QString home = QDir::homePath() + QStringLiteral("/.presvo-run");
    if (ownFolder(home, true)) return home;
    return {};
}

QString InstanceGuard::serverName()
{
    const QString folder = serverFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Presvo");
}

bool InstanceGuard::tellRunning(const QByteArray& message)
{
    if (serverName().isEmpty()) return false;
    QLocalSocket s;
    s.connectToServer(serverName());
    if (!s.waitForConnected(1000)) return false;
    s.write(message);
    s.flush();
    // Pushes the bytes out without needing an event loop; the result true means connected, not
    // that the message was acted on.
    s.waitForBytesWritten(1000);
    s.disconnectFromServer();
    return true;
}

QByteArray InstanceGuard::askRunning(const QByteArray& message)
{
    if (serverName().isEmpty()) return {};
    QLocalSocket s;
    s.connectToServer(serverName());
    if (!s.waitForConnected(1000)) return {};
    s.write(message);
    s.flush();
    QByteArray answer;
    // The 2000 ms count for each wait, not the whole exchange; a message that gets no reply, such
    // as 5120, ends with an empty answer.
    while (!answer.contains('\n') && s.waitForReadyRead(2000))
        answer += s.readAll();
    return answer.trimmed();
}

bool InstanceGuard::isRunning()
{
    if (serverName().isEmpty()) return false;
    QLocalSocket s;
    s.connectToServer(serverName());
    const bool running = s.waitForConnected(1000);
    // Drops the connection with nothing sent, so the running station emits no messageReceived.
    s.abort();
    return running;
}

bool InstanceGuard::listen()
{
    if (serverName().isEmpty()) return false;
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(serverName())) return true;
    // A name left behind by a station that crashed: nobody answers on it.
    QLocalServer::removeServer(serverName());
    return server_.listen(serverName());
}
