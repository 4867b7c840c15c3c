/*
 * Runs the lesson rules against a real test database: the checks before a save, the upload array,
 * the teacher's registration, the rebuilt day string and the picker texts. Each test builds
 * lessons in memory, stores the ones it needs through the fixture, then calls the rule and
 * compares the returned text, where an empty string means accepted. Order matters, because the
 * overlap, record and upload rules read the rows saved earlier in the same test. Class key, lesson
 * code and start time tie the tables together, so several expectations spell out those joined
 * keys.
 */
#include "schedule/LessonRules.h"
#include "TestSupport.h"
#include "classes/ClassRules.h"
#include "common/Sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace
{
// The first 11 characters, 11300000001, are the part that reappears in front of the lesson code in
// record and lesson keys.
const QString kClass = QStringLiteral("1130000000101");

class LessonRulesTest : public ::testing::TestWithParam<Engine>
{
protected:
    // The skip returns before the error check, so a machine without PostgreSQL reports skipped
    // tests, not failed ones.
    void SetUp() override
    {
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
    }

    // Hours stays 3 whatever times are passed, and the teacher fields stay empty, so a test that
    // depends on either sets it itself.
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

    // Works on a copy and returns it, so callers that need the stored row's RID must keep the
    // result. Remembering the lesson itself means nothing counts as changed. A refused check fails
    // the test but doesn't stop the save.
    LessonRow saved(LessonRow l, const QString& key = kClass)
    {
        EXPECT_EQ(PrepareLessonForSave(l, key, Remember(l)), QString());
        SaveLesson(l, key);
        return l;
    }

    TestDatabase db_{GetParam()};
};

TEST_P(LessonRulesTest, LessonArrayForTheServiceAndItsChecks)
{
    // No lesson exists yet in either call, so the first message shows that the computer number is
    // checked before the lessons are looked for.
    EXPECT_EQ(LessonArray(kClass, QStringLiteral("01")).error,
              QStringLiteral("本上傳作業限制電腦編號必須為00"));
    EXPECT_EQ(LessonArray(kClass, QStringLiteral("00")).error, QStringLiteral("無課程資料可上傳"));
    // The later lesson is saved first, so finding X101 at the front of the array proves sorting by
    // date and not by insertion.
    LessonRow later = lesson("2021/03/03", "09:00", "12:00", "X102");
    later.Subject = QStringLiteral("他說\"公務\"倫理");
    later.teacherID = QStringLiteral("B223412345");
    saved(later);
    LessonRow first = lesson("2021/03/02", "09:00", "12:00");
    first.teacherID = QStringLiteral("A123412345");
    first = saved(first);

    const LessonUpload up = LessonArray(kClass, QStringLiteral("00"));
    ASSERT_EQ(up.error, QString());
    QJsonParseError e{};
    const QJsonArray a = QJsonDocument::fromJson(up.array, &e).array();
    ASSERT_EQ(e.error, QJsonParseError::NoError)
        << up.array.constData(); // valid JSON with a quote in a subject
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].toObject().value(QStringLiteral("cno4")).toString(), QStringLiteral("X101")); // by date
    EXPECT_EQ(a[1].toObject().value(QStringLiteral("subject")).toString(),
              QStringLiteral("他說\"公務\"倫理"));
    EXPECT_TRUE(a[0].toObject().value(QStringLiteral("hours")).isDouble());
    EXPECT_EQ(a[0].toObject().value(QStringLiteral("noonrs")).toString(), QString()); // null as empty text
    EXPECT_FALSE(a[0].toObject().contains(QStringLiteral("rid")));
    EXPECT_FALSE(a[0].toObject().contains(QStringLiteral("index_key")));
    // Members in table column order.
    EXPECT_TRUE(up.array.startsWith("[{\"cno4\":\"X101\",\"subject\":")) << up.array.constData();

    // A lesson without a teacher's identity number: nothing is sent.
    ExecOrThrow(QStringLiteral("update Course set teacherID = ? where RID = ?"), Con1(),
                {QString(), first.RID});
    EXPECT_EQ(LessonArray(kClass, QStringLiteral("00")).error, QStringLiteral("所有課程需填講師身分證資料"));
    // The teacher's number is put back so that its check passes and the next one is reached; a
    // code of one blank counts as not filled in.
    ExecOrThrow(QStringLiteral("update Course set teacherID = ?, CNo4 = ? where RID = ?"), Con1(),
                {QStringLiteral("A123412345"), QStringLiteral(" "), first.RID});
    EXPECT_EQ(LessonArray(kClass, QStringLiteral("00")).error,
              QStringLiteral("所有課程需填課程編號與課程名稱"));
    EXPECT_EQ(LessonUploadAnswer(QStringLiteral("OK")), QStringLiteral("資料成功上傳"));
    EXPECT_EQ(LessonUploadAnswer(QStringLiteral("token 錯誤")), QStringLiteral("資料上傳失敗:token 錯誤"));
}

TEST_P(LessonRulesTest, OverlapsIncludeLessonsThatOnlyTouch)
{
    const LessonRow morning = saved(lesson("2021/03/02", "09:00", "12:00"));
    saved(lesson("2021/03/02", "09:00", "12:00"), QStringLiteral("1130000000201")); // another class
    // Both ends belong to a lesson: against 09:00-12:00, a start at 12:00 collides and one at
    // 12:01 doesn't.
    struct Case {
        const char* date;
        const char* start;
        const char* end;
        bool overlaps;
    } cases[] = {{"2021/03/02", "12:00", "15:00", true},  {"2021/03/02", "08:00", "09:00", true},
                 {"2021/03/02", "10:00", "11:00", true},  {"2021/03/02", "08:00", "13:00", true},
                 {"2021/03/02", "12:01", "15:00", false}, {"2021/03/03", "09:00", "12:00", false}};
    for (const Case& c : cases) {
        // These lessons are prepared but not passed to SaveLesson, so each case is measured
        // against the morning lesson and not against earlier cases.
        LessonRow l = lesson(c.date, c.start, c.end);
        EXPECT_EQ(PrepareLessonForSave(l, kClass, Remember(l)),
                  c.overlaps ? QStringLiteral("課程起訖時間請勿重疊 ") : QString())
            << c.date << " " << c.start << "-" << c.end;
    }
    // 09:00-11:30 lies inside the stored 09:00-12:00, so this would be refused if the row were
    // compared with itself.
    LessonRow same = morning; // the same row edited does not meet itself
    same.TimeEnd = QStringLiteral("11:30");
    EXPECT_EQ(PrepareLessonForSave(same, kClass, Remember(morning)), QString());
    EXPECT_EQ(same.INDEX_KEY, kClass);
}

TEST_P(LessonRulesTest, SaveChecksInOrder)
{
    // An empty message means the lesson is accepted, as with a roll-call time of blanks. The last
    // case breaks both date and code, and the date's message must win.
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
    // The key joins class number, lesson code and start time: 11300000001 + X101 + 09:00. The date
    // is in the republic's calendar, 2021 - 1911 = 110, giving 1100302.
    ExecOrThrow(
        QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE) values (?, ?, ?, ?, ?)"),
        Con1(),
        {QStringLiteral("11300000001X10109:00"), QStringLiteral("A123456789"), QStringLiteral("1100302"),
         QStringLiteral("085500"), QStringLiteral("0")});
    const QString refused = QStringLiteral("已經開始刷卡,不允許變更日期、起始時間 或 編號 ");
    // Code, start and date are what a record is matched by, so changing one would detach the
    // records already made; title, hours and end time appear in none of them.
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
        // Every case starts again from the stored lesson, and Remember(l) supplies the old values
        // the edit is compared with.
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
    // The name is known in the other class, but the lookup stays within the class it is given.
    EXPECT_EQ(TeacherIdFor(QStringLiteral("1130000000201"), QStringLiteral("陳講師")), QString());
}

TEST_P(LessonRulesTest, ClassDaysRebuiltFromLessonDates)
{
    SeedClass({.DateStart = QStringLiteral("2021/03/01"),
               .DateEnd = QStringLiteral("2021/03/05"),
               .DateBet = QStringLiteral("11111")});
    // The string has one character per class day, 1 to 5 March. Lessons on the 1st, 3rd and 5th
    // give 10101; the one on the 9th lies past the end and adds nothing.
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
    // The item text is taken apart again: A001 and 09:00 join to A00109:00, and the class number
    // goes in front for the lesson key. 2021/03/02 is a Tuesday, hence 1100302(二).
    const LessonPick p = PickLesson(items[1], kClass);
    EXPECT_TRUE(p.chosen);
    EXPECT_EQ(p.lessonCode, QStringLiteral("A00109:00"));
    EXPECT_EQ(p.lessonKey, QStringLiteral("11300000001A00109:00"));
    EXPECT_EQ(p.sheetDateText, QStringLiteral("1100302(二)"));
    // A code of another length still gives its start time.
    EXPECT_EQ(PickLesson(items[0], kClass).lessonCode, QStringLiteral("X113:00"));
    // A text that isn't a lesson item, such as a prompt, yields no choice.
    EXPECT_FALSE(PickLesson(QStringLiteral("至少選1個課程"), kClass).chosen);
}

PRESVO_BOTH_ENGINES(LessonRulesTest);
} // namespace
