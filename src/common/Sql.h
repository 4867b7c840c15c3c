#pragma once
#include "Errors.h"
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>

class QSqlQuery;
class SqlDialect;

// A database error that reaches the caller; the text is the engine's message.
class DbError : public PresvoError
{
public:
    using PresvoError::PresvoError;
};

// Statement text with "?" placeholders and the values for them, in order.
struct SqlText {
    QString text;
    QVariantList params;
};

// The connections of the data module.
QSqlDatabase Con1();
QSqlDatabase ConSample();
// A server whose layout is not this program's: who converts it, for the clerk.
QString ServerLayoutMessage();

// Drops the prepared statements of a connection (this thread's); called before the connection is
// closed. A connection made again under the name starts afresh in any case.
void ForgetStatements(const QString& connectionName);
// A fact about the connection's database, asked once while the connection stays open (its closing
// forgets it with the prepared statements).
bool ConnectionFact(const QSqlDatabase& db, const QString& fact, const std::function<bool()>& ask);

QVariant QueryScalar(const QString& sql, const QVariantList& params = {});
QVariant QueryScalarOn(const QString& sql, const QSqlDatabase& db, const QVariantList& params = {});
QStringList QueryList(const QString& sql, const QString& column = QString(), const QVariantList& params = {});
QStringList QueryListOn(const QString& sql, const QSqlDatabase& db, const QString& column = QString(),
                        const QVariantList& params = {});
// Every row of a query, as records (field names as the engine gives them; compare without case).
QList<QSqlRecord> QueryRows(const QString& sql, const QVariantList& params = {});
QList<QSqlRecord> QueryRowsOn(const QString& sql, const QSqlDatabase& db, const QVariantList& params = {});

// The rows of a list grid: the texts of the named fields of each row, and its RID.
struct GridRows {
    QList<QStringList> rows;
    QList<int> rids;
};
GridRows QueryGridRows(const SqlText& query, const QStringList& fields);
// Hands every row of a query to `row` in turn, without building a record per row (for reads of
// tens of thousands of rows).
void ForEachRow(const QString& sql, const QSqlDatabase& db, const QVariantList& params,
                const std::function<void(const QSqlQuery&)>& row);
// Runs on Con1; a database error is ignored. Returns whether the statement ran.
bool ExecSilently(const QString& sql, const QVariantList& params = {});
// On a database error shows the statement followed by "執行失敗" and returns false.
bool ExecWithMessage(const QString& sql, const QSqlDatabase& db, const QVariantList& params = {});
// The statements of a text separated by ";" outside quoted literals and names, trimmed, without
// empty ones.
QStringList SplitStatements(const QString& text);
// The statements of the text in one transaction, each run with ExecWithMessage; the first one that
// fails is told, and nothing of the text stays. False then.
bool ExecBatch(const QString& text, const QSqlDatabase& db);
// Throws DbError on failure.
void ExecOrThrow(const QString& sql, const QSqlDatabase& db, const QVariantList& params = {});

bool TableExists(const QString& table);
bool TableExistsOn(const QString& table, const QSqlDatabase& db);

// The values that select every text beginning with the prefix ("col >= ? and col < ?"), a test
// that ordinary indexes serve on both engines.
QVariantList PrefixRange(const QString& prefix);

// Writes a row of the table: inserted when rid is 0 (rid then gets the new row id), otherwise the
// row with that id updated. columns and values correspond one to one. Throws DbError.
void SaveRowByRid(const QString& table, const QStringList& columns, const QVariantList& values, int& rid);

// The next free number of the column after the prefix, `width` characters in all.
QString NextNumber(const QString& table, const QString& prefix, const QString& column, int width);
QString NextNumberWhere(const QString& table, const SqlText& condition, const QString& prefix,
                        const QString& column, int width);

QString SysIniValue(const QString& section, const QString& key, const QString& emptyValue,
                    const QString& defaultValue);

// A condition on one field for a filter value: operators, IS NULL, dates, numbers, Booleans,
// OR alternatives and IN lists. Throws ConvertError when the value cannot be of the type.
SqlText ConditionText(const QString& field, const QString& value, const QString& type,
                      const SqlDialect& dialect);
SqlText AnyFieldLike(const QString& fields, const QString& value, const SqlDialect& dialect);

// One filter box of a search screen: its value and its hint (the field it filters).
struct FilterBox {
    QString text;
    QString hint;
    bool isCombo = false;
};
SqlText BuildWhereFromFilters(const QList<FilterBox>& boxes, const QString& base, const QString& subBase,
                              const QString& subField, const SqlDialect& dialect);

QString TextBeforeColon(const QString& text);
QString TextAfterColon(const QString& text);
QString TextAfterArrow(const QString& text);

// The next sort text of a grid whose current sort is `current`, after a click on the title of
// `field`; empty when the column cannot be sorted (calculated or lookup).
QString NextGridSort(const QString& current, const QString& field);

// A short write unit that several stations may run on the same rows at once: a test and the
// write that depends on it. SQLite takes the file's write lock at the start (BEGIN IMMEDIATE), so
// no other station writes between test and write; PostgreSQL takes a transaction-level advisory
// lock on `lockKey`. Stations on one machine queue for the embedded file's write lock in the
// kernel first (see Sql.cpp). Rolls back unless committed. Throws DbError.
class WriteUnit
{
public:
    WriteUnit(QSqlDatabase db, const QString& lockKey);
    ~WriteUnit();
    void commit();

private:
    QSqlDatabase db_;
    bool postgres_ = false; // the dialect's server lock, not the file's queue
    bool open_ = false;
    int queue_ = -1; // the embedded file's writer queue, held while the unit runs
};

// Serialises long runs of one kind on one database (the report runs, whose work tables every
// station of the database shares): held from construction until destruction. PostgreSQL: a
// session-level advisory lock on the name. SQLite: an exclusive flock on the file beside the
// database named after it; where that file cannot be opened the run relies on its write
// transaction alone. Waits while another run holds it. Throws DbError.
class RunLock
{
public:
    RunLock(QSqlDatabase db, const QString& name);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    QSqlDatabase db_;
    QString name_;
    QString unlock_;        // the dialect's statement that releases it
    bool postgres_ = false; // the dialect's server lock, not a lock file
    int fd_ = -1;
};

// Inserts the rows (values in the order of columns, texts or integers): on a server as one
// statement whose single value holds every row as JSON, so that thousands of rows cost one round
// trip; on SQLite with short multi-row statements. Throws DbError.
void InsertRows(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                const QList<QVariantList>& rows);

// RAII transaction: rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    void commit();

private:
    QSqlDatabase db_;
    bool open_ = false;
};
