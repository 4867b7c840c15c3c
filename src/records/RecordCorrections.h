#pragma once
// Corrections of a check-in record in the records browser are checked before they are written,
// and the audit rows of a record are told in words a clerk reads. No widgets.
#include "RecordChanges.h"

#include <QList>
#include <QString>

struct CorrectionCheck {
    QString value; // the value to store (a typed "16:25" becomes "162500")
    QString error; // the refusal naming the expected form; empty when the value may be stored
};
// Checks a corrected value of a record column: IOTIME as HHMMSS, IODATE as a real ROC date
// (yyymmdd), DOOR as two characters, INDEX_KEY as the class key or a lesson key of the class.
// Other columns pass unchanged. Throws DbError (the lesson look-up).
CorrectionCheck CheckRecordCorrection(const QString& column, const QString& typed, const QString& classKey);

// One line of "異動紀錄": a changed field of one audit row.
struct AuditLine {
    QString time, station, operation;
    QString field;              // the column's caption ("時間", "日期", …)
    QString oldValue, newValue; // in words: "16:41:39", "(空白)"
};
// The audit rows as one line per field that changed (or was deleted or added), oldest first.
QList<AuditLine> AuditLines(const QList<RecordAudit>& rows);
