/*
 * Stores the point in a class's audit trail and records at which it was sealed, and works out what
 * changed after it. SealPointOf measures the point and SealClass writes it, so they run in that
 * order. ChangesAfter starts from a stored seal: it reads the audit rows above the seal's audit
 * number, joins them with the records as they stand now, and adds newer records that no 新增 row
 * accounts for. CorrectedIdentities narrows those changes to one lesson and day. The helpers hand
 * a record's facts around as a string list read by position.
 */
#include "ClassSeal.h"
#include "AuditChain.h"
#include "RecordCorrections.h"
#include "RecordKinds.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/ClassKey.h"
#include "data/ServerRoles.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace
{
// `order` is spliced into the SQL because a sort direction cannot be a bound parameter; both
// callers pass a literal. With no row found the default seal comes back, and its rid 0 makes
// sealed() false.
ClassSealRow sealWhere(const QString& classNo, const char* order)
{
    ClassSealRow s;
    const QList<QSqlRecord> rows = QueryRows(
        QStringLiteral(
            "select RID, ClassNo, SealedAt, StationNo, AuditRID, RecordRID, ChainHead from ClassSeal"
            " where ClassNo = ? order by RID ") +
            QString::fromLatin1(order) + QStringLiteral(" limit 1"),
        {classNo.trimmed()});
    if (rows.isEmpty()) return s;
    const QSqlRecord& r = rows[0];
    s = {r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
         r.value(4).toInt(), r.value(5).toInt(),    r.value(6).toString()};
    return s;
}

// What a record is (or was), by record number: identity, key, day, time and type.
using RecordFacts = QHash<int, QStringList>;
// The order matters: recordsNow selects the same columns after RID, changeOf reads positions 0 to
// 4, and ChangesAfter takes the station from position 5.
const QStringList kFactColumns{QStringLiteral("IDNO"),   QStringLiteral("INDEX_KEY"),
                               QStringLiteral("IODATE"), QStringLiteral("IOTIME"),
                               QStringLiteral("IOTYPE"), QStringLiteral("DOOR")};

RecordFacts recordsNow(const QString& classNo)
{
    RecordFacts out;
    ForEachRow(QStringLiteral("select RID, IDNO, INDEX_KEY, IODATE, IOTIME, IOTYPE, DOOR from PSIO"
                              " where INDEX_KEY >= ? and INDEX_KEY < ?"),
               Con1(), ClassKey(classNo).numberRange(), [&out](const QSqlQuery& q) {
                   QStringList facts;
                   for (int i = 1; i <= kFactColumns.size(); ++i)
                       facts << q.value(i).toString().trimmed();
                   out.insert(q.value(0).toInt(), facts);
               });
    return out;
}

// A column the audit row does not hold comes back empty. A 修改 row written by UpdateRecordAudited
// holds just the changed columns, while a 刪除 row holds the whole record.
QStringList factsOf(const RecordAudit& a, bool old)
{
    QStringList facts;
    for (const QString& c : kFactColumns)
        facts << (old ? OldValue(a, c) : NewValue(a, c)).trimmed();
    return facts;
}

// The change an audit row tells, with the record's facts (now, or as its deletion kept them).
ChangeAfterSeal changeOf(const RecordAudit& a, const QStringList& facts)
{
    ChangeAfterSeal c;
    c.time = a.time;
    c.station = a.station;
    c.operation = a.operation;
    c.recordRid = a.recordRid;
    c.identity = facts.value(0);
    c.indexKey = facts.value(1);
    c.ioDate = facts.value(2);
    c.ioTime = facts.value(3);
    c.ioType = facts.value(4);
    if (a.operation == QStringLiteral("修改")) {
        QStringList parts;
        for (const AuditLine& l : AuditLines({a}))
            parts << l.field + QLatin1Char(' ') + l.oldValue + QStringLiteral(" → ") + l.newValue;
        c.detail = parts.join(QStringLiteral("、"));
    }
    // Before the change, each fact is its old value where the row has one.
    QStringList before = facts;
    // Positions 0 to 2 are identity, key and day, the three that decide on which sheet a change
    // shows. If a record's day went from 1130524 to 1130525, `touched` gets one entry for each
    // day, so CorrectedIdentities finds the person on both.
    const QStringList old = factsOf(a, true);
    for (int i = 0; i < 3; ++i)
        if (!old[i].isEmpty()) before[i] = old[i];
    c.touched << facts.mid(0, 3) << before.mid(0, 3);
    return c;
}
} // namespace

ClassSealRow SealPointOf(const QString& classNo)
{
    ClassSealRow p;
    p.classNo = classNo.trimmed();
    // max() over no rows is NULL, which toInt() turns into 0. A class without audit rows thus gets
    // point 0, and its first audit row already counts as later.
    p.auditRid =
        QueryScalar(QStringLiteral("select max(RID) from PSIO_Audit where ClassNo = ?"), {p.classNo}).toInt();
    p.recordRid =
        QueryScalar(QStringLiteral("select max(RID) from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?"),
                    ClassKey(p.classNo).numberRange())
            .toInt();
    p.chainHead = VerifyAuditChain(Con1(), p.classNo).head;
    return p;
}

void SealClass(const ClassSealRow& point)
{
    WriteUnit unit(Con1(), QStringLiteral("ClassSeal|") + point.classNo);
    // A server that keeps the trail writes the seal itself, checking the point against its trail.
    if (database::ServerAuditsRecords(Con1())) {
        ExecOrThrow(QStringLiteral("select presvo_seal_class(?, ?, ?)"), Con1(),
                    {point.classNo, point.auditRid, point.recordRid});
        unit.commit();
        return;
    }
    // The row numbers are those of the point, not read again here, so a change made between
    // SealPointOf and this insert has a higher RID and is still listed by ChangesAfter.
    ExecOrThrow(QStringLiteral("insert into ClassSeal (ClassNo, SealedAt, StationNo, AuditRID, RecordRID,"
                               " ChainHead) values (?, ?, ?, ?, ?, ?)"),
                Con1(),
                {point.classNo, Now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), appState().StationNo,
                 point.auditRid, point.recordRid, point.chainHead});
    unit.commit();
}

ClassSealRow SealOf(const QString& classNo)
{
    return sealWhere(classNo, "desc");
}

ClassSealRow FirstSealOf(const QString& classNo)
{
    return sealWhere(classNo, "asc");
}

QString AuthorityRefusal(const SealedChange& authority)
{
    // The reason is checked first, so a request lacking both a reason and the right password is
    // told about the reason.
    if (authority.reason.trimmed().isEmpty()) return QStringLiteral("本講習已送件，請輸入更正原因");
    const QString stored = StoredAdminPasswordHash();
    if (!stored.isEmpty() && !AdminPasswordMatches(authority.password, stored))
        return QStringLiteral("密碼錯誤");
    return {};
}

QList<ChangeAfterSeal> ChangesAfter(const ClassSealRow& seal)
{
    QList<ChangeAfterSeal> out;
    if (!seal.sealed()) return out;
    const RecordFacts now = recordsNow(seal.classNo);
    const QList<RecordAudit> rows = AuditRowsOfClass(seal.classNo, seal.auditRid);
    // Deletions are gathered in a pass of their own because a record changed and later deleted is
    // missing from `now`; its earlier 修改 row must take its facts from the 刪除 row further on.
    RecordFacts deleted;
    QSet<int> addedByHand;
    for (const RecordAudit& a : rows) {
        if (a.operation == QStringLiteral("刪除")) deleted.insert(a.recordRid, factsOf(a, true));
        if (a.operation == QStringLiteral("新增")) addedByHand.insert(a.recordRid);
    }
    for (const RecordAudit& a : rows) {
        if (a.operation == kSealedChangeOperation) {
            // The reason belongs to the change of that record just before it.
            for (auto it = out.rbegin(); it != out.rend(); ++it)
                if (it->recordRid == a.recordRid) {
                    // Searching backwards by record number skips changes of other records in
                    // between. With row 41 修改 and row 42 送件後更正, both of record 12, the reason
                    // lands on the entry made from row 41, and row 42 adds no entry itself.
                    if (it->reason.isEmpty()) it->reason = NewValue(a, QStringLiteral("Reason"));
                    break;
                }
            continue;
        }
        const bool change = a.operation == QStringLiteral("修改") || a.operation == QStringLiteral("刪除") ||
                            a.operation == QStringLiteral("新增");
        if (!change) continue; // a photograph's review is no change of the record
        // These are the record's latest facts, not those at the time of the row, so two changes of
        // one record show the same identity, day and time and differ in their detail.
        out << changeOf(a, now.contains(a.recordRid) ? now.value(a.recordRid) : deleted.value(a.recordRid));
    }
    // Records a station added after the seal: no audit row tells them.
    QList<int> swiped;
    // With a sealed record number of 500 and records 498, 501 and 502 now, where 502 has a 新增 row,
    // just 501 is taken as swiped.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (it.key() > seal.recordRid && !addedByHand.contains(it.key())) swiped << it.key();
    // QHash iterates in no fixed order; sorting by record number keeps the list the same from run
    // to run.
    std::sort(swiped.begin(), swiped.end());
    for (int rid : swiped) {
        const QStringList& f = now.value(rid);
        // A made-up audit row lets changeOf serve swiped records too. Its time and station come
        // from the record itself, and the empty JSON objects leave the facts before and after
        // equal.
        RecordAudit a{RocToGregorian(f[2]) + QLatin1Char(' ') + ToColonSeconds(f[3]),
                      f[5],
                      QStringLiteral("刷卡"),
                      rid,
                      QStringLiteral("{}"),
                      QStringLiteral("{}"),
                      seal.classNo,
                      QString(),
                      0};
        out << changeOf(a, f);
    }
    return out;
}

QString ChangeLine(const ChangeAfterSeal& c)
{
    QString line = c.time + QStringLiteral(" 第 ") + c.station + QStringLiteral(" 站 ") + c.operation +
                   QStringLiteral(" 紀錄 ") + QString::number(c.recordRid) + QStringLiteral("（") +
                   c.identity + QLatin1Char(' ') + c.ioDate + QLatin1Char(' ') + ToColonSeconds(c.ioTime) +
                   QLatin1Char(' ') + IoTypeName(c.ioType) + QStringLiteral("）");
    if (!c.detail.isEmpty()) line += QLatin1Char(' ') + c.detail;
    if (!c.reason.isEmpty()) line += QStringLiteral(" 原因：") + c.reason;
    return line;
}

QSet<QString> CorrectedIdentities(const QString& lessonKey, const QString& rocDay)
{
    QSet<QString> out;
    // Counting from the first seal keeps a correction marked after the class is sent and sealed
    // again; SealOf would drop changes made before the newest seal.
    const ClassSealRow first = FirstSealOf(ClassKey(lessonKey).classNumber());
    for (const ChangeAfterSeal& c : ChangesAfter(first))
        for (const QStringList& t : c.touched)
            if (t.value(1).startsWith(lessonKey.trimmed()) && t.value(2) == rocDay) out.insert(t.value(0));
    return out;
}
