// The in-place upgrade of a database's layout: what it lacks of the schema, added in one
// transaction with its layout version.
#include "Database.h"
#include "Schema.h"
#include "ServerCheckIn.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace database
{

namespace
{
// The columns of every table the database has, by lower-case names. A server answers in one
// query (the station may be far from it); a file is asked table by table.
QHash<QString, QStringList> presentColumns(QSqlDatabase db)
{
    QHash<QString, QStringList> out;
    if (const QString listing = SqlDialect::of(db).columnListing(); !listing.isEmpty()) {
        ForEachRow(listing, db, {},
                   [&out](const QSqlQuery& q) { out[q.value(0).toString()] << q.value(1).toString(); });
        return out;
    }
    for (const QString& t : db.tables()) {
        const QSqlRecord r = db.record(t);
        QStringList& columns = out[t.toLower()];
        for (int i = 0; i < r.count(); ++i)
            columns << r.fieldName(i).toLower();
    }
    return out;
}

// The statements that bring the database's layout to the schema's: missing tables, and missing
// columns of the tables it has.
QStringList layoutUpgrade(QSqlDatabase db)
{
    const SqlDialect& dialect = SqlDialect::of(db);
    const QHash<QString, QStringList> present = presentColumns(db);
    QStringList out;
    for (const schema::Table& t : schema::tables()) {
        const auto it = present.find(t.name.toLower());
        out << (it == present.end() ? database::createTableStatements(dialect, t)
                                    : database::addColumnStatements(dialect, t, it.value()));
    }
    return out;
}
} // namespace

bool layoutNeedsUpgrade(QSqlDatabase db)
{
    return !layoutUpgrade(db).isEmpty();
}

bool upgradableInPlace(QSqlDatabase db)
{
    const QHash<QString, QStringList> present = presentColumns(db);
    for (const char* table : {"courses", "booking", "psio"})
        if (!present.contains(QLatin1String(table))) return false;
    return true;
}

namespace
{
void setLayoutVersion(QSqlDatabase db, const QString& version)
{
    const QString type = QStringLiteral("DBVersion");
    if (QueryScalarOn(QStringLiteral("select count(*) from SYS_CODE where CODE_TYPE = ?"), db, {type})
            .toInt() > 0)
        ExecOrThrow(QStringLiteral("update SYS_CODE set CODE_SEQ = ? where CODE_TYPE = ?"), db,
                    {version, type});
    else
        ExecOrThrow(QStringLiteral("insert into SYS_CODE (CODE_TYPE, CODE_SEQ, CODE_DESC) values (?, ?, ?)"),
                    db, {type, version, QStringLiteral("資料庫版本")});
}
} // namespace

QString upgradeLayoutInPlace(QSqlDatabase db, const QString& version)
{
    // Two tries: stations starting together may upgrade the same database at once, and the
    // second try sees what the other one added.
    QString error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QStringList statements = layoutUpgrade(db);
        try {
            const bool versionDiffers =
                !version.isEmpty() && QueryScalarOn(QStringLiteral("select CODE_SEQ from SYS_CODE where "
                                                                   "CODE_TYPE = 'DBVersion'"),
                                                    db)
                                              .toString() != version;
            if (statements.isEmpty() && !versionDiffers) {
                error.clear();
                break;
            }
            Transaction tx(db);
            for (const QString& s : statements)
                ExecOrThrow(s, db);
            if (!version.isEmpty()) setLayoutVersion(db, version);
            tx.commit();
            error.clear();
            break;
        } catch (const DbError& e) {
            error = e.text();
        }
    }
    if (!error.isEmpty()) return error;
    createServerFunctions(db); // outside the transaction: a refusal must not undo the tables
    return {};
}

} // namespace database
