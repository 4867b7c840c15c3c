/*
 * Checks how a day's lessons become the strings that drive check-in and check-out: a six-character
 * mask, a 24-digit time string, the roll call times and an offset. ComputeDayWindows is fed
 * hand-built lessons, a callback that supplies the class's own times, and a period string of six
 * HHmm bounds. The helpers it shares its rules with (restTimeString, ClassifyLesson, get_IOtype,
 * get_TimeString) are also called directly. The last test goes through get_IOtypeTimeString, which
 * takes lessons, class and periods from the database and the settings file, so the working
 * database must be open first.
 */
#include "schedule/TimeWindows.h"
#include "TestSupport.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"

#include <gtest/gtest.h>

namespace
{
const QString kDefault = DefaultClassPeriods();

LessonTimes lesson(const char* start, const char* end, const char* r1 = "", const char* r2 = "")
{
    LessonTimes l;
    l.TimeStart = QString::fromLatin1(start);
    l.TimeEnd = QString::fromLatin1(end);
    l.R1 = QString::fromLatin1(r1);
    l.R2 = QString::fromLatin1(r2);
    return l;
}

// Value-initialised, so its leading flag is false and the fallback to the class's own times finds
// nothing to use.
ClassTimes noClass()
{
    return {};
}

TEST(TimeWindows, WorkedExampleStepByStep)
{
    // The middle lesson has no R1 and the last has neither, so the roll call string grows only by
    // the values present: "0850", then "08501320", then unchanged.
    const QList<LessonTimes> day{lesson("09:00", "12:00", "08:50"), lesson("13:30", "16:30", "", "13:20"),
                                 lesson("18:30", "20:30")};
    // The mask holds two characters per section (morning, afternoon, evening) and the time string
    // eight digits per section, start then end. With two lessons the afternoon is characters 2-3
    // of the mask and digits 8-15 of the time, "13301630".
    struct Step {
        int lessons;
        const char* mask;
        const char* time;
        const char* calls;
    } steps[] = {{1, "110000", "090012000000000000000000", "0850"},
                 {2, "111100", "090012001330163000000000", "08501320"},
                 {3, "111111", "090012001330163018302030", "08501320"}};
    for (const Step& s : steps) {
        // Each step takes a longer prefix of the same day, so a failure shows which added lesson
        // broke the result.
        const DayWindows w = ComputeDayWindows(day.mid(0, s.lessons), noClass, kDefault);
        EXPECT_EQ(w.DayIOtype, QString::fromLatin1(s.mask)) << s.lessons;
        EXPECT_EQ(w.DayTimeString, QString::fromLatin1(s.time)) << s.lessons;
        EXPECT_EQ(w.DayRollCallString, QString::fromLatin1(s.calls)) << s.lessons;
        EXPECT_EQ(w.DayIOtypeOffset, 0);
    }
}

TEST(TimeWindows, SectionsAndFolding)
{
    // A mask with one section in use is folded to the left, and offset says how many characters it
    // moved. The time string is not folded: the section's times start at digit offset * 4, so
    // offset 2 points at digit 8 and offset 4 at digit 16. A mask such as "001111", with two
    // sections in use, stays in place with offset 0.
    struct Case {
        QList<LessonTimes> lessons;
        const char* periods;
        const char* mask;
        const char* time;
        int offset;
    } cases[] = {
        // Afternoon only: plain check-in and check-out timed by the afternoon slots.
        {{lesson("13:30", "16:30")}, "093012001330173018302130", "110000", "000000001330163000000000", 2},
        // Evening only.
        {{lesson("18:30", "20:30")}, "093012001330173018302130", "110000", "000000000000000018302030", 4},
        // Morning and afternoon in one lesson: the rest bounds become the inner bounds.
        {{lesson("09:00", "16:00")}, "093012001330173018302130", "111100", "090012001330160000000000", 0},
        // Inside the noon rest: afternoon (rule 4 outranks rule 3).
        {{lesson("12:00", "13:00")}, "093012001330173018302130", "110000", "000000001200130000000000", 2},
        // Inside the dinner break: evening.
        {{lesson("17:30", "18:30")}, "093012001330173018302130", "110000", "000000000000000017301830", 4},
        // From morning into the dinner break: no rule holds; as first lesson it adds nothing.
        {{lesson("09:00", "18:00")}, "093012001330173018302130", "000000", "000000000000000000000000", 0},
        // ...and after a morning lesson it takes the morning section again.
        {{lesson("08:00", "08:30"), lesson("09:00", "18:00")},
         "093012001330173018302130",
         "110000",
         "080018000000000000000000",
         0},
        // All day.
        {{lesson("09:00", "21:00")}, "093012001330173018302130", "111111", "090012001330173018302100", 0},
        // Afternoon into evening.
        {{lesson("14:00", "20:00")}, "093012001330173018302130", "001111", "000000001400173018302000", 0},
        // No evening in the settings: nothing can be afternoon, so 13:30-16:30 matches no rule.
        {{lesson("13:30", "16:30")}, "093012001330173000002130", "000000", "000000000000000000000000", 0},
    };
    for (const Case& c : cases) {
        // The periods come from the case, not kDefault, because the last case sets the evening
        // start to 0000.
        const DayWindows w = ComputeDayWindows(c.lessons, noClass, QString::fromLatin1(c.periods));
        // last() needs a non-empty list, so every case must hold at least one lesson.
        const QString what = c.lessons.last().TimeStart + QLatin1Char('-') + c.lessons.last().TimeEnd;
        EXPECT_EQ(w.DayIOtype, QString::fromLatin1(c.mask)) << qPrintable(what);
        EXPECT_EQ(w.DayTimeString, QString::fromLatin1(c.time)) << qPrintable(what);
        EXPECT_EQ(w.DayIOtypeOffset, c.offset) << qPrintable(what);
    }
}

TEST(TimeWindows, RestBoundsAreCarriedAndBadOnesIgnored)
{
    // The second bound, digits 4-7, becomes 1130. The empty text, "0000" and the three-digit "183"
    // leave their bounds as they were.
    EXPECT_EQ(restTimeString(QStringLiteral("1130"), QString(), QStringLiteral("0000"), QStringLiteral("183"),
                             kDefault),
              QStringLiteral("093011301330173018302130"));
    // A noon rest of 11:30-12:30 on the first lesson moves the bounds for the later one too.
    LessonTimes first = lesson("09:00", "11:30");
    first.noonRS = QStringLiteral("11:30");
    first.noonRE = QStringLiteral("12:30");
    LessonTimes bad = lesson("12:30", "16:00");
    // Neither value may replace a bound: 00:00 counts as not set and 7:00 has only three digits.
    // The noon rest of the first lesson therefore stays in force.
    bad.noonRS = QStringLiteral("00:00");
    bad.nightRS = QStringLiteral("7:00");
    const DayWindows w = ComputeDayWindows({first, bad}, noClass, kDefault);
    EXPECT_EQ(w.DayIOtype, QStringLiteral("111100"));
    EXPECT_EQ(w.DayTimeString, QStringLiteral("090011301230160000000000"));
    // 12:30-16:00 alone under the default periods starts after the morning end: afternoon.
    EXPECT_EQ(ClassifyLesson(QStringLiteral("1230"), QStringLiteral("1600"), kDefault, QString()),
              QStringLiteral("2"));
    // Kind 7 matches no section and returns the mask untouched. Kind 5 is afternoon plus evening:
    // it sets characters 2-5 and keeps the others, so "1000000" becomes "1011110".
    EXPECT_EQ(get_IOtype(QStringLiteral("7"), QStringLiteral("0000000")), QStringLiteral("0000000"));
    EXPECT_EQ(get_IOtype(QStringLiteral("5"), QStringLiteral("1000000")), QStringLiteral("1011110"));
    // An unknown kind hands back the text it was given, even one that is not 24 digits long.
    EXPECT_EQ(get_TimeString(QStringLiteral("9"), QStringLiteral("x"), QString(), QString(), kDefault),
              QStringLiteral("x"));
}

TEST(TimeWindows, OnlyFourDigitRestBoundsMoveAPeriodBound)
{
    struct Case {
        const char* bound;
        bool moves;
    };
    // "0930" moves the noon bound although it equals the morning start: the form of the value is
    // checked, not its order among the other bounds.
    for (const Case& c : {Case{"1230", true}, Case{"0930", true}, Case{"12a0", false}, Case{"12:3", false},
                          Case{"123", false}, Case{"12300", false}, Case{"0000", false}, Case{"", false}}) {
        const QString t =
            restTimeString(QString::fromLatin1(c.bound), QString(), QString(), QString(), kDefault);
        // The expected text is rebuilt around digits 4-7, the one bound passed in; everything from
        // digit 8 on must come from the defaults.
        EXPECT_EQ(t, c.moves ? QStringLiteral("0930") + QString::fromLatin1(c.bound) + kDefault.mid(8)
                             : kDefault)
            << c.bound;
    }
}

TEST(TimeWindows, OneDayClassFallbackTakesTheClassMask)
{
    ClassTimes oneDay{true,
                      QStringLiteral("2024/01/05"),
                      QStringLiteral("2024/01/05"),
                      QStringLiteral("13:30"),
                      QStringLiteral("16:30"),
                      QStringLiteral("001100")};
    // With no lessons the callback is asked. Its mask is taken as it stands, and 13:30-16:30 lands
    // in the afternoon digits that the mask "001100" marks.
    DayWindows w = ComputeDayWindows(
        {}, [&] { return oneDay; }, kDefault);
    EXPECT_EQ(w.DayIOtype, QStringLiteral("001100")); // no folding for the class's own mask
    EXPECT_EQ(w.DayIOtypeOffset, 0);
    EXPECT_EQ(w.DayTimeString, QStringLiteral("000000001330163000000000"));

    // A class that spans more than one day says nothing about the hours of a single day, so its
    // times and mask are not used and both strings are all zeros.
    ClassTimes twoDays = oneDay;
    twoDays.DateEnd = QStringLiteral("2024/01/06");
    w = ComputeDayWindows(
        {}, [&] { return twoDays; }, kDefault);
    EXPECT_EQ(w.DayIOtype, QStringLiteral("000000"));
    EXPECT_EQ(w.DayTimeString, QString(24, QLatin1Char('0')));

    bool asked = false;
    ComputeDayWindows(
        {lesson("09:00", "12:00")},
        [&] {
            asked = true;
            return oneDay;
        },
        kDefault);
    EXPECT_FALSE(asked); // the class row is read only when the lessons give nothing
}

TEST(TimeWindows, FromTheDatabaseWithOneLessonOrAll)
{
    TestProgram p;
    p.pointDataFolders();
    // create() returns an error text, empty on success. The database has to exist and be open
    // before Con1() can be used for the inserts below.
    ASSERT_EQ(DataModule::create(), QString());
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    const QString key = QStringLiteral("1130000000101");
    const QString insert =
        QStringLiteral("insert into Course (INDEX_KEY, CNo4, DateStart, TimeStart, TimeEnd, R1, R2)"
                       " values (?, ?, ?, ?, ?, ?, ?)");
    // The afternoon lesson is inserted before the morning one, so the roll call order "08501320"
    // can only come from sorting by start time.
    ExecOrThrow(insert, Con1(),
                {key, QStringLiteral("X101"), QStringLiteral("2021/03/02"), QStringLiteral("13:30"),
                 QStringLiteral("16:30"), QString(), QStringLiteral("13:20")});
    ExecOrThrow(insert, Con1(),
                {key, QStringLiteral("X102"), QStringLiteral("2021/03/02"), QStringLiteral("09:00"),
                 QStringLiteral("12:00"), QStringLiteral("08:50"), QString()});
    ExecOrThrow(insert, Con1(),
                {key, QStringLiteral("X103"), QStringLiteral("2021/03/03"), QStringLiteral("09:00"),
                 QStringLiteral("12:00"), QString(), QString()});
    // An empty third argument means all lessons of that date.
    DayWindows w = get_IOtypeTimeString(key, QStringLiteral("2021/03/02"), QString());
    EXPECT_EQ(w.DayIOtype, QStringLiteral("111100"));
    EXPECT_EQ(w.DayTimeString, QStringLiteral("090012001330163000000000"));
    EXPECT_EQ(w.DayRollCallString, QStringLiteral("08501320")); // ordered by start time
    // One lesson is picked by its CNo4 followed by its start time: "X101" + "13:30". Being the
    // only section, the afternoon is folded with offset 2.
    w = get_IOtypeTimeString(key, QStringLiteral("2021/03/02"), QStringLiteral("X10113:30"));
    EXPECT_EQ(w.DayIOtype, QStringLiteral("110000"));
    EXPECT_EQ(w.DayIOtypeOffset, 2);
    EXPECT_EQ(w.DayRollCallString, QStringLiteral("1320"));
    // The settings file's periods are used.
    WriteIni(QStringLiteral("Base"), QStringLiteral("班別時間設定"),
             QStringLiteral("093012001330173000002130"));
    // The same call now gives another result, so the periods are read again on each call and not
    // kept from the first one.
    w = get_IOtypeTimeString(key, QStringLiteral("2021/03/02"), QStringLiteral("X10113:30"));
    EXPECT_EQ(w.DayIOtype, QStringLiteral("000000"));

    SeedClass({.CourseId = QStringLiteral("11300000002"),
               .DateStart = QStringLiteral("2021/03/09"),
               .DateEnd = QStringLiteral("2021/03/09"),
               .TimeStart = QStringLiteral("09:00"),
               .TimeEnd = QStringLiteral("12:00"),
               .SignType = QStringLiteral("110000")});
    // No lesson exists under this key, which is the course id followed by "01", so the class row
    // answers. The evening start of 0000 written above is still in the settings, but it does not
    // matter here because the class brings its own mask.
    w = get_IOtypeTimeString(QStringLiteral("1130000000201"), QStringLiteral("2021/03/09"), QString());
    EXPECT_EQ(w.DayIOtype, QStringLiteral("110000"));
    EXPECT_EQ(w.DayTimeString, QStringLiteral("090012000000000000000000"));
}
} // namespace
