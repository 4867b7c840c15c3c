/*
 * Converts between texts and numbers, dates and times of day, with years counted either in
 * Gregorian form or in ROC form (Gregorian year minus 1911). The date parsers cut a text at the
 * fixed positions of its format, join the pieces with "/" and hand them to ParseProcessDateTime,
 * which checks them and throws ConvertError. Wrappers further down turn that exception into an
 * empty text, an invalid date or today. Formatting goes the other way through FormatDateText.
 * Results depend on Today() for two-digit years and for the fallback date, and SafeStrToInt
 * reports bad numbers through appState().dialogs.
 */
#include "DateText.h"
#include "FieldTypes.h"

#include "AppState.h"
#include "Clock.h"
#include "Dialogs.h"
#include <algorithm>

#include <QStringList>

namespace
{
// Positions count from 1, so they can be read off a format: in "YYYY/MM/DD" the month is mid1(t,
// 6, 2). A range past the end gives a shorter or empty piece instead of failing, so a text that is
// too short is only caught when the piece is converted.
QString mid1(const QString& s, int from1, int count)
{
    return s.mid(from1 - 1, count);
}

// Widths up to 18 fit a qint64; 19 would overflow.
qint64 power10(int width)
{
    qint64 p = 1;
    for (int i = 0; i < width; ++i)
        p *= 10;
    return p;
}

// Stricter than toInt, which also takes a sign and surrounding blanks. The empty text fails too,
// so "2024//05" is refused as a date.
bool allDigits(const QString& s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString invalidDate(const QString& text)
{
    return QStringLiteral("'%1' is not a valid date").arg(text);
}
} // namespace

// Adds the value to a power of ten and cuts off the leading 1: 7 at width 3 becomes 1007, then
// "007". For a negative value the sign takes one place of the width: -5 becomes -1005, then "-05".
// The value must fit the width, as 100 at width 2 gives "00".
QString PadNumber(qint64 value, int width)
{
    if (value >= 0) return QString::number(power10(width) + value).mid(1, width);
    return QLatin1Char('-') + QString::number(value - power10(width)).mid(3, width);
}

// Blank text throws here, while SafeStrToInt takes it as 0. The message quotes the text as it was
// given, before trimming.
int StrToInt(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (!ok) throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

namespace
{
// Blank and unreadable text both give 0; the caller can't tell them from a real "0" by the result.
template <typename T> T safeConvert(const QString& text)
{
    if (text.trimmed().isEmpty()) return 0;
    bool ok = false;
    // The int case must go through toInt: "3000000000" then fails and is reported, where a 64-bit
    // read cut down to int would silently give another number.
    const T v =
        std::is_same_v<T, int> ? T(text.trimmed().toInt(&ok, 10)) : T(text.trimmed().toLongLong(&ok, 10));
    if (ok) return v;
    // Without a dialogs object the conversion still gives 0, just with no message.
    if (appState().dialogs)
        appState().dialogs->message(QStringLiteral("編號：") + QLatin1Char(':') +
                                    QStringLiteral("EConvertError") + QLatin1Char('\n') +
                                    QStringLiteral("'%1' is not a valid integer value").arg(text));
    return 0;
}
} // namespace

int SafeStrToInt(const QString& text)
{
    return safeConvert<int>(text);
}

qint64 SafeStrToInt64(const QString& text)
{
    return safeConvert<qint64>(text);
}

QString WeekdayName(int n)
{
    // Eight characters: position 8 repeats Sunday, so 1 and 8 both give "日". Numbers outside 1 to
    // 8 give an empty text.
    static const QString names = QStringLiteral("日一二三四五六日");
    if (n < 1 || n > names.size()) return {};
    return names.mid(n - 1, 1);
}

// The format is compared as a whole, ignoring case, and not read token by token. That is why "MM"
// can mean the month in "YYYYMM" and the minutes in "HHMM", and why a new combination needs its
// own line here.
QString FormatDateText(const QString& format, const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    const QString yyyy = PadNumber(d.year(), 4);
    const QString yy = mid1(yyyy, 3, 2);
    // The ROC year in three digits: 2024 gives "113" and 2010 gives "099". A year before 1911
    // comes out with a minus sign.
    const QString yyy = PadNumber(d.year() - 1911, 3);
    const QString mm = PadNumber(d.month(), 2);
    const QString dd = PadNumber(d.day(), 2);
    const QString hh = PadNumber(t.hour(), 2);
    const QString mi = PadNumber(t.minute(), 2);
    const QString ss = PadNumber(t.second(), 2);
    const QString wd = WeekdayName(DayOfWeekSundayFirst(d));
    const QString f = format.toUpper();
    const QString s = QStringLiteral("/");

    if (f == QLatin1String("YYYY/MM")) return yyyy + s + mm;
    if (f == QLatin1String("YYYYMM")) return yyyy + mm;
    if (f == QLatin1String("YYYYMMDD")) return yyyy + mm + dd;
    if (f == QStringLiteral("2西元年月日")) return yy + mm + dd;
    if (f == QLatin1String("YYYY-MM-DD")) return yyyy + '-' + mm + '-' + dd;
    if (f == QLatin1String("YYYY.MM.DD")) return yyyy + '.' + mm + '.' + dd;
    if (f == QLatin1String("YYYY")) return yyyy;
    if (f == QLatin1String("YYY")) return yyy;
    if (f == QLatin1String("YYY/MM")) return yyy + s + mm;
    if (f == QLatin1String("YYYMM")) return yyy + mm;
    if (f == QLatin1String("YYYMMDD")) return yyy + mm + dd;
    // The same ROC year padded to four digits, so 2024 starts with "0113".
    if (f == QStringLiteral("4民國年月日")) return PadNumber(d.year() - 1911, 4) + mm + dd;
    if (f == QStringLiteral("民國年月日") || f == QStringLiteral("年月日"))
        return yyy + QStringLiteral("年") + mm + QStringLiteral("月") + dd + QStringLiteral("日");
    if (f == QLatin1String("YYY-MM-DD")) return yyy + '-' + mm + '-' + dd;
    if (f == QLatin1String("YYY/MM/DD")) return yyy + s + mm + s + dd;
    if (f == QLatin1String("MM/DD")) return mm + s + dd;
    if (f == QLatin1String("MM/DD()")) return mm + s + dd + '(' + wd + ')';
    if (f == QLatin1String("MM/DDP()")) return mm + s + dd + '\n' + '(' + wd + ')';
    if (f == QLatin1String("HH:MM")) return hh + ':' + mi;
    if (f == QLatin1String("HHMM")) return hh + mi;
    if (f == QLatin1String("HHMMSS")) return hh + mi + ss;
    if (f == QLatin1String("HH:MM:SS")) return hh + ':' + mi + ':' + ss;
    if (f == QLatin1String("MM/DD HH:MM")) return mm + s + dd + ' ' + hh + ':' + mi;
    if (f == QLatin1String("YYYYMMDDHHMMSSMS"))
        return yyyy + mm + dd + hh + mi + ss + PadNumber(t.second() * 1000 + t.msec(), 2);
    if (f == QLatin1String("YYYYMMDDHHMMSS")) return yyyy + mm + dd + hh + mi + ss;
    if (f == QLatin1String("YYYYMMDDHHMM")) return yyyy + mm + dd + hh + mi;
    if (f == QLatin1String("YYMMDDHHMMSS")) return yy + mm + dd + hh + mi + ss;
    if (f == QLatin1String("YYYMMDDHHMMSS")) return yyy + mm + dd + hh + mi + ss;
    if (f == QLatin1String("YYYY-MM-DD HH:MM:SS"))
        return yyyy + '-' + mm + '-' + dd + ' ' + hh + ':' + mi + ':' + ss;
    if (f == QLatin1String("YYY-MM-DD HH:MM:SS"))
        return yyy + '-' + mm + '-' + dd + ' ' + hh + ':' + mi + ':' + ss;
    if (f == QLatin1String("YYY-MM-DD HH:MM")) return yyy + '-' + mm + '-' + dd + ' ' + hh + ':' + mi;
    // "YYYY/MM/DD", the empty format and each format not listed above end here.
    // FormatProcessDateTime and DateTextMessage rely on this for the empty format.
    return yyyy + s + mm + s + dd;
}

QDateTime ParseProcessDateTime(const QString& text)
{
    const QString t = text.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? t : t.left(blank);
    const QString timePart = blank < 0 ? QString() : t.mid(blank + 1).trimmed();
    const QStringList d = datePart.split(QLatin1Char('/'));
    // The count is tested first, because the tests after it index three parts. Month and day may
    // have one digit, so "2024/1/5" passes.
    if (d.size() != 3 || !allDigits(d[0]) || !allDigits(d[1]) || !allDigits(d[2]) || d[0].size() > 4)
        throw ConvertError(invalidDate(text));
    int year = d[0].toInt();
    if (d[0].size() <= 2) {
        // Two-digit years fall in the 100 years around today, as the platform's parser does.
        const int now = Today().year();
        // With 2024 as the current year, "74" becomes 2074 and stays, while "75" becomes 2075,
        // more than 50 years ahead, and turns into 1975. Years of three or four digits are taken
        // as written.
        year += (now / 100) * 100;
        if (year > now + 50)
            year -= 100;
        else if (year <= now - 50)
            year += 100;
    }
    // QDate does the calendar check: "2023/02/29" gives an invalid date and throws.
    const QDate date(year, d[1].toInt(), d[2].toInt());
    if (!date.isValid()) throw ConvertError(invalidDate(text));
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        const QStringList p = timePart.split(QLatin1Char(':'));
        if (p.size() < 2 || p.size() > 3) throw ConvertError(invalidDate(text));
        for (const QString& part : p)
            if (!allDigits(part)) throw ConvertError(invalidDate(text));
        // Seconds may be left out and count as 0. QTime refuses values out of range, such as hour
        // 24.
        time = QTime(p[0].toInt(), p[1].toInt(), p.size() == 3 ? p[2].toInt() : 0);
        if (!time.isValid()) throw ConvertError(invalidDate(text));
    }
    return QDateTime(date, time);
}

QDate ParseProcessDate(const QString& text)
{
    return ParseProcessDateTime(text).date();
}

QString FormatProcessDateTime(const QDateTime& value)
{
    return FormatDateText(QString(), value) + QLatin1Char(' ') +
           FormatDateText(QStringLiteral("HH:MM:SS"), value);
}

QDateTime ZeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

namespace
{
// The pieces pass through SafeStrToInt, so a piece that is no number shows a message and counts as
// 0; a month or day of 0 then makes ParseProcessDate throw. Adding the base before parsing gives a
// year of four digits ("99" becomes 2010), which keeps the two-digit year rule of
// ParseProcessDateTime out of play.
QDateTime rocDate(const QString& y, const QString& m, const QString& d, int yearBase = 1911)
{
    const QString g = QString::number(SafeStrToInt(y) + yearBase) + QLatin1Char('/') +
                      QString::number(SafeStrToInt(m)) + QLatin1Char('/') + QString::number(SafeStrToInt(d));
    return QDateTime(ParseProcessDate(g), QTime(0, 0));
}

// Takes the year as Gregorian and passes the pieces on untouched: an empty or non-numeric one
// throws ConvertError without a message box.
QDateTime asIs(const QString& y, const QString& m, const QString& d)
{
    return QDateTime(ParseProcessDate(y + QLatin1Char('/') + m + QLatin1Char('/') + d), QTime(0, 0));
}

bool oneOf(const QString& f, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (f == QLatin1String(n)) return true;
    return false;
}
} // namespace

// An empty format means "YYYMMDD" here, but the process date in ParseDateTextOrToday. Text that
// doesn't fit a known format throws; an unknown format gives ZeroDate without the text being read.
QDateTime ParseDateText(const QString& text, const QString& format)
{
    const QString f = format.toUpper();
    const QString& t = text;
    if (f.isEmpty() || f == QLatin1String("YYYMMDD")) {
        // Seven digits exactly, year 1 or later: a spreadsheet that dropped a leading zero ("990105")
        // gives six, and would otherwise be read as another date.
        if (t.size() != 7 || !std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isDigit(); }) ||
            SafeStrToInt(t.left(3)) == 0)
            throw ConvertError(FieldTypeMessage(FieldType::RocDate) + QStringLiteral("：") + t);
        return rocDate(mid1(t, 1, 3), mid1(t, 4, 2), mid1(t, 6, 2));
    }
    // Only the positions count; the separator characters themselves are not compared. Two-digit
    // years are ROC years here: "99-01-05" is 2010/01/05.
    if (oneOf(f, {"YY-MM-DD", "YY.MM.DD", "YY/MM/DD"}))
        return rocDate(mid1(t, 1, 2), mid1(t, 4, 2), mid1(t, 7, 2));
    if (oneOf(f, {"YYY-MM-DD", "YYY.MM.DD", "YYY/MM/DD"}))
        return rocDate(mid1(t, 1, 3), mid1(t, 5, 2), mid1(t, 8, 2));
    if (oneOf(f, {"YYYY/MM/DD", "YYYY-MM-DD", "YYYY.MM.DD"}))
        return asIs(mid1(t, 1, 4), mid1(t, 6, 2), mid1(t, 9, 2));
    if (f == QLatin1String("YYYYMMDD")) return asIs(mid1(t, 1, 4), mid1(t, 5, 2), mid1(t, 7, 2));
    // The "E" stands for no character of the text: "240105" is read as 2024/01/05.
    if (f == QLatin1String("EYYMMDD"))
        return asIs(QStringLiteral("20") + mid1(t, 1, 2), mid1(t, 3, 2), mid1(t, 5, 2));
    return ZeroDate();
}

// Blank text and text that fails to parse both give today, so ConvertError doesn't leave this
// method. An unknown format still gives ZeroDate. Where rocDate is used, a non-numeric piece can
// show its message before today is returned.
QDateTime ParseDateTextOrToday(const QString& text, const QString& format)
{
    const QDateTime todayValue(Today(), QTime(0, 0));
    if (text.trimmed().isEmpty()) return todayValue;
    const QString f = format.toUpper();
    const QString& t = text;
    const QString s = QStringLiteral("/");
    try {
        if (f.isEmpty() || f == QLatin1String("YYYY/MM/DD"))
            return QDateTime(ParseProcessDate(t), QTime(0, 0));
        if (oneOf(f, {"YY-MM-DD", "YY.MM.DD", "YY/MM/DD", "YYY-MM-DD", "YYY.MM.DD", "YYY/MM/DD"}))
            return ParseDateText(t, f);
        if (oneOf(f, {"YYYY-MM-DD", "YYYY.MM.DD"})) return asIs(mid1(t, 1, 4), mid1(t, 6, 2), mid1(t, 9, 2));
        if (oneOf(f, {"MM/DD/YYYY", "MM-DD-YYYY", "MM.DD.YYYY"}))
            return asIs(mid1(t, 7, 4), mid1(t, 1, 2), mid1(t, 4, 2));
        if (f == QLatin1String("YYYMMDD")) return rocDate(mid1(t, 1, 3), mid1(t, 4, 2), mid1(t, 6, 2));
        if (f == QLatin1String("YYMMDD")) return rocDate(mid1(t, 1, 2), mid1(t, 3, 2), mid1(t, 5, 2));
        if (f == QLatin1String("YYYYMMDDHHMMSS") || f == QLatin1String("YYYYMMDDHHMM")) {
            // The format's length decides, 14 with seconds and 12 without: "202401050930" is
            // passed on as "2024/01/05 09:30:00".
            const QString sec = f.size() == 14 ? mid1(t, 13, 2) : QStringLiteral("00");
            return ParseProcessDateTime(mid1(t, 1, 4) + s + mid1(t, 5, 2) + s + mid1(t, 7, 2) +
                                        QLatin1Char(' ') + mid1(t, 9, 2) + QLatin1Char(':') + mid1(t, 11, 2) +
                                        QLatin1Char(':') + sec);
        }
        if (format == QStringLiteral("年月日")) {
            QString g = t;
            g.replace(QStringLiteral("年"), s).replace(QStringLiteral("月"), s);
            // Blanks have to go, since ParseProcessDateTime would take what follows the first one
            // as a time. "2024年 1月 5日" becomes "2024/1/5".
            g.remove(QStringLiteral("日")).remove(QLatin1Char(' '));
            return QDateTime(ParseProcessDate(g), QTime(0, 0));
        }
    } catch (const ConvertError&) {
        return todayValue;
    }
    return ZeroDate();
}

QString TimeToHHMM(const QDateTime& v)
{
    return PadNumber(v.time().hour(), 2) + PadNumber(v.time().minute(), 2);
}

QString TimeToHHMMSS(const QDateTime& v)
{
    return TimeToHHMM(v) + PadNumber(v.time().second(), 2);
}

// The trimmed length selects the form: four characters are "HHMM", five are "HH:MM", and other
// lengths give 0. "0930" and "09:30" both give 570. Letters in those places throw ConvertError.
int MinutesOfTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() == 4) return StrToInt(t.left(2)) * 60 + StrToInt(t.mid(2, 2));
    if (t.size() == 5) return StrToInt(t.left(2)) * 60 + StrToInt(t.mid(3, 2));
    return 0;
}

// Expects "HHMMSS" untrimmed: "013005" gives 5405. A shorter text leaves an empty piece, on which
// StrToInt throws.
int SecondsOfTime(const QString& text)
{
    return StrToInt(mid1(text, 1, 2)) * 3600 + StrToInt(mid1(text, 3, 2)) * 60 + StrToInt(mid1(text, 5, 2));
}

// Hours run on past 24, so 1500 minutes give "25" and "00". They have two places, which holds
// below 6000 minutes.
QString MinutesToTime(int minutes, const QString& separator)
{
    return PadNumber(minutes / 60, 2) + separator + PadNumber(minutes % 60, 2);
}

int MinutesBetween(const QString& a, const QString& b)
{
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty()) return 0;
    const int at = (a.contains(QLatin1Char(':')) && b.contains(QLatin1Char(':'))) ? 4 : 3;
    const int ma = SafeStrToInt(mid1(a, 1, 2)) * 60 + SafeStrToInt(mid1(a, at, 2));
    const int mb = SafeStrToInt(mid1(b, 1, 2)) * 60 + SafeStrToInt(mid1(b, at, 2));
    // The order of the two times doesn't matter, and both are taken as the same day: "2300" and
    // "0100" are 1320 minutes apart, not 120.
    return std::abs(mb - ma);
}

// For "+" and "-" both operands are times; for "*" and "/" the second is a plain count. An unknown
// operator gives zero time. The result has a colon when an operand has one.
QString TimeCalc(const QString& a, const QString& op, const QString& b)
{
    const bool colon = a.contains(QLatin1Char(':')) || b.contains(QLatin1Char(':'));
    const int at = colon ? 4 : 3;
    auto hours = [](const QString& x) { return SafeStrToInt(mid1(x, 1, 2)); };
    auto mins = [at](const QString& x) { return SafeStrToInt(mid1(x, at, 2)); };
    int h = 0;
    int m = 0;
    if (op == QLatin1String("+")) {
        h = hours(a) + hours(b);
        m = mins(a) + mins(b);
        // One carry is enough while both minute parts are below 60: "0950" plus "0020" gives 70
        // minutes, then "1010". Hours are not wrapped at 24.
        if (m >= 60) {
            h += 1;
            m -= 60;
        }
    } else if (op == QLatin1String("-")) {
        // The larger text comes first, so the difference doesn't turn negative. Comparing texts
        // orders times correctly only when both have the same form with leading zeros.
        const bool aFirst = a.compare(b) >= 0;
        const QString& big = aFirst ? a : b;
        const QString& small = aFirst ? b : a;
        h = hours(big) - hours(small);
        m = mins(big) - mins(small);
        // Borrows an hour: "1015" minus "0930" is 1 hour and -15 minutes, then "0045".
        if (m < 0) {
            h -= 1;
            m += 60;
        }
    } else if (op == QLatin1String("/") || op == QLatin1String("*")) {
        const int n = SafeStrToInt(b);
        const int total = hours(a) * 60 + mins(a);
        if (op == QLatin1String("/"))
            m = n == 0 ? 0 : total / n;
        else
            m = total * n;
        // Splits the total minutes again: "0130" times 3 is 270, giving "0430". Division drops the
        // remainder, and a divisor of 0 gives zero.
        if (m > 0) {
            h = m / 60;
            m -= h * 60;
        }
    }
    return PadNumber(h, 2) + (colon ? QStringLiteral(":") : QString()) + PadNumber(m, 2);
}

// Seconds are cut off in both forms: "09:30:15" and "093015" give "09:30". Shorter texts such as
// "930" come back unchanged.
QString ToColonTime(const QString& text)
{
    if (text.trimmed().isEmpty()) return {};
    if (text.size() > 4 && text.at(2) == QLatin1Char(':')) return text.left(5);
    if (text.size() > 3 && !text.contains(QLatin1Char(':'))) return text.left(2) + ':' + text.mid(2, 2);
    return text;
}

QString ToColonSeconds(const QString& text)
{
    if (text.size() < 6 || text.contains(QLatin1Char(':'))) return ToColonTime(text);
    return text.left(2) + QLatin1Char(':') + text.mid(2, 2) + QLatin1Char(':') + text.mid(4, 2);
}

// Length alone decides: the third of five characters is dropped without being looked at.
QString ToPlainTime(const QString& text)
{
    if (text.size() == 5) return text.left(2) + text.mid(3, 2);
    return text;
}

// A plain text comparison, right for dates or times in one zero-padded form. An empty text sorts
// first, so the other one wins here, while EarlierText returns the empty one.
QString LaterText(const QString& a, const QString& b)
{
    return a.compare(b) >= 0 ? a : b;
}

QString EarlierText(const QString& a, const QString& b)
{
    return a.compare(b) <= 0 ? a : b;
}

QString RocToGregorian(const QString& roc)
{
    try {
        const QDateTime d = ParseDateText(roc.trimmed(), QStringLiteral("YYYMMDD"));
        if (!d.isValid() || d == ZeroDate()) return {};
        return FormatDateText(QStringLiteral("YYYY/MM/DD"), d);
    } catch (const ConvertError&) {
        return {};
    }
}

// A time after the date is dropped. Results read back through RocToGregorian from 1912 on; 1911
// gives year "000", which ParseDateText refuses.
QString GregorianToRoc(const QString& gregorian)
{
    try {
        return FormatDateText(QStringLiteral("YYYMMDD"), ParseProcessDate(gregorian.trimmed()));
    } catch (const ConvertError&) {
        return {};
    }
}

QDate ProcessDateOf(const QString& text)
{
    try {
        return ParseProcessDate(text);
    } catch (const ConvertError&) {
        return {};
    }
}

// An end before the start is negative as well, so -1 can also mean one day back.
int DayDifference(const QString& dateStart, const QString& dateEnd)
{
    const QDate s = ProcessDateOf(dateStart);
    const QDate e = ProcessDateOf(dateEnd);
    if (!s.isValid() || !e.isValid()) return -1;
    return static_cast<int>(s.daysTo(e));
}

// Formatting the parsed date and comparing refuses forms the parser accepts: "2024/1/5" comes back
// as "2024/01/05" and so gets the message. An empty result means the text is fine.
QString DateTextMessage(const QString& text)
{
    const QDate d = ProcessDateOf(text);
    if (!d.isValid() || FormatDateText(QString(), d) != text) return QStringLiteral("請輸入正確日期");
    return {};
}
