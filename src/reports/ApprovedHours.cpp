#include "ApprovedHours.h"

#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Database.h"
#include "records/RecordKinds.h"

#include <QSqlRecord>
#include <algorithm>

namespace reports
{
namespace
{
const QString kElective = QStringLiteral("選修");

bool lt(const QString& a, const QString& b)
{
    return a.compare(b) < 0;
}
bool blank(const QString& t)
{
    return t.trimmed().isEmpty();
}
// "HHMM" of an "HH:MM" text, followed by "59" when asked; empty stays empty.
QString plain(const QString& t, bool seconds59 = false)
{
    if (t.isEmpty()) return {};
    return ToPlainTime(t) + (seconds59 ? QStringLiteral("59") : QString());
}
// The lessons of the run: the class's lessons, or the class row as the only one.
struct RunLesson {
    QString date, start, end, cno2, cno4, label;
    int hours = 0;
    QString ns, ne, ds, de; // rest bounds "HH:MM"
    bool classMode = false;
};

QList<RunLesson> runLessons(const ReportState& st, const HoursSettings& hs)
{
    QList<RunLesson> out;
    if (st.data.lessons.isEmpty()) {
        const ClassFacts& c = st.data.facts;
        if (!c.found) return out;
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
    try {
        return MinutesOfTime(t);
    } catch (const ConvertError&) {
        return 0;
    }
}

bool missing(const QString& in, const QString& out, const Why& why)
{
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
    if (n <= 0) {
        why << QStringLiteral("本段沒有排定時數，0 小時");
        return 0;
    }
    if (missing(in, out, why)) return 0;
    if (n == 1) {
        const QString from = LaterText(in, x);
        const QString to = EarlierText(out, y);
        const int minutes = MinutesBetween(to, from);
        const int h = minutes / 45;
        why << QStringLiteral("計 %1–%2 共 %3 分鐘；1 小時的課程在場滿 45 分鐘核給 1 小時，%4 → %5 小時")
                   .arg(ClockText(from), ClockText(to), QString::number(minutes),
                        minutes >= 45 ? QStringLiteral("已滿") : QStringLiteral("未滿 45 分鐘"),
                        QString::number(h));
        return h;
    }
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
    if (note.isEmpty())
        return QStringLiteral("點名 ") + ClockText(recordTime) + QStringLiteral(" 在 ") +
               QString::number(deadline) + QStringLiteral(" 分鐘內") + at + QStringLiteral("，通過");
    if (recordTime.trimmed().isEmpty())
        return QStringLiteral("點名未到") + at + QStringLiteral("，本段不核給");
    if (note.contains(QStringLiteral("提前")))
        return QStringLiteral("點名 ") + ClockText(recordTime) + QStringLiteral(" 早於點名時間") + at +
               QStringLiteral("（提前簽到），本段不核給");
    return QStringLiteral("點名 ") + ClockText(recordTime) + QStringLiteral(" 超過 ") +
           QString::number(deadline) + QStringLiteral(" 分鐘") + at + QStringLiteral("，本段不核給");
}
const QString kPeriods[3] = {QStringLiteral("上午"), QStringLiteral("下午"), QStringLiteral("晚上")};

// The lesson, the periods its mask gives, and the records of periods it does not take.
QStringList lessonWords(const RunLesson& l, const QString& mask, bool firstWithoutRests, const QString in[3],
                        const QString out[3])
{
    QStringList w;
    w << QStringLiteral("課程 %1 %2–%3，排定 %4 小時")
             .arg(l.label, l.start.left(5), l.end.left(5), QString::number(l.hours));
    QStringList periods;
    for (int k = 0; k < 3; ++k)
        if (mask.size() == 3 && mask[k] == QLatin1Char('1')) periods << kPeriods[k];
    if (!l.ns.isEmpty() && mask.size() == 3 && mask[1] == QLatin1Char('1') && mask[0] == QLatin1Char('1'))
        periods << QStringLiteral("午休 ") + l.ns + QStringLiteral("–") + l.ne;
    if (!l.ds.isEmpty() && mask.size() == 3 && mask[2] == QLatin1Char('1') && mask[1] == QLatin1Char('1'))
        periods << QStringLiteral("晚餐 ") + l.ds + QStringLiteral("–") + l.de;
    w << QStringLiteral("採計時段：") + periods.join(QStringLiteral("、"));
    if (l.classMode)
        w << QStringLiteral("講習沒有課程明細：以講習的時間為一個時段");
    else if (firstWithoutRests)
        w << QStringLiteral("當日第一堂課沒有午休與晚餐時段：整堂課視為一個時段");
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
    note.clear();
    if (!exists) return 1;
    const QString pt = recordTime.trimmed();
    if (pt.isEmpty()) {
        note = QStringLiteral("點名未到");
        return 0;
    }
    const QString rt = rollCallTime.left(2) + rollCallTime.mid(3, 2);
    if (lt(pt, rt)) {
        note = QStringLiteral("點名提前簽到");
        return 0;
    }
    if (MinutesBetween(rt, pt) > deadline) {
        note = QStringLiteral("點名簽到超過") + QString::number(deadline) + QStringLiteral("分鐘");
        return 0;
    }
    return 1;
}

QString HoursRow::start() const
{
    for (int k : {0, 2, 4})
        if (!t[k].isEmpty()) return t[k];
    return {};
}

QString HoursRow::end() const
{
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

QList<HoursRow> ComputeLessonHours(ReportState& st, const WorkTables& wt, const HoursSettings& hs)
{
    // The work rows of each date and lesson code, by identity.
    QHash<QString, QList<const WorkRow*>> byLesson;
    for (const WorkRow& r : wt.rows)
        byLesson[r.date + QChar(0x1f) + r.cno4] << &r;
    for (auto& list : byLesson)
        std::stable_sort(list.begin(), list.end(),
                         [](const WorkRow* a, const WorkRow* b) { return lt(a->idno, b->idno); });

    const QString& tol = st.settings.tolerance;
    QList<HoursRow> out;
    for (const RunLesson& l : runLessons(st, hs)) {
        const QString roc = GregorianToRoc(l.date);
        DayWindows(st, roc);
        const QString s59 = plain(l.start.left(5), true);
        const QString e = plain(l.end.left(5));
        const QString kind = l.cno2.trimmed();
        const QString key = l.cno4.trimmed() + l.start.trimmed();
        const QString ns59 = plain(l.ns, true);
        const QString ne = plain(l.ne);
        const QString ds59 = plain(l.ds, true);
        const QString de = plain(l.de);

        QString mask = QStringLiteral("100");
        if (lt(QStringLiteral("1200"), s59)) mask = QStringLiteral("010");
        if (lt(QStringLiteral("1730"), s59)) mask = QStringLiteral("001");
        if (!l.classMode) {
            if (!l.ns.isEmpty()) mask[1] = QLatin1Char('1');
            if (!l.ds.isEmpty()) mask[2] = QLatin1Char('1');
        }
        const bool firstWithoutRests = !st.dayLessons.isEmpty() && blank(st.dayLessons.first().noonRS) &&
                                       blank(st.dayLessons.first().nightRS);
        if (l.classMode || firstWithoutRests) mask = QStringLiteral("100");

        for (const WorkRow* w : byLesson.value(roc + QChar(0x1f) + key)) {
            QString in[3] = {w->iTime[0], w->iTime[1], w->iTime[2]};
            QString outT[3] = {w->oTime[0], w->oTime[1], w->oTime[2]};
            const QString pt[3] = {w->pTime[0].trimmed(), w->pTime[1].trimmed(), w->pTime[2].trimmed()};
            HoursRow row;
            QStringList* lines = st.explain ? &row.why : nullptr;
            if (lines) *lines << w->notes << lessonWords(l, mask, firstWithoutRests, in, outT);
            QString note;
            const auto check = [&](int k) {
                const int passed =
                    CheckRollCall(st.rollCall[k], st.rollCallTime[k], note, pt[k], hs.deadline);
                const QString words =
                    rollCallWords(st.rollCall[k], st.rollCallTime[k], pt[k], note, hs.deadline);
                if (lines && !words.isEmpty()) *lines << kPeriods[k] + QStringLiteral("：") + words;
                return passed;
            };
            const auto why = [lines](int k) { return Why{lines, kPeriods[k]}; };
            int g = 0;
            if (mask == QLatin1String("100")) {
                row.t[0] = in[0];
                row.t[1] = outT[0];
                g = part(in[0], outT[0], s59, e, l.hours, tol, why(0)) * check(0);
            } else if (mask == QLatin1String("010")) {
                row.t[2] = in[1];
                row.t[3] = outT[1];
                g = part(in[1], outT[1], s59, e, l.hours, tol, why(1)) * check(1);
            } else if (mask == QLatin1String("001")) {
                row.t[4] = in[2];
                row.t[5] = outT[2];
                g = part(in[2], outT[2], s59, e, l.hours, tol, why(2)) * check(2);
            } else if (mask == QLatin1String("110")) {
                // One record at the noon rest serves as check-out and check-in.
                const QString merged = QStringLiteral("紀錄 %1 在午休時同時作為簽退與午到（合併休息時段）");
                if (blank(in[1]) && !blank(outT[0])) {
                    in[1] = outT[0];
                    if (lines) *lines << merged.arg(ClockText(outT[0]));
                }
                if (blank(outT[0]) && !blank(in[1])) {
                    outT[0] = in[1];
                    if (lines) *lines << merged.arg(ClockText(in[1]));
                }
                row.t[0] = in[0];
                row.t[1] = outT[0];
                row.t[2] = in[1];
                row.t[3] = outT[1];
                const int h1 = MinutesBetween(l.ns, l.start) / 60;
                const int h2 = MinutesBetween(l.end, l.ne) / 60;
                const int m1 = check(0);
                const int m2 = check(1);
                g = part(in[0], outT[0], s59, ns59, h1, tol, why(0)) * m1 +
                    part(in[1], outT[1], ne, e, h2, tol, why(1)) * m2;
            } else if (mask == QLatin1String("011")) {
                row.t[2] = in[1];
                row.t[3] = outT[1];
                row.t[4] = in[2];
                row.t[5] = outT[2];
                const int h1 = MinutesBetween(l.ds, l.start) / 60;
                const int h2 = MinutesBetween(l.end, l.de) / 60;
                const int m2 = check(1);
                const int m3 = check(2);
                g = part(in[1], outT[1], s59, ds59, h1, tol, why(1)) * m2 +
                    part(in[2], outT[2], de, e, h2, tol, why(2)) * m3;
            } else if (mask == QLatin1String("111")) {
                for (int p = 0; p < 3; ++p) {
                    row.t[p * 2] = in[p];
                    row.t[p * 2 + 1] = outT[p];
                }
                const int m1 = check(0);
                const int m2 = check(1);
                const int m3 = check(2);
                g = span(in[0], outT[0], s59, ns59, why(0)) * m1 +
                    span(in[1], outT[1], ne, ds59, why(1)) * m2 + span(in[2], outT[2], de, e, why(2)) * m3;
            } else if (lines) {
                *lines << QStringLiteral("本課程的時段組合（") + mask +
                              QStringLiteral("）沒有核給規則，0 小時");
            }
            // Any other mask ("101") matches no rule: no times and no hours.
            row.indexKey = st.data.classNo;
            row.idno = w->idno;
            row.date = roc;
            row.cno2 = kind;
            row.cno4 = key;
            row.timeStart = ToColonTime(s59);
            row.timeEnd = ToColonTime(e);
            row.hours = l.hours;
            for (QString& t : row.t)
                t = ToColonTime(t);
            row.gHours = g;
            row.subject = l.label;
            row.memo2 = note;
            if (lines)
                *lines << QStringLiteral("核定 %1 小時（課程 %2 小時）")
                              .arg(QString::number(g), QString::number(l.hours));
            out << row;
        }
    }
    return out;
}

void WriteHoursTable(const QSqlDatabase& db, const QList<HoursRow>& rows)
{
    const schema::Table t = HoursTableLayout();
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
        const QString gHour = QString::number(required.value(person));
        const QString score = QString::number(elective.value(person));
        if (r.value(5).toString() != gHour || r.value(6).toString() != score)
            ExecOrThrow(QStringLiteral("update Booking set GHour = ?, Score = ? where RID = ?"), db,
                        {gHour, score, r.value(0)});
        out << PermitRow{r.value(1).toString(), r.value(2).toString(), r.value(4).toString(), gHour, score};
    }
    return out;
}

QStringList DetailHeader()
{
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
    for (const PermitRow& r : rows)
        out << QStringList{r.indexKey.left(11), r.id, r.name, r.gHour, r.score};
    return out;
}

} // namespace reports
