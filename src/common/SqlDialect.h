#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The few places where SQLite and PostgreSQL differ. Chosen from the connection's driver name.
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
};
