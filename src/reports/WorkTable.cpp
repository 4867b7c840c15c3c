#include "WorkTable.h"

#include "common/AppState.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Database.h"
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

// Every time comparison of the reports is ordinal, on the texts as they stand.
bool lt(const QString& a, const QString& b)
{
    return a.compare(b) < 0;
}
bool gt(const QString& a, const QString& b)
{
    return a.compare(b) > 0;
}
bool ge(const QString& a, const QString& b)
{
    return a.compare(b) >= 0;
}

QString v(const QSqlRecord& r, int i)
{
    return r.value(i).toString();
}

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

// A scores row is found by person, class, date and subject.
QString scoreKey(const ScoreRow& s)
{
    return s.id + QChar(0x1f) + s.classKey + QChar(0x1f) + s.date + QChar(0x1f) + s.subject;
}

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

void setLimits(ReportState& st)
{
    for (int p = 0; p < 3; ++p) {
        st.lateLimit[p] = LateLimit(st.start[p], st.settings.tolerance);
        st.earlyLimit[p] = EarlyLimit(st.end[p], st.settings.tolerance);
    }
}

// One record into its row: the time of its type, the roll-call slot, the marks and the hours.
// `sheet` selects the roll-call slots and photo names of the sheets.
void applyRecord(const ReportState& st, WorkTables& wt, WorkRow& row, const Record& rec, bool sheet)
{
    const QString& t = rec.time;
    const QString photo = sheet && st.settings.photoCapture
                              ? st.data.classKey + rec.idno.trimmed() + rec.date + rec.time + rec.type +
                                    rec.way + QStringLiteral(".jpg")
                              : QString();
    const auto note = [&](const QString& text) {
        if (st.explain) row.notes << text;
    };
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
    if (!ok || type < 0 || type > 5 || rec.type.size() != 1) {
        note(QStringLiteral("卡別「") + rec.type + QStringLiteral("」的紀錄 ") + ClockText(t) +
             QStringLiteral(" 無法辨識，未採計"));
        return;
    }
    const int p = type / 2;
    if (type % 2 == 0) {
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
        row.scr[p] = PeriodHours(st, wt, row.iTime[p], row.oTime[p], row.idno);
    }
}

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
    if (progress && (done % 256 == 0 || done == total)) progress(done, total);
}
} // namespace

ReportSettings ReadReportSettings()
{
    ReportSettings s;
    const QString letter =
        ReadIni(kBase, QStringLiteral("委託代訓編號"), QString(), QStringLiteral("X001")).left(1);
    s.tolerance = MinutesToTime(SafeStrToInt(SysIniValue(kBase, QStringLiteral("遲到早退分鐘認定") + letter,
                                                         QStringLiteral("15"), QStringLiteral("15"))),
                                QString());
    s.breakLimit = MinutesToTime(SafeStrToInt(SysIniValue(kBase, QStringLiteral("課間休息分鐘限制"),
                                                          QStringLiteral("30"), QStringLiteral("30"))),
                                 QStringLiteral(":"));
    s.minimumMinutes = SafeStrToInt(
        ReadIni(kBase, QStringLiteral("每小時須上滿分鐘數") + letter, QString(), QStringLiteral("45")));
    s.photoCapture =
        TextToBool(ReadIni(kBase, QStringLiteral("簽到拍照"), QString(), QStringLiteral("False")));
    return s;
}

QList<Lesson> ClassData::lessonsOn(const QString& gregorianDate) const
{
    QList<Lesson> out;
    for (const Lesson& l : lessons)
        if (l.dateStart == gregorianDate) out << l;
    return out;
}

ClassData ReadClassData(const QString& classKey)
{
    ClassData d;
    d.classKey = classKey;
    d.classNo = classKey.left(appState().ClassNoLength);
    const QList<QSqlRecord> cls = QueryRows(
        QStringLiteral(
            "select CourseId, Echelon, Course, DateStart, DateEnd, TimeStart, TimeEnd, TotHours, Place,"
            " SignType, CNo2, CNo4, CourseContent from Courses where trim(CourseId) || Echelon = ?"
            " order by RID"),
        {classKey});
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
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral(
                       "select CNo2, CNo4, Subject, DateStart, TimeStart, TimeEnd, Hours, noonRS, noonRE,"
                       " nightRS, nightRE, R1, R2, R3, CourseContent from Course where INDEX_KEY = ?"
                       " order by DateStart, TimeStart, RID"),
                   {classKey}))
        d.lessons << lessonOf(r);
    return d;
}

QString TableName(const char* base)
{
    return QString::fromLatin1(base) + appState().WorkTableSuffix;
}

schema::Table WorkTableLayout(bool sheetLayout)
{
    using schema::ColumnType;
    auto text = [](const QString& n, int w) { return schema::Column{n, ColumnType::Text, w}; };
    schema::Table t{TableName("IO_RPT2"), {}, {}};
    t.workTable = true;
    if (!sheetLayout) {
        t.columns.push_back(text(QStringLiteral("cno2"), 5));
        t.columns.push_back(text(QStringLiteral("cno4"), 10));
        t.columns.push_back(text(QStringLiteral("IODATE"), 10));
    }
    t.columns.push_back(text(QStringLiteral("IDNO"), 10));
    for (const QString& n : {QString(), QStringLiteral("2"), QStringLiteral("3")}) {
        t.columns.push_back(text(QStringLiteral("iTime") + n, 6));
        t.columns.push_back(text(QStringLiteral("oTime") + n, 6));
        t.columns.push_back(text(QStringLiteral("ipic") + n, 200));
        t.columns.push_back(text(QStringLiteral("opic") + n, 200));
        t.columns.push_back(text(QStringLiteral("istat") + n, 2));
        t.columns.push_back(text(QStringLiteral("ostat") + n, 2));
    }
    for (int k = 1; k <= 3; ++k)
        t.columns.push_back(text(QStringLiteral("pTime%1").arg(k), 6));
    for (int k = 1; k <= 3; ++k)
        t.columns.push_back(text(QStringLiteral("ppic%1").arg(k), 200));
    for (int k = 1; k <= 3; ++k)
        t.columns.push_back(text(QStringLiteral("pstat%1").arg(k), 6));
    for (const char* n : {"scr", "scr2", "scr3"})
        t.columns.push_back({QString::fromLatin1(n), ColumnType::Integer, 0});
    t.columns.push_back(text(QStringLiteral("JOBTYPE"), 10));
    return t;
}

schema::Table LessonMarksLayout()
{
    using schema::ColumnType;
    schema::Table t{
        TableName("IO_RPT3"),
        {{QStringLiteral("IDNO"), ColumnType::Text, 100}, {QStringLiteral("IODATE"), ColumnType::Text, 10}},
        {}};
    for (int k = 1; k <= 8; ++k)
        t.columns.push_back({QStringLiteral("cos%1").arg(k), ColumnType::Text, 5});
    t.workTable = true;
    return t;
}

QHash<QString, QString> JobTypesOfClass(const QString& classKey)
{
    const QString column = RecordIdentityColumn();
    QHash<QString, QString> out;
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral("select ID, IDNO, JOBTYPE from Booking where INDEX_KEY = ? order by RID"),
                   {classKey})) {
        const QString key = RegistrantIdentity(column, v(r, 0), v(r, 1));
        if (!out.contains(key)) out.insert(key, v(r, 2));
    }
    return out;
}

QString ClockText(const QString& t)
{
    const QString s = t.trimmed();
    if (s.contains(QLatin1Char(':'))) return s.left(5);
    if (s.size() >= 4) return s.left(2) + QLatin1Char(':') + s.mid(2, 2);
    return s;
}

QString TypeName(const QString& ioType)
{
    static const QString names[] = {QStringLiteral("簽到"), QStringLiteral("簽退"), QStringLiteral("午到"),
                                    QStringLiteral("午退"), QStringLiteral("晚到"), QStringLiteral("晚退")};
    if (ioType == QLatin1String("9")) return QStringLiteral("點名");
    const int k = ioType.size() == 1 ? ioType[0].unicode() - '0' : -1;
    return k >= 0 && k < 6 ? names[k] : ioType;
}

QString ExplainReplaced(const QString& ioType, const QString& earlier, const QString& later)
{
    return TypeName(ioType) + QLatin1Char(' ') + ClockText(earlier) + QStringLiteral(" 由較晚的 ") +
           ClockText(later) + QStringLiteral(" 取代，未採計");
}

QString LateLimit(const QString& start, const QString& tolerance)
{
    return TimeCalc(ToPlainTime(start), QStringLiteral("+"), tolerance) + QStringLiteral("59");
}

QString EarlyLimit(const QString& end, const QString& tolerance)
{
    return TimeCalc(ToPlainTime(end), QStringLiteral("-"), tolerance);
}

void SetCurrentDate(ReportState& st, const QString& rocDate)
{
    st.rocDate = rocDate;
    st.gregorianDate = RocToGregorian(rocDate);
    st.dayLessons = st.data.lessonsOn(st.gregorianDate);
}

void DayWindows(ReportState& st, const QString& rocDate)
{
    SetCurrentDate(st, rocDate);
    for (int p = 0; p < 3; ++p)
        st.start[p] = st.end[p] = QStringLiteral("00:00");
    st.contiguous[0] = st.contiguous[1] = false;
    for (QString& b : st.breakBound)
        b.clear();
    for (int k = 0; k < 3; ++k) {
        st.rollCall[k] = false;
        st.rollCallTime[k].clear();
    }
    bool present[3] = {false, false, false};
    const QList<Lesson>& lessons = st.dayLessons;
    const QString noon = QStringLiteral("12:30");
    const QString night = QStringLiteral("18:30");
    for (const Lesson& l : lessons) {
        const QString& s = l.timeStart;
        const QString& e = l.timeEnd;
        if (lt(s, noon)) present[0] = true;
        if (gt(e, night)) present[2] = true;
        if ((lt(s, noon) && gt(e, night)) || (lt(noon, e) && lt(e, night)) || (lt(noon, s) && lt(s, night)))
            present[1] = true;
        if (l.noonRS.trimmed().isEmpty() && l.nightRS.trimmed().isEmpty()) {
            present[0] = true;
            present[1] = present[2] = false;
        }
        const QString calls[3] = {l.R1.trimmed(), l.R2.trimmed(), l.R3.trimmed()};
        for (int k = 0; k < 3; ++k)
            if (calls[k].size() == 5) {
                st.rollCall[k] = true;
                st.rollCallTime[k] = calls[k];
            }
    }
    if (!lessons.isEmpty()) {
        for (int p = 0; p < 3; ++p)
            if (present[p]) {
                st.start[p] = lessons.first().timeStart;
                st.end[p] = lessons.first().timeEnd;
                break;
            }
    }
    const QString& limit = st.settings.breakLimit;
    auto gap = [](const QString& s, const QString& bound) { return TimeCalc(s, QStringLiteral("-"), bound); };
    for (const Lesson& l : lessons) {
        const QString& s = l.timeStart;
        const QString& e = l.timeEnd;
        // A lesson that follows within the break limit extends its period; one after a longer
        // break starts the next period.
        if (present[0] && ge(s, st.end[0]) && lt(gap(s, st.end[0]), limit)) st.end[0] = e;
        if (present[1] && ge(s, st.end[0]) && ge(gap(s, st.end[0]), limit)) {
            st.start[1] = s;
            st.end[1] = e;
        }
        if (present[1] && ge(s, st.end[1]) && lt(gap(s, st.end[1]), limit)) st.end[1] = e;
        if (present[2] && ge(s, st.end[1]) && ge(gap(s, st.end[1]), limit)) {
            st.start[2] = s;
            st.end[2] = e;
        }
        if (present[2] && ge(s, st.end[2]) && lt(gap(s, st.end[2]), limit)) st.end[2] = e;
    }
    const auto within = [&limit](const QString& a, const QString& b) {
        return TimeCalc(a, QStringLiteral("-"), b).compare(limit) <= 0;
    };
    st.contiguous[0] = present[0] && present[1] && within(st.start[1], st.end[0]);
    st.contiguous[1] = present[1] && present[2] && within(st.start[2], st.end[1]);
    st.breakBound[0] = ToPlainTime(st.end[0]);
    st.breakBound[1] = ToPlainTime(st.start[1]);
    st.breakBound[2] = ToPlainTime(st.end[1]);
    st.breakBound[3] = ToPlainTime(st.start[2]);
    setLimits(st);
}

void LessonWindows(ReportState& st)
{
    for (int p = 0; p < 3; ++p)
        st.start[p] = st.end[p] = QString();
    const QString sign = st.data.facts.signType;
    for (int p = 0; p < 3; ++p)
        if (sign.mid(p * 2, 1) == QLatin1String("1")) {
            st.start[p] = st.data.facts.timeStart.left(5);
            st.end[p] = st.data.facts.timeEnd.left(5);
        }
    setLimits(st);
    if (st.data.lessons.isEmpty()) return;

    for (int p = 0; p < 3; ++p)
        st.start[p] = st.end[p] = QString();
    const QString mask = get_IOtypeTimeString(st.data.classKey, st.gregorianDate, st.lessonCode).DayIOtype;
    QList<Lesson> rows;
    for (const Lesson& l : st.dayLessons)
        if (l.code() == st.lessonCode) rows << l;
    const Lesson one = rows.value(0);
    const QString& s = one.timeStart;
    const QString& e = one.timeEnd;
    st.start[0] = s;
    st.end[0] = e;
    if (mask.startsWith(QLatin1String("1111")) && lt(s, one.noonRS) && gt(e, one.noonRE)) {
        st.end[0] = one.noonRS;
        st.start[1] = one.noonRE;
        st.end[1] = e;
    }
    bool active[3] = {true, false, false};
    if (mask.startsWith(QLatin1String("00")) && mask.mid(2, 2) == QLatin1String("11")) {
        active[0] = false;
        active[1] = true;
        st.start[1] = s;
        st.end[1] = e;
        if (mask == QLatin1String("001111") && lt(s, one.nightRS) && gt(e, one.nightRE)) {
            st.end[1] = one.nightRS;
            st.start[2] = one.nightRE;
            st.end[2] = e;
            active[2] = true;
        }
    }
    if (mask.startsWith(QLatin1String("0000")) && mask.mid(4, 2) == QLatin1String("11")) {
        active[0] = active[1] = false;
        active[2] = true;
        st.start[2] = s;
        st.end[2] = e;
    }
    const QString& limit = st.settings.breakLimit;
    for (const Lesson& l : rows) {
        for (int p = 0; p < 3; ++p) {
            if (!active[p] || !ge(l.timeStart, st.end[p])) continue;
            const QString g = TimeCalc(l.timeStart, QStringLiteral("-"), st.end[p]);
            if (lt(g, limit)) {
                st.end[p] = l.timeEnd;
            } else if (gt(g, limit) && p < 2) {
                active[p] = false;
                active[p + 1] = true;
                st.start[p + 1] = l.timeStart;
                st.end[p + 1] = l.timeEnd;
                break;
            }
        }
    }
    setLimits(st);
}

void MergeBreakRecords(const ReportState& st, WorkTables& wt, const QString& rocDate)
{
    for (WorkRow& row : wt.rows) {
        if (row.date != rocDate) continue;
        for (int k = 0; k < 2; ++k) {
            if (!st.contiguous[k]) continue;
            const QString& from = st.breakBound[k * 2];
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
    auto it = wt.markIndex.constFind(key);
    if (it == wt.markIndex.constEnd()) {
        wt.marks.append(LessonMarks{person, gregorianDate, {}});
        it = wt.markIndex.insert(key, static_cast<int>(wt.marks.size() - 1));
    }
    wt.marks[it.value()].cos[lesson - 1] = QStringLiteral("V");
}

void SaveScore(WorkTables& wt, const ScoreRow& row)
{
    const QString key = scoreKey(row);
    const auto it = wt.scoreIndex.constFind(key);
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
    const QString I = in.left(2) + QLatin1Char(':') + in.mid(2, 2);
    const QString O = out.left(2) + QLatin1Char(':') + out.mid(2, 2);
    const QString tol = ToColonTime(st.settings.tolerance);
    struct Span {
        QString start, end, label;
        int hours, number;
    };
    QList<Span> spans;
    const QList<Lesson>& lessons = st.dayLessons;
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
        if (!(gt(O, l.start) && lt(I, l.end))) continue;
        if (l.hours == 1) {
            const QString from = LaterText(l.start, I);
            const QString to = EarlierText(l.end, O);
            if (minutesOf(to) - minutesOf(from) >= st.settings.minimumMinutes) {
                ++q;
                MarkLesson(wt, person, st.gregorianDate, l.number);
                SaveScore(wt,
                          {person, st.data.classKey, st.gregorianDate, l.label, I, O, QStringLiteral("1")});
            }
        } else if (l.hours > 1) {
            const QString late = TimeCalc(O, QStringLiteral("+"), tol);
            const QString early = TimeCalc(I, QStringLiteral("-"), tol);
            const QString to = EarlierText(late, l.end);
            const QString from = LaterText(early, l.start);
            q += (minutesOf(to) - minutesOf(from)) / 60;
        }
    }
    return q;
}

QList<Record> ReadHoursRecords(const ClassData& data)
{
    const QString start = GregorianToRoc(data.facts.dateStart);
    const QVariantList range = PrefixRange(data.classNo);
    return readRecords(QStringLiteral("select INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay from PSIO"
                                      " where INDEX_KEY >= ? and INDEX_KEY < ? and IODATE >= ?"
                                      " order by IODATE, INDEX_KEY, IDNO, IOTIME"),
                       {range[0], range[1], start});
}

QList<Record> ReadSheetRecords(const ReportState& st)
{
    const QString key = st.data.lessons.isEmpty() ? st.data.classNo : st.data.classNo + st.lessonCode;
    const QVariantList range = PrefixRange(key);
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
    bool started = false;
    const int total = static_cast<int>(records.size());
    for (int i = 0; i < total; ++i) {
        const Record& rec = records[i];
        const QString date = rec.date.trimmed();
        if (!started || date != current) {
            if (started && (st.contiguous[0] || st.contiguous[1])) MergeBreakRecords(st, wt, current);
            current = date;
            started = true;
            DayWindows(st, current);
        }
        const QString idno = rec.idno.trimmed();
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
    if (started && (st.contiguous[0] || st.contiguous[1])) MergeBreakRecords(st, wt, current);
    return wt;
}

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
        for (int r = 0; r < wt.rows.size(); ++r)
            if (wt.rows[r].idno.startsWith(idno)) {
                at = r;
                break;
            }
        if (at < 0) {
            WorkRow row;
            row.idno = idno;
            row.jobType = jobTypes.value(idno);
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

void WriteWorkTables(const QSqlDatabase& db, const WorkTables& wt)
{
    const SqlDialect& dialect = SqlDialect::of(db);
    const schema::Table marks = LessonMarksLayout();
    const schema::Table rows = WorkTableLayout(wt.sheetLayout);
    for (const schema::Table* t : {&marks, &rows}) {
        ExecOrThrow(QStringLiteral("drop table if exists ") + t->name, db);
        for (const QString& sql : database::createTableStatements(dialect, *t))
            ExecOrThrow(sql, db);
    }
    QStringList markColumns;
    for (const schema::Column& c : marks.columns)
        markColumns << c.name;
    QList<QVariantList> markValues;
    for (const LessonMarks& m : wt.marks) {
        QVariantList r{m.idno, m.date};
        for (const QString& c : m.cos)
            r << c;
        markValues << r;
    }
    InsertRows(db, marks.name, markColumns, markValues);

    QStringList rowColumns;
    for (const schema::Column& c : rows.columns)
        rowColumns << c.name;
    QList<QVariantList> rowValues;
    rowValues.reserve(wt.rows.size());
    for (const WorkRow& w : wt.rows) {
        QVariantList r;
        if (!wt.sheetLayout) r << QString() << w.cno4 << w.date;
        r << w.idno;
        for (int p = 0; p < 3; ++p)
            r << w.iTime[p] << w.oTime[p] << w.ipic[p] << w.opic[p] << w.istat[p] << w.ostat[p];
        for (int k = 0; k < 3; ++k)
            r << w.pTime[k];
        for (int k = 0; k < 3; ++k)
            r << w.ppic[k];
        r << QString() << QString() << QString();
        for (int p = 0; p < 3; ++p)
            r << w.scr[p];
        r << w.jobType;
        rowValues << r;
    }
    InsertRows(db, rows.name, rowColumns, rowValues);

    if (wt.scores.isEmpty()) return;
    // The rows already there for the class, so that a rerun updates them in place and writes
    // nothing when they stand as computed.
    QHash<QString, QPair<int, ScoreRow>> existing;
    QSet<QString> classes;
    for (const ScoreRow& s : wt.scores)
        classes.insert(s.classKey);
    for (const QString& classKey : classes)
        for (const QSqlRecord& r : QueryRowsOn(
                 QStringLiteral("select RID, ID, INdex_key, rDateStart, Subject, rTimeStart, rTimeEnd, HOURS"
                                " from scores where INdex_key = ? order by RID"),
                 db, {classKey})) {
            const ScoreRow s{v(r, 1), v(r, 2), v(r, 3), v(r, 4), v(r, 5), v(r, 6), v(r, 7)};
            if (!existing.contains(scoreKey(s))) existing.insert(scoreKey(s), {r.value(0).toInt(), s});
        }
    QList<QVariantList> inserts;
    for (const ScoreRow& s : wt.scores) {
        const auto it = existing.constFind(scoreKey(s));
        if (it == existing.constEnd()) {
            inserts << QVariantList{s.id, s.classKey, s.date, s.subject, s.timeStart, s.timeEnd, s.hours};
            continue;
        }
        const ScoreRow& old = it.value().second;
        if (old.timeStart == s.timeStart && old.timeEnd == s.timeEnd && old.hours == s.hours) continue;
        ExecOrThrow(QStringLiteral("update scores set rTimeStart = ?, rTimeEnd = ?, HOURS = ? where RID = ?"),
                    db, {s.timeStart, s.timeEnd, s.hours, it.value().first});
    }
    InsertRows(db, QStringLiteral("scores"),
               {QStringLiteral("ID"), QStringLiteral("INdex_key"), QStringLiteral("rDateStart"),
                QStringLiteral("Subject"), QStringLiteral("rTimeStart"), QStringLiteral("rTimeEnd"),
                QStringLiteral("HOURS")},
               inserts);
}

} // namespace reports
