#pragma once
// Check-in records are evidence: every change, deletion or hand entry of a record made by a
// person is written with one audit row (when, station, operation, the record's number, and the old
// and new values of the columns concerned) in the same transaction. Audit rows are never changed
// or deleted.
#include <QList>
#include <QString>
#include <QVariantMap>

struct SealedChange;

struct RecordAudit {
    QString time;      // "YYYY/MM/DD HH:MM:SS" of the Clock
    QString station;   // StationNo
    QString operation; // "修改", "刪除" or "新增"
    int recordRid = 0;
    QString oldValues; // JSON object of the columns concerned ("{}" for a new record)
    QString newValues; // JSON object ("{}" for a deletion)
    QString classNo;   // the class number of the record, whose chain the row belongs to
    QString chainHash; // AuditChainHash of the previous row of the class and this one
    int auditRid = 0;
};

// A record of a sealed class (ClassSeal) is changed, deleted or added by hand only with the
// authority of a SealedChange (password and reason); without it these throw DbError with the
// refusal and write nothing. With it, a second audit row "送件後更正" after the change's own row
// carries the reason. The authority is not looked at for a class that was never sealed.

// Changes columns of one record; the audit row holds the old and new values of the columns whose
// value really changed. Nothing is written when none did. Throws DbError (nothing written).
void UpdateRecordAudited(int rid, const QVariantMap& changes, const SealedChange* authority = nullptr);
// Deletes one record; the audit row holds all its old values. False when there was no such record.
// Throws DbError.
bool DeleteRecordAudited(int rid, const SealedChange* authority = nullptr);
// The recent panel's delete of a record the station made today: directly, or where the station's
// login may not delete records (a server with its roles), through the server's own function that
// deletes only such a record. The audit row is written either way. A record of a sealed class is
// not deleted here (DbError with kSealedClassText): the records browser deletes it with its reason.
bool DeleteStationRecordAudited(int rid, const QString& station, const QString& rocDay);
// Inserts one record by hand; returns its number. Throws DbError.
int InsertRecordAudited(const QVariantMap& values, const SealedChange* authority = nullptr);
// The audit row's operation of a photograph's review.
inline const QString kReviewOperation = QStringLiteral("相片審查");
// A clerk's review of a record's photograph ("本人" or "存疑", with a note): an audit row of its
// own, in the class's chain. Throws DbError.
void AuditPhotoReview(int rid, const QString& mark, const QString& note);
// The audit rows of a record, oldest first. Throws DbError.
QList<RecordAudit> RecordHistory(int rid);
// The deletions of the records of a class number, oldest first: a deleted record has no row of
// its own, its audit row holds what it was. Throws DbError.
QList<RecordAudit> DeletionsOf(const QString& classNo);
// The audit rows of a class number after audit row `afterRid` (only those of `operation` when one
// is given), oldest first. Throws DbError.
QList<RecordAudit> AuditRowsOfClass(const QString& classNo, int afterRid, const QString& operation = {});
// A column's old or new value in an audit row (the column named in any case), empty when absent.
QString OldValue(const RecordAudit& a, const QString& column);
QString NewValue(const RecordAudit& a, const QString& column);
