// The filter boxes of the search screens as conditions, and the grids' sort.
#include "Sql.h"

#include "AppState.h"
#include "DateText.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "SqlDialect.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// Cuts at the first colon. With none the whole text comes back, here and from TextAfterColon
// alike, so a hint without a colon serves as both kind and column.
QString TextBeforeColon(const QString& text)
{
    const int at = text.indexOf(QLatin1Char(':'));
    return (at < 0 ? text : text.left(at)).trimmed();
}

QString TextAfterColon(const QString& text)
{
    const int at = text.indexOf(QLatin1Char(':'));
    return (at < 0 ? text : text.mid(at + 1)).trimmed();
}

// "a -> b" gives "b", trimmed and cut to 30 characters; text without an arrow comes back
// untouched.
QString TextAfterArrow(const QString& text)
{
    const int at = text.indexOf(QLatin1String("->"));
    return at < 0 ? text : text.mid(at + 2).trimmed().left(30);
}

namespace
{
// Throws ConvertError unless the whole trimmed text is a number; empty text throws too.
QVariant asNumber(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok) throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return d;
}

// Builds the condition for one value. The operator put into the SQL comes from the fixed lists
// below and the typed operand travels in params; field goes into the text as given.
SqlText singleCondition(const QString& field, const QString& value, const QString& type,
                        const SqlDialect& dialect)
{
    const QString v = value.trimmed();
    QString op;
    // The two-character operators are tried first: ">=5" also starts with ">", which would leave
    // "=5" as the operand.
    for (const char* o : {">=", "<=", "<>"})
        if (v.startsWith(QLatin1String(o))) op = QLatin1String(o);
    if (op.isEmpty())
        for (const char* o : {"=", ">", "<"})
            if (v.startsWith(QLatin1String(o))) op = QLatin1String(o);
    const QString operand = v.mid(op.size(), 99).trimmed();
    const bool numeric = type.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0;

    if (numeric) {
        // A bare number means equality, not the prefix match that text gets.
        if (op.isEmpty()) return {field + QStringLiteral(" = ?"), {asNumber(v)}};
        return {field + QLatin1Char(' ') + op + QStringLiteral(" ?"), {asNumber(operand)}};
    }
    if (type == QLatin1String("Boolean")) {
        bool ok = false;
        const bool b = TextToBool(v, &ok);
        if (!ok) throw ConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(v));
        return {field + QStringLiteral(" = ?"), {b}};
    }
    if (v.left(2).compare(QLatin1String("IS"), Qt::CaseInsensitive) == 0)
        return {field + QStringLiteral(" IS NULL "), {}};
    if (!op.isEmpty()) {
        // Dates are stored as "YYYY/MM/DD" text; the operand is checked and written that way.
        const QVariant p = type == QLatin1String("Date")
                               ? QVariant(FormatDateText(QString(), ParseProcessDate(operand)))
                               : QVariant(operand);
        return {field + QLatin1Char(' ') + op + QStringLiteral(" ?"), {p}};
    }
    // With no operator the value is a prefix: "2024/05" is bound as "2024/05%" and finds the
    // stored dates of that month.
    return {field + dialect.like() + QStringLiteral("?"), {v + QLatin1Char('%')}};
}
} // namespace

// Tries OR first, then a bracketed IN list, and leaves the rest to singleCondition. Marks and
// params grow in the same order, which positional binding relies on.
SqlText ConditionText(const QString& field, const QString& value, const QString& type,
                      const SqlDialect& dialect)
{
    const QString v = value.trimmed();
    // " OR " found in the text itself, whatever its case: upper-casing may change a text's length
    // ("ﬁ", "ß"), and the positions must be the text's own. One pass over the text.
    const QLatin1String orWord(" OR ");
    if (v.contains(orWord, Qt::CaseInsensitive)) {
        QStringList parts;
        QVariantList params;
        qsizetype from = 0;
        while (true) {
            // For "A or B", at is 1 and from becomes 5, giving "A" and then "B"; on the last piece
            // at is -1, and a length of -1 takes the rest.
            const qsizetype at = v.indexOf(orWord, from, Qt::CaseInsensitive);
            const SqlText one = singleCondition(field, v.mid(from, at < 0 ? -1 : at - from), type, dialect);
            parts << one.text;
            params += one.params;
            if (at < 0) break;
            from = at + orWord.size();
        }
        // The brackets hold the ORs together when BuildWhereFromFilters joins conditions with
        // "and", which binds tighter.
        return {QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(")"), params};
    }
    const int open = v.indexOf(QLatin1Char('('));
    const int close = v.lastIndexOf(QLatin1Char(')'));
    if (v.contains(QLatin1String("IN"), Qt::CaseInsensitive) && open >= 0 && close > open) {
        QStringList marks;
        QVariantList params;
        // "IN (A, B)" has open 3 and close 8, so "A, B" is split into two trimmed items and gives
        // " IN (?, ?)".
        for (const QString& item : v.mid(open + 1, close - open - 1).split(QLatin1Char(','))) {
            marks << QStringLiteral("?");
            params << item.trimmed();
        }
        return {field + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                params};
    }
    return singleCondition(field, v, type, dialect);
}

// For "x|y" and "ab", SQLite gets " ( x LIKE ? Or y LIKE ? ) " with "ab%" bound once per column.
// Fields without a | give an empty SqlText.
SqlText AnyFieldLike(const QString& fields, const QString& value, const SqlDialect& dialect)
{
    if (!fields.contains(QLatin1Char('|'))) return {};
    QStringList parts;
    QVariantList params;
    for (const QString& f : fields.split(QLatin1Char('|'))) {
        parts << f.trimmed() + dialect.like() + QStringLiteral("?");
        params << value.trimmed() + QLatin1Char('%');
    }
    return {QStringLiteral(" ( ") + parts.join(QStringLiteral(" Or ")) + QStringLiteral(" ) "), params};
}

namespace
{
// True for text that lower-casing leaves unchanged, so digits and punctuation pass as well as
// small letters.
bool isAllLowerLatin(const QString& s)
{
    if (s.isEmpty() || s.at(0).unicode() >= 0x2E80) // a Chinese first character
        return false;
    return s == s.toLower();
}
} // namespace

// Appends one condition per filled box to base, which must not have a where of its own because the
// first condition adds it. A combo's value is the part of its text before the colon, and its whole
// hint is the target; other boxes take the target from after the hint's colon.
SqlText BuildWhereFromFilters(const QList<FilterBox>& boxes, const QString& base, const QString& subBase,
                              const QString& subField, const SqlDialect& dialect)
{
    SqlText main{base, {}};
    SqlText sub;
    bool firstMain = true;
    bool firstSub = true;
    auto sep = [](bool& first) {
        const QString s = first ? QStringLiteral(" where ") : QStringLiteral(" and ");
        first = false;
        return s;
    };
    for (const FilterBox& box : boxes) {
        const QString value = box.isCombo ? TextBeforeColon(box.text) : box.text;
        const QString target = box.isCombo ? box.hint : TextAfterColon(box.hint);
        if (value.trimmed().isEmpty()) continue;
        QString type = QStringLiteral("string");
        if (isAllLowerLatin(target)) type = QStringLiteral("numeric");
        const QString kind = TextBeforeColon(box.hint);
        // A kind in the hint overrides the guess from the column's case. "Stringc" keeps an
        // all-lower-case column as text. Only the guessed "numeric" is wrapped by numericValue
        // below; "Numeric" compares the column as it stands, and singleCondition accepts both
        // spellings.
        if (kind == QLatin1String("Date"))
            type = QStringLiteral("Date");
        else if (kind == QLatin1String("Numeric"))
            type = QStringLiteral("Numeric");
        else if (kind == QLatin1String("Stringc"))
            type = QStringLiteral("string");
        QString field = TextAfterArrow(target);
        if (type == QLatin1String("numeric")) field = dialect.numericValue(field);

        if (target.contains(QLatin1String("->"))) {
            sub.text += sep(firstSub) + field + dialect.like() + QStringLiteral("?");
            sub.params << value.trimmed() + QLatin1Char('%');
        } else if (target.contains(QLatin1Char('|'))) {
            const SqlText any = AnyFieldLike(target, value, dialect);
            main.text += sep(firstMain) + any.text;
            main.params += any.params;
        } else {
            const SqlText c = ConditionText(field, value, type, dialect);
            main.text += sep(firstMain) + c.text;
            main.params += c.params;
        }
    }
    // The subquery is added last and its params after main's, so the values match the order of the
    // ? marks. The arrow boxes share one subquery, so a single row of it must meet all their
    // conditions.
    if (!sub.text.isEmpty()) {
        main.text +=
            sep(firstMain) + subField + QStringLiteral(" in ( ") + subBase + sub.text + QStringLiteral(") ");
        main.params += sub.params;
    }
    return main;
}

// Repeated calls alternate: "Name", then "Name DESC", then "Name" again, since "Name DESC" no
// longer equals the field. An empty result means no sort.
QString NextGridSort(const QString& current, const QString& field)
{
    if (field.isEmpty() || field.contains(QLatin1String("LOOKUP"), Qt::CaseInsensitive) ||
        field.startsWith(QLatin1String("CAL"), Qt::CaseInsensitive))
        return {};
    return current == field ? field + QStringLiteral(" DESC") : field;
}
