#pragma once
// Check-in records are evidence: every change, deletion or hand entry of a record made by a
// person is written with one audit row (when, station, operation, the record's number, and the old
// and new values of the columns concerned) in the same transaction. Audit rows are never changed
// or deleted.
#include <QList>
#include <QString>
#include <QVariantMap>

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

// Changes columns of one record; the audit row holds the old and new values of the columns whose
// value really changed. Nothing is written when none did. Throws DbError (nothing written).
void UpdateRecordAudited(int rid, const QVariantMap& changes);
// Deletes one record; the audit row holds all its old values. False when there was no such record.
// Throws DbError.
bool DeleteRecordAudited(int rid);
// The recent panel's delete of a record the station made today: directly, or where the station's
// login may not delete records (a server with its roles), through the server's own function that
// deletes only such a record. The audit row is written either way.
bool DeleteStationRecordAudited(int rid, const QString& station, const QString& rocDay);
// Inserts one record by hand; returns its number. Throws DbError.
int InsertRecordAudited(const QVariantMap& values);
// A clerk's review of a record's photograph ("本人" or "存疑", with a note): an audit row of its
// own, in the class's chain. Throws DbError.
void AuditPhotoReview(int rid, const QString& mark, const QString& note);
// The audit rows of a record, oldest first. Throws DbError.
QList<RecordAudit> RecordHistory(int rid);
// The deletions of the records of a class number, oldest first: a deleted record has no row of
// its own, its audit row holds what it was. Throws DbError.
QList<RecordAudit> DeletionsOf(const QString& classNo);
// A column's old value in an audit row (the column named in any case), empty when absent.
QString OldValue(const RecordAudit& a, const QString& column);
