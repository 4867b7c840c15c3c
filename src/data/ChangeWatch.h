#pragma once
// Tells when another connection (another station) changed the records: on a server by the
// notifications its trigger sends ("presvo_board"); on the embedded file by a watch on the file
// and its write-ahead log, each event checked against the file's data version, with the data
// version also asked once a second for a folder that tells no events (a network share). The
// watch has a connection of its own, a copy of the one it is given; the records table itself is
// never read in a loop.
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

class ChangeWatch : public QObject
{
    Q_OBJECT
public:
    // Watches the database of the connection named `source`.
    explicit ChangeWatch(const QString& source, QObject* parent = nullptr);
    ~ChangeWatch() override;
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // The watch's connection is open and listening.
    bool live() const { return live_; }
    QString error() const { return error_; }
    // The server channel every board listens on.
    static QString channel() { return QStringLiteral("presvo_board"); }
    // The file's fallback asking, in milliseconds; 0 leaves only the file watch (tests).
    void setFallbackInterval(int ms);
    // The file watch follows the database file and its log (false on a server).
    bool watchingFile() const { return !files_.files().isEmpty(); }

signals:
    // Something changed; several changes close together are told once.
    void changed();

private:
    void connectWatch();
    void tick();
    void notified();
    void fileEvent();
    void watchFiles(const QString& databaseFile);

    QString source_, name_;
    bool server_ = false;
    bool live_ = false;
    QString error_;
    qint64 dataVersion_ = -1;
    int ticks_ = 0;
    QTimer timer_;    // once a second: the file's data version; on a server, its health now and then
    QTimer coalesce_; // changes close together become one
    QTimer recheck_;  // a file event whose commit is not visible yet
    QFileSystemWatcher files_;
    QString databaseFile_;
    int rechecks_ = 0;
    bool pending_ = false;
};
