#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// The kinds of column a schema declares; the dialect writes each in its engine's DDL.
enum class SqlColumnKind { AutoNumber, Text, Memo, Integer, SmallInt, Boolean };

// Every place where SQLite and PostgreSQL differ, and only here: a base with the embedded file's
// forms, which the server's dialect overrides where it differs. Chosen from the connection's
// driver name. Outside src/data/ nothing asks which engine it is; it asks the dialect for the form.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;
    static const SqlDialect& of(const QSqlDatabase& db);
    static const SqlDialect& sqlite();
    static const SqlDialect& postgres();

    virtual bool isPostgres() const = 0;
    // Access's LIKE ignores the case of letters; both engines are made to do the same.
    virtual QString like() const = 0;
    // A condition: the column's text holds the bound value anywhere (no pattern characters).
    virtual QString containsText(const QString& column) const = 0;
    // The numeric value of a text expression (0 when it holds no number).
    virtual QString numericValue(const QString& expr) const = 0;
    // Statements run once on a new database before the tables (functions the statements use).
    virtual QStringList prelude() const { return {}; }
    // Name as written in DDL: PostgreSQL folds unquoted names to lower case, so that any case in
    // statements finds the column.
    virtual QString ddlName(const QString& name) const = 0;
    // A column in DDL, with the check that keeps its width (SQLite) or its collation (PostgreSQL).
    virtual QString columnDdl(const QString& name, SqlColumnKind kind, int width) const;
    // "CREATE <this>TABLE" of a work table, which no crash needs to keep ("UNLOGGED " on a server).
    virtual QString workTableKeyword() const { return {}; }
    // The table's name as the driver's catalog (QSqlDatabase::record) knows it.
    virtual QString catalogName(const QString& table) const { return table; }
    // One statement giving (table, column) in lower case for every table of the database; empty
    // when the driver's catalog is asked table by table.
    virtual QString columnListing() const { return {}; }
    // The statement that takes a write unit's lock inside its transaction, bound to the unit's key;
    // empty on a file, where BEGIN IMMEDIATE and a queue of the file's writers serialise them.
    virtual QString writeUnitLock() const { return {}; }
    // The statements that take and release a named lock held across transactions; empty on a
    // file, where a lock file beside the database is held.
    virtual QString runLock() const { return {}; }
    virtual QString runUnlock() const { return {}; }
    // One statement that inserts every row given as one JSON array (bound once); `select` are the
    // column expressions read from the records. Empty: rows go through one prepared insert each.
    virtual QString bulkInsert(const QString& table, const QStringList& columns,
                               const QStringList& select) const
    {
        (void)table, (void)columns, (void)select;
        return {};
    }
};
