#pragma once
// Who is calling, as the server knows it (PostgreSQL only). Every station logs in as itself
// (presvo_station_NN, a member of presvo_station); the owner's table "stationlogin" maps each
// login to its station number, and "stationloginevent" keeps when each was made or revoked. The
// server's functions take the station from that map and the day and time from their own clock in
// the venue's time zone, never from their arguments.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace database
{
// The login of a station: "presvo_station_03".
QString StationLoginName(const QString& stationNo);
// A login the station logs in with: the shared group of an earlier release, or one station's own.
bool IsStationLogin(const QString& user);

// The owner's tables of the map, the server's own settings and the refusal counts, and the
// functions every other function asks: presvo_caller (the calling station), presvo_writer (the
// station an audit row names), presvo_now / presvo_today (the venue's clock), presvo_audit_class,
// presvo_keep_refusal (bounded per station and minute). Search paths end with pg_temp.
QStringList serverCallerStatements();

// The venue's facts the server keeps for its functions (set by the set-up).
struct ServerVenue {
    QString timeZone = QStringLiteral("Asia/Taipei"); // an IANA zone the server knows
    int classNoLength = 11;                           // the leading characters of a key that name the class
    int catchUpDays = 7;                              // a kept record older than this is refused
    int refusalsPerMinute = 120;                      // refusals kept per station and minute
};
QStringList serverVenueStatements(const ServerVenue& venue);

// Makes the login of station `stationNo` (two digits) with the password, or gives it the new one
// and takes it back into service; one row in the map and one in its events. `db` is the set-up's
// login (who may create roles). Returns the error text, empty when done.
QString AddStationLogin(QSqlDatabase db, const QString& stationNo, const QString& password);
// Takes the station's login out of service: it may log in no more and the functions refuse it,
// the other stations go on. Returns the error text, empty when done.
QString RemoveStationLogin(QSqlDatabase db, const QString& stationNo);
// A password for a station's login: 24 random characters of an unambiguous alphabet.
QString NewStationPassword();
} // namespace database
