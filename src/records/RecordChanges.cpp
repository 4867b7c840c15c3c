#include "RecordChanges.h"
#include "AuditChain.h"
#include "ClassSeal.h"
#include "common/Changes.h"
#include "data/ServerRoles.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Schema.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>

namespace
{
// A NULL column stays JSON null, so a deleted record can be restored from its audit row exactly.
QString json(const QVariantMap& values)
{
    QJsonObject o;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        o.insert(it.key(),
                 it.value().isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(it.value()));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The record as stored, by column name; empty when there is none.
QVariantMap recordValues(int rid)
{
    const QList<QSqlRecord> rows = QueryRows(QStringLiteral("select * from PSIO where RID = ?"), {rid});
    QVariantMap out;
    if (rows.isEmpty()) return out;
    const schema::Table* psio = schema::table(QStringLiteral("PSIO"));
    // RID is left out because the audit row has its own column for it; a restored record gets its
    // other values from the map.
    for (const schema::Column& c : psio->columns)
        if (c.name != QLatin1String("RID")) out.insert(c.name, rows[0].value(c.name));
    return out;
}

// The schema's spelling of a column name (the screens may give it in another case).
QString columnName(const QString& name)
{
    // The result is joined into statement text, so a name has to exist in the schema. RID is
    // refused as well, since the number of a record must not be changed or chosen by a caller.
    const schema::Column* c = schema::table(QStringLiteral("PSIO"))->column(name);
    if (!c || c->name == QLatin1String("RID")) throw DbError(QStringLiteral("PSIO: no column ") + name);
    return c->name;
}

// A server whose records are audited by its own trigger (a database with its roles set up): the
// writer names its station and time for the trigger instead of writing the audit row itself.
bool auditedByServer()
{
    return database::ServerAuditsRecords(Con1());
}

QString auditTime()
{
    return Now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

void audit(const QString& operation, int rid, const QVariantMap& oldValues, const QVariantMap& newValues,
           const QString& indexKey)
{
    // The server writes every audit row itself, with its own station and time: the trigger those
    // of changes and deletions, its function the others (a record added by hand, a photograph's
    // review, a sent class's reason), which it checks; no login writes the trail there.
    if (auditedByServer()) {
        if (operation != QStringLiteral("修改") && operation != QStringLiteral("刪除"))
            ExecOrThrow(QStringLiteral("select presvo_audit_note(?, ?, ?)"), Con1(),
                        {rid, operation, json(newValues)});
        return;
    }
    RecordAudit a{auditTime(),     appState().StationNo,   operation, rid, json(oldValues),
                  json(newValues), AuditClassNo(indexKey), QString(), 0};
    a.chainHash = AuditChainHash(LastChainHash(Con1(), a.classNo), a);
    ExecOrThrow(
        QStringLiteral("insert into PSIO_Audit (AuditTime, StationNo, Operation, RecordRID, OldValues,"
                       " NewValues, ClassNo, ChainHash) values (?, ?, ?, ?, ?, ?, ?, ?)"),
        Con1(), {a.time, a.station, a.operation, rid, a.oldValues, a.newValues, a.classNo, a.chainHash});
}

QString lockKey(int rid)
{
    return QStringLiteral("PSIO|") + QString::number(rid);
}

// A sealed class's record changes only with its authority: refused before anything is written.
// True when the class is sealed (the change's reason is then audited).
bool checkSeal(const QString& indexKey, const SealedChange* authority)
{
    if (!SealOf(AuditClassNo(indexKey)).sealed()) return false;
    if (!authority) throw DbError(kSealedClassText);
    if (const QString refusal = AuthorityRefusal(*authority); !refusal.isEmpty()) throw DbError(refusal);
    return true;
}

// The reason of a sealed class's change, in the row after the change's own.
void auditReason(bool sealed, const QString& operation, int rid, const QString& indexKey,
                 const SealedChange* authority)
{
    if (!sealed || !authority) return;
    audit(kSealedChangeOperation, rid, {},
          {{QStringLiteral("Change"), operation}, {QStringLiteral("Reason"), authority->reason.trimmed()}},
          indexKey);
}
} // namespace

void UpdateRecordAudited(int rid, const QVariantMap& changes, const SealedChange* authority)
{
    WriteUnit unit(Con1(), lockKey(rid));
    const QVariantMap old = recordValues(rid);
    if (old.isEmpty()) return;
    const QString indexKey = old.value(QStringLiteral("INDEX_KEY")).toString();
    QVariantMap before, after;
    QStringList sets;
    QVariantList params;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QString column = columnName(it.key());
        if (old.value(column).toString() == it.value().toString() &&
            old.value(column).isNull() == it.value().isNull())
            continue;
        before.insert(column, old.value(column));
        after.insert(column, it.value());
        sets << column + QStringLiteral(" = ?");
        params << it.value();
    }
    if (sets.isEmpty()) return;
    const bool sealed = checkSeal(indexKey, authority);
    params << rid;
    ExecOrThrow(QStringLiteral("update PSIO set ") + sets.join(QStringLiteral(", ")) +
                    QStringLiteral(" where RID = ?"),
                Con1(), params);
    audit(QStringLiteral("修改"), rid, before, after, indexKey);
    auditReason(sealed, QStringLiteral("修改"), rid, indexKey, authority);
    AnnounceChange({QStringLiteral("PSIO"), indexKey, {rid}});
    unit.commit();
}

bool DeleteRecordAudited(int rid, const SealedChange* authority)
{
    WriteUnit unit(Con1(), lockKey(rid));
    const QVariantMap old = recordValues(rid);
    if (old.isEmpty()) return false;
    const QString indexKey = old.value(QStringLiteral("INDEX_KEY")).toString();
    const bool sealed = checkSeal(indexKey, authority);
    ExecOrThrow(QStringLiteral("delete from PSIO where RID = ?"), Con1(), {rid});
    audit(QStringLiteral("刪除"), rid, old, {}, indexKey);
    auditReason(sealed, QStringLiteral("刪除"), rid, indexKey, authority);
    AnnounceChange({QStringLiteral("PSIO"), indexKey, {rid}});
    unit.commit();
    return true;
}

bool DeleteStationRecordAudited(int rid, const QString& station, const QString& rocDay)
{
    const QSqlDatabase db = Con1();
    if (database::LoginMayDeleteRecords(db)) return DeleteRecordAudited(rid);
    checkSeal(QueryScalar(QStringLiteral("select INDEX_KEY from PSIO where RID = ?"), {rid}).toString(),
              nullptr);
    WriteUnit unit(db, lockKey(rid));
    const bool deleted =
        QueryScalar(QStringLiteral("select presvo_delete_recent(?, ?, ?)"), {rid, station, rocDay}).toInt() >
        0;
    if (deleted) AnnounceChange({QStringLiteral("PSIO"), QString(), {rid}});
    unit.commit();
    return deleted;
}

int InsertRecordAudited(const QVariantMap& values, const SealedChange* authority)
{
    WriteUnit unit(Con1(), QStringLiteral("PSIO|new"));
    const QString indexKey = values.value(QStringLiteral("INDEX_KEY")).toString();
    const bool sealed = checkSeal(indexKey, authority);
    QStringList columns;
    QVariantList params;
    QVariantMap stored;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << columnName(it.key());
        params << it.value();
        stored.insert(columns.last(), it.value());
    }
    int rid = 0;
    SaveRowByRid(QStringLiteral("PSIO"), columns, params, rid);
    audit(QStringLiteral("新增"), rid, {}, stored, indexKey);
    auditReason(sealed, QStringLiteral("新增"), rid, indexKey, authority);
    AnnounceChange({QStringLiteral("PSIO"), indexKey, {rid}});
    unit.commit();
    return rid;
}

void AuditPhotoReview(int rid, const QString& mark, const QString& note)
{
    WriteUnit unit(Con1(), lockKey(rid));
    const QVariantMap record = recordValues(rid);
    if (record.isEmpty()) return;
    audit(kReviewOperation, rid, {},
          {{QStringLiteral("Review"), mark}, {QStringLiteral("ReviewNote"), note.trimmed()}},
          record.value(QStringLiteral("INDEX_KEY")).toString());
    unit.commit();
}

namespace
{
QList<RecordAudit> auditRows(const QString& where, const QVariantList& params)
{
    QList<RecordAudit> out;
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral("select AuditTime, StationNo, Operation, RecordRID, OldValues,"
                                  " NewValues, ClassNo, ChainHash, RID from PSIO_Audit where ") +
                       where + QStringLiteral(" order by RID"),
                   params))
        out << RecordAudit{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                           r.value(3).toInt(),    r.value(4).toString(), r.value(5).toString(),
                           r.value(6).toString(), r.value(7).toString(), r.value(8).toInt()};
    return out;
}
} // namespace

QList<RecordAudit> RecordHistory(int rid)
{
    return auditRows(QStringLiteral("RecordRID = ?"), {rid});
}

QList<RecordAudit> DeletionsOf(const QString& classNo)
{
    // The audit rows name the record's class only inside their old values: a first cut by text,
    // then the value itself.
    QList<RecordAudit> out;
    for (const RecordAudit& a :
         auditRows(QStringLiteral("Operation = ? and OldValues like ?"),
                   {QStringLiteral("刪除"), QLatin1Char('%') + classNo + QLatin1Char('%')}))
        if (OldValue(a, QStringLiteral("INDEX_KEY")).startsWith(classNo)) out << a;
    return out;
}

QList<RecordAudit> AuditRowsOfClass(const QString& classNo, int afterRid, const QString& operation)
{
    if (operation.isEmpty()) return auditRows(QStringLiteral("ClassNo = ? and RID > ?"), {classNo, afterRid});
    return auditRows(QStringLiteral("ClassNo = ? and RID > ? and Operation = ?"),
                     {classNo, afterRid, operation});
}

namespace
{
QString valueIn(const QString& json, const QString& column)
{
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value().isDouble() ? QString::number(it.value().toDouble()) : it.value().toString();
    return {};
}
} // namespace

QString OldValue(const RecordAudit& a, const QString& column)
{
    return valueIn(a.oldValues, column);
}

QString NewValue(const RecordAudit& a, const QString& column)
{
    return valueIn(a.newValues, column);
}
