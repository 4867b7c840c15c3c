/*
 * Turns typed text into the stored form of a field type, or into the message that refuses it.
 * ReadFieldValue trims the text, prepares the refusal and then runs the one check its type calls
 * for, with the small helpers doing the pattern work. A refused result carries the text exactly as
 * typed, so callers must go by the refusal being empty, not by the value. FieldRefusal puts a
 * field's caption before such a message.
 */
#include "FieldTypes.h"

#include "DateText.h"

#include <QDate>
#include <QRegularExpression>

namespace
{
// Compares with ASCII '0' to '9', because QChar::isDigit would also accept the digits of other
// scripts. An empty text does not count as digits.
bool allDigits(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9') return false;
    return !s.isEmpty();
}

// An empty text passes; ReadFieldValue has returned before it could get here with one.
bool lettersAndDigits(const QString& s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) return false;
    }
    return true;
}

// Hours, minutes and seconds of "HH:MM[:SS]" or of ASCII digits only ("HHMM", "HHMMSS"); false
// when the text is neither or is no time of a day.
bool clockParts(const QString& t, bool seconds, int* h, int* m, int* s)
{
    // The hour may have one digit, minutes and seconds need two: "9:05" matches, "9:5" does not.
    // This form is taken whatever `seconds` says; the flag only sets how many bare digits are
    // expected.
    static const QRegularExpression colon(QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?$"));
    *s = 0;
    if (const auto match = colon.match(t); match.hasMatch()) {
        *h = match.captured(1).toInt();
        *m = match.captured(2).toInt();
        *s = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    } else if (allDigits(t) && t.size() == (seconds ? 6 : 4)) {
        *h = t.left(2).toInt();
        *m = t.mid(2, 2).toInt();
        if (seconds) *s = t.mid(4, 2).toInt();
    } else {
        return false;
    }
    // The forms above check digits, not ranges: "2460" gets this far and fails on hour 24.
    return *h < 24 && *m < 60 && *s < 60;
}

QString two(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

bool hours(const QString& t)
{
    // "1.5" and "1234" match; "1.25", ".5" and "3." do not.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,4}(\\.[0-9])?$"));
    return form.match(t).hasMatch();
}
} // namespace

QString FieldTypeMessage(FieldType type, int width)
{
    const QString most = width > 0 ? QStringLiteral("，最多 %1 個字").arg(width) : QString();
    switch (type) {
    case FieldType::Text:
        return QStringLiteral("文字過長") + most;
    case FieldType::Time:
        return QStringLiteral("時間格式有誤，請輸入 時:分 或 時分 4 碼，例如 16:25 或 1625");
    case FieldType::TimeWithSeconds:
        return QStringLiteral("時間格式有誤，請輸入 時分秒 6 碼，例如 162500");
    case FieldType::RocDate:
        return QStringLiteral("日期格式有誤，請輸入民國年月日 7 碼，例如 1130525");
    case FieldType::Date:
        return QStringLiteral("請輸入正確日期，格式為 年/月/日，例如 2024/05/25");
    case FieldType::Integer:
        return QStringLiteral("請輸入整數，例如 3");
    case FieldType::Hours:
        return QStringLiteral("時數格式有誤，請輸入數字，例如 3 或 1.5");
    case FieldType::Identity:
    case FieldType::Code:
        return QStringLiteral("請輸入英文字母或數字") + most;
    }
    return {};
}

FieldValue ReadFieldValue(FieldType type, const QString& typed, int width)
{
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {};
    const FieldValue refused{typed, FieldTypeMessage(type, width)};
    int h = 0, m = 0, s = 0;
    switch (type) {
    case FieldType::Text:
        return width > 0 && t.size() > width ? refused : FieldValue{t, {}};
    case FieldType::Time: {
        // Seconds typed (or stored by an earlier edition) are kept.
        if (!clockParts(t, false, &h, &m, &s)) return refused;
        // "16:25:00" keeps its seconds, while "1625" becomes "16:25".
        const bool withSeconds = t.count(QLatin1Char(':')) == 2;
        return {two(h) + QLatin1Char(':') + two(m) + (withSeconds ? QLatin1Char(':') + two(s) : QString()),
                {}};
    }
    case FieldType::TimeWithSeconds:
        return clockParts(t, true, &h, &m, &s) ? FieldValue{two(h) + two(m) + two(s), {}} : refused;
    case FieldType::RocDate: {
        if (t.size() != 7 || !allDigits(t) || t.left(3).toInt() == 0) return refused;
        // "1130525" gives 113 + 1911 = 2024, month 5, day 25. QDate then rejects days the month
        // does not have, such as "1130230".
        const QDate d(t.left(3).toInt() + 1911, t.mid(3, 2).toInt(), t.mid(5, 2).toInt());
        return d.isValid() ? FieldValue{t, {}} : refused;
    }
    case FieldType::Date:
        return DateTextMessage(t).isEmpty() ? FieldValue{t, {}} : refused;
    case FieldType::Integer: {
        bool ok = false;
        const int n = t.toInt(&ok);
        // Written back from the number, so "007" is stored as "7"; a number beyond int fails the
        // conversion and is refused.
        return ok ? FieldValue{QString::number(n), {}} : refused;
    }
    case FieldType::Hours:
        return hours(t) ? FieldValue{t, {}} : refused;
    case FieldType::Identity:
    case FieldType::Code:
        return lettersAndDigits(t) && (width <= 0 || t.size() <= width) ? FieldValue{t, {}} : refused;
    }
    return refused;
}

QString FieldRefusal(const QString& field, const QString& refusal)
{
    // A caption that ends in a colon of its own takes no second one.
    const QString caption = field.trimmed();
    const bool colon = caption.endsWith(QStringLiteral("：")) || caption.endsWith(QLatin1Char(':'));
    return (colon ? caption.chopped(1) : caption) + QStringLiteral("：") + refusal;
}
