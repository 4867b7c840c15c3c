#pragma once
// What the desk did not record: the swipes it refused (kept with their reason, the identity masked
// as the screens show it) and the records a station kept offline that the server set aside because
// another station had recorded them first.
#include "RecordKinds.h"
#include <QList>

#include <QSqlDatabase>
#include <QString>

struct RefusedSwipe {
    QString at;        // "yyyy/MM/dd HH:mm:ss"
    QString station;   // the station's number
    QString lessonKey; // the lesson in hand (the class key while none is chosen)
    QString shown;     // the typed identity, masked
    QString reason;    // what the desk said
};
// Keeps a refusal (the identity is masked here). On a server through its function, so a station's
// login needs no right on the table. Returns the error text, empty when kept.
QString KeepRefusal(const QSqlDatabase& db, RefusedSwipe refusal);
// The refusals of the lessons whose key starts with `keyPrefix`, at `since` or later, the newest
// first. Throws DbError.
QList<RefusedSwipe> RefusalsSince(const QSqlDatabase& db, const QString& keyPrefix, const QString& since);

struct SetAsideRecord {
    QString at;      // when the server set it aside
    QString station; // the station that kept it offline
    QString lessonKey, idno, date, time, ioType;
    QString firstStation, firstTime; // the record the server had first
};
// The set-aside records of the lessons whose key starts with `keyPrefix` (on `rocDay` when it is
// given), by time. Throws DbError.
QList<SetAsideRecord> SetAsideOf(const QSqlDatabase& db, const QString& keyPrefix,
                                 const QString& rocDay = QString());
// "離線重複，未匯入：<type> <date> <time>，第 <station> 站已於 <time> 記錄" for one of them.
QString SetAsideText(const SetAsideRecord& r);
