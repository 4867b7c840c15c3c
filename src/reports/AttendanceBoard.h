#pragma once
// The attendance board of one lesson on one day: every expected trainee (teachers apart) with the
// state of their records, the head counts, who has checked in and not out while the check-out
// window is open, the arrivals per minute, and what the desk refused or set aside. No widgets.
#include "BandedReport.h"
#include "records/DeskExceptions.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace reports
{

// The lesson the board shows.
struct BoardLesson {
    QString classKey;
    QString lessonKey; // the records' key of the lesson (the class key for a class without lessons)
    QString rocDay;    // "yyymmdd"
    QString subject;
    QString start, end;     // "HH:MM"
    QString checkOutCloses; // "HH:MM": the end and the minutes the settings allow after it
    QString tolerance = QStringLiteral("0015"); // the reports' late-arrival and early-leave tolerance
};
// The lesson of that key on that day as the station and the reports know it: its times from the
// lesson row (for a class without lessons, the class row's), the check-out window from the
// settings, the tolerance the reports use. `found` false when the class has no such lesson.
struct BoardLessonLookup {
    bool found = false;
    BoardLesson lesson;
};
BoardLessonLookup FindBoardLesson(const QString& classKey, const QString& lessonKey, const QString& rocDay);
// The lessons of the class on a day, by start (a class without lessons: the class itself).
QList<BoardLesson> BoardLessonsOn(const QString& classKey, const QString& rocDay);

enum class BoardState {
    Absent,    // "未到": no record
    In,        // "已簽到": checked in on time, not out yet
    Late,      // "遲到": checked in after the late limit, not out yet
    Out,       // "已簽退"
    LeftEarly, // "早退": checked out before the early limit
    OnlyOut    // "未簽到": a check-out without a check-in
};
QString BoardStateName(BoardState s);

struct BoardRow {
    QString name, shown, identity; // shown: the identity masked
    int number = 0;                // the registrant's number in the class (its place in the list)
    BoardState state = BoardState::Absent;
    bool late = false;         // the check-in was late (kept when the person has left)
    QString inTime, inStation; // "HH:MM:SS", station number
    QString outTime, outStation;
    bool pending = false; // a record of the row waits in the journal ("待上傳")
};

struct Board {
    BoardLesson lesson;
    QList<BoardRow> rows; // the expected trainees: absent first, then by arrival
    int expected = 0, arrived = 0, absent = 0, notOut = 0;
    // Minutes left until the check-out window closes; -1 when it is closed (or the day is not today).
    int minutesLeft = -1;
    // Check-ins per minute: arrivals[i] at minute firstMinute + i from the lesson's start.
    int firstMinute = 0;
    QList<int> arrivals;
    QList<RefusedSwipe> refusals; // of the last 15 minutes, the newest first
    QList<SetAsideRecord> setAside;
    QList<const BoardRow*> notOutRows() const;
    QList<const BoardRow*> absentRows() const;
};
// "應到 35 · 已到 31 · 未到 4 · 未簽退 12".
QString BoardCountsText(const Board& b);
// "簽退截止前 25 分鐘" while the window is open, "簽退時間已過" after.
QString CheckOutWindowText(const Board& b);

// Reads the board: the class's registrants and one ordered read of the lesson's records of the
// day, by the identity the storage kind gives (`identityColumn`, as the reports read it). On the
// offline journal the records that wait for the server are marked. Throws DbError.
Board ReadBoard(const QSqlDatabase& db, const BoardLesson& lesson, const QString& identityColumn,
                const QDateTime& now);
// The same read for a board that refreshes: the registrants are kept from the last read of the
// same class, until a change of theirs is told (forgetRegistrants); the records are read every time.
class BoardReader
{
public:
    Board read(const QSqlDatabase& db, const BoardLesson& lesson, const QString& identityColumn,
               const QDateTime& now);
    void forgetRegistrants() { key_.clear(); }

private:
    QString key_;
    QList<BoardRow> expected_;
};

// The absentees as a table (header and rows) for the CSV and spreadsheet files and the sheet.
struct AbsenteeTable {
    QStringList header;
    QList<QStringList> rows;
};
AbsenteeTable AbsenteesOf(const Board& b);
// The absentees as a printed list (A4): the lesson and the counts as its title, one line each.
BandedReport AbsenteeReport(const Board& b);
// The name of the board's files for the lesson: "<class number>_未到名單_<day>_<start>".
QString AbsenteeBaseName(const Board& b);

} // namespace reports
