/*
 * Works out how many hours a person is granted for a lesson from the check-in, check-out and roll
 * call times, then stores and lists the results. ComputeLessonHours takes the lessons, or the
 * class row when there are none, gives each a three-place mask of the periods it covers, and lets
 * grantedHours apply the rule of that mask to each person's work row. WriteHoursTable and
 * WriteRegistrantTotals store the rows; the header and row functions turn them into text tables.
 * Times are compared as text, and an explaining run gathers its sentences along the same path that
 * computes the hours.
 */
#include "ApprovedHours.h"

#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Database.h"
#include "records/RecordKinds.h"

#include <QSqlRecord>
#include <algorithm>
#include <functional>

namespace reports
{
namespace
{
const QString kElective = QStringLiteral("選修");

bool lt(const QString& a, const QString& b)
{
    // Text order is time order only for zero-padded times. A shorter text sorts before a longer
    // one that begins with it, so "1200" is less than "120059"; the tests for the period of a
    // start rely on this.
    return a.compare(b) < 0;
}
bool blank(const QString& t)
{
    return t.trimmed().isEmpty();
}
// "HHMM" of an "HH:MM" text, followed by "59" when asked; empty stays empty.
QString plain(const QString& t, bool seconds59 = false)
{
    // "09:00" gives "0900", or "090059" with the seconds. lessonRun asks for the 59 on the start
    // of the lesson and of the rests and leaves the ends bare. Empty has to stay empty, since "59"
    // alone would be compared as if it were a time.
    if (t.isEmpty()) return {};
    return ToPlainTime(t) + (seconds59 ? QStringLiteral("59") : QString());
}
// The lessons of the run: the class's lessons, or the class row as the only one.
struct RunLesson {
    QString date, start, end, cno2, cno4, label;
    int hours = 0;
    QString ns, ne, ds, de; // rest bounds "HH:MM"
    // The rests are filled in for a class row too, but lessonRun takes such a row as one period
    // and does not split it at them.
    bool classMode = false;
};

QList<RunLesson> runLessons(const ReportState& st, const HoursSettings& hs)
{
    QList<RunLesson> out;
    if (st.data.lessons.isEmpty()) {
        const ClassFacts& c = st.data.facts;
        // Neither lessons nor a class row: the list is empty and the run yields no hours.
        if (!c.found) return out;
        // periods is a run of four-character times, so slot 2 starts at index 4 and slot 3 at
        // index 8. Slots 2 and 3 bound the noon rest, slots 4 and 5 the evening rest.
        const auto slot = [&hs](int k) { return ToColonTime(hs.periods.mid((k - 1) * 4, 4)); };
        out << RunLesson{c.dateStart,
                         c.timeStart,
                         c.timeEnd,
                         c.cno2,
                         c.cno4,
                         c.course.trimmed(),
                         SafeStrToInt(c.totHours),
                         slot(2),
                         slot(3),
                         slot(4),
                         slot(5),
                         true};
        return out;
    }
    for (const Lesson& l : st.data.lessons)
        out << RunLesson{l.dateStart,
                         l.timeStart,
                         l.timeEnd,
                         l.cno2,
                         l.cno4,
                         l.subject.trimmed(),
                         l.hours,
                         l.noonRS.trimmed(),
                         l.noonRE.trimmed(),
                         l.nightRS.trimmed(),
                         l.nightRE.trimmed(),
                         false};
    return out;
}

// An explaining run's words for one period: what is missing, or the minutes and the rule.
struct Why {
    QStringList* lines = nullptr; // null: nothing is explained
    QString period;               // "上午", "上午 09:00–12:00", …
    void operator<<(const QString& text) const
    {
        if (lines) *lines << period + QStringLiteral("：") + text;
    }
};

int safeMinutes(const QString& t)
{
    // Serves only the wording in part(). The words are put together even when nothing is
    // explained, so an exception let through here would end the computation and not just the
    // explanation.
    try {
        return MinutesOfTime(t);
    } catch (const ConvertError&) {
        return 0;
    }
}

bool missing(const QString& in, const QString& out, const Why& why)
{
    // One blank time is enough to lose the period; the words tell which of the two is absent.
    if (!blank(in) && !blank(out)) return false;
    why << (blank(in) && blank(out) ? QStringLiteral("沒有到退紀錄，0 小時")
            : blank(in) ? QStringLiteral("缺到課紀錄（有退 ") + ClockText(out) + QStringLiteral("），0 小時")
                        : QStringLiteral("缺退課紀錄（有到 ") + ClockText(in) + QStringLiteral("），0 小時"));
    return true;
}

// Hours of one part of a lesson from x to y with n planned hours.
int part(const QString& in, const QString& out, const QString& x, const QString& y, int n, const QString& tol,
         const Why& why = {})
{
    // n chooses the rule and does not cap the result: none planned gives nothing, one hour goes by
    // blocks of 45 minutes, more hours go by full hours with the tolerance.
    if (n <= 0) {
        why << QStringLiteral("本段沒有排定時數，0 小時");
        return 0;
    }
    if (missing(in, out, why)) return 0;
    if (n == 1) {
        const QString from = LaterText(in, x);
        const QString to = EarlierText(out, y);
        const int minutes = MinutesBetween(to, from);
        // Integer division without any tolerance: 44 minutes give 0, 45 to 89 give 1, and 90 would
        // give 2 if the lesson's bounds are that wide.
        const int h = minutes / 45;
        why << QStringLiteral("計 %1–%2 共 %3 分鐘；1 小時的課程在場滿 45 分鐘核給 1 小時，%4 → %5 小時")
                   .arg(ClockText(from), ClockText(to), QString::number(minutes),
                        minutes >= 45 ? QStringLiteral("已滿") : QStringLiteral("未滿 45 分鐘"),
                        QString::number(h));
        return h;
    }
    // The tolerance is applied before the times are held to the lesson, so it adds nothing beyond
    // the lesson's bounds. With 10 minutes, records at 10:05 and 11:55 in a lesson 09:00–12:00
    // count from 09:55 to 12:00: 125 minutes, 2 hours. The bare records would be 110 minutes and
    // give 1.
    const QString from = LaterText(TimeCalc(in, QStringLiteral("-"), tol), x);
    const QString to = EarlierText(TimeCalc(out, QStringLiteral("+"), tol), y);
    const int minutes = MinutesBetween(to, from);
    why << QStringLiteral(
               "到 %1、退 %2，各容許 %3 分鐘並以上課時間 %4–%5 為限，計 %6–%7 共 %8 分鐘 ÷ 60 = %9 小時"
               "（不足 1 小時不計）")
               .arg(ClockText(in), ClockText(out), QString::number(safeMinutes(tol)), ClockText(x),
                    ClockText(y), ClockText(from), ClockText(to), QString::number(minutes),
                    QString::number(minutes / 60));
    return minutes / 60;
}

// The hours of a period without tolerance, 0 when its check-in or check-out is blank.
int span(const QString& in, const QString& out, const QString& from, const QString& to, const Why& why = {})
{
    if (missing(in, out, why)) return 0;
    // The records are only held to the period's bounds: 09:20 to 11:50 within 09:00–12:00 is 150
    // minutes, 2 hours, and the remaining 30 minutes are dropped.
    const QString a = LaterText(in, from);
    const QString b = EarlierText(out, to);
    const int minutes = MinutesBetween(b, a);
    why << QStringLiteral("以時段 %1–%2 為限，計 %3–%4 共 %5 分鐘 ÷ 60 = %6 小時（不足 1 小時不計）")
               .arg(ClockText(from), ClockText(to), ClockText(a), ClockText(b), QString::number(minutes),
                    QString::number(minutes / 60));
    return minutes / 60;
}

// The roll call's outcome in words, from the note the check gives.
QString rollCallWords(bool exists, const QString& callTime, const QString& recordTime, const QString& note,
                      int deadline)
{
    if (!exists) return {};
    const QString at = QStringLiteral("（點名時間 ") + callTime + QStringLiteral("）");
    // An empty note is how CheckRollCall reports a pass, so the note must come from a check of
    // this same record.
    if (note.isEmpty())
        return QStringLiteral("點名 ") + ClockText(recordTime) + QStringLiteral(" 在 ") +
               QString::number(deadline) + QStringLiteral(" 分鐘內") + at + QStringLiteral("，通過");
    if (recordTime.trimmed().isEmpty())
        return QStringLiteral("點名未到") + at + QStringLiteral("，本段不核給");
    // Matched against the wording CheckRollCall gives an early record; the two texts must change
    // together. What is left after this test is the late case.
    if (note.contains(QStringLiteral("提前")))
        return QStringLiteral("點名 ") + ClockText(recordTime) + QStringLiteral(" 早於點名時間") + at +
               QStringLiteral("（提前簽到），本段不核給");
    return QStringLiteral("點名 ") + ClockText(recordTime) + QStringLiteral(" 超過 ") +
           QString::number(deadline) + QStringLiteral(" 分鐘") + at + QStringLiteral("，本段不核給");
}
const QString kPeriods[3] = {QStringLiteral("上午"), QStringLiteral("下午"), QStringLiteral("晚上")};

// The name of period k in the words. A lesson taken whole as one period (a class without lessons,
// or a day's first lesson without rests) keeps its times in the first period whatever the hour:
// it is named by the period its start falls in (`whole`: 0, 1 or 2; -1 for any other lesson), so
// a 13:00 lesson is never told as "上午".
QString periodName(int whole, int k)
{
    return kPeriods[whole >= 0 ? whole : k];
}

// The period a start ("HHMM59") falls in: morning, afternoon (after 12:00) or evening (after 17:30).
int periodOfStart(const QString& start59)
{
    // Evening is tested first because a start after 17:30 is after 12:00 as well. The 59 moves a
    // start on the boundary into the later period: 12:00 is "120059" and so afternoon, 11:59 is
    // still morning, and 17:30 is evening.
    if (lt(QStringLiteral("1730"), start59)) return 2;
    return lt(QStringLiteral("1200"), start59) ? 1 : 0;
}

// The lesson, the periods its mask gives, and the records of periods it does not take.
QStringList lessonWords(const RunLesson& l, const QString& mask, bool firstWithoutRests, int whole,
                        const QString in[3], const QString out[3])
{
    QStringList w;
    w << QStringLiteral("課程 %1 %2–%3，排定 %4 小時")
             .arg(l.label, l.start.left(5), l.end.left(5), QString::number(l.hours));
    QStringList periods;
    for (int k = 0; k < 3; ++k)
        if (mask.size() == 3 && mask[k] == QLatin1Char('1')) periods << periodName(whole, k);
    // A rest is told only when the lesson takes the periods on both sides of it.
    if (!l.ns.isEmpty() && mask.size() == 3 && mask[1] == QLatin1Char('1') && mask[0] == QLatin1Char('1'))
        periods << QStringLiteral("午休 ") + l.ns + QStringLiteral("–") + l.ne;
    if (!l.ds.isEmpty() && mask.size() == 3 && mask[2] == QLatin1Char('1') && mask[1] == QLatin1Char('1'))
        periods << QStringLiteral("晚餐 ") + l.ds + QStringLiteral("–") + l.de;
    w << QStringLiteral("採計時段：") + periods.join(QStringLiteral("、"));
    if (l.classMode)
        w << QStringLiteral("講習沒有課程明細：以講習的時間為一個時段");
    else if (firstWithoutRests)
        w << QStringLiteral("當日第一堂課沒有午休與晚餐時段：整堂課視為一個時段");
    // Records in periods outside the mask earn nothing and are told one by one. The type number is
    // k * 2 + j, even for in and odd for out, so the check-out of the afternoon is 1 * 2 + 1 = 3.
    for (int k = 0; k < 3; ++k) {
        if (mask.size() == 3 && mask[k] == QLatin1Char('1')) continue;
        for (int j = 0; j < 2; ++j) {
            const QString& t = j == 0 ? in[k] : out[k];
            if (!blank(t))
                w << TypeName(QString::number(k * 2 + j)) + QLatin1Char(' ') + ClockText(t) +
                         QStringLiteral(" 不屬本課程採計的時段，未採計");
        }
    }
    return w;
}
} // namespace

HoursSettings ReadHoursSettings()
{
    HoursSettings h;
    h.periods = ReadIni(QStringLiteral("Base"), QStringLiteral("班別時間設定"), QString(), h.periods);
    h.deadline = SafeStrToInt(
        ReadIni(QStringLiteral("Base"), QStringLiteral("點名簽到期限(分)"), QString(), QStringLiteral("30")));
    return h;
}

int CheckRollCall(bool exists, const QString& rollCallTime, QString& note, const QString& recordTime,
                  int deadline)
{
    // Cleared first because the caller uses one note for several periods; otherwise a passed check
    // would keep the text of an earlier failure.
    note.clear();
    // The result is a factor for the hours: 1 leaves them as they are, 0 takes them away. A period
    // without a roll call therefore has to give 1.
    if (!exists) return 1;
    const QString pt = recordTime.trimmed();
    if (pt.isEmpty()) {
        note = QStringLiteral("點名未到");
        return 0;
    }
    // "13:30" becomes "1330", the form the record's time is compared in.
    const QString rt = rollCallTime.left(2) + rollCallTime.mid(3, 2);
    if (lt(pt, rt)) {
        note = QStringLiteral("點名提前簽到");
        return 0;
    }
    // A record exactly at the deadline still passes: with 30 minutes and a call at 13:30, 14:00 is
    // accepted and 14:01 is late.
    if (MinutesBetween(rt, pt) > deadline) {
        note = QStringLiteral("點名簽到超過") + QString::number(deadline) + QStringLiteral("分鐘");
        return 0;
    }
    return 1;
}

QString HoursRow::start() const
{
    // The even places of t are check-ins and the odd ones check-outs, period by period. This takes
    // the first check-in filled, so a row with afternoon times alone starts at t[2].
    for (int k : {0, 2, 4})
        if (!t[k].isEmpty()) return t[k];
    return {};
}

QString HoursRow::end() const
{
    // Searched from the evening backwards, which gives the last check-out filled.
    for (int k : {5, 3, 1})
        if (!t[k].isEmpty()) return t[k];
    return {};
}

schema::Table HoursTableLayout()
{
    using schema::ColumnType;
    auto text = [](const char* n, int w) {
        return schema::Column{QString::fromLatin1(n), ColumnType::Text, w};
    };
    auto integer = [](const char* n) {
        return schema::Column{QString::fromLatin1(n), ColumnType::Integer, 0};
    };
    // The column order is also the order of the values in WriteHoursTable: these eight, then t1 to
    // t6, then the last three. A column added here needs its value at the same place there.
    schema::Table t{TableName("IO_SCORE"),
                    {text("INDEX_KEY", 20), text("IDNO", 10), text("IODATE", 10), text("cno2", 5),
                     text("cno4", 10), text("TimeStart", 5), text("TimeEnd", 5), integer("Hours")},
                    {}};
    t.workTable = true;
    for (int k = 1; k <= 6; ++k)
        t.columns.push_back({QStringLiteral("t%1").arg(k), ColumnType::Text, 5});
    t.columns.push_back(integer("gHours"));
    t.columns.push_back(text("Subject", 50));
    t.columns.push_back(text("Memo2", 20));
    return t;
}

namespace
{
// The work rows of each date and lesson code, by identity.
QHash<QString, QList<const WorkRow*>> rowsByLesson(const WorkTables& wt)
{
    // The lists point into wt.rows, so wt must stay unchanged while the map is in use. The
    // separator keeps the date and the code from running together into the same key for different
    // lessons.
    QHash<QString, QList<const WorkRow*>> byLesson;
    for (const WorkRow& r : wt.rows)
        byLesson[r.date + QChar(0x1f) + r.cno4] << &r;
    for (auto& list : byLesson)
        std::stable_sort(list.begin(), list.end(),
                         [](const WorkRow* a, const WorkRow* b) { return lt(a->idno, b->idno); });
    return byLesson;
}

// One lesson of the run with its bounds as plain times, and the periods it takes ("100" morning,
// "010" afternoon, "001" evening, and their combinations across the rests).
struct LessonRun {
    // A reference, not a copy: the list that runLessons returned must outlive this struct.
    const RunLesson& l;
    QString s59, e, ns59, ne, ds59, de;
    QString mask;
    bool firstWithoutRests = false;
};

LessonRun lessonRun(const ReportState& st, const RunLesson& l)
{
    LessonRun r{l,
                plain(l.start.left(5), true),
                plain(l.end.left(5)),
                plain(l.ns, true),
                plain(l.ne),
                plain(l.ds, true),
                plain(l.de),
                QStringLiteral("100")};
    // The start alone sets one place: 09:00 leaves "100", 13:30 gives "010" and 18:00 gives "001".
    // The evening test has to come second, because 18:00 passes both.
    if (lt(QStringLiteral("1200"), r.s59)) r.mask = QStringLiteral("010");
    if (lt(QStringLiteral("1730"), r.s59)) r.mask = QStringLiteral("001");
    if (!l.classMode) {
        // Each rest adds the period that follows it: 09:00 with a noon rest becomes "110" and with
        // both rests "111"; 13:30 with an evening rest becomes "011".
        if (!l.ns.isEmpty()) r.mask[1] = QLatin1Char('1');
        if (!l.ds.isEmpty()) r.mask[2] = QLatin1Char('1');
    }
    // Tested on the first lesson of the day, whichever lesson is in hand, so on such a day each
    // lesson is taken as one period.
    r.firstWithoutRests = !st.dayLessons.isEmpty() && blank(st.dayLessons.first().noonRS) &&
                          blank(st.dayLessons.first().nightRS);
    // Overrides the start as well: a 13:30 lesson then has the mask "100", and its times and roll
    // call are read from the first place.
    if (l.classMode || r.firstWithoutRests) r.mask = QStringLiteral("100");
    return r;
}

// One person's times in one lesson, the roll calls that count, and the words of the explanation.
struct PersonRun {
    // Copies of the work row's times, because grantedHours may fill a gap in them at the noon
    // rest.
    QString in[3], out[3];
    std::function<int(int)> check; // the roll call of period k passed (1) or not (0)
    QStringList* lines = nullptr;
    int whole = -1; // the lesson is one period, named so (periodName)
    Why why(int k) const { return Why{lines, periodName(whole, k)}; }
};

// The hours granted by the lesson's periods; the times shown go into row.t.
int grantedHours(const LessonRun& r, PersonRun& p, const QString& tol, HoursRow& row)
{
    const RunLesson& l = r.l;
    QString* in = p.in;
    QString* outT = p.out;
    if (r.mask == QLatin1String("100") || r.mask == QLatin1String("010") || r.mask == QLatin1String("001")) {
        // The place of the 1 selects the pair of times: "010" gives k = 1, shown in t[2] and t[3].
        const int k = r.mask.indexOf(QLatin1Char('1'));
        row.t[k * 2] = in[k];
        row.t[k * 2 + 1] = outT[k];
        return part(in[k], outT[k], r.s59, r.e, l.hours, tol, p.why(k)) * p.check(k);
    }
    if (r.mask == QLatin1String("110")) {
        // One record at the noon rest serves as check-out and check-in.
        const QString merged = QStringLiteral("紀錄 %1 在午休時同時作為簽退與午到（合併休息時段）");
        // With a rest 12:00–13:00, a single record at 12:30 closes the morning, held to 12:00, and
        // opens the afternoon, held to 13:00. Once it is copied here the second test cannot apply,
        // and when both times are blank neither does. This comes before row.t is filled, so the
        // row shows the record in both places.
        if (blank(in[1]) && !blank(outT[0])) {
            in[1] = outT[0];
            if (p.lines) *p.lines << merged.arg(ClockText(outT[0]));
        }
        if (blank(outT[0]) && !blank(in[1])) {
            outT[0] = in[1];
            if (p.lines) *p.lines << merged.arg(ClockText(in[1]));
        }
        for (int k = 0; k < 4; ++k)
            row.t[k] = k % 2 ? outT[k / 2] : in[k / 2];
        // Each half is planned by its own length and not by l.hours: 09:00–16:00 with a rest
        // 12:00–13:00 gives 3 and 3. The figure picks the rule in part(), so a half of 50 minutes
        // is 0 and earns nothing.
        const int h1 = MinutesBetween(l.ns, l.start) / 60;
        const int h2 = MinutesBetween(l.end, l.ne) / 60;
        // Checked in statements of their own: C++ leaves the order of calls within one expression
        // open, and the note that remains is that of the last check.
        const int m1 = p.check(0);
        const int m2 = p.check(1);
        return part(in[0], outT[0], r.s59, r.ns59, h1, tol, p.why(0)) * m1 +
               part(in[1], outT[1], r.ne, r.e, h2, tol, p.why(1)) * m2;
    }
    if (r.mask == QLatin1String("011")) {
        for (int k = 2; k < 6; ++k)
            row.t[k] = k % 2 ? outT[k / 2] : in[k / 2];
        // Records are not merged at the evening rest: a blank time on either side of it costs that
        // period its hours.
        const int h1 = MinutesBetween(l.ds, l.start) / 60;
        const int h2 = MinutesBetween(l.end, l.de) / 60;
        const int m2 = p.check(1);
        const int m3 = p.check(2);
        return part(in[1], outT[1], r.s59, r.ds59, h1, tol, p.why(1)) * m2 +
               part(in[2], outT[2], r.de, r.e, h2, tol, p.why(2)) * m3;
    }
    if (r.mask == QLatin1String("111")) {
        for (int k = 0; k < 6; ++k)
            row.t[k] = k % 2 ? outT[k / 2] : in[k / 2];
        const int m1 = p.check(0);
        const int m2 = p.check(1);
        const int m3 = p.check(2);
        // The lesson across all three periods goes by span(), so neither the tolerance nor the
        // planned hours play a part, unlike in the two-period rules.
        return span(in[0], outT[0], r.s59, r.ns59, p.why(0)) * m1 +
               span(in[1], outT[1], r.ne, r.ds59, p.why(1)) * m2 +
               span(in[2], outT[2], r.de, r.e, p.why(2)) * m3;
    }
    // Any other mask ("101") matches no rule: no times and no hours.
    if (p.lines)
        *p.lines << QStringLiteral("本課程的時段組合（") + r.mask + QStringLiteral("）沒有核給規則，0 小時");
    // Reached, for example, by a 09:00 lesson that has an evening rest but no noon rest.
    return 0;
}
} // namespace

QList<HoursRow> ComputeLessonHours(ReportState& st, const WorkTables& wt, const HoursSettings& hs)
{
    const QHash<QString, QList<const WorkRow*>> byLesson = rowsByLesson(wt);
    QList<HoursRow> out;
    for (const RunLesson& l : runLessons(st, hs)) {
        const QString roc = GregorianToRoc(l.date);
        // DayWindows prepares st for the lesson's date, so it has to run before lessonRun reads
        // st.dayLessons and before the roll calls in st are checked.
        DayWindows(st, roc);
        const LessonRun r = lessonRun(st, l);
        // The work rows are found under the lesson's code followed by its start, which tells apart
        // two lessons of one code on the same day. A lesson without work rows adds nothing to the
        // result.
        const QString key = l.cno4.trimmed() + l.start.trimmed();
        for (const WorkRow* w : byLesson.value(roc + QChar(0x1f) + key)) {
            HoursRow row;
            PersonRun p;
            for (int k = 0; k < 3; ++k) {
                p.in[k] = w->iTime[k];
                p.out[k] = w->oTime[k];
            }
            // Points into the local row, which is copied into the result at the end of the body,
            // so the words have to be added before that.
            p.lines = st.explain ? &row.why : nullptr;
            p.whole = l.classMode || r.firstWithoutRests ? periodOfStart(r.s59) : -1;
            if (p.lines)
                *p.lines << w->notes << lessonWords(l, r.mask, r.firstWithoutRests, p.whole, p.in, p.out);
            // Each check overwrites this note, so memo2 gets that of the last period checked: for
            // the mask "110" the afternoon's, which is empty when the afternoon passed.
            QString note;
            p.check = [&](int k) {
                const QString pt = w->pTime[k].trimmed();
                const int passed = CheckRollCall(st.rollCall[k], st.rollCallTime[k], note, pt, hs.deadline);
                const QString words =
                    rollCallWords(st.rollCall[k], st.rollCallTime[k], pt, note, hs.deadline);
                if (p.lines && !words.isEmpty())
                    *p.lines << periodName(p.whole, k) + QStringLiteral("：") + words;
                return passed;
            };
            const int g = grantedHours(r, p, st.settings.tolerance, row);
            row.indexKey = st.data.classNo;
            row.idno = w->idno;
            row.date = roc;
            row.cno2 = l.cno2.trimmed();
            row.cno4 = key;
            row.timeStart = ToColonTime(r.s59);
            row.timeEnd = ToColonTime(r.e);
            row.hours = l.hours;
            for (QString& t : row.t)
                t = ToColonTime(t);
            row.gHours = g;
            row.subject = l.label;
            row.memo2 = note;
            if (p.lines)
                *p.lines << QStringLiteral("核定 %1 小時（課程 %2 小時）")
                                .arg(QString::number(g), QString::number(l.hours));
            out << row;
        }
    }
    return out;
}

void WriteHoursTable(const QSqlDatabase& db, const QList<HoursRow>& rows)
{
    const schema::Table t = HoursTableLayout();
    // The table is dropped and made anew, so it holds the rows of this run alone.
    ExecOrThrow(QStringLiteral("drop table if exists ") + t.name, db);
    for (const QString& sql : database::createTableStatements(SqlDialect::of(db), t))
        ExecOrThrow(sql, db);
    QStringList columns;
    for (const schema::Column& c : t.columns)
        columns << c.name;
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const HoursRow& r : rows) {
        QVariantList v{r.indexKey, r.idno, r.date, r.cno2, r.cno4, r.timeStart, r.timeEnd, r.hours};
        for (const QString& x : r.t)
            v << x;
        v << r.gHours << r.subject << r.memo2;
        values << v;
    }
    InsertRows(db, t.name, columns, values);
}

QList<PermitRow> WriteRegistrantTotals(const QSqlDatabase& db, const QString& classKey,
                                       const QList<HoursRow>& rows)
{
    // The sums replace the figures in Booking and are not added to them, so rows must cover the
    // whole class. A lesson whose cno2 is anything other than 選修, blank included, counts as
    // required.
    QHash<QString, int> required, elective;
    for (const HoursRow& r : rows)
        (r.cno2 == kElective ? elective : required)[r.idno] += r.gHours;
    const QString column = RecordIdentityColumn();
    QList<PermitRow> out;
    for (const QSqlRecord& r :
         QueryRowsOn(QStringLiteral("select RID, INDEX_KEY, ID, IDNO, NAME, GHour, Score from Booking"
                                    " where INDEX_KEY = ? order by ID, RID"),
                     db, {classKey})) {
        const QString person = RegistrantIdentity(column, r.value(2).toString(), r.value(3).toString());
        // value() gives 0 for a registrant without rows, which also resets hours left by an
        // earlier run.
        const QString gHour = QString::number(required.value(person));
        const QString score = QString::number(elective.value(person));
        // Compared as text and written only on a difference, so unchanged registrants cost no
        // update.
        if (r.value(5).toString() != gHour || r.value(6).toString() != score)
            ExecOrThrow(QStringLiteral("update Booking set GHour = ?, Score = ? where RID = ?"), db,
                        {gHour, score, r.value(0)});
        out << PermitRow{r.value(1).toString(), r.value(2).toString(), r.value(4).toString(), gHour, score};
    }
    return out;
}

QStringList DetailHeader()
{
    // These titles and the texts of DetailRows match by position alone; change both together.
    return {QStringLiteral("講習編號"), QStringLiteral("身分證字號"), QStringLiteral("課程科目"),
            QStringLiteral("日期"),     QStringLiteral("開課起時"),   QStringLiteral("開課迄時"),
            QStringLiteral("開課時數"), QStringLiteral("起時"),       QStringLiteral("迄時"),
            QStringLiteral("時數"),     QStringLiteral("必選修"),     QStringLiteral("課程名稱"),
            QStringLiteral("備註")};
}

QList<QStringList> DetailRows(const QList<HoursRow>& rows)
{
    QList<QStringList> out;
    out.reserve(rows.size());
    for (const HoursRow& r : rows)
        out << QStringList{r.indexKey,
                           r.idno,
                           r.cno4,
                           r.date,
                           r.timeStart,
                           r.timeEnd,
                           QString::number(r.hours),
                           r.start(),
                           r.end(),
                           QString::number(r.gHours),
                           r.cno2,
                           r.subject,
                           r.memo2};
    return out;
}

QStringList PermitHeader()
{
    return {QStringLiteral("講習編號"), QStringLiteral("身分證字號"), QStringLiteral("姓名"),
            QStringLiteral("時數"), QStringLiteral("選修")};
}

QList<QStringList> PermitRows(const QList<PermitRow>& rows)
{
    QList<QStringList> out;
    // The class number is cut to its first eleven characters here, while DetailRows gives it
    // whole.
    for (const PermitRow& r : rows)
        out << QStringList{r.indexKey.left(11), r.id, r.name, r.gHour, r.score};
    return out;
}

} // namespace reports
