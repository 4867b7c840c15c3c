// The check-in windows of a day and of its lessons, with their late and early limits.
#include "WorkTableParts.h"

#include "common/DateText.h"
#include "common/Sql.h"
#include "schedule/TimeWindows.h"

namespace reports
{

// The suffix 59 carries the limit to the last second of its minute, so a start of 09:00 with 15
// minutes of tolerance lasts through 09:15:59.
QString LateLimit(const QString& start, const QString& tolerance)
{
    return TimeCalc(ToPlainTime(start), QStringLiteral("+"), tolerance) + QStringLiteral("59");
}

QString EarlyLimit(const QString& end, const QString& tolerance)
{
    return TimeCalc(ToPlainTime(end), QStringLiteral("-"), tolerance);
}

// LessonWindows reads the Gregorian date and the day's lessons set here, so this has to run before
// it whenever the date changes.
void SetCurrentDate(ReportState& st, const QString& rocDate)
{
    st.rocDate = rocDate;
    st.gregorianDate = RocToGregorian(rocDate);
    st.dayLessons = st.data.lessonsOn(st.gregorianDate);
}

void DayWindows(ReportState& st, const QString& rocDate)
{
    SetCurrentDate(st, rocDate);
    // A period that gets no lesson keeps 00:00 at both ends, and so does a day without lessons.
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
    // The tests against noon and night are strict. A lesson from 09:00 to 12:30 marks the morning
    // alone, while one from 09:00 to 17:00 ends between the two bounds and marks the afternoon as
    // well.
    for (const Lesson& l : lessons) {
        const QString& s = l.timeStart;
        const QString& e = l.timeEnd;
        if (lt(s, noon)) present[0] = true;
        if (gt(e, night)) present[2] = true;
        if ((lt(s, noon) && gt(e, night)) || (lt(noon, e) && lt(e, night)) || (lt(noon, s) && lt(s, night)))
            present[1] = true;
        // A lesson with neither a noon nor a night break counts as morning, whatever its hours.
        // This also clears the afternoon and evening marks left by earlier lessons, though a later
        // lesson can set them again.
        if (l.noonRS.trimmed().isEmpty() && l.nightRS.trimmed().isEmpty()) {
            present[0] = true;
            present[1] = present[2] = false;
        }
        const QString calls[3] = {l.R1.trimmed(), l.R2.trimmed(), l.R3.trimmed()};
        // A roll-call time counts when it has five characters, as in 09:10. If several lessons
        // give one for the same period, the last in the list stands.
        for (int k = 0; k < 3; ++k)
            if (calls[k].size() == 5) {
                st.rollCall[k] = true;
                st.rollCallTime[k] = calls[k];
            }
    }
    // The earliest period present is seeded with the first lesson, which gives the loop below an
    // end to measure gaps from.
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
    // The tests run in this order on ends that change as they go. With a limit of 30 minutes, a
    // morning ending at 10:00 grows to 12:00 on a lesson from 10:10 to 12:00, and the afternoon
    // test then measures from 12:00.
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
    // Equality counts here but not when a period is extended. With a limit of 60 minutes, a
    // morning ending at 12:00 and an afternoon starting at 13:00 are separate periods, yet
    // contiguous.
    const auto within = [&limit](const QString& a, const QString& b) {
        return TimeCalc(a, QStringLiteral("-"), b).compare(limit) <= 0;
    };
    st.contiguous[0] = present[0] && present[1] && within(st.start[1], st.end[0]);
    st.contiguous[1] = present[1] && present[2] && within(st.start[2], st.end[1]);
    // The four bounds are the two sides of the noon gap, then the two sides of the evening gap, in
    // plain time form.
    st.breakBound[0] = ToPlainTime(st.end[0]);
    st.breakBound[1] = ToPlainTime(st.start[1]);
    st.breakBound[2] = ToPlainTime(st.end[1]);
    st.breakBound[3] = ToPlainTime(st.start[2]);
    SetLimits(st);
}

// Narrows the windows from the whole day to the lesson in st.lessonCode, replacing what DayWindows
// stored. A class without lessons takes its windows from its own start and end times.
void LessonWindows(ReportState& st)
{
    for (int p = 0; p < 3; ++p)
        st.start[p] = st.end[p] = QString();
    const QString sign = st.data.facts.signType;
    // Characters 0, 2 and 4 of the sign type switch on morning, afternoon and evening. "100010"
    // gives the morning and the evening the same class times.
    for (int p = 0; p < 3; ++p)
        if (sign.mid(p * 2, 1) == QLatin1String("1")) {
            st.start[p] = st.data.facts.timeStart.left(5);
            st.end[p] = st.data.facts.timeEnd.left(5);
        }
    SetLimits(st);
    if (st.data.lessons.isEmpty()) return;

    for (int p = 0; p < 3; ++p)
        st.start[p] = st.end[p] = QString();
    const QString mask = get_IOtypeTimeString(st.data.classKey, st.gregorianDate, st.lessonCode).DayIOtype;
    QList<Lesson> rows;
    for (const Lesson& l : st.dayLessons)
        if (l.code() == st.lessonCode) rows << l;
    // If no lesson of the day has this code, value(0) yields a default Lesson instead of failing.
    const Lesson one = rows.value(0);
    const QString& s = one.timeStart;
    const QString& e = one.timeEnd;
    st.start[0] = s;
    st.end[0] = e;
    // A lesson across the noon break is split around it: 08:00 to 17:00 with a break from 12:00 to
    // 13:00 becomes 08:00 to 12:00 and 13:00 to 17:00.
    if (mask.startsWith(QLatin1String("1111")) && lt(s, one.noonRS) && gt(e, one.noonRE)) {
        st.end[0] = one.noonRS;
        st.start[1] = one.noonRE;
        st.end[1] = e;
    }
    // These flags choose which period the loop below may extend; they do not clear times already
    // stored in the others.
    bool active[3] = {true, false, false};
    if (mask.startsWith(QLatin1String("00")) && mask.mid(2, 2) == QLatin1String("11")) {
        active[0] = false;
        active[1] = true;
        st.start[1] = s;
        st.end[1] = e;
        // The same split at the night break: 14:00 to 21:00 with a break from 17:30 to 18:30
        // becomes 14:00 to 17:30 and 18:30 to 21:00.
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
            // The first row normally starts before the end it supplied itself, so it is passed
            // over and the later rows with the same code do the extending.
            if (!active[p] || !ge(l.timeStart, st.end[p])) continue;
            const QString g = TimeCalc(l.timeStart, QStringLiteral("-"), st.end[p]);
            if (lt(g, limit)) {
                // With a limit of 30 minutes, a row starting 10 minutes after the period's end
                // moves that end to its own.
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
    SetLimits(st);
}

// The limits are derived from the starts and ends, so this must run again after those change.
void SetLimits(ReportState& st)
{
    for (int p = 0; p < 3; ++p) {
        st.lateLimit[p] = LateLimit(st.start[p], st.settings.tolerance);
        st.earlyLimit[p] = EarlyLimit(st.end[p], st.settings.tolerance);
    }
}
} // namespace reports
