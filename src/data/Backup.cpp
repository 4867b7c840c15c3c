/*
 * Writes a backup of the working database to a target path, by SQLite's online backup or by
 * running pg_dump, depending on the connection's driver. Both ways write to a ".part" file first
 * and hand it to PlaceDurably only when the copy has succeeded, so a failed copy doesn't touch an
 * older backup. Errors travel as text for the user, and an empty string means success.
 */
#include "Backup.h"

#include "common/AppState.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QVariant>
#include <sqlite3.h>

namespace
{
// Take the text before the next call on the same connection, which may replace it; fromUtf8 makes
// a copy that outlives the connection.
QString sqliteError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Row counts of every table of the file, read inside the connection's current snapshot.
bool rowCounts(sqlite3* db, QMap<QString, qint64>& out)
{
    sqlite3_stmt* tables = nullptr;
    if (sqlite3_prepare_v2(db,
                           "select name from sqlite_master where type = 'table' and name not like 'sqlite_%'",
                           -1, &tables, nullptr) != SQLITE_OK)
        return false;
    QStringList names;
    while (sqlite3_step(tables) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)));
    // Statements are finalized on the failing paths too, because sqlite3_close refuses a
    // connection that still has one open.
    sqlite3_finalize(tables);
    for (const QString& name : names) {
        sqlite3_stmt* count = nullptr;
        // Table names can't be bound, so the name is quoted and its inner quotes doubled: a"b
        // becomes "a""b".
        const QByteArray sql = "select count(*) from \"" +
                               QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")).toUtf8() +
                               "\"";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &count, nullptr) != SQLITE_OK) return false;
        const bool ok = sqlite3_step(count) == SQLITE_ROW;
        if (ok) out.insert(name, sqlite3_column_int64(count, 0));
        sqlite3_finalize(count);
        if (!ok) return false;
    }
    return true;
}

// Counts the rows, copies, then checks the copy's integrity and counts before it takes the
// target's name. Each step runs only if the ones before it left error empty.
QString backupEmbedded(const QString& source, const QString& target)
{
    const QString part = target + QStringLiteral(".part");
    // A part file left by an interrupted run would otherwise be opened as an existing database.
    QFile::remove(part);
    const PrivateCreation creation; // the copy and its journal are private from their first byte
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    QString error;
    QMap<QString, qint64> before, after;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // A failed open normally still yields a handle, which holds the message and has to be
        // closed like any other.
        error = sqliteError(from);
    } else {
        sqlite3_busy_timeout(from, 10000);
        // One read transaction: the counts and the copy see the same snapshot.
        if (sqlite3_exec(from, "begin", nullptr, nullptr, nullptr) != SQLITE_OK || !rowCounts(from, before)) {
            error = sqliteError(from);
        } else if (sqlite3_open_v2(QFile::encodeName(part).constData(), &to,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            error = sqliteError(to);
        } else {
            // Failures to start the copy are recorded on the destination connection, hence the
            // error is read from to.
            sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
            if (!b) {
                error = sqliteError(to);
            } else {
                // -1 copies all pages in one call, so anything but SQLITE_DONE means an incomplete
                // copy.
                const int rc = sqlite3_backup_step(b, -1);
                sqlite3_backup_finish(b);
                if (rc != SQLITE_DONE) error = sqliteError(to);
            }
        }
        // Ends the read transaction only after the copy; ending it earlier would let other writers
        // change rows between the counts and the copy.
        sqlite3_exec(from, "commit", nullptr, nullptr, nullptr);
    }
    if (error.isEmpty()) {
        sqlite3_stmt* check = nullptr;
        QString result;
        if (sqlite3_prepare_v2(to, "pragma integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        sqlite3_finalize(check);
        if (result != QLatin1String("ok"))
            error = QStringLiteral("備份檔檢查失敗：") + result;
        else if (!rowCounts(to, after) || after != before)
            error = QStringLiteral("備份檔筆數與資料庫不符");
    }
    // Both connections are closed before the part file is placed or removed. Closing a null handle
    // does nothing, so this also serves the paths where to was not opened.
    sqlite3_close(to);
    sqlite3_close(from);
    if (error.isEmpty()) {
        // Over the older backup of the same name, which stays until this one is on the disk.
        if (!PlaceDurably(part, target)) error = QStringLiteral("無法寫入檔案：") + target;
    }
    if (!error.isEmpty()) QFile::remove(part);
    return error;
}

// Runs pg_dump in its custom format (-Fc) and blocks the calling thread until it ends or the time
// limit passes.
QString backupServer(const QString& target)
{
    const QString dump = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (dump.isEmpty()) return QStringLiteral("伺服器模式：本機沒有 pg_dump，請以資料庫伺服器的備份作業備份");
    const QString base = QStringLiteral("Base");
    QProcess p;
    const database::ServerSettings server = DataModule::serverSettings();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment carries the password because command-line arguments can show up in process
    // listings.
    env.insert(QStringLiteral("PGPASSWORD"), appState().ServerLoginPassword);
    // The same TLS rule as the station's own connection: the password goes to no other server.
    if (const QString mode = database::EffectiveSslMode(server); !mode.isEmpty())
        env.insert(QStringLiteral("PGSSLMODE"), mode);
    // When no root certificate is set, a PGSSLROOTCERT inherited from the system environment stays
    // in force.
    if (!server.sslRootCert.isEmpty()) env.insert(QStringLiteral("PGSSLROOTCERT"), server.sslRootCert);
    p.setProcessEnvironment(env);
    const QString part = target + QStringLiteral(".part");
    const PrivateCreation creation; // pg_dump creates its file with the umask it inherits
    p.start(dump, {QStringLiteral("-Fc"), QStringLiteral("-h"), server.host, QStringLiteral("-p"),
                   QString::number(server.port), QStringLiteral("-U"), server.user, QStringLiteral("-f"),
                   part, server.database});
    // The wait is 1,800,000 ms, half an hour. It returns false on a timeout or when pg_dump can't
    // start; a crash shows in exitStatus and a reported failure in exitCode.
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QFile::remove(part);
        return QStringLiteral("備份失敗：") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    }
    if (!PlaceDurably(part, target)) return QStringLiteral("無法寫入檔案：") + target;
    return {};
}
} // namespace

// 5 March 2024, 14:07:09 gives a name starting 20240305140709, so names sort by time. The ending
// is the same for both engines, though the contents differ in format.
QString BackupFileName(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("_QuendraBackup.mdb");
}

// The embedded file is opened again by name on a separate connection, so the backup holds
// committed data and not a transaction still open on Con1.
QString BackupWorkingDatabase(const QString& target)
{
    if (Con1().driverName() == QLatin1String("QPSQL")) return backupServer(target);
    return backupEmbedded(Con1().databaseName(), target);
}
