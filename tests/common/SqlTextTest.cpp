/*
 * Checks the path from what a user types in a filter box to an SQL condition with its values held
 * apart as parameters. ConditionText turns one text into a condition by the column's type;
 * BuildWhereFromFilters joins several boxes to a base query, and its field names use the colon and
 * arrow forms that the small text helpers take apart. The SQL text and the parameter list are
 * compared separately, because their orders must agree for the query to mean what was typed. Grid
 * sorting is checked on its own, from the present sort and a column name to the next sort.
 */
#include "TestSupport.h"
#include "common/DateText.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"

#include <gtest/gtest.h>

namespace
{
const SqlDialect& lite = SqlDialect::sqlite();

TEST(ConditionText, RulesInOrder)
{
    TestProgram p(false);
    // A leading comparison sign is cut off and the rest is bound: ">=1130105" gives "F >= ?" with
    // "1130105". Without a sign, a string or a date is searched by its beginning, so "A12" binds
    // "A12%", while a number or a boolean is compared for equality.
    struct Case {
        const char* value;
        const char* type;
        const char* text;
        // Compared with their types: a numeric column must bind 12.0, not the text "12".
        QVariantList params;
    } cases[] = {
        {"A12", "string", "F LIKE ?", {QStringLiteral("A12%")}},
        {"=A123456789", "string", "F = ?", {QStringLiteral("A123456789")}},
        {">=1130105", "string", "F >= ?", {QStringLiteral("1130105")}},
        {"<>9", "string", "F <> ?", {QStringLiteral("9")}},
        {"< 5", "string", "F < ?", {QStringLiteral("5")}},
        {"is not null", "string", "F IS NULL ", {}},
        {"IS NULL", "string", "F IS NULL ", {}},
        {">=2024/1/5", "Date", "F >= ?", {QStringLiteral("2024/01/05")}},
        {"2024/01", "Date", "F LIKE ?", {QStringLiteral("2024/01%")}},
        {"12", "numeric", "F = ?", {12.0}},
        {">3.5", "Numeric", "F > ?", {3.5}},
        {"True", "Boolean", "F = ?", {true}},
        {"0 or 9", "string", "(F LIKE ? OR F LIKE ?)", {QStringLiteral("0%"), QStringLiteral("9%")}},
        {"=0 OR =1", "string", "(F = ? OR F = ?)", {QStringLiteral("0"), QStringLiteral("1")}},
        // Texts whose upper case is longer than they are: split where their own " or " stands.
        {"ﬁsh or 王", "string", "(F LIKE ? OR F LIKE ?)", {QStringLiteral("ﬁsh%"), QStringLiteral("王%")}},
        {"Straße or Weg",
         "string",
         "(F LIKE ? OR F LIKE ?)",
         {QStringLiteral("Straße%"), QStringLiteral("Weg%")}},
        {"in (0, 1 ,9)",
         "string",
         "F IN (?, ?, ?)",
         {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("9")}},
    };
    for (const Case& c : cases) {
        const SqlText t =
            ConditionText(QStringLiteral("F"), QString::fromUtf8(c.value), QString::fromUtf8(c.type), lite);
        EXPECT_EQ(t.text, QString::fromUtf8(c.text)) << c.value;
        EXPECT_EQ(t.params, c.params) << c.value;
    }
    // A text that does not fit the column's type throws instead of yielding a condition that would
    // match nothing.
    EXPECT_THROW(ConditionText(QStringLiteral("F"), QStringLiteral("abc"), QStringLiteral("numeric"), lite),
                 ConvertError);
    // The sign is taken off before the date is read, so month 13 is still found out.
    EXPECT_THROW(
        ConditionText(QStringLiteral("F"), QStringLiteral(">=2024/13/01"), QStringLiteral("Date"), lite),
        ConvertError);
    // PostgreSQL compares LIKE without regard to case, as the embedded engine does.
    EXPECT_EQ(ConditionText(QStringLiteral("F"), QStringLiteral("a"), QStringLiteral("string"),
                            SqlDialect::postgres())
                  .text,
              QStringLiteral("F ILIKE ?"));
}

TEST(BuildWhere, FilterBoxesBecomeConditionsWithParameters)
{
    TestProgram p(false);
    const QString base = QStringLiteral("select * from PSIO");
    // Empty and blank boxes add nothing, not even the word "where".
    EXPECT_EQ(BuildWhereFromFilters({{QString(), QStringLiteral("INDEX_KEY")},
                                     {QStringLiteral("  "), QStringLiteral("IODATE")}},
                                    base, QString(), QString(), lite)
                  .text,
              base);

    // The boxes show the forms a field name can take: a type before a colon, a column of another
    // table after an arrow, and two columns parted by "|". The third member cuts a choice such as
    // "9:點名" down to its code, "9".
    const QList<FilterBox> boxes{
        {QStringLiteral("ABC"), QStringLiteral("INDEX_KEY")},
        {QStringLiteral(">=2024/01/05"), QStringLiteral("Date:DateStart")},
        {QStringLiteral("9:點名"), QStringLiteral("IOTYPE"), true},
        {QStringLiteral("王"), QStringLiteral("Booking->NAME")},
        {QStringLiteral("09"), QStringLiteral("Tel|Mobile")},
        {QStringLiteral("12"), QStringLiteral("rid2")},
    };
    const SqlText t = BuildWhereFromFilters(boxes, base, QStringLiteral("select ID from Booking"),
                                            QStringLiteral("IDNO"), lite);
    EXPECT_EQ(t.text,
              QStringLiteral("select * from PSIO where INDEX_KEY LIKE ? and DateStart >= ? and IOTYPE LIKE ?"
                             " and  ( Tel LIKE ? Or Mobile LIKE ? )  and  CAST ( rid2 AS REAL)  = ?"
                             " and IDNO in ( select ID from Booking where NAME LIKE ?) "));
    // Parameters follow the question marks, not the boxes: the Booking box is fourth, but its
    // condition goes into the closing subquery, so "王%" comes last. "09%" is bound twice, once for
    // Tel and once for Mobile.
    EXPECT_EQ(t.params,
              (QVariantList{QStringLiteral("ABC%"), QStringLiteral("2024/01/05"), QStringLiteral("9%"),
                            QStringLiteral("09%"), QStringLiteral("09%"), 12.0, QStringLiteral("王%")}));
}

TEST(TextParts, ColonsAndArrows)
{
    EXPECT_EQ(TextBeforeColon(QStringLiteral(" 2 : 午到")), QStringLiteral("2"));
    EXPECT_EQ(TextBeforeColon(QStringLiteral(" 午到 ")), QStringLiteral("午到"));
    EXPECT_EQ(TextAfterColon(QStringLiteral("Date: IODATE")), QStringLiteral("IODATE"));
    EXPECT_EQ(TextAfterColon(QStringLiteral(" IODATE ")), QStringLiteral("IODATE"));
    EXPECT_EQ(TextAfterArrow(QStringLiteral("Booking-> NAME")), QStringLiteral("NAME"));
    // Blanks are trimmed after an arrow, but a text without one comes back untouched, unlike the
    // colon helpers, which trim either way.
    EXPECT_EQ(TextAfterArrow(QStringLiteral(" NAME")), QStringLiteral(" NAME"));
    // Forty characters after the arrow come back as thirty.
    EXPECT_EQ(TextAfterArrow(QStringLiteral("T->") + QString(40, QLatin1Char('x'))).size(), 30);
}

TEST(GridSort, AlternatesAndSkipsCalculatedColumns)
{
    EXPECT_EQ(NextGridSort(QString(), QStringLiteral("NAME")), QStringLiteral("NAME"));
    // The same column again turns the order round; another column starts ascending, whatever the
    // order was before.
    EXPECT_EQ(NextGridSort(QStringLiteral("NAME"), QStringLiteral("NAME")), QStringLiteral("NAME DESC"));
    EXPECT_EQ(NextGridSort(QStringLiteral("NAME DESC"), QStringLiteral("NAME")), QStringLiteral("NAME"));
    EXPECT_EQ(NextGridSort(QStringLiteral("NAME"), QStringLiteral("IDNO")), QStringLiteral("IDNO"));
    EXPECT_EQ(NextGridSort(QString(), QStringLiteral("CalIoTime")), QString());
    EXPECT_EQ(NextGridSort(QString(), QStringLiteral("NameLookup")), QString());
    EXPECT_EQ(NextGridSort(QString(), QString()), QString());
}
} // namespace
