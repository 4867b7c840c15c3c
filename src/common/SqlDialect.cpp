/*
 * Supplies the SQL fragments that differ between SQLite and PostgreSQL, from two stateless classes
 * private to this unit and reached through references to their base. of() picks one by the
 * connection's driver name; the caller puts the returned text into its statement and binds a value
 * wherever the fragment has a ?. Forms not overridden here come from the base class.
 */
#include "SqlDialect.h"

namespace
{

class SqliteDialect : public SqlDialect
{
public:
    bool isPostgres() const override { return false; }
    QString like() const override { return QStringLiteral(" LIKE "); }
    QString containsText(const QString& column) const override
    {
        return QStringLiteral("instr(%1, ?) > 0").arg(column);
    }
    QString numericValue(const QString& expr) const override
    {
        return QStringLiteral(" CAST ( %1 AS REAL) ").arg(expr);
    }
    QString ddlName(const QString& name) const override { return QLatin1Char('"') + name + QLatin1Char('"'); }
};

class PostgresDialect : public SqlDialect
{
public:
    bool isPostgres() const override { return true; }
    QString like() const override { return QStringLiteral(" ILIKE "); }
    QString containsText(const QString& column) const override
    {
        return QStringLiteral("strpos(%1, ?) > 0").arg(column);
    }
    QString numericValue(const QString& expr) const override
    {
        // val() is the function that prelude() creates, so that statement must have run on the
        // database first.
        return QStringLiteral(" val ( %1) ").arg(expr);
    }
    QString ddlName(const QString& name) const override
    {
        return QLatin1Char('"') + name.toLower() + QLatin1Char('"');
    }

    QStringList prelude() const override
    {
        // Access's Val(): the leading number of a text, 0 when there is none.
        return {QStringLiteral(
            "CREATE OR REPLACE FUNCTION val(t text) RETURNS double precision LANGUAGE sql IMMUTABLE AS "
            "$$ SELECT COALESCE(substring(btrim(t) from '^[+-]?[0-9]*\\.?[0-9]+')::double precision, 0) $$")};
    }
};
} // namespace

const SqlDialect& SqlDialect::sqlite()
{
    static const SqliteDialect d;
    return d;
}

const SqlDialect& SqlDialect::postgres()
{
    static const PostgresDialect d;
    return d;
}

const SqlDialect& SqlDialect::of(const QSqlDatabase& db)
{
    // Only QPSQL selects PostgreSQL; any other driver name, an empty one included, gets the SQLite
    // forms.
    return db.driverName() == QLatin1String("QPSQL") ? postgres() : sqlite();
}
