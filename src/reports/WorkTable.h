#pragma once
#include "data/Schema.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The daily attendance work table: the raw check-in records of a class condensed into one row per
// person, lesson and day (hours mode) or per person (sheet mode), with the period windows that
// decide late arrivals and early leaves, the merge of a record taken at a short break, and the
// whole hours of each period. Everything is computed in memory from one ordered read of the
// class's records; the tables are written afterwards in one transaction.
namespace reports
{

// Reports call a report progress (records done, records in all) while they run.
using Progress = std::function<void(int done, int total)>;

struct ReportSettings {
    QString tolerance = QStringLiteral("0015");   // late-arrival and early-leave tolerance, HHMM
    QString breakLimit = QStringLiteral("00:30"); // longest break that keeps periods together, HH:MM
    int minimumMinutes = 45;                      // presence that approves a one-hour lesson
    bool photoCapture = false;                    // the sheets name photographs only when set
};
// Read again at every activation of the report screen.
ReportSettings ReadReportSettings();

// One lesson of the class (a Course row).
struct Lesson {
    QString cno2, cno4, subject, dateStart, timeStart, timeEnd;
    int hours = 0;
    QString noonRS, noonRE, nightRS, nightRE, R1, R2, R3, content;
    // The lesson code of the records: subject code followed by the start "HH:MM".
    QString code() const { return cno4 + timeStart; }
};

// The class row (Courses) as the reports read it.
struct ClassFacts {
    bool found = false;
    QString courseId, echelon, course, dateStart, dateEnd, timeStart, timeEnd, totHours, place, signType;
    QString cno2, cno4, content;
};

// What the reports know of the class in hand; read once per run.
struct ClassData {
    QString classKey;
    QString classNo; // the first ClassNoLength characters of the key
    ClassFacts facts;
    QList<Lesson> lessons; // by date, then start
    // The lessons of one date, by start.
    QList<Lesson> lessonsOn(const QString& gregorianDate) const;
};
ClassData ReadClassData(const QString& classKey);

// One check-in record as the reports read it.
struct Record {
    QString indexKey, idno, date, time, type, way;
};

// The period windows and day facts held between the operations of a run.
struct ReportState {
    ReportSettings settings;
    ClassData data;
    QString rocDate;          // current date "yyymmdd"
    QString gregorianDate;    // the same as "YYYY/MM/DD"
    QList<Lesson> dayLessons; // the class's lessons on the current date, by start
    QString lessonCode;       // current lesson code (sheet mode)
    // Morning, afternoon, evening: start and end ("HH:MM") and their limits.
    QString start[3], end[3];
    QString lateLimit[3], earlyLimit[3];
    bool contiguous[2] = {false, false}; // morning–afternoon, afternoon–evening
    QString breakBound[4];               // morning end, afternoon start, afternoon end, evening start (HHMM)
    bool rollCall[3] = {false, false, false};
    QString rollCallTime[3]; // "HH:MM"
    // The run keeps, in words, why each record was used or passed over and how each figure came
    // about (the approved-hours explanation); the figures themselves are the same either way.
    bool explain = false;
};

// One row of IO_RPT200. Periods are indexed 0 (morning), 1 (afternoon), 2 (evening).
struct WorkRow {
    QString cno4, date, idno; // date is the ROC text; cno4 and date stay empty in sheet mode
    QString iTime[3], oTime[3], ipic[3], opic[3], istat[3], ostat[3];
    QString pTime[3], ppic[3];
    int scr[3] = {0, 0, 0};
    QString jobType;
    QStringList notes; // explaining runs: what became of each record, in order
};

// One row of IO_RPT300: the lessons of a day that the person attended long enough.
struct LessonMarks {
    QString idno, date; // Gregorian date
    QString cos[8];
};

// One row of the table scores.
struct ScoreRow {
    QString id, classKey, date, subject, timeStart, timeEnd, hours;
};

// The work tables of one run, in memory.
struct WorkTables {
    bool sheetLayout = false;
    QList<WorkRow> rows;
    QList<LessonMarks> marks;
    QList<ScoreRow> scores; // every insert or update of the run, in order
    // Sheet mode: the identities of teachers with records, and the list text the sheets take.
    QStringList teachers;
    QString teacherText;
    // Lessons past the eighth of a day that approved an hour: no column holds their mark.
    int unmarkedLessons = 0;

    QHash<QString, int> rowIndex;  // hours mode: identity, lesson code, date
    QHash<QString, int> markIndex; // identity and date
    QHash<QString, int> scoreIndex;
};

QString TableName(const char* base); // base followed by the work table suffix
schema::Table WorkTableLayout(bool sheetLayout);
schema::Table LessonMarksLayout();

// The registrant kinds of the class's people, by the identity the records store.
QHash<QString, QString> JobTypesOfClass(const QString& classKey);

// Words of the explanation: "HH:MM" of a time text, the name of an IO type, a record replaced.
QString ClockText(const QString& t);
QString TypeName(const QString& ioType);
QString ExplainReplaced(const QString& ioType, const QString& earlier, const QString& later);

// Late limit (HHMM followed by "59") and early limit (HHMM) of a period from start to end.
QString LateLimit(const QString& start, const QString& tolerance);
QString EarlyLimit(const QString& end, const QString& tolerance);

// Makes the date (ROC text) the current date of the state.
void SetCurrentDate(ReportState& st, const QString& rocDate);
// Sets the windows, contiguity, break bounds and roll calls of the state's class on the date.
void DayWindows(ReportState& st, const QString& rocDate);
// Sets the windows of the state's current lesson on the current date (sheet mode).
void LessonWindows(ReportState& st);
void MergeBreakRecords(const ReportState& st, WorkTables& wt, const QString& rocDate);
// Whole hours of the lessons of the current date between check-in and check-out (HHMMSS); writes
// the lesson marks and the scores of one-hour lessons into the work tables.
int PeriodHours(const ReportState& st, WorkTables& wt, const QString& in, const QString& out,
                const QString& person);
void MarkLesson(WorkTables& wt, const QString& person, const QString& gregorianDate, int lesson);
void SaveScore(WorkTables& wt, const ScoreRow& row);

// The class's records from its start date on, ordered by date, lesson key, identity and time.
QList<Record> ReadHoursRecords(const ClassData& data);
// The records of the current lesson (the class number alone for a class without lessons) on the
// current date, ordered by identity, date and time.
QList<Record> ReadSheetRecords(const ReportState& st);
// The keys of the sheet's records start with this: the class number and the lesson's code, or the
// class number alone for a class without lessons.
QString SheetRecordPrefix(const ReportState& st);

WorkTables CollectHours(ReportState& st, const QList<Record>& records,
                        const QHash<QString, QString>& jobTypes, const Progress& progress = {});
WorkTables CollectSheet(const ReportState& st, const QList<Record>& records,
                        const QHash<QString, QString>& jobTypes, const Progress& progress = {});

// Drops and creates IO_RPT300 and IO_RPT200 in the layout of the tables and fills them, and
// writes the scores rows (found by identity, class, date and subject, updated in place). Runs
// inside the caller's transaction. Throws DbError.
void WriteWorkTables(const QSqlDatabase& db, const WorkTables& wt);

} // namespace reports
