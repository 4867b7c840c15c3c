#pragma once
// Tells when another connection (another station) changed the records: on a server by the
// notifications its trigger sends ("presvo_board"), on the embedded file by its data version,
// asked once a second. The watch has a connection of its own, a copy of the one it is given; the
// records table itself is never read in a loop.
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

signals:
    // Something changed; several changes close together are told once.
    void changed();

private:
    void connectWatch();
    void tick();
    void notified();

    QString source_, name_;
    bool server_ = false;
    bool live_ = false;
    QString error_;
    qint64 dataVersion_ = -1;
    int ticks_ = 0;
    QTimer timer_;    // once a second: the file's data version; on a server, its health now and then
    QTimer coalesce_; // changes close together become one
};
