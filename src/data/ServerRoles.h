#pragma once
// A server database where each login reaches only what is its own (PostgreSQL only):
// - presvo_owner (no login) owns the tables and the functions;
// - presvo_station may read the class data, write the time log and call the check-in, catch-up
//   and recent-delete functions (SECURITY DEFINER, fixed search_path), nothing else;
// - presvo_admin may change classes, lessons, registrants and records, and make the reports'
//   work tables; the audit trail of the records is written by a trigger of the owner, and neither
//   login may change or delete it.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace database
{
inline const QString kOwnerRole = QStringLiteral("presvo_owner");
inline const QString kStationRole = QStringLiteral("presvo_station");
inline const QString kAdminRole = QStringLiteral("presvo_admin");

// The SCRAM-SHA-256 verifier the server stores for a password (so the password itself never
// reaches a statement or the server's log). `salt` empty: a random one.
QString ScramVerifier(const QString& password, const QByteArray& salt = QByteArray());

// The audit trigger of the records: every change and deletion of a PSIO row leaves its audit row,
// with the station and time the writer set for the transaction (set_config "presvo.station" and
// "presvo.audit_time"), else "??" and the server's time.
QStringList auditTriggerStatements();

// Makes the three roles (or gives the two logins their new passwords), gives the tables and the
// functions to the owner and the rights to the logins, and installs the audit trigger, in one
// transaction. `db` is a login that may create roles and owns the database's tables (the one
// that set the database up). Returns the error text, empty when done.
QString SetUpServerRoles(QSqlDatabase db, const QString& stationPassword, const QString& adminPassword);
// What a connection's server has, each asked once per connection; false on the embedded file.
// Its records are audited by its own trigger (a database with its roles set up).
bool ServerAuditsRecords(const QSqlDatabase& db);
// The connection's login may delete records itself (always on the file; the station's login on a
// server with roles may not, and deletes recent records through the server's function).
bool LoginMayDeleteRecords(const QSqlDatabase& db);
// The server has the one-statement check-in (an earlier edition's server, or a user who may not
// create functions, has not).
bool ServerHasCheckIn(const QSqlDatabase& db);
// The connection is to a server (PostgreSQL), not to the embedded file.
bool OnServer(const QSqlDatabase& db);
} // namespace database
