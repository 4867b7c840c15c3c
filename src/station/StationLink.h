#pragma once
// The station's link to the database server and its journal, a part of the station window: a
// server that goes away is said over the class caption, the desk records into the journal while
// it holds a copy of the class, and the connection is opened again by itself, with longer pauses
// each time, until the server answers. On the embedded file it does nothing.
#include "StationInput.h"

#include <QObject>
#include <QRect>
#include <QString>

class QLabel;
class QTimer;
class QWidget;
struct StationState;

class ServerLink : public QObject
{
    Q_OBJECT
public:
    // Built on `parent`; it reads the desk's state (server mode, the class in hand) as it goes.
    ServerLink(QWidget* parent, const StationState& st);

    // The server went away and the desk is trying to reach it again.
    bool lost() const { return lost_; }
    // Lost, and the desk records into the journal.
    bool offline() const { return offline_; }
    // A database error at the desk: true when it was the server going away (the link then says so
    // and reconnects by itself), false for an error of the statement.
    bool trouble();
    // A pooler in transaction mode: the desk records into its journal for the rest of the run,
    // said over the caption, and tries no reconnection.
    bool poolerTrouble();
    // The server did not answer (`why`, told when the desk cannot record at all).
    void startReconnecting(const QString& why);
    // The state over the caption again (the count of records waiting offline).
    void showState();
    void place(const QRect& over);
    // Server mode: the journal's copy of the class in hand, taken again.
    void journalCopy();
    // While the server is away the screens over the station and the delete wait for it: told, and
    // true.
    bool waits();
    // One try to reach the server; true when it answers again (the journal's records sent).
    bool reconnect();
    // Tried again after `ms` (a screen was open over the station).
    void retryIn(int ms);

signals:
    // A message for the desk's error line.
    void told(const QString& text);
    // The working connection changed (to the journal, or back to the server).
    void connectionChanged();
    // Time for the next try.
    void due();

private:
    bool goOffline();

    const StationState& st_;
    bool lost_ = false;
    bool offline_ = false;
    ReconnectBackoff backoff_;
    QLabel* state_;
    QTimer* timer_;
};
