/*
 * Checks how class rows are defaulted, checked, saved, listed, locked and started for check-in,
 * and how the days of a period are ticked and turned into flag text. The database tests take an
 * Engine parameter and share a fixture that owns a TestDatabase, so each test starts without
 * classes and may use the same numbers again. Most of them put rows in through saved(), which runs
 * PrepareClassForSave before SaveClass, and then look at the stored row or at a returned message.
 * The PeriodDays tests work on date text alone and need no database.
 */
#include "classes/ClassRules.h"
#include "TestSupport.h"
#include "common/DateText.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "schedule/LessonRules.h"

#include <gtest/gtest.h>

namespace
{
// The Engine parameter goes straight into db_, which is built with the fixture, so the database
// stands ready before SetUp runs.
class ClassRulesTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // Tested before the error text, so an engine without its cluster is reported as skipped
        // and the assertion below is not reached. Skipping in SetUp also keeps the test body from
        // running.
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
    }

    // Saves a class the way a user's entry goes: defaults, typed fields, checks, then the write.
    // PrepareClassForSave changes the row it is given, so the returned copy has the tidied values,
    // and its RID lets a test load or save the same row again.
    ClassRow saved(const char* id, const char* echelon, const char* start, const char* end,
                   const char* bet = "")
    {
        ClassRow c = NewClassDefaults();
        c.CourseId = QString::fromLatin1(id);
        c.Echelon = QString::fromLatin1(echelon);
        c.Course = QStringLiteral("行政程序法研習");
        c.DateStart = QString::fromLatin1(start);
        c.DateEnd = QString::fromLatin1(end);
        c.DateBet = QString::fromLatin1(bet);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a row. A refused row is therefore recorded as a failure, and the
        // save below still runs.
        EXPECT_EQ(PrepareClassForSave(c), QString());
        SaveClass(c);
        return c;
    }

    // Writes the lesson straight into the table under the full class key, which is number plus
    // batch: 11300000002 and 01 give 1130000000201. Just the date varies, as the check-in rules
    // under test depend on the day.
    void addLesson(const ClassRow& c, const char* date)
    {
        ExecOrThrow(
            QStringLiteral(
                "insert into Course (INDEX_KEY, CNo4, DateStart, TimeStart, TimeEnd) values (?, ?, ?, ?, ?)"),
            Con1(),
            {c.classKey(), QStringLiteral("X101"), QString::fromLatin1(date), QStringLiteral("09:00"),
             QStringLiteral("12:00")});
    }

    TestDatabase db_{GetParam()};
};

TEST_P(ClassRulesTest, NewClassDefaultsWithTheNextFreeNumber)
{
    ClassRow c = NewClassDefaults();
    EXPECT_EQ(c.CourseId, QStringLiteral("00000000001"));
    EXPECT_EQ(c.Echelon, QStringLiteral("00"));
    EXPECT_EQ(c.TotHours, QStringLiteral("3"));
    EXPECT_EQ(c.SignType, QStringLiteral("1"));
    EXPECT_EQ(c.TimeStart, QStringLiteral("09:00"));
    EXPECT_EQ(c.TimeEnd, QStringLiteral("12:00"));
    EXPECT_EQ(c.Place, QStringLiteral("會議室"));
    EXPECT_EQ(c.Charge, QStringLiteral("人事室"));
    EXPECT_EQ(c.Signer, QStringLiteral("外部"));
    EXPECT_EQ(c.Bookin, QVariant(true));

    // With 113 as the number format and 11300000041 in use, the proposed number goes up by one and
    // keeps its eleven digits.
    WriteIni(QStringLiteral("Base"), QStringLiteral("課程編號格式"), QStringLiteral("113"));
    saved("11300000041", "01", "2024/01/05", "2024/01/05");
    EXPECT_EQ(NewClassDefaults().CourseId, QStringLiteral("11300000042"));
}

TEST_P(ClassRulesTest, SaveChecksAndAfterSaveWrites)
{
    ClassRow c = saved("11300000001", "1", "2024/01/05", "", "1");
    EXPECT_EQ(c.Echelon, QStringLiteral("01"));         // typed "1"
    EXPECT_EQ(c.DateEnd, QStringLiteral("2024/01/05")); // empty end takes the start
    EXPECT_EQ(c.Score, QVariant(false));
    // Loading by RID shows that the tidied values reached the table and not just the row in
    // memory.
    const ClassRow back = LoadClass(c.RID);
    EXPECT_EQ(back.Echelon, QStringLiteral("01"));
    EXPECT_EQ(back.DateBet, QString()); // one day: no class days kept
    EXPECT_EQ(back.Bookin, QVariant(true));
    const QString d = QStringLiteral("課程基本資料");
    // Saving also leaves values in the INI file, where the yes/no setting reads -1 and not true or
    // 1.
    EXPECT_EQ(ReadIni(d, QStringLiteral("需要報名")), QStringLiteral("-1"));
    EXPECT_EQ(ReadIni(d, QStringLiteral("地點")), QStringLiteral("會議室"));

    // The same number and batch again, also when the batch is typed without its zero.
    ClassRow twin = NewClassDefaults();
    // The batch has to be padded before the duplicate lookup. The typed 1 would not equal the
    // stored 01 if the raw text were compared.
    twin.CourseId = QStringLiteral("11300000001");
    twin.Echelon = QStringLiteral("1");
    twin.DateStart = QStringLiteral("2024/02/01");
    EXPECT_EQ(PrepareClassForSave(twin), QStringLiteral("課程編號重覆"));
    twin.Echelon = QStringLiteral("01");
    EXPECT_EQ(PrepareClassForSave(twin), QStringLiteral("課程編號重覆"));

    // A two-day class keeps no class days; a long one keeps them.
    ClassRow two = saved("11300000002", "01", "2024/03/01", "2024/03/02", "11");
    EXPECT_EQ(LoadClass(two.RID).DateBet, QString());
    // One character stands for each day from the start date on, so 10101 over 1 to 5 March marks
    // the 1st, 3rd and 5th.
    ClassRow five = saved("11300000003", "01", "2024/03/01", "2024/03/05", "10101");
    EXPECT_EQ(LoadClass(five.RID).DateBet, QStringLiteral("10101"));

    // Dates in another form are refused, not guessed.
    ClassRow bad = NewClassDefaults();
    // The first date lacks its leading zeros, the second has a Republic of China year (113 is
    // 2024). Date text has to be yyyy/MM/dd.
    bad.DateStart = QStringLiteral("2024/1/5");
    EXPECT_EQ(PrepareClassForSave(bad), QStringLiteral("請輸入正確日期"));
    bad.DateStart = QStringLiteral("113/01/05");
    EXPECT_EQ(PrepareClassForSave(bad), QStringLiteral("請輸入正確日期"));

    // A class number is a plain code: one that could name a folder elsewhere is refused.
    for (const char* number : {"..", "../..", "a/b", "a\\b", "/tmp/x", "1130 001", "A12345678901234567890"}) {
        // A new row each time with a good date, so that the number is the one thing that can be
        // refused. The last number in the list has just letters and digits, but 21 of them.
        ClassRow odd = NewClassDefaults();
        odd.CourseId = QString::fromUtf8(number);
        odd.DateStart = QStringLiteral("2024/03/01");
        EXPECT_EQ(PrepareClassForSave(odd), ClassNumberMessage(QString::fromUtf8(number).trimmed()))
            << number;
    }

    // Editing a saved class updates its row.
    five.Place = QStringLiteral("大禮堂");
    // The row still has the RID from its first save, so the duplicate check must not count the
    // class as its own twin. The count of 3 below also shows that none of the refused rows was
    // written.
    ASSERT_EQ(PrepareClassForSave(five), QString());
    SaveClass(five);
    EXPECT_EQ(LoadClass(five.RID).Place, QStringLiteral("大禮堂"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Courses")).toInt(), 3);
}

TEST_P(ClassRulesTest, TeacherBecomesARegistrantOnce)
{
    // The order matters, since the rows share one table. An identity number of nine characters,
    // one of eleven and a blank name are refused; the fourth case is added, and the fifth repeats
    // it and must add nothing.
    struct Case {
        const char* id;
        const char* name;
        bool added;
    } cases[] = {{"A12345678", "王老師", false},
                 {"A1234567890", "王老師", false},
                 {"A123456789", "  ", false},
                 {"A123456789", "王老師", true},
                 {"A123456789", "王老師", false}};
    for (const Case& c : cases)
        EXPECT_EQ(AddTeacherRegistrant(QStringLiteral("1130000000101"), QString::fromLatin1(c.id),
                                       QString::fromUtf8(c.name)),
                  c.added)
            << c.id;
    const QList<QSqlRecord> rows =
        QueryRows(QStringLiteral("select ID, NAME, CR_TYPE, JOBTYPE from Booking"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(2).toString(), QStringLiteral("課程"));
    EXPECT_EQ(rows[0].value(3).toString(), QStringLiteral("講師"));
}

// A class can start on its first and last day and on days flagged 1 between them. A class longer
// than one day must also have lessons on both its first and last day.
TEST_P(ClassRulesTest, StartCheckInDateRules)
{
    const ClassRow one = saved("11300000001", "01", "2021/03/01", "2021/03/01");
    EXPECT_TRUE(StartCheckIn(one, QDate(2021, 3, 1)).started); // one day, no lessons needed
    EXPECT_EQ(StartCheckIn(one, QDate(2021, 3, 2)).message, QStringLiteral("今天並不屬設定日期"));

    const ClassRow five = saved("11300000002", "01", "2021/03/01", "2021/03/05", "10100");
    // 3 March is flagged 1, so the day itself is allowed and the lessons are what stops the start.
    // The first day's lesson is asked for before the last day's.
    EXPECT_EQ(StartCheckIn(five, QDate(2021, 3, 3)).message, QStringLiteral("起始日期未設定課程"));
    addLesson(five, "2021/03/01");
    EXPECT_EQ(StartCheckIn(five, QDate(2021, 3, 3)).message, QStringLiteral("結束日期未設定課程"));
    addLesson(five, "2021/03/05");
    // The flags 10100 cover 1 to 5 March. The 2nd is inside the period but flagged 0, so it gets a
    // different message from the days outside the period.
    struct Case {
        QDate today;
        bool started;
        const char* message;
    } cases[] = {{QDate(2021, 3, 1), true, ""},
                 {QDate(2021, 3, 2), false, "請點選期間日期查看"},
                 {QDate(2021, 3, 3), true, ""},
                 {QDate(2021, 3, 5), true, ""}, // the last day, even with "0" there
                 {QDate(2021, 2, 28), false, "今天並不屬設定日期"},
                 {QDate(2021, 3, 6), false, "今天並不屬設定日期"}};
    for (const Case& c : cases) {
        const StartOutcome o = StartCheckIn(five, c.today);
        EXPECT_EQ(o.started, c.started) << qPrintable(c.today.toString());
        EXPECT_EQ(o.message, QString::fromUtf8(c.message)) << qPrintable(c.today.toString());
        // The key is filled on success alone, so a caller can't take up a class from a refused
        // start.
        EXPECT_EQ(o.classKey, c.started ? QStringLiteral("1130000000201") : QString());
    }
    // A copy of a class that starts on this very day, so the blank batch is the sole cause of the
    // refusal.
    ClassRow blank = one;
    blank.Echelon = QStringLiteral(" ");
    EXPECT_EQ(StartCheckIn(blank, QDate(2021, 3, 1)).message, QStringLiteral("尚未選定課程"));
}

TEST_P(ClassRulesTest, ListQueryByDateYearAndRange)
{
    saved("11300000001", "01", "2024/01/05", "2024/01/05");
    saved("11300000002", "01", "2024/01/03", "2024/01/10");
    saved("11200000001", "02", "2023/12/30", "2024/01/02");
    const QString base = QStringLiteral("select CourseId from Courses");
    // Runs the built query with its own bound values, so text and parameters are tested together.
    // The expected lists have the latest start date first.
    auto ids = [&](const QString& date, const QString& from, const QString& to) {
        const SqlText q = ClassListQuery({base, {}}, base, date, from, to);
        return QueryList(q.text, QString(), q.params);
    };
    // A full date finds the classes running on that day: the second one spans 3 to 10 January and
    // so includes the 5th.
    EXPECT_EQ(ids(QStringLiteral("2024/01/05"), {}, {}),
              (QStringList{QStringLiteral("11300000001"), QStringLiteral("11300000002")}));
    // Four digits are taken as a year, which finds the class that started on 2023/12/30.
    EXPECT_EQ(ids(QStringLiteral("2023"), {}, {}), QStringList{QStringLiteral("11200000001")});
    // A range finds classes that overlap it. The 2023 class started earlier but ended on 2
    // January, and the other one starts on the last day of the range.
    EXPECT_EQ(ids({}, QStringLiteral("2024/01/01"), QStringLiteral("2024/01/03")),
              (QStringList{QStringLiteral("11300000002"), QStringLiteral("11200000001")}));
    EXPECT_EQ(ids({}, {}, {}).size(), 3);
    // Month 13 raises an error, so a mistyped date can't pass for an empty list.
    EXPECT_THROW(ids(QStringLiteral("2024/13/01"), {}, {}), ConvertError);
    // This filter already has a where clause and a bound value. Adding the date must give valid
    // SQL with as many values as question marks.
    const SqlText filtered{base + QStringLiteral(" where CourseId LIKE ?"), {QStringLiteral("113%")}};
    const SqlText q = ClassListQuery(filtered, base, QStringLiteral("2024/01/05"), {}, {});
    EXPECT_EQ(QueryList(q.text, QString(), q.params).size(), 2);
    EXPECT_TRUE(ClassKeyLocked(QString()) == false);
}

TEST_P(ClassRulesTest, ClassDaysAreEmptyTextNeverNull)
{
    // A one-day class (its class days cleared) and a new class that never had any.
    saved("11300000001", "01", "2024/01/05", "2024/01/05", "1");
    ClassRow fresh = NewClassDefaults();
    fresh.CourseId = QStringLiteral("11300000009");
    fresh.DateStart = fresh.DateEnd = QStringLiteral("2024/01/09");
    ASSERT_EQ(PrepareClassForSave(fresh), QString());
    SaveClass(fresh);
    // In SQL a comparison with null is not true, so a null here would drop out of a search for
    // empty text. Both ways of getting no class days are counted.
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Courses where DateBet is null")).toInt(), 0);
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select count(*) from Courses where DateBet = ?"), {QStringLiteral("")})
            .toInt(),
        2);
}

TEST_P(ClassRulesTest, KeyLockedByLessonsOrRecords)
{
    // A saved class without lessons or records is still open to a change of key.
    const ClassRow c = saved("11300000001", "01", "2024/01/05", "2024/01/05");
    EXPECT_FALSE(ClassKeyLocked(c.classKey()));
    // A record as the station writes it: the class number followed by the lesson code.
    ExecOrThrow(QStringLiteral("insert into PSIO (INDEX_KEY, IDNO) values (?, ?)"), Con1(),
                {QStringLiteral("11300000001X10109:00"), QStringLiteral("A123456789")});
    // The record's key has no batch in it: 11300000001, X101 and 09:00 follow each other. The lock
    // therefore has to match on the class number and not on the whole class key.
    EXPECT_TRUE(ClassKeyLocked(c.classKey()));
    EXPECT_FALSE(ClassKeyLocked(QStringLiteral("1130000000201")));
    // Lessons lock their class.
    ExecOrThrow(QStringLiteral("insert into Course (INDEX_KEY, CNo4) values (?, ?)"), Con1(),
                {QStringLiteral("1130000000201"), QStringLiteral("X101")});
    EXPECT_TRUE(ClassKeyLocked(QStringLiteral("1130000000201")));
}

TEST(PeriodDays, QuickButtonsOnAPeriodStartingOnSunday)
{
    // 2024/01/07 is a Sunday; nine days to Monday 2024/01/15.
    QList<PeriodDay> days =
        PeriodDays(QStringLiteral("2024/01/07"), QStringLiteral("2024/01/15"), QStringLiteral("1"));
    // The saved flags are shorter than the period: the single 1 ticks the first day and the other
    // eight stay unticked.
    ASSERT_EQ(days.size(), 9);
    EXPECT_EQ(days[0].label(), QStringLiteral("2024/01/07(日)"));
    EXPECT_EQ(days[1].label(), QStringLiteral("2024/01/08(一)"));
    EXPECT_EQ(PeriodCountText(days), QStringLiteral("前後共1天"));
    // The digits are weekdays, 1 for Monday. Over Sunday the 7th to Monday the 15th, 135 ticks the
    // 8th, 10th, 12th and 15th and clears the Sunday, which gives 010101001.
    TickExactly(days, QStringLiteral("135"));
    EXPECT_EQ(DateBetOf(days), QStringLiteral("010101001"));
    EXPECT_EQ(PeriodCountText(days), QStringLiteral("前後共4天"));
    // Adds to the ticks already there: Tuesday the 9th turns the third flag to 1. TickExactly
    // below starts afresh instead.
    TickAlso(days, QStringLiteral("2"));
    EXPECT_EQ(DateBetOf(days), QStringLiteral("011101001"));
    TickExactly(days, QStringLiteral("24"));
    EXPECT_EQ(DateBetOf(days), QStringLiteral("001010000"));
    TickExactly(days, QStringLiteral("12345"));
    EXPECT_EQ(DateBetOf(days), QStringLiteral("011111001"));
    // Clearing keeps one 0 for each day, so the text still has the length of the period.
    TickAll(days, false);
    EXPECT_EQ(DateBetOf(days), QStringLiteral("000000000"));
}

TEST(PeriodDays, AvailabilityTimeAndDateChecks)
{
    EXPECT_FALSE(PeriodSelectorAvailable(QStringLiteral("2024/01/01"), QStringLiteral("2024/01/02")));
    EXPECT_TRUE(PeriodSelectorAvailable(QStringLiteral("2024/01/01"), QStringLiteral("2024/01/03")));
    // Lengths count the days between the two dates. 2024 is a leap year, so 8 September is its
    // 252nd day, 251 days after 1 January. The selector accepts 2 to 251.
    EXPECT_TRUE(
        PeriodSelectorAvailable(QStringLiteral("2024/01/01"), QStringLiteral("2024/09/08"))); // 251 days
    EXPECT_FALSE(PeriodSelectorAvailable(QStringLiteral("2024/01/01"), QStringLiteral("2024/09/09")));
    EXPECT_FALSE(PeriodSelectorAvailable(QString(), QStringLiteral("2024/01/03")));
    EXPECT_EQ(PeriodLengthMessage(QStringLiteral("2024/01/01"), QStringLiteral("2024/09/07")),
              QString()); // 250
    // The limit here is 250, one less than the selector's: 251 days still open the selector but
    // already give this message.
    EXPECT_EQ(PeriodLengthMessage(QStringLiteral("2024/01/01"), QStringLiteral("2024/09/08")),
              QStringLiteral("日期限制250日以內"));
    for (const char* good : {"09:00", "23:59:00", "", "  "})
        EXPECT_EQ(TimeBoxMessage(QString::fromLatin1(good)), QString()) << good;
    // +9:00 has five characters with the colon in its place, and a number conversion would accept
    // the sign, so the digits themselves have to be checked.
    for (const char* bad : {"9:00", "0900", "ab:00", "+9:00"})
        EXPECT_EQ(TimeBoxMessage(QString::fromLatin1(bad)), QStringLiteral("時間格式有誤")) << bad;
}

// Tests written with TEST_P run just for the parameters a suite is instantiated with, so the
// ClassRulesTest cases depend on this line.
PRESVO_BOTH_ENGINES(ClassRulesTest);
} // namespace
