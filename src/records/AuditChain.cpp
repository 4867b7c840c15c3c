/*
 * Computes and checks a hash chain over the audit rows of each class, with ascending RID as the
 * chain's order. A writer takes LastChainHash and passes it as `previous` to AuditChainHash for
 * the row it adds. AuditTrailFile exports the rows as text; VerifyAuditChain walks the table and
 * CheckAuditTrail walks such a text, both recomputing each row's hash from the one stored before
 * it and reporting in the same form.
 */
#include "AuditChain.h"

#include "common/AppState.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <optional>

QString AuditChainHash(const QString& previous, const RecordAudit& row)
{
    // The order of the parts and the separator are fixed by the hashes already stored: changing
    // either would make existing chains fail. The first row has an empty `previous`, so its text
    // begins with a line break. The row's class number and its own RID are not hashed.
    const QString text =
        QStringList{previous,      row.time,     row.station, row.operation, QString::number(row.recordRid),
                    row.oldValues, row.newValues}
            .join(QLatin1Char('\n'));
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AuditClassNo(const QString& indexKey)
{
    // Trimming comes first, so leading blanks do not use up the length: with a length of 4, "
    // A123007" gives "A123". A shorter key is returned whole.
    return indexKey.trimmed().left(appState().ClassNoLength);
}

QString LastChainHash(const QSqlDatabase& db, const QString& classNo)
{
    // The lock must come before the read and lasts until the transaction ends, so the caller reads
    // the hash and inserts its row in one transaction. The key holds the class number, so writers
    // of different classes do not normally wait for each other.
    if (SqlDialect::of(db).isPostgres())
        QueryScalarOn(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"), db,
                      {QStringLiteral("audit|") + classNo});
    return QueryScalarOn(
               QStringLiteral("select ChainHash from PSIO_Audit where ClassNo = ? order by RID desc limit 1"),
               db, {classNo})
        .toString();
}

namespace
{
QString chainLine(const AuditChainCheck& c)
{
    return c.ok ? QStringLiteral("audit chain: %1 rows, head %2").arg(c.rows).arg(c.head)
                : QStringLiteral("audit chain: broken at audit row %1").arg(c.brokenAt);
}
} // namespace

QByteArray AuditTrailFile(const QSqlDatabase& db, const QString& classNo)
{
    QByteArray out;
    ForEachRow(QStringLiteral(
                   "select RID, AuditTime, StationNo, Operation, RecordRID, OldValues, NewValues, ChainHash"
                   " from PSIO_Audit where ClassNo = ? order by RID"),
               db, {classNo}, [&out](const QSqlQuery& q) {
                   const QJsonObject row{{QStringLiteral("rid"), q.value(0).toInt()},
                                         {QStringLiteral("time"), q.value(1).toString()},
                                         {QStringLiteral("station"), q.value(2).toString()},
                                         {QStringLiteral("operation"), q.value(3).toString()},
                                         {QStringLiteral("record"), q.value(4).toInt()},
                                         {QStringLiteral("old"), q.value(5).toString()},
                                         {QStringLiteral("new"), q.value(6).toString()},
                                         {QStringLiteral("hash"), q.value(7).toString()}};
                   // JSON escapes line breaks inside the old and new values, so a row stays on one
                   // line and the readers can split the file at '\n'.
                   out += QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n';
               });
    return out;
}

namespace
{
// One line of a trail file as a row (its hash in chainHash); empty when the line is no row.
std::optional<RecordAudit> trailRow(const QByteArray& line)
{
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    // Text that does not parse gives an empty object and so no row. An object lacking some keys
    // still counts as a row, with empty text or 0 in their place, and is left to the hash
    // comparison.
    if (o.isEmpty()) return std::nullopt;
    return RecordAudit{o.value(QStringLiteral("time")).toString(),
                       o.value(QStringLiteral("station")).toString(),
                       o.value(QStringLiteral("operation")).toString(),
                       o.value(QStringLiteral("record")).toInt(),
                       o.value(QStringLiteral("old")).toString(),
                       o.value(QStringLiteral("new")).toString(),
                       QString(),
                       o.value(QStringLiteral("hash")).toString(),
                       o.value(QStringLiteral("rid")).toInt()};
}
} // namespace

AuditChainCheck CheckAuditTrail(const QByteArray& file)
{
    AuditChainCheck out;
    QString previous;
    for (const QByteArray& line : file.split('\n')) {
        // The line break after the last row leaves an empty piece, which is neither counted nor
        // taken as a break.
        if (line.trimmed().isEmpty()) continue;
        const std::optional<RecordAudit> a = trailRow(line);
        ++out.rows;
        // Testing `ok` first keeps the earliest break while later rows are still counted. If rows
        // 5, 8 and 9 lose row 8, row 9 is hashed after row 5's hash and no longer matches:
        // brokenAt is 9 and rows is 2.
        if (out.ok && (!a || AuditChainHash(previous, *a) != a->chainHash)) {
            out.ok = false;
            out.brokenAt = a ? a->auditRid : 0;
        }
        // The stored hash is carried on, not the recomputed one, so the next row is tested against
        // what the file says. After a line that is no row, the next one is tested as if it were
        // the first.
        previous = a ? a->chainHash : QString();
    }
    out.head = previous;
    out.line = chainLine(out);
    return out;
}

QList<RecordAudit> AuditTrailRows(const QByteArray& file)
{
    // No link is checked here, so rows of a broken chain are returned as well; CheckAuditTrail on
    // the same bytes tells whether they follow.
    QList<RecordAudit> out;
    for (const QByteArray& line : file.split('\n'))
        if (const std::optional<RecordAudit> a = trailRow(line)) out << *a;
    return out;
}

AuditChainCheck VerifyAuditChain(const QSqlDatabase& db, const QString& classNo)
{
    AuditChainCheck out;
    QString previous;
    ForEachRow(
        QStringLiteral("select AuditTime, StationNo, Operation, RecordRID, OldValues, NewValues, ChainHash,"
                       " RID from PSIO_Audit where ClassNo = ? order by RID"),
        db, {classNo}, [&](const QSqlQuery& q) {
            // The row's own hash and RID stay unset because the hash does not cover them; both are
            // read from the query below.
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
    // The head is the last stored hash even when the chain is broken, though the line in words
    // then names the broken row instead. A class without rows passes, with 0 rows and an empty
    // head.
    out.head = previous;
    out.line = chainLine(out);
    return out;
}
