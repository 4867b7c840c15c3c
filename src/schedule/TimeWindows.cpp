/*
 * Turns one day's lessons of a class into a mask of allowed check-in types and a string of six
 * four-digit bounds. The database entry point gathers the lesson rows and the configured periods,
 * then passes them to a computation that needs no database itself. That computation folds the
 * lessons in start order: rest times adjust the periods, the adjusted periods decide the lesson's
 * section, and the section decides which mask places and bounds change. Periods, section, mask and
 * bounds all carry over from one lesson to the next, so order matters.
 */
#include "TimeWindows.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/ClassKey.h"

namespace
{
// Doubles as the "nothing here yet" marker, so a bound of midnight can't be told from an empty
// one.
const QString kUnset = QStringLiteral("0000");

QString slot(const QString& t, int n)
{
    return t.mid((n - 1) * 4, 4);
}

// Cutting or zero-padding to exactly four characters keeps the later slots at their offsets; an
// empty value becomes "0000".
void setSlot(QString& t, int n, const QString& v)
{
    t.replace((n - 1) * 4, 4, v.left(4).leftJustified(4, QLatin1Char('0')));
}

// With lessons ordered by start, this keeps the first lesson's start when later ones fall in the
// same section.
void setSlotIfEmpty(QString& t, int n, const QString& v)
{
    if (slot(t, n) == kUnset) setSlot(t, n, v);
}

// Only a real "HHMM" time moves a bound; "7:00" and the like leave it.
bool usableBound(const QString& a)
{
    if (a.size() != 4 || a == kUnset) return false;
    for (QChar c : a)
        if (!c.isDigit()) return false;
    return true;
}
} // namespace

// The four rest times replace slots 2 to 5; slots 1 and 6 stay as given, and an unusable time
// leaves its slot alone.
QString restTimeString(const QString& a1, const QString& a2, const QString& a3, const QString& a4,
                       const QString& timeString)
{
    QString t = timeString;
    const QString bounds[] = {a1, a2, a3, a4};
    for (int i = 0; i < 4; ++i)
        if (usableBound(bounds[i])) setSlot(t, i + 2, bounds[i]);
    return t;
}

// Places are only ever switched on, so calling this per lesson accumulates the day: "1" then "3"
// turns "0000000" into "1100110". An unknown or empty section returns the mask unchanged.
QString get_IOtype(const QString& vTimeSection, const QString& ioType)
{
    int from = 0;
    int to = 0;
    if (vTimeSection == QLatin1String("1"))
        from = 1, to = 2;
    else if (vTimeSection == QLatin1String("2"))
        from = 3, to = 4;
    else if (vTimeSection == QLatin1String("3"))
        from = 5, to = 6;
    else if (vTimeSection == QLatin1String("4"))
        from = 1, to = 4;
    else if (vTimeSection == QLatin1String("5"))
        from = 3, to = 6;
    else if (vTimeSection == QLatin1String("6"))
        from = 1, to = 6;
    else
        return ioType;
    QString m = ioType;
    // The loop below writes by index, so the mask must reach place `to` first.
    if (m.size() < to) m = m.leftJustified(to, QLatin1Char('0'));
    for (int k = from; k <= to; ++k)
        m[k - 1] = QLatin1Char('1');
    return m;
}

// Sections "1" to "3" keep the first start but take the latest end. Sections spanning several
// periods fill their inner bounds from the periods in `t`.
QString get_TimeString(const QString& vTimeSection, const QString& dayTimeString, const QString& s,
                       const QString& e, const QString& t)
{
    QString d = dayTimeString;
    const QString& c = vTimeSection;
    if (c == QLatin1String("1")) {
        setSlotIfEmpty(d, 1, s);
        setSlot(d, 2, e);
    } else if (c == QLatin1String("2")) {
        setSlotIfEmpty(d, 3, s);
        setSlot(d, 4, e);
    } else if (c == QLatin1String("3")) {
        setSlotIfEmpty(d, 5, s);
        setSlot(d, 6, e);
    } else if (c == QLatin1String("4")) {
        setSlotIfEmpty(d, 1, s);
        setSlotIfEmpty(d, 4, e);
        setSlot(d, 2, slot(t, 2));
        setSlot(d, 3, slot(t, 3));
    } else if (c == QLatin1String("5")) {
        setSlotIfEmpty(d, 3, s);
        setSlotIfEmpty(d, 6, e);
        setSlot(d, 4, slot(t, 4));
        setSlot(d, 5, slot(t, 5));
    } else if (c == QLatin1String("6")) {
        // A whole-day lesson overwrites all six bounds, including those set by earlier lessons.
        setSlot(d, 1, s);
        for (int n = 2; n <= 5; ++n)
            setSlot(d, n, slot(t, n));
        setSlot(d, 6, e);
    }
    return d;
}

// Plain text comparison orders times correctly because they are four digits wide. With periods
// 0930 1200 1330 1730 1830 2130, a lesson 0900-1200 meets rule "4" and then rule "1", so it ends
// as "1"; 0900-1800 meets none and keeps `previous`.
QString ClassifyLesson(const QString& s, const QString& e, const QString& t, const QString& previous)
{
    const QString b2 = slot(t, 2), b3 = slot(t, 3), b4 = slot(t, 4), b5 = slot(t, 5);
    auto le = [](const QString& a, const QString& b) { return a.compare(b) <= 0; };
    auto gt = [](const QString& a, const QString& b) { return a.compare(b) > 0; };
    auto ge = [](const QString& a, const QString& b) { return a.compare(b) >= 0; };
    QString c = previous;
    // Every rule that holds sets the section: the last one decides.
    if (le(s, b4) && gt(e, b5) && b4 != kUnset && b5 != kUnset) c = QStringLiteral("5");
    if (le(s, b2) && le(e, b4) && b2 != kUnset && b4 != kUnset) c = QStringLiteral("4");
    if (le(e, b3) && b3 != kUnset) c = QStringLiteral("1");
    if (ge(s, b2) && le(e, b5) && b2 != kUnset && b5 != kUnset) c = QStringLiteral("2");
    if (ge(s, b4) && b4 != kUnset) c = QStringLiteral("3");
    if (le(s, b2) && gt(e, b5) && b2 != kUnset && b5 != kUnset) c = QStringLiteral("6");
    return c;
}

DayWindows ComputeDayWindows(const QList<LessonTimes>& lessons, const std::function<ClassTimes()>& classRow,
                             const QString& periods)
{
    QString t = periods;
    QString d(24, QLatin1Char('0'));
    QString m = QStringLiteral("0000000");
    QString r;
    QString c;
    for (const LessonTimes& l : lessons) {
        // Assigning back to `t` means one lesson's rest times also apply to the lessons after it.
        t = restTimeString(ToPlainTime(l.noonRS), ToPlainTime(l.noonRE), ToPlainTime(l.nightRS),
                           ToPlainTime(l.nightRE), t);
        const QString s = ToPlainTime(l.TimeStart);
        const QString e = ToPlainTime(l.TimeEnd);
        c = ClassifyLesson(s, e, t, c);
        m = get_IOtype(c, m);
        d = get_TimeString(c, d, s, e, t);
        for (const QString& call : {l.R1, l.R2, l.R3})
            r += ToPlainTime(call.trimmed());
    }
    DayWindows out;
    out.DayTimeString = d;
    out.DayRollCallString = r;
    // The mask is built in seven places of which six are used; the day's mask is those six.
    out.DayIOtype = m.left(6);
    // A day with only the second or third pair set is moved to the first pair, and the offset
    // records the shift. DayTimeString isn't shifted: its bounds stay in slots 3-4 or 5-6.
    if (out.DayIOtype == QLatin1String("001100")) {
        out.DayIOtype = QStringLiteral("110000");
        out.DayIOtypeOffset = 2;
    } else if (out.DayIOtype == QLatin1String("000011")) {
        out.DayIOtype = QStringLiteral("110000");
        out.DayIOtypeOffset = 4;
    }
    // Returning here avoids the class row lookup whenever some lesson set a place.
    if (m.left(6) != QLatin1String("000000")) return out;
    // A class of a single day without usable lessons is its own lesson.
    const ClassTimes cls = classRow();
    if (cls.found && cls.DateStart == cls.DateEnd) {
        const QString s = ToPlainTime(cls.TimeStart);
        const QString e = ToPlainTime(cls.TimeEnd);
        c = ClassifyLesson(s, e, t, c);
        out.DayTimeString = get_TimeString(c, d, s, e, t);
        // The mask comes straight from the class row, whatever section was found; the offset stays
        // 0.
        out.DayIOtype = cls.SignType;
    }
    return out;
}

DayWindows get_IOtypeTimeString(const QString& vIndex, const QString& vDate, const QString& vCNO4)
{
    const QString periods =
        ReadIni(QStringLiteral("Base"), QStringLiteral("班別時間設定"), QString(), DefaultClassPeriods());
    QString sql =
        QStringLiteral("select TimeStart, TimeEnd, noonRS, noonRE, nightRS, nightRE, R1, R2, R3 from Course"
                       " where INDEX_KEY = ? and DateStart = ?");
    QVariantList params{vIndex, vDate};
    if (!vCNO4.trimmed().isEmpty()) {
        // Matches the joined text, for example "A1" and "09:00" as "A109:00"; the argument is
        // trimmed only for the blank test.
        sql += QStringLiteral(" and CNo4 || TimeStart = ?");
        params << vCNO4;
    }
    // The fold relies on this order to keep the earliest start.
    sql += QStringLiteral(" order by DateStart, TimeStart");
    QList<LessonTimes> lessons;
    for (const QSqlRecord& r : QueryRows(sql, params)) {
        auto v = [&r](int i) { return r.value(i).toString(); };
        // Values are taken by position, so the select list must stay in the order of the
        // LessonTimes fields.
        lessons << LessonTimes{v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8)};
    }
    const auto classRow = [&vIndex] {
        const QList<QSqlRecord> rows =
            QueryRows(QStringLiteral("select DateStart, DateEnd, TimeStart, TimeEnd, SignType"
                                     " from Courses where ") +
                          ClassKey::coursesCondition(),
                      {vIndex});
        if (rows.isEmpty()) return ClassTimes{};
        auto v = [&rows](int i) { return rows[0].value(i).toString(); };
        return ClassTimes{true, v(0), v(1), v(2), v(3), v(4)};
    };
    return ComputeDayWindows(lessons, classRow, periods);
}
