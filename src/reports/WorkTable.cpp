/*
 * Turns the check-in, check-out and roll-call records of a class into work-table rows holding
 * times, late and early marks, credited hours and optional explanations. There are two paths:
 * CollectHours covers the class day by day with one row per person, lesson code and date, while
 * CollectSheet covers one lesson on one day with one row per person. Both pass each record to
 * applyRecord, which asks PeriodHours for the hours at a check-out and so also fills the lesson
 * marks and score rows. Both rely on the limits and lessons held in ReportState matching the day
 * in hand, and on each person's records arriving in time order, because later records overwrite
 * earlier ones.
 */
#include "WorkTable.h"
#include "WorkTableParts.h"

#include "common/AppState.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/ClassKey.h"
#include "records/RecordKinds.h"
#include "schedule/TimeWindows.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace reports
{
namespace
{
const QString kBase = QStringLiteral("Base");
const QString kLate = QStringLiteral("遲到");
const QString kEarly = QStringLiteral("早退");
const QString kTeacher = QStringLiteral("講師");

// Fields are taken by position, so the order here must stay in step with the select list of the
// lesson query in ReadClassData.
Lesson lessonOf(const QSqlRecord& r)
{
    Lesson l;
    l.cno2 = v(r, 0);
    l.cno4 = v(r, 1);
    l.subject = v(r, 2);
    l.dateStart = v(r, 3);
    l.timeStart = v(r, 4);
    l.timeEnd = v(r, 5);
    l.hours = r.value(6).toInt();
    l.noonRS = v(r, 7);
    l.noonRE = v(r, 8);
    l.nightRS = v(r, 9);
    l.nightRE = v(r, 10);
    l.R1 = v(r, 11);
    l.R2 = v(r, 12);
    l.R3 = v(r, 13);
    l.content = v(r, 14);
    return l;
}

// The separator 0x1f keeps the parts apart: without it "A1" + "2" and "A" + "12" would give the
// same key and two rows would be merged.
QString rowKey(const QString& idno, const QString& code, const QString& date)
{
    return idno + QChar(0x1f) + code + QChar(0x1f) + date;
}

// Minutes of a four- or five-character time text; any other text counts 0.
int minutesOf(const QString& t)
{
    if (t.size() != 4 && t.size() != 5) return 0;
    try {
        return MinutesOfTime(t);
    } catch (const ConvertError&) {
        return 0;
    }
}

// One record into its row: the time of its type, the roll-call slot, the marks and the hours.
// `sheet` selects the roll-call slots and photo names of the sheets.
void applyRecord(const ReportState& st, WorkTables& wt, WorkRow& row, const Record& rec, bool sheet)
{
    const QString& t = rec.time;
    // The name is built from the record itself, with only the identity trimmed. It stays empty
    // outside the sheets or when photo capture is off, and the tests for an empty name below then
    // leave the row's photo fields alone.
    const QString photo = sheet && st.settings.photoCapture
                              ? st.data.classKey + rec.idno.trimmed() + rec.date + rec.time + rec.type +
                                    rec.way + QStringLiteral(".jpg")
                              : QString();
    const auto note = [&](const QString& text) {
        if (st.explain) row.notes << text;
    };
    // Roll calls leave before the numeric check below, which takes only 0 to 5 and would report
    // "9" as unknown.
    if (rec.type == QLatin1String("9")) {
        int slot = -1;
        if (sheet) {
            if (lt(t, QStringLiteral("12:45")))
                slot = 0;
            else if (gt(t, QStringLiteral("12:45")) && lt(t, QStringLiteral("18:00")))
                slot = 1;
            else if (gt(t, QStringLiteral("18:45")))
                slot = 2;
            if (!photo.isEmpty()) {
                if (lt(t, QStringLiteral("12:45")))
                    row.ppic[0] = photo;
                else if (gt(t, QStringLiteral("12:45")) && lt(t, QStringLiteral("18:45")))
                    row.ppic[1] = photo;
                else if (gt(t, QStringLiteral("18:45")))
                    row.ppic[2] = photo;
            }
        } else {
            if (lt(t, QStringLiteral("12:00")))
                slot = 0;
            else if (gt(t, QStringLiteral("12:00")) && lt(t, QStringLiteral("18:00")))
                slot = 1;
            else if (gt(t, QStringLiteral("18:00")))
                slot = 2;
        }
        // A time that fell into none of the ranges leaves the slot at -1: the row keeps no
        // roll-call time for it, only a note when explanations are on.
        if (slot >= 0) {
            if (st.explain && !row.pTime[slot].isEmpty())
                note(ExplainReplaced(QStringLiteral("9"), row.pTime[slot], t));
            row.pTime[slot] = t;
        } else {
            note(QStringLiteral("點名 ") + ClockText(t) + QStringLiteral(" 不在任何點名時段，未採計"));
        }
        return;
    }
    bool ok = false;
    const int type = rec.type.toInt(&ok);
    // The length test is needed besides the number test, since toInt would also accept texts such
    // as "03" or " 3".
    if (!ok || type < 0 || type > 5 || rec.type.size() != 1) {
        note(QStringLiteral("卡別「") + rec.type + QStringLiteral("」的紀錄 ") + ClockText(t) +
             QStringLiteral(" 無法辨識，未採計"));
        return;
    }
    // Even types are check-ins and odd ones check-outs, two to a period: 0 and 1 give period 0, 2
    // and 3 give period 1, 4 and 5 give period 2.
    const int p = type / 2;
    if (type % 2 == 0) {
        // The note must be made before the assignment below, while the row still holds the time
        // being replaced.
        if (st.explain && !row.iTime[p].isEmpty()) note(ExplainReplaced(rec.type, row.iTime[p], t));
        row.iTime[p] = t;
        if (!photo.isEmpty()) row.ipic[p] = photo;
        if (gt(t, st.lateLimit[p])) {
            row.istat[p] = kLate;
            note(TypeName(rec.type) + QLatin1Char(' ') + ClockText(t) + QStringLiteral(" 晚於 ") +
                 ClockText(st.lateLimit[p]) + QStringLiteral("（遲到）"));
        }
    } else {
        if (st.explain && !row.oTime[p].isEmpty()) note(ExplainReplaced(rec.type, row.oTime[p], t));
        row.oTime[p] = t;
        if (!photo.isEmpty()) row.opic[p] = photo;
        if (lt(t, st.earlyLimit[p])) {
            row.ostat[p] = kEarly;
            note(TypeName(rec.type) + QLatin1Char(' ') + ClockText(t) + QStringLiteral(" 早於 ") +
                 ClockText(st.earlyLimit[p]) + QStringLiteral("（早退）"));
        }
        // Worked out again at each check-out from the check-in held so far, so the check-in has to
        // be applied first; without one the result is 0. PeriodHours adds to the marks and scores
        // of wt but must not add to wt.rows, because row is a reference into that list.
        row.scr[p] = PeriodHours(st, wt, row.iTime[p], row.oTime[p], row.idno);
    }
}

// The select must return six columns in the order of Record's members, as they are filled by
// position.
QList<Record> readRecords(const QString& sql, const QVariantList& params)
{
    QList<Record> out;
    ForEachRow(sql, Con1(), params, [&out](const QSqlQuery& q) {
        out << Record{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toString(), q.value(4).toString(), q.value(5).toString()};
    });
    return out;
}

void step(const Progress& progress, int done, int total)
{
    // Reports at every 256th record and at the last one, so 600 records give calls at 256, 512 and
    // 600. An unset callback is skipped.
    if (progress && (done % 256 == 0 || done == total)) progress(done, total);
}
} // namespace

ReportSettings ReadReportSettings()
{
    ReportSettings s;
    // The first letter of this setting, "X" by default, is appended to the names of the tolerance
    // and minimum-minutes settings, so each letter can have its own values.
    const QString letter =
        ReadIni(kBase, QStringLiteral("委託代訓編號"), QString(), QStringLiteral("X001")).left(1);
    // Made with an empty second argument, unlike breakLimit with ":", which is why PeriodHours
    // passes the tolerance through ToColonTime before calculating with it.
    s.tolerance = MinutesToTime(SafeStrToInt(SysIniValue(kBase, QStringLiteral("遲到早退分鐘認定") + letter,
                                                         QStringLiteral("15"), QStringLiteral("15"))),
                                QString());
    s.breakLimit = MinutesToTime(SafeStrToInt(SysIniValue(kBase, QStringLiteral("課間休息分鐘限制"),
                                                          QStringLiteral("30"), QStringLiteral("30"))),
                                 QStringLiteral(":"));
    s.minimumMinutes = SafeStrToInt(
        ReadIni(kBase, QStringLiteral("每小時須上滿分鐘數") + letter, QString(), QStringLiteral("45")));
    s.photoCapture = PhotoSwitchSetting();
    return s;
}

QList<Lesson> ClassData::lessonsOn(const QString& gregorianDate) const
{
    QList<Lesson> out;
    // The dates are compared as text, so the argument must be written exactly as DateStart is. The
    // order of the lessons is kept.
    for (const Lesson& l : lessons)
        if (l.dateStart == gregorianDate) out << l;
    return out;
}

ClassData ReadClassData(const QString& classKey)
{
    ClassData d;
    d.classKey = classKey;
    d.classNo = ClassKey(classKey).classNumber();
    const QList<QSqlRecord> cls = QueryRows(
        QStringLiteral(
            "select CourseId, Echelon, Course, DateStart, DateEnd, TimeStart, TimeEnd, TotHours, Place,"
            " SignType, CNo2, CNo4, CourseContent from Courses where ") +
            ClassKey::coursesCondition() + QStringLiteral(" order by RID"),
        {classKey});
    // If several rows match, the one with the lowest RID is used. If none does, facts keep their
    // defaults, and the lessons are still read.
    if (!cls.isEmpty()) {
        const QSqlRecord& r = cls.first();
        ClassFacts& f = d.facts;
        f.found = true;
        f.courseId = v(r, 0);
        f.echelon = v(r, 1);
        f.course = v(r, 2);
        f.dateStart = v(r, 3);
        f.dateEnd = v(r, 4);
        f.timeStart = v(r, 5);
        f.timeEnd = v(r, 6);
        f.totHours = v(r, 7);
        f.place = v(r, 8);
        f.signType = v(r, 9);
        f.cno2 = v(r, 10);
        f.cno4 = v(r, 11);
        f.content = v(r, 12);
    }
    // Sorted by date and start time so that lessonsOn returns the lessons of a day in the order
    // they are held; RID settles equal starts.
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral(
                       "select CNo2, CNo4, Subject, DateStart, TimeStart, TimeEnd, Hours, noonRS, noonRE,"
                       " nightRS, nightRE, R1, R2, R3, CourseContent from Course where INDEX_KEY = ?"
                       " order by DateStart, TimeStart, RID"),
                   {classKey}))
        d.lessons << lessonOf(r);
    return d;
}

QHash<QString, QString> JobTypesOfClass(const QString& classKey)
{
    const QString column = RecordIdentityColumn();
    QHash<QString, QString> out;
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral("select ID, IDNO, JOBTYPE from Booking where INDEX_KEY = ? order by RID"),
                   {classKey})) {
        // The key must be the same identity that the records carry in IDNO, because CollectHours
        // and CollectSheet look the job type up by it.
        const QString key = RegistrantIdentity(column, v(r, 0), v(r, 1));
        // A person booked more than once keeps the job type of the booking with the lowest RID.
        if (!out.contains(key)) out.insert(key, v(r, 2));
    }
    return out;
}

QString ClockText(const QString& t)
{
    const QString s = t.trimmed();
    // Accepts both forms: "08:30:15" and "083015" each give "08:30". Text shorter than four
    // characters without a colon comes back trimmed but otherwise unchanged.
    if (s.contains(QLatin1Char(':'))) return s.left(5);
    if (s.size() >= 4) return s.left(2) + QLatin1Char(':') + s.mid(2, 2);
    return s;
}

QString TypeName(const QString& ioType)
{
    static const QString names[] = {QStringLiteral("簽到"), QStringLiteral("簽退"), QStringLiteral("午到"),
                                    QStringLiteral("午退"), QStringLiteral("晚到"), QStringLiteral("晚退")};
    if (ioType == QLatin1String("9")) return QStringLiteral("點名");
    // An empty or longer code becomes -1, so it fails the range test before the array is indexed
    // and is returned as it came.
    const int k = ioType.size() == 1 ? ioType[0].unicode() - '0' : -1;
    return k >= 0 && k < 6 ? names[k] : ioType;
}

QString ExplainReplaced(const QString& ioType, const QString& earlier, const QString& later)
{
    // Two records of one minute are told by their seconds; one of the same second is a repeat.
    QString a = ClockText(earlier), b = ClockText(later);
    if (a == b) {
        const auto seconds = [](const QString& t) {
            // Seconds are shown only if six digits remain without the colons. "083015" and
            // "083040" are thus told apart, while two times of "0830" stay equal and are reported
            // as a repeat.
            const QString p = QString(t).remove(QLatin1Char(':')).trimmed();
            return p.size() >= 6 ? ToColonSeconds(p) : ClockText(t);
        };
        a = seconds(earlier);
        b = seconds(later);
        if (a == b)
            return TypeName(ioType) + QLatin1Char(' ') + a +
                   QStringLiteral(" 與同一時間的另一筆重複，只採計一筆");
    }
    return TypeName(ioType) + QLatin1Char(' ') + a + QStringLiteral(" 由較晚的 ") + b +
           QStringLiteral(" 取代，未採計");
}

// Lets one record taken in a break serve as both the check-out of the period before it and the
// check-in of the period after it. The limits come from st, so this must run while st still
// describes rocDate.
void MergeBreakRecords(const ReportState& st, WorkTables& wt, const QString& rocDate)
{
    for (WorkRow& row : wt.rows) {
        if (row.date != rocDate) continue;
        // k = 0 joins periods 0 and 1 using bounds 0 and 1; k = 1 joins periods 1 and 2 using
        // bounds 2 and 3.
        for (int k = 0; k < 2; ++k) {
            if (!st.contiguous[k]) continue;
            const QString& from = st.breakBound[k * 2];
            // Times may carry seconds and are compared as text. With "59" added, a bound of "1300"
            // becomes "130059", so a record at "130045" is still inside the break.
            const QString to = st.breakBound[k * 2 + 1] + QStringLiteral("59");
            QString& out = row.oTime[k];
            QString& in = row.iTime[k + 1];
            const auto inBreak = [&](const QString& t) { return ge(t, from) && t.compare(to) <= 0; };
            const QString merged = QStringLiteral(" 在 %1–%2 的休息時間內，同時作為%3與%4（合併休息時段）");
            const auto explain = [&](const QString& t) {
                if (st.explain)
                    row.notes << QStringLiteral("紀錄 ") + ClockText(t) +
                                     merged.arg(ClockText(from), ClockText(st.breakBound[k * 2 + 1]),
                                                TypeName(QString::number(k * 2 + 1)),
                                                TypeName(QString::number(k * 2 + 2)));
            };
            // Only an empty side is filled, so a person with both records keeps them. Once this
            // branch has copied a time neither side is empty, and the next branch cannot also run.
            if (out.trimmed().isEmpty() && !in.trimmed().isEmpty() && inBreak(in)) {
                out = in;
                explain(in);
            }
            if (!out.trimmed().isEmpty() && in.trimmed().isEmpty() && inBreak(out)) {
                in = out;
                explain(out);
            }
        }
    }
}

void MarkLesson(WorkTables& wt, const QString& person, const QString& gregorianDate, int lesson)
{
    // There are eight lesson columns: a ninth lesson of a day is counted but not marked.
    if (lesson < 1 || lesson > 8) {
        ++wt.unmarkedLessons;
        return;
    }
    const QString key = person + QChar(0x1f) + gregorianDate;
    // The index holds positions in wt.marks, which stay valid only as long as rows are appended
    // and not removed or reordered.
    auto it = wt.markIndex.constFind(key);
    if (it == wt.markIndex.constEnd()) {
        wt.marks.append(LessonMarks{person, gregorianDate, {}});
        it = wt.markIndex.insert(key, static_cast<int>(wt.marks.size() - 1));
    }
    // Lessons are numbered from 1 and the columns from 0, so lesson 8 goes into cos[7].
    wt.marks[it.value()].cos[lesson - 1] = QStringLiteral("V");
}

void SaveScore(WorkTables& wt, const ScoreRow& row)
{
    const QString key = scoreKey(row);
    const auto it = wt.scoreIndex.constFind(key);
    // A row with the same key is replaced, not added again. This matters because PeriodHours runs
    // at each check-out and can save the same lesson several times.
    if (it != wt.scoreIndex.constEnd()) {
        wt.scores[it.value()] = row;
        return;
    }
    wt.scores << row;
    wt.scoreIndex.insert(key, static_cast<int>(wt.scores.size() - 1));
}

int PeriodHours(const ReportState& st, WorkTables& wt, const QString& in, const QString& out,
                const QString& person)
{
    if (in.trimmed().isEmpty() || out.trimmed().isEmpty()) return 0;
    // Expects digits without colons: "083015" becomes "08:30". The seconds are dropped, so all the
    // calculation below is in whole minutes.
    const QString I = in.left(2) + QLatin1Char(':') + in.mid(2, 2);
    const QString O = out.left(2) + QLatin1Char(':') + out.mid(2, 2);
    const QString tol = ToColonTime(st.settings.tolerance);
    struct Span {
        QString start, end, label;
        int hours, number;
    };
    QList<Span> spans;
    const QList<Lesson>& lessons = st.dayLessons;
    // A day without lessons is treated as one span over the class's own times, carrying its total
    // hours and the number 1.
    if (lessons.isEmpty()) {
        const ClassFacts& c = st.data.facts;
        spans << Span{c.timeStart.left(5), c.timeEnd.left(5), c.course, SafeStrToInt(c.totHours), 1};
    } else {
        int n = 0;
        for (const Lesson& l : lessons) {
            ++n;
            spans << Span{l.timeStart, l.timeEnd, PadNumber(n, 2) + QLatin1Char('_') + l.subject, l.hours, n};
        }
    }
    int q = 0;
    for (const Span& l : spans) {
        // Skips lessons the stay does not overlap; leaving exactly at the start or arriving
        // exactly at the end is meant to count as no overlap.
        if (!(gt(O, l.start) && lt(I, l.end))) continue;
        if (l.hours == 1) {
            const QString from = LaterText(l.start, I);
            const QString to = EarlierText(l.end, O);
            // The stay is cut to the lesson and must reach the minimum, with no tolerance added.
            // For a lesson from 09:00 to 10:00 and a minimum of 45, arriving at 09:10 leaves 50
            // minutes and earns the hour; arriving at 09:20 leaves 40 and earns nothing.
            if (minutesOf(to) - minutesOf(from) >= st.settings.minimumMinutes) {
                ++q;
                MarkLesson(wt, person, st.gregorianDate, l.number);
                SaveScore(wt,
                          {person, st.data.classKey, st.gregorianDate, l.label, I, O, QStringLiteral("1")});
            }
        } else if (l.hours > 1) {
            // Longer lessons widen the stay by the tolerance at both ends, cut it to the lesson
            // and count whole hours. For 09:00 to 12:00 with 15 minutes, a stay from 09:10 to
            // 11:50 fills the lesson and gives 3; arriving at 09:20 counts from 09:05, and 175
            // minutes give 2. No mark or score row is made here.
            const QString late = TimeCalc(O, QStringLiteral("+"), tol);
            const QString early = TimeCalc(I, QStringLiteral("-"), tol);
            const QString to = EarlierText(late, l.end);
            const QString from = LaterText(early, l.start);
            q += (minutesOf(to) - minutesOf(from)) / 60;
        }
    }
    return q;
}

// The date has to come first in the sort order, because CollectHours recognises a new day by the
// change of date; IOTIME comes last so that the records of one key and person run forward in time.
QList<Record> ReadHoursRecords(const ClassData& data)
{
    const QString start = GregorianToRoc(data.facts.dateStart);
    const QVariantList range = PrefixRange(data.classNo);
    return readRecords(QStringLiteral("select INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay from PSIO"
                                      " where INDEX_KEY >= ? and INDEX_KEY < ? and IODATE >= ?"
                                      " order by IODATE, INDEX_KEY, IDNO, IOTIME"),
                       {range[0], range[1], start});
}

QString SheetRecordPrefix(const ReportState& st)
{
    // With lessons, the lesson code narrows the range to the records of that lesson; without any,
    // the class number alone is the prefix.
    return st.data.lessons.isEmpty() ? st.data.classNo : st.data.classNo + st.lessonCode;
}

QList<Record> ReadSheetRecords(const ReportState& st)
{
    const QVariantList range = PrefixRange(SheetRecordPrefix(st));
    return readRecords(QStringLiteral("select INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay from PSIO"
                                      " where INDEX_KEY >= ? and INDEX_KEY < ? and IODATE = ?"
                                      " order by IDNO, IODATE, IOTIME"),
                       {range[0], range[1], st.rocDate});
}

WorkTables CollectHours(ReportState& st, const QList<Record>& records,
                        const QHash<QString, QString>& jobTypes, const Progress& progress)
{
    WorkTables wt;
    const int classNoLength = static_cast<int>(st.data.classNo.size());
    QString current;
    // Kept apart from current so that the first record opens a day even if its date is empty, and
    // so that nothing is merged before a day has been opened.
    bool started = false;
    const int total = static_cast<int>(records.size());
    for (int i = 0; i < total; ++i) {
        const Record& rec = records[i];
        const QString date = rec.date.trimmed();
        if (!started || date != current) {
            // The finished day is merged before DayWindows moves st on to the new date, since the
            // merge needs the break bounds of the old one.
            if (started && (st.contiguous[0] || st.contiguous[1])) MergeBreakRecords(st, wt, current);
            current = date;
            started = true;
            DayWindows(st, current);
        }
        const QString idno = rec.idno.trimmed();
        // The lesson code is the part of the index key after the class number, at most nine
        // characters, and empty when the key ends there.
        const QString code = rec.indexKey.mid(classNoLength, 9);
        const QString key = rowKey(idno, code, current);
        auto it = wt.rowIndex.constFind(key);
        if (it == wt.rowIndex.constEnd()) {
            WorkRow row;
            row.cno4 = code;
            row.date = current;
            row.idno = idno;
            row.jobType = jobTypes.value(idno);
            wt.rows << row;
            it = wt.rowIndex.insert(key, static_cast<int>(wt.rows.size() - 1));
        }
        applyRecord(st, wt, wt.rows[it.value()], rec, false);
        step(progress, i + 1, total);
    }
    // No change of date follows the last day, so it is merged here. With no records at all,
    // started is still false and nothing happens.
    if (started && (st.contiguous[0] || st.contiguous[1])) MergeBreakRecords(st, wt, current);
    return wt;
}

// Unlike CollectHours, this takes st as const and never calls DayWindows, so the caller must
// already have set the limits and lessons of the sheet's day. Break records are not merged here.
WorkTables CollectSheet(const ReportState& st, const QList<Record>& records,
                        const QHash<QString, QString>& jobTypes, const Progress& progress)
{
    WorkTables wt;
    wt.sheetLayout = true;
    const int total = static_cast<int>(records.size());
    for (int i = 0; i < total; ++i) {
        const Record& rec = records[i];
        const QString idno = rec.idno.trimmed();
        int at = -1;
        // The first row whose identity begins with the record's trimmed identity takes the record;
        // the lesson code and date play no part, as the records are already those of one lesson
        // and day.
        for (int r = 0; r < wt.rows.size(); ++r)
            if (wt.rows[r].idno.startsWith(idno)) {
                at = r;
                break;
            }
        if (at < 0) {
            WorkRow row;
            row.idno = idno;
            row.jobType = jobTypes.value(idno);
            // Runs only when a person's row is created, so further records of the same teacher do
            // not repeat the entry. Two teachers A and B give "('A' ,'B' )" once the bracket is
            // closed after the loop; with no teacher nothing is added.
            if (row.jobType == kTeacher) {
                wt.teacherText += (wt.teachers.isEmpty() ? QStringLiteral("('") : QStringLiteral(",'")) +
                                  idno + QStringLiteral("' ");
                wt.teachers << idno;
            }
            wt.rows << row;
            at = static_cast<int>(wt.rows.size() - 1);
        }
        applyRecord(st, wt, wt.rows[at], rec, true);
        step(progress, i + 1, total);
    }
    if (!wt.teachers.isEmpty()) wt.teacherText += QLatin1Char(')');
    return wt;
}

} // namespace reports
