/*
 * Keeps the swipes a desk refused and reads them back, together with the offline records the
 * server set aside. Both readers select lessons by a key prefix turned into a half-open range, and
 * fill their structs by column position, so a select list and its q.value() numbers must change
 * together. KeepRefusal hands a database error back as text, while the readers let it reach their
 * caller.
 */
#include "DeskExceptions.h"

#include "RecordKinds.h"
#include "common/DateText.h"
#include "common/Sql.h"
#include "data/ServerRoles.h"

#include <QSqlQuery>

QString KeepRefusal(const QSqlDatabase& db, RefusedSwipe r)
{
    // Masking comes before the cut, so it works on the whole typed identity. `r` is a copy, and
    // the caller's own text stays unmasked.
    r.shown = MaskIdentity(r.shown).left(20);
    r.reason = r.reason.trimmed().left(255);
    const QVariantList values{r.at, r.station, r.lessonKey, r.shown, r.reason};
    try {
        if (database::ServerHasCheckIn(db))
            ExecOrThrow(QStringLiteral("select presvo_refused(?, ?, ?, ?, ?)"), db, values);
        else
            ExecOrThrow(QStringLiteral("insert into SwipeRefusal (AtTime, DOOR, INDEX_KEY, IDShown, Reason)"
                                       " values (?, ?, ?, ?, ?)"),
                        db, values);
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

QList<RefusedSwipe> RefusalsSince(const QSqlDatabase& db, const QString& keyPrefix, const QString& since)
{
    QList<RefusedSwipe> out;
    // PrefixRange supplies the first two parameters and `since` the third. Times written as
    // "yyyy/MM/dd HH:mm:ss" sort as text in time order; refusals of the same second are ordered by
    // RID.
    ForEachRow(QStringLiteral("select AtTime, DOOR, INDEX_KEY, IDShown, Reason from SwipeRefusal"
                              " where INDEX_KEY >= ? and INDEX_KEY < ? and AtTime >= ?"
                              " order by AtTime desc, RID desc"),
               db, PrefixRange(keyPrefix) << since, [&out](const QSqlQuery& q) {
                   out << RefusedSwipe{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                       q.value(3).toString(), q.value(4).toString()};
               });
    return out;
}

QList<SetAsideRecord> SetAsideOf(const QSqlDatabase& db, const QString& keyPrefix, const QString& rocDay)
{
    QList<SetAsideRecord> out;
    QVariantList params = PrefixRange(keyPrefix);
    // This must go with the optional IODATE condition below: two placeholders without a day, three
    // with one.
    if (!rocDay.isEmpty()) params << rocDay;
    ForEachRow(
        QStringLiteral("select AtTime, DOOR, INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, FirstDoor, FirstTime"
                       " from SetAside where INDEX_KEY >= ? and INDEX_KEY < ?") +
            (rocDay.isEmpty() ? QString() : QStringLiteral(" and IODATE = ?")) +
            QStringLiteral(" order by IODATE, IOTIME, RID"),
        db, params, [&out](const QSqlQuery& q) {
            SetAsideRecord r;
            r.at = q.value(0).toString();
            r.station = q.value(1).toString();
            r.lessonKey = q.value(2).toString();
            r.idno = q.value(3).toString();
            r.date = q.value(4).toString();
            r.time = q.value(5).toString();
            r.ioType = q.value(6).toString();
            r.firstStation = q.value(7).toString();
            r.firstTime = q.value(8).toString();
            out << r;
        });
    return out;
}

QString SetAsideText(const SetAsideRecord& r)
{
    // The arg() overload with several strings fills all places in one pass, so a "%1" inside a
    // value is not replaced again.
    return QStringLiteral("離線重複，未匯入：%1 %2 %3，第 %4 站已於 %5 記錄")
        .arg(VioTypec(r.ioType), r.date, ToColonSeconds(r.time), r.firstStation, ToColonSeconds(r.firstTime));
}
