#pragma once
// The station's journal in server mode: an embedded database beside the data folder that holds a
// copy of the class in hand (the class, its lessons and registrants, the day's records) taken while
// the server answers, and the records made while it does not. Offline, the station's working
// connection (Con1) is the journal, so a check-in runs as on an embedded database; each record it
// stores gets an identity of its own and waits in the journal until the server takes it back.
#include "CheckIn.h"
#include "StationState.h"

#include <QString>
#include <QStringList>

namespace journal
{
// <database folder>/Journal.mdb.
QString path();
// Online: the copy of the class's rows for the day (ROC "yyymmdd"), taken from Con1. Left as it
// is while records wait to be sent. Returns the error text, empty when done.
QString refreshCopy(const QString& classKey, const QString& rocDay);
// Online: a record the station stored on the server joins the copy, so that offline it is known.
void keep(const StationState& st, const CheckInOutcome& out);
// The journal holds a copy of a class (of that class, when a key is given).
bool hasCopy(const QString& classKey = QString());
// Records kept offline and not yet taken by the server.
int pending();
// The server is away: Con1 becomes the journal. Returns the error text, empty when done.
QString goOffline();
// The server answers again (Con1 is the server): the kept records are sent in order, each stored
// once (a record of the same person, lesson, type and day already there is logged, not stored);
// then the swipes refused offline.
struct CatchUp {
    int sent = 0;
    int duplicates = 0;
    int refused = 0; // refused by the server (not of the class, or too old); in the log
    QString error;   // the sending stopped here; what is left is sent next time
};
CatchUp catchUp(const StationState& st);
// The server's answer to a batch of kept records: one kind a record ("recorded", "sent",
// "duplicate", "refused"), in their order; empty for an answer that is not that.
QStringList CatchUpKinds(const QByteArray& answer, qsizetype records);
} // namespace journal
