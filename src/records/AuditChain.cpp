#include "AuditChain.h"

#include "common/AppState.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"

#include <QCryptographicHash>
#include <QSqlQuery>

QString AuditChainHash(const QString& previous, const RecordAudit& row)
{
    const QString text =
        QStringList{previous,      row.time,     row.station, row.operation, QString::number(row.recordRid),
                    row.oldValues, row.newValues}
            .join(QLatin1Char('\n'));
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AuditClassNo(const QString& indexKey)
{
    return indexKey.trimmed().left(appState().ClassNoLength);
}

QString LastChainHash(const QSqlDatabase& db, const QString& classNo)
{
    if (SqlDialect::of(db).isPostgres())
        QueryScalarOn(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"), db,
                      {QStringLiteral("audit|") + classNo});
    return QueryScalarOn(
               QStringLiteral("select ChainHash from PSIO_Audit where ClassNo = ? order by RID desc limit 1"),
               db, {classNo})
        .toString();
}

AuditChainCheck VerifyAuditChain(const QSqlDatabase& db, const QString& classNo)
{
    AuditChainCheck out;
    QString previous;
    ForEachRow(
        QStringLiteral("select AuditTime, StationNo, Operation, RecordRID, OldValues, NewValues, ChainHash,"
                       " RID from PSIO_Audit where ClassNo = ? order by RID"),
        db, {classNo}, [&](const QSqlQuery& q) {
            RecordAudit a{q.value(0).toString(),
                          q.value(1).toString(),
                          q.value(2).toString(),
                          q.value(3).toInt(),
                          q.value(4).toString(),
                          q.value(5).toString(),
                          classNo,
                          QString(),
                          0};
            const QString stored = q.value(6).toString();
            ++out.rows;
            if (out.ok && AuditChainHash(previous, a) != stored) {
                out.ok = false;
                out.brokenAt = q.value(7).toInt();
            }
            previous = stored;
        });
    out.head = previous;
    out.line = out.ok ? QStringLiteral("audit chain: %1 rows, head %2").arg(out.rows).arg(out.head)
                      : QStringLiteral("audit chain: broken at audit row %1").arg(out.brokenAt);
    return out;
}
