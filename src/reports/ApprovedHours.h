#pragma once
#include "WorkTable.h"

// Approved hours: the whole hours of every lesson that the agency recognises from each person's
// records, stored in IO_SCORE00, with the per-lesson detail and the per-person totals.
namespace reports
{

struct HoursSettings {
    QString periods = QStringLiteral("093012001330173018302130"); // normal class periods
    int deadline = 30;                                            // roll-call deadline, minutes
};
HoursSettings ReadHoursSettings();

// 1 when the roll call passes (or there is none); otherwise 0 and the note says why.
int CheckRollCall(bool exists, const QString& rollCallTime, QString& note, const QString& recordTime,
                  int deadline);

// One row of IO_SCORE00.
struct HoursRow {
    QString indexKey, idno, date, cno2, cno4, timeStart, timeEnd;
    int hours = 0;
    QString t[6]; // morning, afternoon, evening check-in and check-out, "HH:MM"
    int gHours = 0;
    QString subject, memo2;
    QStringList why; // explaining runs: the reasons, in words, ending with the result
    // The first check-in and the last check-out of the row.
    QString start() const;
    QString end() const;
};
schema::Table HoursTableLayout();

// The per-lesson step over the collected work rows (hours mode), lesson by lesson in date order;
// the class row serves as the only lesson of a class without lessons. Uses DayWindows.
QList<HoursRow> ComputeLessonHours(ReportState& st, const WorkTables& wt, const HoursSettings& hs);
// Drops and creates IO_SCORE00 and fills it. Throws DbError.
void WriteHoursTable(const QSqlDatabase& db, const QList<HoursRow>& rows);

// A registrant's totals for the list output.
struct PermitRow {
    QString indexKey, id, name, gHour, score;
};
// Writes every registrant's required (GHour) and elective (Score) hours and returns the
// registrants by ID with their new totals. Throws DbError.
QList<PermitRow> WriteRegistrantTotals(const QSqlDatabase& db, const QString& classKey,
                                       const QList<HoursRow>& rows);

QStringList DetailHeader();
QList<QStringList> DetailRows(const QList<HoursRow>& rows);
QStringList PermitHeader();
QList<QStringList> PermitRows(const QList<PermitRow>& rows);

} // namespace reports
