#pragma once
#include "Schema.h"
#include "common/SqlDialect.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Creating and opening the system's database files.
namespace database
{
// CREATE TABLE and CREATE INDEX statements of one table in the engine's dialect.
QStringList createTableStatements(const SqlDialect& dialect, const schema::Table& table);
// The columns of the schema that a table of an earlier layout lacks (`present`: its column names
// in lower case), with the indexes on them.
QStringList addColumnStatements(const SqlDialect& dialect, const schema::Table& table,
                                const QStringList& present);

// Creates every table and index of the schema on an empty database (in one transaction).
// Returns an error text, empty on success.
QString createSchema(QSqlDatabase db);
// Brings the layout of a database of this edition to the schema's in place: the tables and
// columns it lacks are added, and, when `version` is given, its layout version ("DBVersion") is
// set to it, all in one transaction; then, on a server, the server-side functions. Returns the
// database's message, empty on success (nothing changed on a failure).
QString upgradeLayoutInPlace(QSqlDatabase db, const QString& version = {});
// upgradeLayoutInPlace would add a table or a column.
bool layoutNeedsUpgrade(QSqlDatabase db);
// The database holds this edition's tables under their names (Courses, Booking, PSIO), so its
// layout can be upgraded in place; an earlier edition's, whose tables have other names and types,
// is carried only by the conversion.
bool upgradableInPlace(QSqlDatabase db);

// Opens an embedded database file under the connection name. The file must exist. Refuses a
// file made for another database password; a file that holds no verifier yet takes the current
// one when adoptPassword is set. Returns an error text for the user, empty on success.
QString openSqliteFile(const QString& connectionName, const QString& path, const QString& password,
                       bool adoptPassword);
// Opens an embedded file for reading only, writing nothing beside it (the template in the program
// folder, which a normal user may not write).
QString openSqliteFileReadOnly(const QString& connectionName, const QString& path, const QString& password);

// The message for a working database that cannot be used: names the file and what to do (restore
// from the backup folder, fix the folder's permissions), followed by the engine's text for the
// technician.
QString WorkingDatabaseMessage(const QString& path, const QString& backupFolder, const QString& engineText);

struct ServerSettings {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString sslMode;     // libpq's sslmode (empty: verify-full over TCP, see openServer)
    QString sslRootCert; // libpq's sslrootcert (empty: libpq's default)
    QString ports = {};  // a list "5432,5433" beside a list of hosts (failover); empty: `port`
};
// A server connection that failed not because the server is away but because it refused this
// station (its certificate, the login): said as such, with what to check, and not tried again as
// an outage. Empty for an outage (or anything else).
QString ServerRefusalMessage(const QString& engineText);

// A pooler in transaction mode between the station and the server (pgbouncer's pool_mode =
// transaction): the statements the station prepared are gone, or there twice, on the next
// transaction's server connection.
bool TransactionPoolerError(const QString& engineText);
QString TransactionPoolerMessage();

// The sslmode a connection uses: the one set, else over TCP "verify-full" (the password never goes
// to a server that declines TLS or shows another's certificate); a local socket needs none.
QString EffectiveSslMode(const ServerSettings& server);
// Opens a PostgreSQL database; an empty one gets the schema and the system rows of `sample`, one
// with the schema but without system rows gets the rows, each in one transaction. When rows are
// needed and the template (`samplePath`) is not open, nothing is changed and the message says so.
QString openServer(const QString& connectionName, const ServerSettings& server, const QString& password,
                   const QSqlDatabase& sample, const QString& samplePath = QString());

// Copies the rows of a table (without their row id) from one database to another: every row, or
// those that meet `where` (with `params`).
QString copyRows(const QSqlDatabase& from, QSqlDatabase to, const QString& table, const QString& where = {},
                 const QVariantList& params = {});

// Loads the seed rows of one table from a tab-separated file (first line: column names;
// "\n", "\t" and "\\" escaped). Returns an error text, empty on success.
QString loadSeedFile(QSqlDatabase db, const QString& table, const QString& path);

void closeConnection(const QString& connectionName);
// Which database a connection reaches, and as whom ("driver|host|port|database|login"): a copy of
// the connection made elsewhere is made again when this changes.
QString connectionIdentity(const QSqlDatabase& db);

QString wrongPasswordMessage();
} // namespace database
