#pragma once
#include "Errors.h"
#include <QDateTime>
#include <QString>
#include <stdexcept>

// A text that is no valid number or date. Reaches the caller where the routine says so.
class ConvertError : public PresvoError
{
public:
    using PresvoError::PresvoError;
};

QString PadNumber(qint64 value, int width);
// Blank gives 0; text that is no integer shows a message through the dialogs seam and gives 0.
int SafeStrToInt(const QString& text);
// The same for numbers wider than 32 bits (class numbers of eleven digits).
qint64 SafeStrToInt64(const QString& text);
// Strict conversion: throws ConvertError.
int StrToInt(const QString& text);
QString WeekdayName(int dayOfWeek); // 1 = Sunday … 7 = Saturday
inline int DayOfWeekSundayFirst(const QDate& d)
{
    return d.dayOfWeek() % 7 + 1;
}

QString FormatDateText(const QString& format, const QDateTime& value);
inline QString FormatDateText(const QString& format, const QDate& value)
{
    return FormatDateText(format, QDateTime(value, QTime(0, 0)));
}

// The process date format: year, month, day separated by "/", optionally followed by a blank and
// "hh:mm[:ss]". Independent of the machine's locale. Throws ConvertError.
QDateTime ParseProcessDateTime(const QString& text);
QDate ParseProcessDate(const QString& text);
// Short date format followed by a blank and the long time format ("YYYY/MM/dd hh:mm:ss").
QString FormatProcessDateTime(const QDateTime& value);

// The zero date (1899/12/30) stands for "no date", as the platform's date type holds it.
QDateTime ZeroDate();
QDateTime ParseDateText(const QString& text, const QString& format);
QDateTime ParseDateTextOrToday(const QString& text, const QString& format);

QString TimeToHHMM(const QDateTime& value);
QString TimeToHHMMSS(const QDateTime& value);
int MinutesOfTime(const QString& text);
int SecondsOfTime(const QString& text);
QString MinutesToTime(int minutes, const QString& separator);
int MinutesBetween(const QString& a, const QString& b);
QString TimeCalc(const QString& a, const QString& op, const QString& b);
QString ToColonTime(const QString& text);
// A record's time "HHMMSS" as "HH:MM:SS"; a shorter time as ToColonTime gives it.
QString ToColonSeconds(const QString& text);
QString ToPlainTime(const QString& text);
QString LaterText(const QString& a, const QString& b);
QString EarlierText(const QString& a, const QString& b);

// "YYYMMDD" (ROC) as "YYYY/MM/DD", and back; empty for a text that is no date.
QString RocToGregorian(const QString& roc);
QString GregorianToRoc(const QString& gregorian);
// The date of a text in the process date form ("YYYY/MM/DD"); invalid when the text is none.
QDate ProcessDateOf(const QString& text);
// Whole days from start to end ("YYYY/MM/DD"), or a negative value when a date is missing.
int DayDifference(const QString& dateStart, const QString& dateEnd);
// A date as "YYYY/MM/DD" that reads back the same; "請輸入正確日期" otherwise.
QString DateTextMessage(const QString& text);
