#pragma once
// A server database where each login reaches only what is its own (PostgreSQL only):
// - presvo_owner (no login) owns the schema "public", its tables and its functions; no login may
//   create anything in it;
// - presvo_station (no login) is the group of the stations' own logins (ServerLogins), which may
//   read the class data, write the time log and call the check-in, catch-up, refusal, face check
//   and recent-delete functions (SECURITY DEFINER, search_path ending with pg_temp), nothing else;
// - presvo_admin may change classes, lessons, registrants and records, and makes the reports'
//   work tables in its own schema presvo_work; the audit trail and the seals are written only by
//   the owner's trigger and functions, with the server's station and time, and no login may
//   write, change or delete them.
#include "ServerLogins.h"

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
// with the writer's station from the login map ("管理" for the administrator, "??" for anyone
// else) and the server's time; and the owner's functions of the other audit rows and the seals.
QStringList auditTriggerStatements();

// Makes the three roles (or gives the administrator's login its new password), the server's
// functions and tables, gives them to the owner and the rights to the logins, and installs the
// audit trigger, in one transaction. `db` is a login that may create roles and owns the database
// (a superuser, or the database's owner with CREATEROLE). Stations are added afterwards
// (AddStationLogin). Returns the error text, empty when done.
QString SetUpServerRoles(QSqlDatabase db, const QString& adminPassword, const ServerVenue& venue = {});
// What a connection's server has, each asked once per connection; false on the embedded file.
// Its records are audited by its own trigger (a database with its roles set up).
bool ServerAuditsRecords(const QSqlDatabase& db);
// The connection's login may delete records itself (always on the file; the station's login on a
// server with roles may not, and deletes recent records through the server's function).
bool LoginMayDeleteRecords(const QSqlDatabase& db);
// The server has the one-statement check-in (an earlier edition's server, or a user who may not
// create functions, has not).
bool ServerHasCheckIn(const QSqlDatabase& db);
// The connection's login owns the records' table (the server's owner; always on the file).
bool LoginOwnsRecords(const QSqlDatabase& db);
// The connection is to a server (PostgreSQL), not to the embedded file.
bool OnServer(const QSqlDatabase& db);
} // namespace database
