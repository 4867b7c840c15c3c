#pragma once
#include <QLocalServer>
#include <QObject>

// One running station per user. The running one listens under the name "Presvo" in a folder of
// the user's alone (serverFolder); a second start tells it "5120" and ends; the updater sends "close";
// "version" is answered with the running program's version.
// What another process said on the socket: the updater's "close", its "version" question, a
// second start's "5120", or anything else (which changes nothing).
enum class InstanceMessage { Close, Version, StartedAgain, Other };
InstanceMessage ReadInstanceMessage(const QByteArray& message);

class InstanceGuard : public QObject
{
    Q_OBJECT
public:
    explicit InstanceGuard(QObject* parent = nullptr);
    // The session's runtime folder, else /tmp/presvo-UID, else ~/.presvo-run: the first that is a
    // folder of the user's that nobody else may enter (made 0700 when missing); empty: none.
    static QString serverFolder();
    static QString serverName();
    // True when a running station took the message.
    static bool tellRunning(const QByteArray& message);
    // The running station's answer to the message (empty when none runs or none answers).
    static QByteArray askRunning(const QByteArray& message);
    // True while a station listens (nothing is sent).
    static bool isRunning();
    bool listen();

signals:
    void messageReceived(const QByteArray& message);
    void closeRequested();

private:
    QLocalServer server_;
};
