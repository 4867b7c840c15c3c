#pragma once
// A class whose evidence the service took is sealed: its records are then changed, added by hand
// or deleted only with the administration password and a reason, each such change is marked
// "送件後更正" on the sheets and in the hours explanation, and the next send lists what changed
// since the one before. No widgets.
#include "RecordChanges.h"

#include <QList>
#include <QSet>
#include <QString>

// Where a class's audit trail and records stood when it was sealed (or stand now, for a seal
// about to be written).
struct ClassSealRow {
    int rid = 0; // 0: the class was never sealed
    QString classNo, sealedAt, station;
    int auditRid = 0;  // the class's highest audit row then
    int recordRid = 0; // the class's highest record number then
    QString chainHead; // the head of the class's audit chain then
    bool sealed() const { return rid > 0; }
};

// The class number's point now, for the seal a send writes once the service took its package.
// Throws DbError.
ClassSealRow SealPointOf(const QString& classNo);
// Writes the seal of a point taken by SealPointOf (at the Clock's time, by this station).
// Throws DbError.
void SealClass(const ClassSealRow& point);
// The newest seal of a class number (the one in force); rid 0 when never sealed. Throws DbError.
ClassSealRow SealOf(const QString& classNo);
// The first seal: every change after it was made after the class was sent. Throws DbError.
ClassSealRow FirstSealOf(const QString& classNo);

// What a change of a sealed class's records carries: the administration password as typed and
// the reason.
struct SealedChange {
    QString password;
    QString reason;
};
// Empty when `authority` may change a sealed class's records, else the refusal in words: it needs
// a reason, and the password when one is set.
QString AuthorityRefusal(const SealedChange& authority);
// The refusal of a change without authority, for callers that cannot ask for it.
inline const QString kSealedClassText = QStringLiteral("本講習已送件，更正須輸入系統管理密碼與原因");
// The audit row's operation that carries a sealed change's reason, after the change's own row.
inline const QString kSealedChangeOperation = QStringLiteral("送件後更正");

// One change of a class's records after a seal, in words.
struct ChangeAfterSeal {
    QString time, station;
    QString operation; // "修改", "刪除", "新增", or "刷卡" for a record a station added after the seal
    int recordRid = 0;
    QString identity, indexKey, ioDate, ioTime, ioType; // the record as it is, or was when deleted
    QString detail;                                     // the fields changed, "時間 16:41:39 → 16:02:00"
    QString reason;
    // The identities, keys and days the change concerns before and after it.
    QList<QStringList> touched; // {identity, INDEX_KEY, IODATE}
};
// The changes of the class number's records after the seal, oldest first (audit rows after its
// audit row, and records after its record number that no audit row added). Throws DbError.
QList<ChangeAfterSeal> ChangesAfter(const ClassSealRow& seal);
// "2027/01/02 10:00:00 第 03 站 修改 紀錄 12（A123456789 1130525 09:30:00 簽到）時間 … 原因：…"
QString ChangeLine(const ChangeAfterSeal& c);
// The identities with a record of the day (ROC "yyymmdd") under the key (or its start, as
// DoubtfulIdentities takes it) changed after the class was first sealed: the sheets mark them
// "送件後更正". Throws DbError.
QSet<QString> CorrectedIdentities(const QString& lessonKey, const QString& rocDay);
