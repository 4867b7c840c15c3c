/*
 * Turns the schema's tables into DDL, opens SQLite files and PostgreSQL databases under a named Qt
 * connection, and fills tables from another database or a tab-separated file. Opening first closes
 * whatever holds the name, then adds, opens and checks the connection; a failure from there on
 * goes through one helper that removes the connection again. Inside, errors travel as DbError;
 * callers get them as text, where empty means success. The DDL builders serve both new databases
 * and the in-place upgrade, so a column or index is spelt alike in either.
 */
#include "Database.h"
#include "Checkpoints.h"
#include "Schema.h"
#include "ServerCheckIn.h"
#include "common/PasswordHash.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace
{
QString columnDdl(const SqlDialect& d, const schema::Column& c)
{
    return d.columnDdl(c.name, c.type, c.width);
}

QString indexStatement(const SqlDialect& d, const schema::Table& t, const schema::Index& ix)
{
    QStringList ic;
    // An entry with a parenthesis is an expression such as lower(Name) and goes in as written;
    // passed through ddlName it would be treated as a column name.
    for (const QString& c : ix.columns)
        ic << (c.contains(QLatin1Char('(')) ? c : d.ddlName(c));
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), d.ddlName(ix.name), d.ddlName(t.name),
             ic.join(QStringLiteral(", ")));
}

} // namespace

// The table's own statement comes first and its indexes after it; callers run the list in order,
// and an index needs its table.
QStringList database::createTableStatements(const SqlDialect& d, const schema::Table& t)
{
    QStringList cols;
    for (const schema::Column& c : t.columns)
        cols << columnDdl(d, c);
    QStringList out{QStringLiteral("CREATE %1TABLE %2 (%3)")
                        .arg(t.workTable ? d.workTableKeyword() : QString(), d.ddlName(t.name),
                             cols.join(QStringLiteral(", ")))};
    for (const schema::Index& ix : t.indexes) {
        out << indexStatement(d, t, ix);
    }
    return out;
}

// Names are compared in lower case, so `present` must already be lowered: with schema columns Id,
// Name, Phone and `present` holding id and name, the result is one ALTER TABLE for Phone, then the
// indexes that list Phone.
QStringList database::addColumnStatements(const SqlDialect& d, const schema::Table& t,
                                          const QStringList& present)
{
    QStringList out;
    QStringList added;
    for (const schema::Column& c : t.columns)
        if (!present.contains(c.name.toLower())) {
            out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(d.ddlName(t.name), columnDdl(d, c));
            added << c.name;
        }
    for (const schema::Index& ix : t.indexes) {
        // An index is created when one of its columns was just added. The others are taken to
        // exist from before: the statement has no IF NOT EXISTS, so repeating one would fail on
        // its name.
        bool touches = false;
        for (const QString& c : ix.columns)
            touches = touches || added.contains(c);
        if (!touches) continue;
        out << indexStatement(d, t, ix);
    }
    return out;
}

namespace database
{

QString wrongPasswordMessage()
{
    return QStringLiteral("資料庫密碼不符，無法開啟資料庫");
}

namespace
{
// Every table, index and the guard table of the schema, inside the caller's transaction. Throws.
void createSchemaStatements(QSqlDatabase db)
{
    const SqlDialect& dialect = SqlDialect::of(db);
    for (const QString& s : dialect.prelude())
        ExecOrThrow(s, db);
    for (const schema::Table& t : schema::tables())
        for (const QString& s : database::createTableStatements(dialect, t))
            ExecOrThrow(s, db);
    // The guard table is created empty. For an embedded file, checkVerifier writes the first
    // verifier into it when the file is opened with adoption on.
    ExecOrThrow(QStringLiteral("CREATE TABLE %1 (%2 VARCHAR(200))")
                    .arg(dialect.ddlName(schema::guardTable()), dialect.ddlName(QStringLiteral("Verifier"))),
                db);
}
} // namespace

// The statements have no IF NOT EXISTS, so a second run on the same database ends with an error
// text. The commit is reached when every statement has gone through.
QString createSchema(QSqlDatabase db)
{
    try {
        Transaction tx(db);
        createSchemaStatements(db);
        tx.commit();
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

// An embedded file has no host, port or login, so it reads like "QSQLITE||-1|path|". The password
// is not part of the text: a change of password alone leaves the identity the same.
QString connectionIdentity(const QSqlDatabase& db)
{
    return QStringList{db.driverName(), db.hostName(), QString::number(db.port()), db.databaseName(),
                       db.userName()}
        .join(QLatin1Char('|'));
}

void closeConnection(const QString& name)
{
    // Both calls come before the connection is closed, and also when Qt knows no connection of
    // this name, so the function can be called on a name not yet in use.
    releaseCheckpoints(name);
    ForgetStatements(name);
    if (!QSqlDatabase::contains(name)) return;
    {
        // The inner block ends the life of this handle before removeDatabase, which otherwise
        // warns that the connection is still in use. The `false` keeps Qt from opening a closed
        // connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

namespace
{
// The busy handler of the embedded files: while another station holds the write lock, try again
// every half millisecond up to the time-out. SQLite's own handler sleeps ever longer (up to
// 100 ms a try), which stalls a check-in for a second when eight stations share a file.
constexpr auto kBusyTimeout = std::chrono::seconds(10);

// SQLite passes the number of earlier calls for the same lock, so attempt 0 marks a new wait and
// restarts the clock. Returning 0 gives up, and the statement fails as busy; any other value tries
// again. The start time is per thread, so connections waiting in different threads do not reset
// each other's clock.
int retryWhileBusy(void*, int attempt)
{
    thread_local std::chrono::steady_clock::time_point first;
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) first = now;
    if (now - first > kBusyTimeout) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    return 1;
}

// Needs an open connection, as the driver has no SQLite handle before that. The type name is
// checked because the cast is valid for a sqlite3 pointer and nothing else. SQLite keeps one busy
// handler per connection, so this replaces the one set through the time-out option.
void installBusyHandler(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3* h = *static_cast<sqlite3* const*>(handle.data()))
            sqlite3_busy_handler(h, retryWhileBusy, nullptr);
}

// Callers pass the error text as an argument, so it is read from the connection before the
// connection is removed.
QString fail(const QString& name, const QString& message)
{
    closeConnection(name);
    return message;
}

// The verifier check of an embedded file. Empty text: the password is right.
QString checkVerifier(QSqlDatabase db, const QString& password, bool adopt)
{
    const QString guard = schema::guardTable();
    try {
        // A file without a verifier passes; it is written to only when `adopt` is set, so a
        // read-only open does not try to create the table.
        if (!TableExistsOn(guard, db)) {
            if (!adopt) return {};
            ExecOrThrow(QStringLiteral("CREATE TABLE %1 (Verifier VARCHAR(200))").arg(guard), db);
        }
        const QString stored =
            QueryScalarOn(QStringLiteral("select Verifier from %1").arg(guard), db).toString();
        // A verifier already stored is compared and left as it is, whatever `adopt` says.
        if (!stored.isEmpty())
            return PasswordMatchesHash(password, stored) ? QString() : wrongPasswordMessage();
        if (!adopt) return {};
        // Deleting first clears a row whose verifier is empty, so one row remains for the query
        // above to read. Both steps share a transaction, so the table is not left without its row
        // if the insert fails.
        Transaction tx(db);
        ExecOrThrow(QStringLiteral("delete from %1").arg(guard), db);
        ExecOrThrow(QStringLiteral("insert into %1 (Verifier) values (?)").arg(guard), db,
                    {HashPassword(password)});
        tx.commit();
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}
} // namespace

namespace
{
enum class Access { ReadWrite, ReadOnly };

QString openSqlite(const QString& name, const QString& path, const QString& password, bool adoptPassword,
                   Access access)
{
    closeConnection(name);
    // Tested beforehand because SQLite, opened for writing, creates a missing file, and a wrong
    // path would then yield an empty database instead of this message.
    if (!QFileInfo(path).isFile()) return QStringLiteral("找不到資料庫檔案：") + path;
    const bool writable = access == Access::ReadWrite;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(writable ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000")
                                  : QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) return fail(name, db.lastError().text());
    if (writable) installBusyHandler(db);
    try {
        // Skipped for a read-only file, since switching the journal mode writes to it. In the
        // numbers below, 10000 counts pages (about 40 MB at 4096 bytes each), while a negative
        // cache_size counts KiB: 131072 KiB are 128 MB.
        if (writable) {
            // Several stations may share the file; every committed check-in must survive a crash.
            QueryScalarOn(QStringLiteral("PRAGMA journal_mode=WAL"), db);
            // In WAL mode the weaker NORMAL setting can lose the latest commits on a power
            // failure; FULL syncs the log at each commit.
            ExecOrThrow(QStringLiteral("PRAGMA synchronous=FULL"), db);
            // The log is copied back by a thread of its own (Checkpoints.h); the commit does it
            // only past 40 MB of log, should that thread not get to the file.
            QueryScalarOn(QStringLiteral("PRAGMA wal_autocheckpoint=10000"), db);
            // Large merges and reports touch pages all over a table of a million records: up to
            // 128 MB of pages stay cached (taken only as they are used).
            ExecOrThrow(QStringLiteral("PRAGMA cache_size=-131072"), db);
        }
        QueryScalarOn(QStringLiteral("select count(*) from sqlite_master"), db);
    } catch (const DbError& e) {
        return fail(name, e.text());
    }
    const QString verdict = checkVerifier(db, password, writable && adoptPassword);
    if (!verdict.isEmpty()) return fail(name, verdict);
    // Registered last, so a file refused by the password check gets no checkpoint thread on its
    // behalf; closeConnection releases it again.
    if (writable) holdCheckpoints(name, QFileInfo(path).absoluteFilePath());
    return {};
}
} // namespace

QString openSqliteFile(const QString& name, const QString& path, const QString& password, bool adoptPassword)
{
    return openSqlite(name, path, password, adoptPassword, Access::ReadWrite);
}

QString openSqliteFileReadOnly(const QString& name, const QString& path, const QString& password)
{
    return openSqlite(name, path, password, false, Access::ReadOnly);
}

QString WorkingDatabaseMessage(const QString& path, const QString& backupFolder, const QString& engineText)
{
    // The engine's text is searched in lower case and the first match decides: "file is not a
    // database" leads to the restore advice, "attempt to write a readonly database" to the
    // permissions advice, anything else to the general one. The text itself is appended unchanged.
    const QString lower = engineText.toLower();
    QString advice;
    if (lower.contains(QLatin1String("not a database")) || lower.contains(QLatin1String("malformed")) ||
        lower.contains(QLatin1String("corrupt")))
        advice = QStringLiteral("資料庫檔案已損壞或不是資料庫：") + path +
                 QStringLiteral("\n請結束程式，由備份資料夾 ") + backupFolder +
                 QStringLiteral(" 取回最近的備份還原此檔案後再啟動。");
    else if (lower.contains(QLatin1String("readonly")) || lower.contains(QLatin1String("read-only")) ||
             lower.contains(QLatin1String("unable to open")) || lower.contains(QLatin1String("permission")))
        advice = QStringLiteral("資料庫檔案無法寫入：") + path + QStringLiteral("\n請修正資料夾 ") +
                 QFileInfo(path).absolutePath() + QStringLiteral(" 與此檔案的權限（須可讀寫）後再啟動。");
    else
        advice = QStringLiteral("資料庫無法開啟：") + path +
                 QStringLiteral("\n請確認資料庫位置設定與檔案後再啟動。");
    return advice + QStringLiteral("\n本站暫停簽到退。\n\n") + engineText;
}

QString copyRows(const QSqlDatabase& from, QSqlDatabase to, const QString& table, const QString& where,
                 const QVariantList& params)
{
    const schema::Table* t = schema::table(table);
    if (!t) return QStringLiteral("unknown table ") + table;
    QStringList cols;
    QStringList marks;
    for (const schema::Column& c : t->columns) {
        // Row ids are left out so that the target numbers the rows itself. The select list below
        // must skip the same columns, because values are matched to the insert by position.
        if (c.type == schema::ColumnType::AutoNumber) continue;
        cols << SqlDialect::of(to).ddlName(c.name);
        marks << QStringLiteral("?");
    }
    QSqlQuery src(from);
    // Rows are read once from first to last, so the driver need not keep those already passed;
    // this matters for large tables.
    src.setForwardOnly(true);
    QStringList selectCols;
    for (const schema::Column& c : t->columns)
        if (c.type != schema::ColumnType::AutoNumber) selectCols << SqlDialect::of(from).ddlName(c.name);
    src.prepare(QStringLiteral("select %1 from %2%3")
                    .arg(selectCols.join(", "), SqlDialect::of(from).ddlName(t->name),
                         where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    for (int i = 0; i < params.size(); ++i)
        src.bindValue(i, params[i]);
    if (!src.exec()) return src.lastError().text();
    const QString insert = QStringLiteral("insert into %1 (%2) values (%3)")
                               .arg(SqlDialect::of(to).ddlName(t->name), cols.join(", "), marks.join(", "));
    try {
        // No transaction is opened here: rows inserted before a failure stay unless the caller
        // wraps the call in one, as openServer does.
        while (src.next()) {
            QVariantList values;
            for (int i = 0; i < cols.size(); ++i)
                values << src.value(i);
            ExecOrThrow(insert, to, values);
        }
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

QString ServerRefusalMessage(const QString& engineText)
{
    const QString t = engineText.toLower();
    // Certificate trouble is tested before the login, as each needs different advice. Both tests
    // look for English wording in lower case.
    if (t.contains(QLatin1String("certificate")) || t.contains(QLatin1String("ssl error")) ||
        t.contains(QLatin1String("root.crt")) || t.contains(QLatin1String("does not match host name")) ||
        t.contains(QLatin1String("server does not support ssl")))
        return QStringLiteral("資料庫伺服器的憑證無法驗證，本站不連線：請確認 NetDBSslRootCert 的根憑證、"
                              "NetDBHost 與伺服器憑證上的名稱相符，以及伺服器已啟用 TLS\n") +
               engineText;
    if (t.contains(QLatin1String("password authentication failed")) ||
        t.contains(QLatin1String("no pg_hba.conf entry")) || t.contains(QLatin1String("role \"")))
        return QStringLiteral(
                   "資料庫伺服器拒絕本站登入：請確認 NetDBUser、deployment.ini 的資料庫密碼與伺服器的 "
                   "pg_hba.conf\n") +
               engineText;
    return {};
}

bool TransactionPoolerError(const QString& engineText)
{
    // Qt's PostgreSQL driver names its prepared statements with this prefix. Both parts are
    // required, since "does not exist" alone also fits a missing table or column.
    return engineText.contains(QLatin1String("qpsqlpstmt_")) &&
           (engineText.contains(QLatin1String("already exists")) ||
            engineText.contains(QLatin1String("does not exist")));
}

QString TransactionPoolerMessage()
{
    return QStringLiteral("資料庫連線池須使用 session pooling（pgbouncer 的 pool_mode = session），"
                          "本站先記錄於離線記錄檔；請系統管理人員修改設定後重新開啟程式");
}

QString EffectiveSslMode(const ServerSettings& server)
{
    if (!server.sslMode.isEmpty()) return server.sslMode;
    // A leading "/" is a socket directory and "@" an abstract socket. For a list of hosts the
    // first one decides, and an empty host counts as TCP: "/run/pg" gives no mode, "dbhost" gives
    // verify-full.
    const bool socket = server.host.startsWith(QLatin1Char('/')) || server.host.startsWith(QLatin1Char('@'));
    return socket ? QString() : QStringLiteral("verify-full");
}

QString openServer(const QString& name, const ServerSettings& server, const QString& password,
                   const QSqlDatabase& sample, const QString& samplePath)
{
    closeConnection(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    // Hosts and ports may be lists (a primary and its standby): libpq tries them in order and takes
    // only a server that accepts writes, so a standby is never mistaken for the database.
    db.setHostName(server.host);
    // With -1 the driver leaves the port out of the connection string, so a list such as
    // "5432,5433" can be given whole through the port option below.
    db.setPort(server.ports.contains(QLatin1Char(',')) ? -1 : server.port);
    db.setDatabaseName(server.database);
    db.setUserName(server.user);
    db.setPassword(password);
    // The server's certificate can be checked (sslmode=verify-full with the organisation's root).
    QStringList options;
    // Escapes a value for libpq's quoted form. Backslashes go first: the other way round, the
    // backslash put before a quote would itself be doubled and the quote would end the value
    // early.
    const auto quoted = [](QString v) {
        return v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    };
    if (const QString mode = EffectiveSslMode(server); !mode.isEmpty())
        options << QStringLiteral("sslmode='%1'").arg(quoted(mode));
    if (!server.sslRootCert.isEmpty())
        options << QStringLiteral("sslrootcert='%1'").arg(quoted(server.sslRootCert));
    if (server.ports.contains(QLatin1Char(',')))
        options << QStringLiteral("port='%1'").arg(quoted(server.ports));
    options << QStringLiteral("target_session_attrs=read-write");
    if (!options.isEmpty()) db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) return fail(name, db.lastError().text());
    // An empty server database gets the schema and the template's system rows; one that has the
    // schema but lacks system rows (set up by an earlier edition, or interrupted) gets the rows.
    // All in one transaction: a failure leaves the database as it was.
    static const char* const kSystemTables[] = {"SYS_CODE", "SYS_Help", "sys_ini"};
    try {
        // SYS_CODE stands for the whole schema: when it is there, the other tables are taken to be
        // there too. Without it no rows are counted, as there is nothing to query, and all the
        // system tables are listed for copying.
        const bool hasSchema = TableExistsOn(QStringLiteral("SYS_CODE"), db);
        QStringList missingRows;
        for (const char* table : kSystemTables)
            if (!hasSchema ||
                QueryScalarOn(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table)), db)
                        .toInt() == 0)
                missingRows << QString::fromLatin1(table);
        if (hasSchema && missingRows.isEmpty()) return {};
        // The template is needed just when rows must be copied, so a complete server database
        // opens without it. Nothing has been written at this point.
        if (!sample.isOpen())
            return fail(name,
                        QStringLiteral("無法讀取範本資料庫，伺服器資料庫的系統資料無法建立：") + samplePath);
        Transaction tx(db);
        if (!hasSchema) createSchemaStatements(db);
        for (const QString& table : missingRows) {
            const QString error = copyRows(sample, db, table);
            // copyRows reports by text; throwing it leaves the transaction before the commit and
            // takes the same way out as a failed statement.
            if (!error.isEmpty()) throw DbError(error);
        }
        tx.commit();
        // Runs after the commit so that a refusal cannot undo the tables and rows. A schema that
        // was already there gets its functions from upgradeLayoutInPlace.
        if (!hasSchema) createServerFunctions(db);
    } catch (const DbError& e) {
        return fail(name, e.text());
    }
    return {};
}

namespace
{
// Works in a single pass so that an escaped backslash is used up before the next character is
// looked at: two backslashes and an "n" become one backslash and "n", not a line break. Before
// other characters the backslash is dropped; a lone one at the end is kept.
QString unescape(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s[++i];
            out += n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('t') ? QChar('\t') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}
} // namespace

QString loadSeedFile(QSqlDatabase db, const QString& table, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + path;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Splitting gives at least one element even for an empty file, so there is a first line to
    // take.
    const QStringList header = lines.takeFirst().trimmed().split(QLatin1Char('\t'));
    const schema::Table* t = schema::table(table);
    if (!t) return QStringLiteral("unknown table ") + table;
    QStringList marks;
    // Checked before the first insert, because the names go into the statement as written and the
    // row loop uses each column's type without testing for null.
    for (const QString& h : header) {
        const schema::Column* c = t->column(h);
        if (!c) return QStringLiteral("%1: no column %2").arg(path, h);
        marks << QStringLiteral("?");
    }
    const QString insert =
        QStringLiteral("insert into %1 (%2) values (%3)").arg(t->name, header.join(", "), marks.join(", "));
    try {
        for (const QString& raw : lines) {
            QString line = raw;
            // Just the carriage return is cut. Trimming the line would also remove leading tabs,
            // and with them empty first cells, shifting the rest to the wrong columns.
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            const QStringList cells = line.split(QLatin1Char('\t'));
            QVariantList values;
            for (int i = 0; i < header.size(); ++i) {
                // A line with fewer cells than the header is filled up with empty values, and
                // surplus cells are ignored. In integer columns an empty or non-numeric cell
                // becomes 0.
                const QString v = i < cells.size() ? unescape(cells[i]) : QString();
                const schema::Column* c = t->column(header[i]);
                values << (c->type == schema::ColumnType::Integer || c->type == schema::ColumnType::SmallInt
                               ? QVariant(v.toInt())
                               : QVariant(v));
            }
            ExecOrThrow(insert, db, values);
        }
    } catch (const DbError& e) {
        return path + QStringLiteral(": ") + e.text();
    }
    return {};
}

} // namespace database
