#include "schedule/LessonRules.h"
#include "TestSupport.h"
#include "classes/ClassRules.h"
#include "common/Sql.h"

#include <gtest/gtest.h>

namespace
{
const QString kClass = QStringLiteral("1130000000101");

class LessonRulesTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
    }

    LessonRow lesson(const char* date, const char* start, const char* end, const char* code = "X101")
    {
        LessonRow l;
        l.CNo4 = QString::fromLatin1(code);
        l.Subject = QStringLiteral("行政程序法");
        l.DateStart = QString::fromLatin1(date);
        l.TimeStart = QString::fromLatin1(start);
        l.TimeEnd = QString::fromLatin1(end);
        l.Hours = 3;
        return l;
    }

    LessonRow saved(LessonRow l, const QString& key = kClass)
    {
        EXPECT_EQ(PrepareLessonForSave(l, key, Remember(l)), QString());
        SaveLesson(l, key);
        return l;
    }

    TestDatabase db_{GetParam()};
};

TEST_P(LessonRulesTest, OverlapsIncludeLessonsThatOnlyTouch)
{
    const LessonRow morning = saved(lesson("2021/03/02", "09:00", "12:00"));
    saved(lesson("2021/03/02", "09:00", "12:00"), QStringLiteral("1130000000201")); // another class
    struct Case {
        const char* date;
        const char* start;
        const char* end;
        bool overlaps;
    } cases[] = {{"2021/03/02", "12:00", "15:00", true},  {"2021/03/02", "08:00", "09:00", true},
                 {"2021/03/02", "10:00", "11:00", true},  {"2021/03/02", "08:00", "13:00", true},
                 {"2021/03/02", "12:01", "15:00", false}, {"2021/03/03", "09:00", "12:00", false}};
    for (const Case& c : cases) {
        LessonRow l = lesson(c.date, c.start, c.end);
        EXPECT_EQ(PrepareLessonForSave(l, kClass, Remember(l)),
                  c.overlaps ? QStringLiteral("課程起訖時間請勿重疊 ") : QString())
            << c.date << " " << c.start << "-" << c.end;
    }
    LessonRow same = morning; // the same row edited does not meet itself
    same.TimeEnd = QStringLiteral("11:30");
    EXPECT_EQ(PrepareLessonForSave(same, kClass, Remember(morning)), QString());
    EXPECT_EQ(same.INDEX_KEY, kClass);
}

TEST_P(LessonRulesTest, SaveChecksInOrder)
{
    struct Case {
        std::function<void(LessonRow&)> change;
        const char* message;
    } cases[] = {
        {[](LessonRow& l) { l.TimeStart = QStringLiteral("9:00"); }, "時間格式錯誤"},
        {[](LessonRow& l) { l.R1 = QStringLiteral("9:00"); }, "時間格式錯誤"},
        {[](LessonRow& l) { l.R1 = QStringLiteral("  "); }, ""},
        {[](LessonRow& l) { l.DateStart = QStringLiteral("2021/3/5"); }, "請輸入正確日期"},
        {[](LessonRow& l) { l.CNo4.clear(); }, "請輸入編號"},
        {[](LessonRow& l) { l.Subject = QStringLiteral("法規(一)"); }, "系統限制課程名稱不得使用 ( 括號  "},
        {[](LessonRow& l) { l.DateStart = QStringLiteral("2021/3/5"), l.CNo4.clear(); }, "請輸入正確日期"},
    };
    for (const Case& c : cases) {
        LessonRow l = lesson("2021/03/05", "09:00", "12:00");
        c.change(l);
        EXPECT_EQ(PrepareLessonForSave(l, kClass, Remember(l)), QString::fromUtf8(c.message)) << c.message;
    }
    EXPECT_EQ(RestBoxMessage(QStringLiteral("9:00")), QStringLiteral("時間格式有誤"));
    EXPECT_EQ(RestBoxMessage(QStringLiteral("09:00")), QString());
    EXPECT_EQ(RestBoxMessage(QStringLiteral(" ")), QString());
}

TEST_P(LessonRulesTest, RecordsForbidMovingALessonButNotRetitlingIt)
{
    const LessonRow l = saved(lesson("2021/03/02", "09:00", "12:00"));
    ExecOrThrow(
        QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE) values (?, ?, ?, ?, ?)"),
        Con1(),
        {QStringLiteral("11300000001X10109:00"), QStringLiteral("A123456789"), QStringLiteral("1100302"),
         QStringLiteral("085500"), QStringLiteral("0")});
    const QString refused = QStringLiteral("已經開始刷卡,不允許變更日期、起始時間 或 編號 ");
    struct Case {
        std::function<void(LessonRow&)> change;
        bool allowed;
    } cases[] = {{[](LessonRow& r) { r.Subject = QStringLiteral("行政程序法概論"); }, true},
                 {[](LessonRow& r) { r.Hours = 2; }, true},
                 {[](LessonRow& r) { r.TimeEnd = QStringLiteral("11:00"); }, true},
                 {[](LessonRow& r) { r.TimeStart = QStringLiteral("09:30"); }, false},
                 {[](LessonRow& r) { r.DateStart = QStringLiteral("2021/03/03"); }, false},
                 {[](LessonRow& r) { r.CNo4 = QStringLiteral("X102"); }, false}};
    for (const Case& c : cases) {
        LessonRow edited = l;
        c.change(edited);
        EXPECT_EQ(PrepareLessonForSave(edited, kClass, Remember(l)), c.allowed ? QString() : refused);
    }
}

TEST_P(LessonRulesTest, TeacherRegistrantAndLookup)
{
    LessonRow l = lesson("2021/03/02", "09:00", "12:00");
    l.teacher = QStringLiteral("陳講師");
    l.teacherID = QStringLiteral("B123456789");
    saved(l);
    saved(lesson("2021/03/02", "13:00", "15:00")); // no teacher: nothing added
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select count(*) from Booking where INDEX_KEY = ?"), {kClass}).toInt(), 1);
    EXPECT_EQ(TeacherIdFor(kClass, QStringLiteral("陳講師")), QStringLiteral("B123456789"));
    EXPECT_EQ(TeacherIdFor(kClass, QStringLiteral("無此人")), QString());
    EXPECT_EQ(TeacherIdFor(QStringLiteral("1130000000201"), QStringLiteral("陳講師")), QString());
}

TEST_P(LessonRulesTest, ClassDaysRebuiltFromLessonDates)
{
    ExecOrThrow(
        QStringLiteral(
            "insert into Courses (CourseId, Echelon, DateStart, DateEnd, DateBet) values (?, ?, ?, ?, ?)"),
        Con1(),
        {QStringLiteral("11300000001"), QStringLiteral("01"), QStringLiteral("2021/03/01"),
         QStringLiteral("2021/03/05"), QStringLiteral("11111")});
    for (const char* d : {"2021/03/01", "2021/03/03", "2021/03/05", "2021/03/09"})
        saved(lesson(d, "09:00", "12:00"));
    EXPECT_EQ(RebuildDateBet(kClass), QStringLiteral("10101"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select DateBet from Courses")).toString(), QStringLiteral("10101"));
}

TEST_P(LessonRulesTest, PickerItemsAndResults)
{
    LessonRow l = lesson("2021/03/02", "09:00", "12:00", "A001");
    l.Subject = QStringLiteral("法規");
    saved(l);
    saved(lesson("2021/03/01", "13:00", "15:00", "X1"));
    const QStringList items = LessonItems(kClass);
    ASSERT_EQ(items, (QStringList{QStringLiteral("X1:2021/03/01(13:00-15:00):行政程序法"),
                                  QStringLiteral("A001:2021/03/02(09:00-12:00):法規")}));
    const LessonPick p = PickLesson(items[1], kClass);
    EXPECT_TRUE(p.chosen);
    EXPECT_EQ(p.lessonCode, QStringLiteral("A00109:00"));
    EXPECT_EQ(p.lessonKey, QStringLiteral("11300000001A00109:00"));
    EXPECT_EQ(p.sheetDateText, QStringLiteral("1100302(二)"));
    // A code of another length still gives its start time.
    EXPECT_EQ(PickLesson(items[0], kClass).lessonCode, QStringLiteral("X113:00"));
    EXPECT_FALSE(PickLesson(QStringLiteral("至少選1個課程"), kClass).chosen);
}

PRESVO_BOTH_ENGINES(LessonRulesTest);
} // namespace
