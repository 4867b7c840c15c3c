/*
 * Checks the conversions between text and dates, clock times and typed form fields, largely
 * through tables that pair an input with its expected result. Many tests first build a
 * TestProgram, whose dialogs record the messages shown and whose clock decides what today is. Bad
 * input surfaces in several ways that callers must tell apart: a shown message with a zero result,
 * a thrown ConvertError, a fallback value, or a FieldValue that carries a refusal. ROC years lie
 * 1911 behind western ones, so 113 stands for 2024 throughout the tables.
 */
#include "common/DateText.h"
#include "TestSupport.h"
#include "common/FieldTypes.h"

#include <gtest/gtest.h>

namespace
{
// Month, day, hour, minute and second are all single digits, so a format that forgets a leading
// zero gives a visibly different text. The weekday supplies the 五 expected from the "MM/DD()"
// rows.
const QDateTime kFriday(QDate(2024, 1, 5), QTime(9, 7, 3, 250));

TEST(PadNumber, WidthRules)
{
    // Width is exact for numbers that are too long as well: the leading digits are cut, so 123 at
    // width 2 gives "23" and 1000 at width 3 gives "000". A minus sign takes up one place, which
    // is why -5 fills width 2 unpadded and becomes "-05" at width 3.
    struct Case {
        qint64 value;
        int width;
        const char* want;
    } cases[] = {{5, 2, "05"},     {113, 3, "113"}, {113, 4, "0113"}, {123, 2, "23"},
                 {1000, 3, "000"}, {-5, 2, "-5"},   {-5, 3, "-05"},   {0, 2, "00"}};
    for (const Case& c : cases)
        EXPECT_EQ(PadNumber(c.value, c.width), QString::fromUtf8(c.want)) << c.value << " width " << c.width;
}

TEST(SafeStrToInt, BlankIsZeroAndBadTextShowsMessage)
{
    TestProgram p(false);
    EXPECT_EQ(SafeStrToInt(QStringLiteral("  ")), 0);
    EXPECT_EQ(SafeStrToInt(QStringLiteral(" 42 ")), 42);
    EXPECT_EQ(SafeStrToInt(QStringLiteral("-7")), -7);
    // Blank text counts as a plain zero, so nothing may have been shown up to here. The next call
    // also returns 0, and the message is then the one thing that tells bad text from blank.
    EXPECT_TRUE(p.dialogs.shown.empty());
    EXPECT_EQ(SafeStrToInt(QStringLiteral("4x")), 0);
    // An ASSERT, because the next check indexes the first entry and must not run on an empty list.
    ASSERT_EQ(p.dialogs.shown.size(), 1u);
    EXPECT_EQ(p.dialogs.shown[0].text,
              QStringLiteral("編號：:EConvertError\n'4x' is not a valid integer value"));
}

TEST(FormatDateText, EveryFormatOfTheTable)
{
    TestProgram p(false);
    // A format is a name for a whole layout, not a pattern of independent letters: MM is the month
    // in "MM/DD" but the minute in "HH:MM". Three Y give the ROC year and four the western one, in
    // either letter case, while "4民國年月日" pads the ROC year to four digits, 0113.
    struct Case {
        const char* format;
        const char* want;
    } cases[] = {
        {"", "2024/01/05"},
        {"Datetime", "2024/01/05"},
        {"YYYY/MM", "2024/01"},
        {"YYYYMM", "202401"},
        {"YYYYMMDD", "20240105"},
        {"2西元年月日", "240105"},
        {"YYYY-MM-DD", "2024-01-05"},
        {"yyyy/mm/dd", "2024/01/05"},
        {"YYYY.MM.DD", "2024.01.05"},
        {"YYYY", "2024"},
        {"YYY", "113"},
        {"YYY/MM", "113/01"},
        {"YYYMM", "11301"},
        {"yyymmdd", "1130105"},
        {"4民國年月日", "01130105"},
        {"民國年月日", "113年01月05日"},
        {"年月日", "113年01月05日"},
        {"YYY-MM-DD", "113-01-05"},
        {"YYY/MM/DD", "113/01/05"},
        {"MM/DD", "01/05"},
        {"MM/DD()", "01/05(五)"},
        {"MM/DDP()", "01/05\n(五)"},
        {"HH:MM", "09:07"},
        {"HHMM", "0907"},
        {"HHMMSS", "090703"},
        {"HH:MM:SS", "09:07:03"},
        {"MM/DD HH:MM", "01/05 09:07"},
        {"YYYYMMDDHHMMSSMS", "2024010509070335"},
        {"YYYYMMDDHHMMSS", "20240105090703"},
        {"YYYYMMDDHHMM", "202401050907"},
        {"yymmddhhmmss", "240105090703"},
        {"YYYMMDDHHMMSS", "1130105090703"},
        {"YYYY-MM-DD HH:MM:SS", "2024-01-05 09:07:03"},
        {"YYY-MM-DD HH:MM:SS", "113-01-05 09:07:03"},
        {"YYY-MM-DD HH:MM", "113-01-05 09:07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateText(QString::fromUtf8(c.format), kFriday), QString::fromUtf8(c.want))
            << c.format;
    // 2010 - 1911 = 99, a two-digit ROC year, which must be padded to 099 to keep the text at
    // seven digits.
    EXPECT_EQ(FormatDateText(QStringLiteral("yyymmdd"), QDate(2010, 1, 5)), QStringLiteral("0990105"));
}

TEST(ParseDateText, FormatsOfTheTable)
{
    TestProgram p(false);
    // When parsing, YY is a ROC year like YYY, so 99 becomes 99 + 1911 = 2010. The leading E of
    // "EYYMMDD" selects the western century instead, and 24 becomes 2024. FormatDateText differs
    // here: its "yymmddhhmmss" writes the western 24.
    struct Case {
        const char* text;
        const char* format;
        QDate want;
    } cases[] = {
        {"1130105", "", QDate(2024, 1, 5)},
        {"0990105", "YYYMMDD", QDate(2010, 1, 5)},
        {"99/01/05", "YY/MM/DD", QDate(2010, 1, 5)},
        {"99-01-05", "yy-mm-dd", QDate(2010, 1, 5)},
        {"113.01.05", "YYY.MM.DD", QDate(2024, 1, 5)},
        {"2024/01/05", "YYYY/MM/DD", QDate(2024, 1, 5)},
        {"2024-01-05", "YYYY-MM-DD", QDate(2024, 1, 5)},
        {"20240105", "YYYYMMDD", QDate(2024, 1, 5)},
        {"240105", "EYYMMDD", QDate(2024, 1, 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDateText(QString::fromUtf8(c.text), QString::fromUtf8(c.format)).date(), c.want)
            << c.text;
    // A format name not in the table is the zero date, not today.
    EXPECT_EQ(ParseDateText(QStringLiteral("2024/01/05"), QStringLiteral("DD.MM.YYYY")), ZeroDate());
    // The text has the right shape but month 13 and day 40 do not exist. The next line does the
    // same with 30 February of ROC 113, which even a leap year lacks.
    EXPECT_THROW(ParseDateText(QStringLiteral("2024/13/40"), QStringLiteral("YYYY/MM/DD")), ConvertError);
    EXPECT_THROW(ParseDateText(QStringLiteral("1130230"), QStringLiteral("YYYMMDD")), ConvertError);
    // A ROC date is seven digits of a year 1 or later: a spreadsheet's dropped zero is no date.
    for (const char* bad : {"990105", "09901050", "0000105", "113010", "11301O5", " 990105"}) {
        // The message matters as well as the throw, so the exception is caught and read by hand.
        // The samples fail for different reasons: six digits, eight digits, year 000, a letter O
        // among the digits, and a leading space that brings the length to seven.
        try {
            ParseDateText(QString::fromLatin1(bad), QStringLiteral("YYYMMDD"));
            ADD_FAILURE() << bad << " was read as a date";
        } catch (const ConvertError& e) {
            // Compares the beginning only, which leaves the rest of the message free to change.
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("日期格式有誤，請輸入民國年月日 7 碼"))) << bad;
        }
    }
}

TEST(ParseDateTextOrToday, FormatsAndFallbackToToday)
{
    TestProgram p(false);
    // Fixes today, so the fallback rows have a known answer. The clock stands at 08:00 but those
    // rows expect midnight: the fallback is a date without the time of day.
    p.clock.set(QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
    const QDate today(2026, 12, 15);
    // This parser is more lenient than ParseDateText. Blank text and the impossible 2024/13/40
    // give today instead of throwing, and "2024/1/5" passes without leading zeros. An unknown
    // format name such as "Julian" still gives the zero date, so callers can meet either fallback.
    struct Case {
        const char* text;
        const char* format;
        QDateTime want;
    } cases[] = {
        {"", "YYYY/MM/DD", QDateTime(today, QTime(0, 0))},
        {"2024/13/40", "YYYY/MM/DD", QDateTime(today, QTime(0, 0))},
        {"2024/1/5", "", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"2024.01.05", "YYYY.MM.DD", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"01/05/2024", "MM/DD/YYYY", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"1130105", "YYYMMDD", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"990105", "YYMMDD", QDateTime(QDate(2010, 1, 5), QTime(0, 0))},
        {"113/01/05", "YYY/MM/DD", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"20240105090703", "YYYYMMDDHHMMSS", QDateTime(QDate(2024, 1, 5), QTime(9, 7, 3))},
        {"202401050907", "YYYYMMDDHHMM", QDateTime(QDate(2024, 1, 5), QTime(9, 7))},
        {"2024年1月5日", "年月日", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"2024/01/05", "Julian", ZeroDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDateTextOrToday(QString::fromUtf8(c.text), QString::fromUtf8(c.format)), c.want)
            << c.text << " / " << c.format;
}

TEST(ProcessDateFormat, IgnoresTheMachineLocale)
{
    // The default locale belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow. The checks between are EXPECTs, which do not leave the test early
    // and skip that step.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ParseProcessDate(QStringLiteral("2024/01/05")), QDate(2024, 1, 5));
    EXPECT_EQ(FormatProcessDateTime(QDateTime(QDate(2024, 1, 5), QTime(13, 4, 5))),
              QStringLiteral("2024/01/05 13:04:05"));
    QLocale::setDefault(saved);
}

TEST(TimeTexts, MinutesSecondsAndFormats)
{
    TestProgram p(false);
    // 9 * 60 + 30 = 570, with or without the colon.
    EXPECT_EQ(MinutesOfTime(QStringLiteral("0930")), 570);
    EXPECT_EQ(MinutesOfTime(QStringLiteral("09:30")), 570);
    // Three digits are quietly taken as 0, whereas the four characters "9:30" on the next line
    // throw. A caller that wants a missing zero tolerated must pad the hour first.
    EXPECT_EQ(MinutesOfTime(QStringLiteral("093")), 0);
    EXPECT_THROW(MinutesOfTime(QStringLiteral("9:30")), ConvertError);
    // 9 * 3600 + 7 * 60 + 3 = 32823.
    EXPECT_EQ(SecondsOfTime(QStringLiteral("090703")), 32823);
    EXPECT_EQ(MinutesToTime(90, QStringLiteral(":")), QStringLiteral("01:30"));
    EXPECT_EQ(MinutesToTime(0, QStringLiteral(":")), QStringLiteral("00:00"));
    // 1500 minutes are 25 full hours; durations run past 24 and do not wrap into a clock time.
    EXPECT_EQ(MinutesToTime(1500, QStringLiteral(":")), QStringLiteral("25:00"));
    EXPECT_EQ(MinutesBetween(QStringLiteral("0930"), QStringLiteral("1015")), 45);
    // The difference has no sign: 615 and 570 minutes give 45 in either order. A blank side, as on
    // the next line, gives 0 and not the minutes of the other side.
    EXPECT_EQ(MinutesBetween(QStringLiteral("10:15"), QStringLiteral("09:30")), 45);
    EXPECT_EQ(MinutesBetween(QStringLiteral(""), QStringLiteral("09:30")), 0);
    EXPECT_EQ(TimeToHHMM(kFriday), QStringLiteral("0907"));
    EXPECT_EQ(TimeToHHMMSS(kFriday), QStringLiteral("090703"));

    // Seconds are dropped on the way to the colon form, from "09:30:00" and "093000" alike.
    EXPECT_EQ(ToColonTime(QStringLiteral("09:30:00")), QStringLiteral("09:30"));
    EXPECT_EQ(ToColonTime(QStringLiteral("0930")), QStringLiteral("09:30"));
    EXPECT_EQ(ToColonTime(QStringLiteral("093000")), QStringLiteral("09:30"));
    EXPECT_EQ(ToColonTime(QStringLiteral("  ")), QString());
    EXPECT_EQ(ToPlainTime(QStringLiteral("09:30")), QStringLiteral("0930"));
    EXPECT_EQ(ToPlainTime(QStringLiteral("0930")), QStringLiteral("0930"));
    EXPECT_EQ(LaterText(QStringLiteral("09:30"), QStringLiteral("10:00")), QStringLiteral("10:00"));
    EXPECT_EQ(EarlierText(QStringLiteral("09:30"), QStringLiteral("10:00")), QStringLiteral("09:30"));
    // Days count from Sunday as 1, so Friday is 6. QDate::dayOfWeek() starts with Monday as 1 and
    // cannot be passed on unchanged.
    EXPECT_EQ(WeekdayName(1), QStringLiteral("日"));
    EXPECT_EQ(WeekdayName(6), QStringLiteral("五"));
}

TEST(TimeCalc, FourOperatorsWithoutWrapAtMidnight)
{
    TestProgram p(false);
    // The result takes its form from the first operand: a colon there gives a colon in the answer.
    // Subtraction ignores order, so 0930 - 1015 is 0045. For * and / the second operand is a plain
    // number: 0130 * 3 is 90 * 3 = 270 minutes, 0430. 23:30 + 01:00 is 1470 minutes and stays
    // 24:30, while an unknown operator or a division by zero yields zero time.
    struct Case {
        const char* a;
        const char* op;
        const char* b;
        const char* want;
    } cases[] = {
        {"09:30", "+", "00:45", "10:15"}, {"0930", "-", "1015", "0045"}, {"10:15", "-", "09:30", "00:45"},
        {"09:30", "-", "10:15", "00:45"}, {"08:00", "/", "2", "04:00"},  {"0130", "*", "3", "0430"},
        {"23:30", "+", "01:00", "24:30"}, {"0930", "%", "0100", "0000"}, {"09:30", "?", "01:00", "00:00"},
        {"0000", "/", "3", "0000"},       {"0100", "/", "0", "0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeCalc(QString::fromUtf8(c.a), QString::fromUtf8(c.op), QString::fromUtf8(c.b)),
                  QString::fromUtf8(c.want))
            << c.a << c.op << c.b;
}
} // namespace

namespace
{
// Every declared type: what it reads, the form it keeps, and what it refuses with its message.
TEST(FieldTypes, EachTypeReadsItsFormsAndRefusesTheRest)
{
    // Width matters to the code, identity and text rows and is 0 elsewhere. It counts characters,
    // not bytes: 備註四字 fits a width of 4 although its UTF-8 form has twelve bytes. Hours accept one
    // decimal place, so 1.5 passes and 1.25 is refused.
    const struct {
        FieldType type;
        int width;
        const char* typed;
        const char* value; // nullptr: refused
    } cases[] = {
        {FieldType::Time, 0, "16:25", "16:25"},
        {FieldType::Time, 0, "1625", "16:25"},
        {FieldType::Time, 0, " 9:05 ", "09:05"},
        {FieldType::Time, 0, "Z", nullptr},
        {FieldType::Time, 0, "24:00", nullptr},
        {FieldType::Time, 0, "12:3x", nullptr},
        {FieldType::Time, 0, "16:25:30", "16:25:30"}, // seconds typed are kept
        {FieldType::Time, 0, "１６:２５", nullptr},   // full-width digits from the input method
        {FieldType::Time, 0, "", ""},                 // empty is empty: the screen decides whether it may be
        {FieldType::TimeWithSeconds, 0, "162530", "162530"},
        {FieldType::TimeWithSeconds, 0, "16:25", "162500"},
        {FieldType::TimeWithSeconds, 0, "1625", nullptr},
        {FieldType::RocDate, 0, "1130525", "1130525"},
        {FieldType::RocDate, 0, "990105", nullptr},  // a spreadsheet dropped the leading zero
        {FieldType::RocDate, 0, "0001231", nullptr}, // year 0
        {FieldType::RocDate, 0, "1130230", nullptr},
        {FieldType::Date, 0, "2024/05/25", "2024/05/25"},
        {FieldType::Date, 0, "2024/5/25", nullptr},
        {FieldType::Date, 0, "2024/02/30", nullptr},
        {FieldType::Integer, 0, " 12 ", "12"},
        {FieldType::Integer, 0, "1.5", nullptr},
        {FieldType::Hours, 0, "1.5", "1.5"},
        {FieldType::Hours, 0, "3", "3"},
        {FieldType::Hours, 0, "三", nullptr},
        {FieldType::Hours, 0, "1.25", nullptr},
        {FieldType::Hours, 0, "３", nullptr},
        {FieldType::Code, 20, "11300000001", "11300000001"},
        {FieldType::Code, 20, "113/001", nullptr},
        {FieldType::Identity, 10, "A123456789", "A123456789"},
        {FieldType::Identity, 10, "A1234567890", nullptr},
        {FieldType::Text, 4, "備註四字", "備註四字"},
        {FieldType::Text, 4, "備註五個字", nullptr},
    };
    for (const auto& c : cases) {
        const FieldValue v = ReadFieldValue(c.type, QString::fromUtf8(c.typed), c.width);
        // Tests the pointer, not the text: an empty string is an accepted value, and nullptr alone
        // marks a refusal.
        if (c.value) {
            EXPECT_TRUE(v.ok()) << c.typed << ": " << v.refusal.toStdString();
            EXPECT_EQ(v.value, QString::fromUtf8(c.value)) << c.typed;
        } else {
            // The refusal must equal what FieldTypeMessage gives for the same type and width, so a
            // screen can show either one and the wording stays the same.
            EXPECT_EQ(v.refusal, FieldTypeMessage(c.type, c.width)) << c.typed;
        }
    }
    // Captions come with a full-width colon, an ASCII colon or none. All three must end up with
    // exactly one full-width colon before the message.
    for (const char* caption : {"結束時間", "結束時間：", "結束時間:"})
        EXPECT_EQ(FieldRefusal(QString::fromUtf8(caption), FieldTypeMessage(FieldType::Time)),
                  QStringLiteral("結束時間：時間格式有誤，請輸入 時:分 或 時分 4 碼，例如 16:25 或 1625"))
            << caption;
}
} // namespace
