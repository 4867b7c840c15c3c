#pragma once
#include "common/FieldBinding.h"
#include "data/ClassKey.h"

#include "common/Sql.h"
#include <vector>

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

// One class row (table Courses) as the class editor edits it.
// A class that came from the training service: its registrants or lessons carry the import's
// stamp (a CR_DATE of fourteen digits). Throws DbError.
bool ClassWasImported(const QString& classKey);

struct ClassRow {
    int RID = 0; // 0: not saved yet
    QString CourseId, Echelon, Course, DateStart, DateEnd, DateBet, TimeStart, TimeEnd, Place, Charge,
        Teacher, TeacherId, TotHours, CNo4, CNo2, SignType, Signer, CourseContent;
    QVariant Bookin, Score; // null: empty

    // CourseId trimmed, followed by the two-digit batch.
    QString classKey() const;
    bool operator==(const ClassRow&) const = default;
};

// The class editor's form: the binding lines of the class table's columns that it shows.
std::vector<Binding<ClassRow>> ClassForm();

ClassRow LoadClass(int rid);
ClassRow ClassFromRecord(const QSqlRecord& r);

// The list query: the date box (a date: classes running that day; four characters: that year),
// or a from/to pair (classes running on any day of it), and the screen's filter conditions.
// Newest first. Throws ConvertError for a date box that holds no date.
// The class editor's list: the select its query boxes filter, and the rows of a query built on it
// (the grid's fields in order), or of the one class with that RID.
QString ClassListSelect();
GridRows ClassListRows(const SqlText& query, const QStringList& fields);
GridRows ClassListRow(int rid, const QStringList& fields);
SqlText ClassListQuery(const SqlText& filtered, const QString& base, const QString& date,
                       const QString& dateFrom, const QString& dateTo);

// A new class: the next free class number, batch "00" and the defaults of section "課程基本資料".
ClassRow NewClassDefaults();

// The checks and adjustments before saving. Returns the message that refuses the save, or empty.
QString PrepareClassForSave(ClassRow& row);
// Saves (insert or update) after PrepareClassForSave, then the after-save writes: the current class,
// the defaults of the next new class, the teacher registrant. Throws DbError.
void SaveClass(ClassRow& row);
void DeleteClass(int rid);

// Lessons of the class, or check-in records of its class number, exist: the class number and
// batch can no longer change.
bool ClassKeyLocked(const QString& classKey);

// A day ("YYYY/MM/DD") the class meets: its first or last day, or a day ticked in DateBet.
bool IsClassDay(const QString& day, const QString& dateStart, const QString& dateEnd, const QString& dateBet);
// The period days selector is offered for classes of 3 to 252 days.
bool PeriodSelectorAvailable(const QString& dateStart, const QString& dateEnd);
// Leaving a date box: "日期限制250日以內" when the period is longer, else empty.
QString PeriodLengthMessage(const QString& dateStart, const QString& dateEnd);

// The days of the period selector.
struct PeriodDay {
    QDate date;
    bool ticked = false;
    QString label() const; // "YYYY/MM/DD(五)"
};
QList<PeriodDay> PeriodDays(const QString& dateStart, const QString& dateEnd, const QString& dateBet);
// Quick buttons: weekday numbers 1 = Monday … 7 = Sunday. Exactly these days ticked:
void TickExactly(QList<PeriodDay>& days, const QString& weekdays);
// These days ticked as well, the others left:
void TickAlso(QList<PeriodDay>& days, const QString& weekdays);
void TickAll(QList<PeriodDay>& days, bool ticked);
QString PeriodCountText(const QList<PeriodDay>& days); // "前後共" n "天"
QString DateBetOf(const QList<PeriodDay>& days);

// Leaving a time box: "時間格式有誤" unless blank or "HH:…" with two digits and ":" third.
QString TimeBoxMessage(const QString& text);

struct StartOutcome {
    bool started = false;
    QString message;
    QString classKey; // of the started class
};
// "開始簽到退" on the class in hand, today being `today`.
StartOutcome StartCheckIn(const ClassRow& row, const QDate& today);

// Drop-down lists of the single page.
QStringList DistinctPlaces();
QStringList DistinctCharges();
QStringList DistinctTimes(const QString& column, const QDate& today); // TimeStart or TimeEnd

// Subject codes of the agency's category (the first letter of "委託代訓編號"): code and name.
QList<QPair<QString, QString>> SubjectCodes();
