/*
 * Builds the state of one lesson's attendance from the database and turns it into counts, texts
 * and an absentee list. BoardLessonsOn makes the lessons of a day from the class data.
 * BoardReader::read then copies the expected trainees, fills in their records, derives each row's
 * state from the tolerance limits, sorts, and only then counts. AbsenteesOf takes the absent rows
 * from the finished board, and AbsenteeReport lays that same table out for printing. The reader
 * keeps the trainees between reads, so a change to the registrants shows only after
 * forgetRegistrants or a read with another key.
 */
#include "AttendanceBoard.h"

#include "WorkTable.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/ClassKey.h"
#include "records/RecordKinds.h"
#include "schedule/LessonRules.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace reports
{
namespace
{
const QString kTeacher = QStringLiteral("講師");

// A null lesson means the class has no lessons, so the class's own key, course and times stand in.
// The lesson key made here is the one readRecords looks records up by, so it must be built the
// same way as the key stored with them.
BoardLesson lessonOf(const ClassData& data, const QString& rocDay, const Lesson* l)
{
    BoardLesson b;
    b.classKey = data.classKey;
    b.rocDay = rocDay;
    b.lessonKey = l ? LessonKeyOf(data.classKey, l->cno4, l->timeStart) : data.classKey;
    b.subject = l ? l->subject : data.facts.course;
    b.start = ToColonTime(l ? l->timeStart : data.facts.timeStart);
    b.end = ToColonTime(l ? l->timeEnd : data.facts.timeEnd);
    // With the setting missing the default is 0, so the window closes at the lesson's end. With 30
    // and an end of 12:00 it closes at 12:30.
    const int after = SafeStrToInt(ReadIni(QStringLiteral("Base"), QStringLiteral("下課後幾分鐘內可簽退"),
                                           QString(), QStringLiteral("0")));
    b.checkOutCloses =
        ToColonTime(TimeCalc(ToPlainTime(b.end), QStringLiteral("+"), MinutesToTime(after, {})));
    b.tolerance = ReadReportSettings().tolerance;
    return b;
}

// Minutes of the day of "HH:MM".
int clockMinutes(const QString& hhmm)
{
    return SafeStrToInt(hhmm.left(2)) * 60 + SafeStrToInt(hhmm.mid(3, 2));
}

// Even digits are check-ins and odd ones check-outs. Any other type is neither, and readRecords
// skips it.
bool isIn(const QString& t)
{
    return t == QLatin1String("0") || t == QLatin1String("2") || t == QLatin1String("4");
}
bool isOut(const QString& t)
{
    return t == QLatin1String("1") || t == QLatin1String("3") || t == QLatin1String("5");
}

// The reports' limits of the lesson: a check-in after the late limit ("HHMMSS") is late, a
// check-out before the early limit ("HHMM") leaves early.
struct Limits {
    QString late, early;
};

// The limits and the times are fixed-width digits, so comparing them as text compares them as
// times. A check-in at "09:15:30" is tested as "091530", and one exactly on the limit is not late.
// The late flag is set apart from the state because a person who has left is shown as Out or
// LeftEarly and would otherwise lose it.
void stateOf(BoardRow& r, const Limits& limits)
{
    const bool in = !r.inTime.isEmpty();
    const bool out = !r.outTime.isEmpty();
    r.late = in && ToPlainTime(r.inTime.left(5)) + r.inTime.mid(6, 2) > limits.late;
    if (!in && !out)
        r.state = BoardState::Absent;
    else if (!in)
        r.state = BoardState::OnlyOut;
    else if (!out)
        r.state = r.late ? BoardState::Late : BoardState::In;
    else
        r.state = ToPlainTime(r.outTime.left(5)) < limits.early ? BoardState::LeftEarly : BoardState::Out;
}

// The expected trainees of the class, each once by the identity their records carry.
QList<BoardRow> expectedRows(const QSqlDatabase& db, const QString& classKey, const QString& column)
{
    // The place counts each booking row before the teacher and duplicate tests, so a trainee's
    // number is the position among all bookings of the class. If the first row is a teacher, the
    // first trainee gets number 2.
    QList<BoardRow> rows;
    QSet<QString> seen;
    int place = 0;
    ForEachRow(QStringLiteral("select NAME, ID, IDNO, JOBTYPE from Booking where INDEX_KEY = ? order by RID"),
               db, {classKey}, [&](const QSqlQuery& q) {
                   ++place;
                   if (q.value(3).toString().trimmed() == kTeacher) return;
                   BoardRow r;
                   r.number = place;
                   r.name = q.value(0).toString().trimmed();
                   r.identity = RegistrantIdentity(column, q.value(1).toString(), q.value(2).toString());
                   r.shown = MaskIdentity(q.value(1).toString().trimmed().isEmpty() ? r.identity
                                                                                    : q.value(1).toString());
                   // Rows are matched to records by identity alone, so a row without one could
                   // never be matched and is dropped. Of several bookings with the same identity
                   // the one with the lowest RID stays, which keeps the index in readRecords
                   // unambiguous.
                   if (r.identity.isEmpty() || seen.contains(r.identity)) return;
                   seen.insert(r.identity);
                   rows << r;
               });
    return rows;
}

QSet<int> pendingRids(const QSqlDatabase& db)
{
    QSet<int> out;
    // Only the station's journal (an embedded file) has records waiting; asked once per connection.
    if (!ConnectionFact(db, QStringLiteral("journalPending"), [&db] {
            return !SqlDialect::of(db).isPostgres() && !db.record(QStringLiteral("JournalPending")).isEmpty();
        }))
        return out;
    ForEachRow(QStringLiteral("select RID from JournalPending"), db, {},
               [&out](const QSqlQuery& q) { out.insert(q.value(0).toInt()); });
    return out;
}

// Fills the check-in and check-out of the rows in place and adds one entry to inMinutes for each
// trainee's first check-in. Records of people who are not in rows are ignored. The query's time
// order is what makes the first check-in and the last check-out come out right.
void readRecords(const QSqlDatabase& db, const BoardLesson& l, QList<BoardRow>& rows, QList<int>& inMinutes)
{
    // Holds positions in rows, so rows must not be reordered or resized until the reading is done.
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < rows.size(); ++i)
        byId.insert(rows[i].identity, i);
    const QSet<int> pending = pendingRids(db);
    ForEachRow(
        QStringLiteral("select IDNO, IOTIME, IOTYPE, DOOR, RID from PSIO where INDEX_KEY = ? and IODATE = ?"
                       " order by IOTIME, RID"),
        db, {l.lessonKey, l.rocDay}, [&](const QSqlQuery& q) {
            const auto it = byId.constFind(q.value(0).toString().trimmed());
            if (it == byId.cend()) return;
            BoardRow& r = rows[it.value()];
            const QString type = q.value(2).toString();
            const QString time = ToColonSeconds(q.value(1).toString());
            if (isIn(type) && r.inTime.isEmpty()) {
                r.inTime = time;
                r.inStation = q.value(3).toString();
                // Minutes from the lesson's start with the seconds dropped, negative before it: a
                // check-in at 08:50:12 for a 09:00 lesson gives 530 - 540 = -10.
                inMinutes << clockMinutes(time) - clockMinutes(l.start);
            } else if (isOut(type)) {
                r.outTime = time; // the last check-out counts
                r.outStation = q.value(3).toString();
            } else {
                // A repeated check-in also ends here, so it neither changes the row nor marks it
                // as pending.
                return;
            }
            if (pending.contains(q.value(4).toInt())) r.pending = true;
        });
}

// The range is stretched to include minute 0, the lesson's start, even if everyone came before or
// after it. For -10, 3 and 3, firstMinute is -10, the list has 3 + 10 + 1 = 14 entries,
// arrivals[0] is 1 and arrivals[13] is 2. Without check-ins the list stays empty.
void arrivalCurve(Board& b, const QList<int>& minutes)
{
    if (minutes.isEmpty()) return;
    const auto [lo, hi] = std::minmax_element(minutes.begin(), minutes.end());
    b.firstMinute = std::min(*lo, 0);
    b.arrivals = QList<int>(std::max(*hi, 0) - b.firstMinute + 1, 0);
    for (int m : minutes)
        ++b.arrivals[m - b.firstMinute];
}

int rank(const BoardRow& r)
{
    return r.state == BoardState::Absent ? 0 : 1;
}
} // namespace

BoardLessonLookup FindBoardLesson(const QString& classKey, const QString& lessonKey, const QString& rocDay)
{
    for (const BoardLesson& l : BoardLessonsOn(classKey, rocDay))
        if (l.lessonKey == lessonKey) return {true, l};
    return {};
}

// An unknown class gives an empty list, and so does a class with lessons but none on that day. A
// class without lessons gives itself for whatever day is asked, with no check of the date.
QList<BoardLesson> BoardLessonsOn(const QString& classKey, const QString& rocDay)
{
    const ClassData data = ReadClassData(classKey);
    QList<BoardLesson> out;
    if (!data.facts.found) return out;
    if (data.lessons.isEmpty()) return {lessonOf(data, rocDay, nullptr)};
    for (const Lesson& l : data.lessonsOn(RocToGregorian(rocDay)))
        out << lessonOf(data, rocDay, &l);
    return out;
}

QString BoardStateName(BoardState s)
{
    switch (s) {
    case BoardState::Absent:
        return QStringLiteral("未到");
    case BoardState::In:
        return QStringLiteral("已簽到");
    case BoardState::Late:
        return QStringLiteral("遲到");
    case BoardState::Out:
        return QStringLiteral("已簽退");
    case BoardState::LeftEarly:
        return QStringLiteral("早退");
    case BoardState::OnlyOut:
        return QStringLiteral("未簽到");
    }
    return {};
}

// The pointers lead into this board's rows, so they must not be used after the rows change or the
// board is gone. A row with only a check-out is not listed, since that person has already left.
QList<const BoardRow*> Board::notOutRows() const
{
    QList<const BoardRow*> out;
    for (const BoardRow& r : rows)
        if (r.state == BoardState::In || r.state == BoardState::Late) out << &r;
    return out;
}

QList<const BoardRow*> Board::absentRows() const
{
    QList<const BoardRow*> out;
    for (const BoardRow& r : rows)
        if (r.state == BoardState::Absent) out << &r;
    return out;
}

QString BoardCountsText(const Board& b)
{
    return QStringLiteral("應到 %1 · 已到 %2 · 未到 %3 · 未簽退 %4")
        .arg(b.expected)
        .arg(b.arrived)
        .arg(b.absent)
        .arg(b.notOut);
}

// Zero minutes still counts as open. A board of another day carries -1 and therefore reads as
// closed.
QString CheckOutWindowText(const Board& b)
{
    return b.minutesLeft >= 0 ? QStringLiteral("簽退截止前 %1 分鐘").arg(b.minutesLeft)
                              : QStringLiteral("簽退時間已過");
}

Board ReadBoard(const QSqlDatabase& db, const BoardLesson& lesson, const QString& identityColumn,
                const QDateTime& now)
{
    return BoardReader().read(db, lesson, identityColumn, now);
}

Board BoardReader::read(const QSqlDatabase& db, const BoardLesson& lesson, const QString& identityColumn,
                        const QDateTime& now)
{
    // The class's registrants as last read, while no change of theirs was told.
    const QString key =
        db.connectionName() + QLatin1Char('|') + lesson.classKey + QLatin1Char('|') + identityColumn;
    // The key built above contains separators, so it never equals the empty key_ of a new or
    // cleared reader, and the registrants are then read. key_ is set after the read, so if that
    // throws, the old key still belongs to the old list.
    if (key != key_) {
        expected_ = expectedRows(db, lesson.classKey, identityColumn);
        key_ = key;
    }
    Board b;
    b.lesson = lesson;
    // Works on a copy, so expected_ stays free of records and states and can serve the next read.
    b.rows = expected_;
    QList<int> inMinutes;
    readRecords(db, lesson, b.rows, inMinutes);
    const Limits limits{LateLimit(lesson.start, lesson.tolerance), EarlyLimit(lesson.end, lesson.tolerance)};
    for (BoardRow& r : b.rows)
        stateOf(r, limits);
    // Needs the states set above. Absent rows have no check-in time, so the stable sort leaves
    // them in booking order. Rows with only a check-out have none either and come first among the
    // others.
    std::stable_sort(b.rows.begin(), b.rows.end(), [](const BoardRow& x, const BoardRow& y) {
        return rank(x) != rank(y) ? rank(x) < rank(y) : x.inTime < y.inTime;
    });
    b.expected = static_cast<int>(b.rows.size());
    b.absent = static_cast<int>(b.absentRows().size());
    // Counts everyone with a record, including those with only a check-out.
    b.arrived = b.expected - b.absent;
    b.notOut = static_cast<int>(b.notOutRows().size());
    arrivalCurve(b, inMinutes);
    if (GregorianToRoc(now.date().toString(QStringLiteral("yyyy/MM/dd"))) == lesson.rocDay) {
        // With closing at 12:30 and now 12:05 this gives 750 - 725 = 25.
        const int left =
            clockMinutes(lesson.checkOutCloses) - clockMinutes(now.time().toString(QStringLiteral("HH:mm")));
        b.minutesLeft = left >= 0 ? left : -1;
    }
    b.refusals = RefusalsSince(db, lesson.lessonKey,
                               now.addSecs(-15 * 60).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    b.setAside = SetAsideOf(db, lesson.lessonKey, lesson.rocDay);
    return b;
}

// The first column is a running number within the list, the second the trainee's number in the
// class, which can have gaps here.
AbsenteeTable AbsenteesOf(const Board& b)
{
    AbsenteeTable t;
    // The identity stays masked; the registrant's number in the class tells apart two trainees
    // whose masked identities read alike.
    t.header = {QStringLiteral("序號"), QStringLiteral("報名序號"), QStringLiteral("姓名"),
                QStringLiteral("身分證字號"), QStringLiteral("狀態")};
    int n = 0;
    for (const BoardRow* r : b.absentRows())
        t.rows << QStringList{QString::number(++n), QString::number(r->number), r->name, r->shown,
                              BoardStateName(r->state)};
    return t;
}

namespace
{
ReportCell boardCell(double x, double w, double h, const QString& text, double points, bool framed)
{
    ReportCell c;
    c.mm = QRectF(x, 0, w, h);
    c.text = text;
    c.family = QStringLiteral("微軟正黑體");
    c.points = points;
    c.alignment = framed ? 0x84 : 0x81;
    c.frames = framed ? AllSides : NoSides;
    return c;
}
} // namespace

// The five widths belong to the five columns of AbsenteesOf in their order, and both loops count
// to 5, so a column added there needs changes here too. The columns take 196 mm together, whatever
// the printable width is.
BandedReport AbsenteeReport(const Board& b)
{
    BandedReport r;
    r.defaultFamily = QStringLiteral("微軟正黑體");
    const double w = r.printableWidth();
    const BoardLesson& l = b.lesson;
    r.title.height = 22;
    r.title.cells << boardCell(0, w, 10, QStringLiteral("未到名單  ") + l.subject, 16, false);
    ReportCell facts =
        boardCell(0, w, 8,
                  RocToGregorian(l.rocDay) + QStringLiteral("  ") + l.start + QStringLiteral("–") + l.end +
                      QStringLiteral("    ") + BoardCountsText(b),
                  10, false);
    // boardCell places each cell at the top of its band, so the facts are moved below the 10 mm
    // heading. They end at 19 mm, within the title's 22.
    facts.mm.moveTop(11);
    r.title.cells << facts;
    const AbsenteeTable t = AbsenteesOf(b);
    const double widths[] = {16, 22, 58, 54, 46};
    r.columnHeader.height = 8;
    double x = 0;
    for (int c = 0; c < 5; ++c) {
        r.columnHeader.cells << boardCell(x, widths[c], 8, t.header[c], 10, true);
        x += widths[c];
    }
    for (const QStringList& row : t.rows) {
        ReportBand band;
        band.height = 8;
        x = 0;
        for (int c = 0; c < 5; ++c) {
            band.cells << boardCell(x, widths[c], 8, row[c], 11, true);
            x += widths[c];
        }
        r.rows << band;
    }
    r.footer.height = 6;
    ReportCell page = boardCell(w - 40, 40, 5, QStringLiteral("頁次："), 8, false);
    page.alignment = 0x82;
    page.pageNumber = true;
    r.footer.cells << page;
    return r;
}

// The start goes in without its colon, as in "0900", because Windows does not allow a colon in
// file names.
QString AbsenteeBaseName(const Board& b)
{
    return ClassKey(b.lesson.classKey).classNumber() + QStringLiteral("_未到名單_") + b.lesson.rocDay +
           QLatin1Char('_') + ToPlainTime(b.lesson.start);
}

} // namespace reports
