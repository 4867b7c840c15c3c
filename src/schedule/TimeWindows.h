#pragma once
#include <QList>
#include <QString>
#include <functional>

// The check-in time windows of one class on one date, computed from the day's lessons.
struct DayWindows {
    QString DayTimeString = QString(24, QLatin1Char('0')); // six "HHMM" period bounds
    QString DayIOtype = QStringLiteral("000000");          // allowed IO types "0".."5"
    QString DayRollCallString;                             // roll-call times, "HHMM" each
    int DayIOtypeOffset = 0;                               // 0, 2 or 4 time slots
};

// The fields of one lesson that the windows are made from ("HH:MM" texts as stored).
struct LessonTimes {
    QString TimeStart, TimeEnd;
    QString noonRS, noonRE, nightRS, nightRE;
    QString R1, R2, R3;
};

// The fields of the class row used by the one-day fallback.
struct ClassTimes {
    bool found = false;
    QString DateStart, DateEnd, TimeStart, TimeEnd, SignType;
};

inline QString DefaultClassPeriods()
{
    return QStringLiteral("093012001330173018302130");
}

QString restTimeString(const QString& a1, const QString& a2, const QString& a3, const QString& a4,
                       const QString& timeString);
QString get_IOtype(const QString& vTimeSection, const QString& ioType);
QString get_TimeString(const QString& vTimeSection, const QString& dayTimeString, const QString& vTimeStart,
                       const QString& vTimeEnd, const QString& classPeriods);
// The time section ("1".."6") of a lesson from S to E ("HHMM") under the periods T; `previous`
// when no rule holds.
QString ClassifyLesson(const QString& s, const QString& e, const QString& periods, const QString& previous);

// The computation itself, on lessons ordered by start; the class row (read only when needed)
// serves the one-day fallback.
DayWindows ComputeDayWindows(const QList<LessonTimes>& lessons, const std::function<ClassTimes()>& classRow,
                             const QString& periods);

// Reads the lessons of class key vIndex on vDate ("YYYY/MM/DD"), only the lesson vCNO4 (subject
// code followed by start "HH:MM") when it is not blank, and the normal class periods of the
// settings file. Database errors reach the caller as DbError.
DayWindows get_IOtypeTimeString(const QString& vIndex, const QString& vDate, const QString& vCNO4);
