// Work tables, approved hours and the report exports, on both engines, against figures worked out
// by hand.
#include "TestSupport.h"
#include "classes/Registrants.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "reports/HoursExplained.h"
#include "reports/ReportRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace reports;

#include "ReportsFixture.h"

using namespace report_tests;

namespace
{

// Takes one class through the whole chain: detail, list, registrant totals, marks, score rows,
// explanation and evidence submission. The steps build on each other, since the later checks read
// the tables and files that the earlier runs left behind, so their order matters.
TEST_P(ReportsTest, WorkedExampleGivesTheHoursTheRulesGive)
{
    // The class must span both days because the second lesson is on 2024/01/06.
    addClass(QStringLiteral("2024/01/05"), QStringLiteral("2024/01/06"));
    addLesson(
        {"0001", "消防法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "", "", "10:00", "", ""});
    // A one-hour afternoon lesson on the second day.
    addLesson({"0002", "實務演練", "選修", "2024/01/06", "13:00", "14:00", 1, "12:00", "13:00", "", "", "",
               "", ""});
    // The sixth registrant, 己, gets no records at all. That person is missing from the detail but
    // must still appear in the hours list with 0.
    const QStringList names{"甲", "乙", "丙", "丁", "戊", "己"};
    for (int k = 0; k < 6; ++k)
        addPerson(QString(QChar('A' + k)) + QStringLiteral("100000001"), names[k]);
    const QString l1 = QStringLiteral("000109:00");
    const QString l2 = QStringLiteral("000213:00");
    // One person for each outcome of the 10:00 roll call. A (10:03) and B (10:10) pass, C (10:35)
    // is more than 30 minutes after, D (09:55) is before it and E has no record. Only A and B can
    // therefore get hours; B is also late at 09:40 and leaves at 11:30.
    const struct {
        const char *id, *in, *out, *call;
    } day1[] = {{"A100000001", "090510", "115000", "100300"},
                {"B100000001", "094000", "113000", "101000"},
                {"C100000001", "090000", "120000", "103500"},
                {"D100000001", "090000", "120000", "095500"},
                {"E100000001", "090000", "120000", nullptr}};
    for (const auto& p : day1) {
        rec(p.id, l1, "1130105", p.in, "0");
        rec(p.id, l1, "1130105", p.out, "1");
        if (p.call) rec(p.id, l1, "1130105", p.call, "9");
    }
    // The noon rest before this lesson puts it in the day's second period, so its check-in and
    // check-out are types 2 and 3. Time counts only up to the lesson's end at 14:00: A has 13:15
    // to 13:59, 44 minutes, and B has 13:15 to 14:00, 45 minutes, which is just enough.
    rec("A100000001", l2, "1130106", "131500", "2");
    rec("A100000001", l2, "1130106", "135900", "3");
    rec("B100000001", l2, "1130106", "131500", "2");
    rec("B100000001", l2, "1130106", "140100", "3");

    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    const ReportOutcome d = run.hoursDetail();
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    const QString head =
        QStringLiteral("講習編號,身分證字號,課程科目,日期,開課起時,開課迄時,開課時數,起時,迄時,時數,"
                       "必選修,課程名稱,備註");
    // The times are printed as recorded, while the hours allow for the tolerance of 15 minutes at
    // each end. A's 09:05 to 11:50 is 165 minutes, which alone would give 2 hours, but 3 are
    // approved. A note appears only where the roll call is the cause, so A's 0 for the second
    // lesson has none.
    EXPECT_EQ(
        file(QStringLiteral("11300000001_HoursPerCourse.csv")),
        csv({head, "11300000001,A100000001,000109:00,1130105,09:00,12:00,3,09:05,11:50,3,必修,消防法規,",
             "11300000001,B100000001,000109:00,1130105,09:00,12:00,3,09:40,11:30,2,必修,消防法規,",
             "11300000001,C100000001,000109:00,1130105,09:00,12:00,3,09:00,12:00,0,必修,消防法規,"
             "點名簽到超過30分鐘",
             "11300000001,D100000001,000109:00,1130105,09:00,12:00,3,09:00,12:00,0,必修,消防法規,"
             "點名提前簽到",
             "11300000001,E100000001,000109:00,1130105,09:00,12:00,3,09:00,12:00,0,必修,消防法規,點名未到",
             "11300000001,A100000001,000213:00,1130106,13:00,14:00,1,13:15,13:59,0,選修,實務演練,",
             "11300000001,B100000001,000213:00,1130106,13:00,14:00,1,13:15,14:01,1,選修,實務演練,"}));

    const ReportOutcome l = run.hoursList();
    ASSERT_TRUE(l.ok) << l.error.toStdString();
    // Compulsory and elective hours are kept in separate columns. B's 2 come from the first lesson
    // and the 1 from the elective second lesson; they are not added together.
    EXPECT_EQ(file(QStringLiteral("11300000001_PermitHours.csv")),
              csv({"講習編號,身分證字號,姓名,時數,選修", "11300000001,A100000001,甲,3,0",
                   "11300000001,B100000001,乙,2,1", "11300000001,C100000001,丙,0,0",
                   "11300000001,D100000001,丁,0,0", "11300000001,E100000001,戊,0,0",
                   "11300000001,F100000001,己,0,0"}));
    EXPECT_EQ(RowTexts("select ID, GHour, Score from Booking where ID < 'C' order by ID"),
              (QStringList{"A100000001|3|0", "B100000001|2|1"}));
    // The one-hour lesson approved for B alone: its mark and its score row, once after two runs.
    EXPECT_EQ(RowTexts("select IDNO, IODATE, cos1, cos2 from IO_RPT300"),
              QStringList{"B100000001|2024/01/06|V|"});
    // The score row keeps the recorded times, 14:01 included, although only the minutes up to
    // 14:00 were counted.
    EXPECT_EQ(RowTexts("select ID, INdex_key, rDateStart, Subject, rTimeStart, rTimeEnd, HOURS from scores"),
              QStringList{"B100000001|1130000000101|2024/01/06|01_實務演練|13:15|14:01|1"});
    // Five people in the first lesson and two in the second. F has no records and so no row.
    EXPECT_EQ(QueryScalar("select count(*) from IO_SCORE00").toInt(), 7);
    // Empty cells are empty texts, as on the embedded engine, never nulls.
    EXPECT_EQ(
        QueryScalar("select count(*) from IO_RPT200 where ipic is null or istat is null or oTime3 is null"
                    " or cno2 is null")
            .toInt(),
        0);
    EXPECT_EQ(QueryScalar("select count(*) from IO_SCORE00 where Memo2 is null or t6 is null").toInt(), 0);

    // The explanation: the stored figures, each with its cause in words.
    const QList<HoursExplanation> e = explainedAsStored();
    // value(0) returns an empty explanation when nothing is found, so a miss shows up as a wrong
    // name and not as an index out of range.
    EXPECT_EQ(ExplanationsOf(e, "A100000001", QString()).value(0).name, QStringLiteral("甲"));
    // B's 09:40 is moved back and 11:30 forward by 15 minutes, giving 09:25 to 11:45. That is 140
    // minutes, and the division by 60 drops the remainder: 2 hours.
    const QString b = reasons(e, "B100000001", l1);
    EXPECT_TRUE(b.contains(QStringLiteral("簽到 09:40 晚於 09:15（遲到）"))) << b.toStdString();
    EXPECT_TRUE(b.contains(QStringLiteral("計 09:25–11:45 共 140 分鐘 ÷ 60 = 2 小時"))) << b.toStdString();
    const QString c = reasons(e, "C100000001", l1);
    EXPECT_TRUE(c.contains(QStringLiteral("點名 10:35 超過 30 分鐘（點名時間 10:00），本段不核給")))
        << c.toStdString();
    EXPECT_TRUE(
        reasons(e, "E100000001", l1).contains(QStringLiteral("點名未到（點名時間 10:00），本段不核給")));
    const QString a2 = reasons(e, "A100000001", l2);
    EXPECT_TRUE(a2.contains(
        QStringLiteral("共 44 分鐘；1 小時的課程在場滿 45 分鐘核給 1 小時，未滿 45 分鐘 → 0 小時")))
        << a2.toStdString();
    // The lesson of day one is the day's first and has no rest fields: one period.
    EXPECT_TRUE(reasons(e, "A100000001", l1).contains(QStringLiteral("當日第一堂課沒有午休與晚餐時段")));

    // The evidence submission writes the four files in order, the hours from one computation:
    // the same bytes as the two presses.
    const QByteArray detailBytes = file(QStringLiteral("11300000001_HoursPerCourse.csv"));
    // Both files are read before the submission below writes them again; read afterwards, the
    // comparison would be of the new files with themselves.
    const QByteArray listBytes = file(QStringLiteral("11300000001_PermitHours.csv"));
    QStringList files;
    // Collects the paths in the order of writing, which the next comparison relies on.
    EXPECT_EQ(ProduceEvidenceReports(kClassKey, {}, &files), QString());
    QStringList written;
    for (const QString& f : files)
        written << QFileInfo(f).fileName();
    EXPECT_EQ(written, (QStringList{"11300000001.csv", "11300000001_Course.csv",
                                    "11300000001_HoursPerCourse.csv", "11300000001_PermitHours.csv"}));
    EXPECT_EQ(file(QStringLiteral("11300000001_HoursPerCourse.csv")), detailBytes);
    EXPECT_EQ(file(QStringLiteral("11300000001_PermitHours.csv")), listBytes);
    // The submission computed the hours once more, so a count still at 1 shows that a repeated run
    // replaces its score rows and does not add to them.
    EXPECT_EQ(QueryScalar("select count(*) from scores").toInt(), 1);
}

// One expected work row, named by field.
struct Work {
    // The defaults describe the first person in the morning lesson on the first day, so a case
    // names only the fields that differ from that.
    QString id = "P1", code = "000109:00", date = "1130105";
    QString iTime{}, istat{}, oTime{}, ostat{}, iTime2{}, istat2{}, oTime2{}, ostat2{}, p1{}, p2{}, p3{};
    // The order must match the column list of workRows() in the fixture, because both sides are
    // compared as joined text.
    QString text() const
    {
        return QStringList{id,     code,   date,   iTime,  istat, oTime, ostat,
                           iTime2, istat2, oTime2, ostat2, p1,    p2,    p3}
            .join(QLatin1Char('|'));
    }
};

// Feeds records through a full detail run and compares the raw work rows, before any question of
// hours. Only times, late and early marks, merged records and roll-call slots are at stake here.
TEST_P(ReportsTest, WorkTableLimitsMergesAndRollCallSlots)
{
    // Each case: the lessons, the records (person, lesson code, date, time, type) and the work
    // rows expected.
    struct Rec {
        const char *id, *code, *date, *time, *type;
    };
    // Without rest fields this lesson is a single period. With the tolerance of 15 its late limit
    // is 09:15:59 and its early limit 11:45:00.
    const LessonSpec morning{"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3,
                             "",     "",     "",     "",           "",      "",      ""};
    // The limits are inclusive: 09:15:59 is on time and 09:16:00 late, 11:45:00 is in order and
    // 11:44:59 early. When a type is recorded twice the later time replaces the earlier, but an
    // early-leave mark is not taken back: 11:00 followed by 11:50 leaves the time 11:50 with the
    // mark of 11:00.
    const struct {
        const char* name;
        // The rest fields decide whether a record may serve two periods. With a rest from 12:00 to
        // 12:30 a record at 12:20 is both the morning check-out and the afternoon check-in,
        // whether stored as type 2 or type 1. With a rest to 12:31 it fills only its own field.
        QList<LessonSpec> lessons;
        // Types 0 and 1 are check-in and check-out of the first period, 2 and 3 of the second, and
        // 9 is a roll call. Roll calls go to a slot by time of day: 12:59:59 to the first,
        // 18:30:00 to the second, 19:00:00 to the third.
        QList<Rec> records;
        // Listed by person, then date, then lesson code, as workRows() sorts them.
        QList<Work> expected;
    } cases[] = {
        {"late and early limits with tolerance 15",
         {morning},
         {{"P1", "000109:00", "1130105", "091559", "0"},
          {"P1", "000109:00", "1130105", "114500", "1"},
          {"P2", "000109:00", "1130105", "091600", "0"},
          {"P2", "000109:00", "1130105", "114459", "1"}},
         {Work{.iTime = "091559", .oTime = "114500"},
          Work{.id = "P2", .iTime = "091600", .istat = "遲到", .oTime = "114459", .ostat = "早退"}}},
        {"a later record of a type stays, an early-leave mark stays",
         {morning},
         {{"P1", "000109:00", "1130105", "090000", "0"},
          {"P1", "000109:00", "1130105", "093000", "0"},
          {"P1", "000109:00", "1130105", "110000", "1"},
          {"P1", "000109:00", "1130105", "115000", "1"}},
         {Work{.iTime = "093000", .istat = "遲到", .oTime = "115000", .ostat = "早退"}}},
        {"a one-period day: afternoon records always late, never early",
         {{"0001", "法規", "必修", "2024/01/05", "09:00", "16:00", 6, "", "", "", "", "", "", ""}},
         {{"P1", "000109:00", "1130105", "130000", "2"}, {"P1", "000109:00", "1130105", "130000", "3"}},
         {Work{.iTime2 = "130000", .istat2 = "遲到", .oTime2 = "130000"}}},
        {"roll calls at 12:59:59, 18:30:00 and 19:00:00",
         {morning},
         {{"P1", "000109:00", "1130105", "125959", "9"},
          {"P1", "000109:00", "1130105", "183000", "9"},
          {"P1", "000109:00", "1130105", "190000", "9"}},
         {Work{.p1 = "125959", .p2 = "183000", .p3 = "190000"}}},
        {"a break of 30 minutes: one record serves both periods, on every date including the last",
         {{"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "12:00", "12:30", "", "", "", "", ""},
          {"0002", "實務", "必修", "2024/01/05", "12:30", "16:30", 4, "12:00", "12:30", "", "", "", "", ""},
          {"0001", "法規", "必修", "2024/01/06", "09:00", "12:00", 3, "12:00", "12:30", "", "", "", "", ""},
          {"0002", "實務", "必修", "2024/01/06", "12:30", "16:30", 4, "12:00", "12:30", "", "", "", "", ""}},
         {{"P1", "000109:00", "1130105", "122000", "2"}, {"P1", "000109:00", "1130106", "122000", "1"}},
         {Work{.oTime = "122000", .iTime2 = "122000"},
          Work{.date = "1130106", .oTime = "122000", .iTime2 = "122000"}}},
        {"a break of 31 minutes: nothing is merged",
         {{"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "12:00", "12:31", "", "", "", "", ""},
          {"0002", "實務", "必修", "2024/01/05", "12:31", "16:30", 4, "12:00", "12:31", "", "", "", "", ""}},
         {{"P1", "000109:00", "1130105", "122000", "2"}},
         {Work{.iTime2 = "122000"}}},
    };
    for (const auto& c : cases) {
        // Adds the case name to any failure below, which would otherwise show only the line of the
        // shared loop.
        SCOPED_TRACE(c.name);
        // The cases share one database, so records and lessons of the case before would otherwise
        // count in this one.
        clear();
        addClass(QStringLiteral("2024/01/05"), QStringLiteral("2024/01/06"));
        for (const LessonSpec& l : c.lessons)
            addLesson(l);
        // Inserted in the order listed, with the later of two records of one type coming second.
        for (const Rec& r : c.records)
            rec(r.id, r.code, r.date, r.time, r.type);
        const ReportOutcome o = detail();
        // Ends the whole test, so the cases after a failed run are not tried; a failed comparison
        // of rows lets them go on.
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        QStringList expected;
        for (const Work& w : c.expected)
            expected << w.text();
        EXPECT_EQ(workRows(), expected);
    }
}

// The three digits in a case name say whether the lesson has a morning, afternoon and evening
// period. Each case checks which of t1 to t6 get filled, two for each period, and the hours that
// follow from them.
TEST_P(ReportsTest, PeriodMasksGiveTheirTimesAndHours)
{
    struct Rec {
        const char *id, *time, *type;
    };
    // Each case: the lessons of 2024/01/05, the records of the last lesson, and the IO_SCORE00
    // rows expected (identity|t1..t6|gHours|Memo2).
    const struct {
        // Not only a label: the loop below looks for names starting with 110 to add a check, so
        // renaming a case can drop that check or apply it where it does not hold.
        const char* name;
        // The records and the expected rows belong to the last lesson in the list. A lesson before
        // it only shapes the day, as 0009 does by making the evening lesson not the day's first.
        QList<LessonSpec> lessons;
        QList<Rec> records;
        // Periods count separately. In 110, P2 has no morning check-in, so the morning gives
        // nothing and 12:00 to 17:00 gives 4 hours after the rest until 13:00. In 010, 13:05 to
        // 15:50 is 165 minutes but reaches 3 hours through the tolerance. Under 101 all times stay
        // empty and the hours are 0, although records exist.
        QStringList expected;
    } cases[] = {
        {"100",
         {{"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "", "", "", "", ""}},
         {{"P1", "090000", "0"}, {"P1", "120000", "1"}},
         {"P1|09:00|12:00|||||3|"}},
        {"010",
         {{"0001", "法規", "必修", "2024/01/05", "13:00", "16:00", 3, "12:00", "13:00", "", "", "", "", ""}},
         {{"P1", "130500", "2"}, {"P1", "155000", "3"}},
         {"P1|||13:05|15:50|||3|"}},
        {"001 (evening only, after a morning lesson with rests)",
         {{"0009", "前課", "必修", "2024/01/05", "09:00", "12:00", 3, "12:00", "13:00", "", "", "", "", ""},
          {"0001", "法規", "必修", "2024/01/05", "18:30", "21:30", 3, "", "", "", "", "", "", ""}},
         {{"P1", "183000", "4"}, {"P1", "213000", "5"}},
         {"P1|||||18:30|21:30|3|"}},
        {"110 (one record at the noon rest serves both; no morning check-in gives no morning hours)",
         {{"0001", "法規", "必修", "2024/01/05", "09:00", "17:00", 7, "12:00", "13:00", "", "", "", "", ""}},
         {{"P1", "090000", "0"},
          {"P1", "121500", "2"},
          {"P1", "170000", "3"},
          {"P2", "120000", "1"},
          {"P2", "170000", "3"}},
         {"P1|09:00|12:15|12:15|17:00|||7|", "P2||12:00|12:00|17:00|||4|"}},
        {"011",
         {{"0001", "法規", "必修", "2024/01/05", "13:00", "21:00", 6, "", "", "17:30", "18:30", "", "", ""}},
         {{"P1", "130000", "2"}, {"P1", "173000", "3"}, {"P1", "183000", "4"}, {"P1", "210000", "5"}},
         {"P1|||13:00|17:30|18:30|21:00|6|"}},
        {"111",
         {{"0001", "法規", "必修", "2024/01/05", "09:00", "21:00", 9, "12:00", "13:00", "17:30", "18:30", "",
           "", ""}},
         {{"P1", "090000", "0"},
          {"P1", "120000", "1"},
          {"P1", "130000", "2"},
          {"P1", "173000", "3"},
          {"P1", "183000", "4"},
          {"P1", "210000", "5"}},
         {"P1|09:00|12:00|13:00|17:30|18:30|21:00|9|"}},
        {"101 matches no rule",
         {{"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "17:30", "18:30", "", "", ""}},
         {{"P1", "090000", "0"}, {"P1", "120000", "1"}},
         {"P1|||||||0|"}},
        {"a three-hour part with tolerance: 09:20 to 11:40 is 09:05 to 11:55",
         {{"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "", "", "", "", ""}},
         {{"P1", "092000", "0"}, {"P1", "114000", "1"}},
         {"P1|09:20|11:40|||||2|"}},
        {"roll call at the time and 30 minutes later passes, 31 minutes fails",
         {{"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "", "", "10:00", "", ""}},
         {{"P1", "090000", "0"},
          {"P1", "120000", "1"},
          {"P1", "100000", "9"},
          {"P2", "090000", "0"},
          {"P2", "120000", "1"},
          {"P2", "103000", "9"},
          {"P3", "090000", "0"},
          {"P3", "120000", "1"},
          {"P3", "103100", "9"}},
         {"P1|09:00|12:00|||||3|", "P2|09:00|12:00|||||3|", "P3|09:00|12:00|||||0|點名簽到超過30分鐘"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        addClass(QStringLiteral("2024/01/05"));
        for (const LessonSpec& l : c.lessons)
            addLesson(l);
        // The same form as the codes in the records, such as 000118:30 for the evening lesson; it
        // serves both to file the records and to select the rows.
        const QString code = c.lessons.last().cno4 + c.lessons.last().start;
        for (const Rec& r : c.records)
            rec(r.id, code, "1130105", r.time, r.type);
        const ReportOutcome o = detail();
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        // Limited to the tested lesson, so that rows of an earlier lesson on the same day could
        // not disturb the comparison.
        EXPECT_EQ(
            RowTexts("select IDNO, t1, t2, t3, t4, t5, t6, gHours, Memo2 from IO_SCORE00 where cno4 = '" +
                     code + "' order by IDNO"),
            c.expected);
        // Explains every case again from a new run, so each kind of period is also checked for
        // agreement between the explanation and the stored hours.
        const QList<HoursExplanation> e = explainedAsStored();
        // Cases without a P2 give the text (none) here, which is harmless because it is only
        // examined for 110.
        const QString p2 = reasons(e, "P2", code);
        if (QByteArray(c.name).startsWith("110")) {
            // P2's only record near noon is a check-out at 12:00. It opens the afternoon as well,
            // which is where the 4 hours come from.
            EXPECT_TRUE(p2.contains(QStringLiteral("紀錄 12:00 在午休時同時作為簽退與午到")))
                << p2.toStdString();
        }
    }
}

// With no row in Course, the class stands in as compulsory lesson 0001 with its own name, times
// and hours. Records must therefore be filed under 000109:00 to be counted.
TEST_P(ReportsTest, AClassWithoutLessonsIsOneLessonOnItsStartDate)
{
    addClass(QStringLiteral("2024/01/05"));
    addPerson(QStringLiteral("A100000001"), QStringLiteral("甲"));
    rec("A100000001", "000109:00", "1130105", "090000", "0");
    rec("A100000001", "000109:00", "1130105", "120000", "1");
    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    ASSERT_TRUE(run.hoursDetail().ok);
    EXPECT_EQ(
        RowTexts("select IDNO, cno2, cno4, IODATE, TimeStart, TimeEnd, Hours, t1, t2, gHours, Subject from "
                 "IO_SCORE00"),
        QStringList{"A100000001|必修|000109:00|1130105|09:00|12:00|3|09:00|12:00|3|消防講習"});

    // The lessons export gives the class row with the rest bounds of the normal periods and the
    // batch under the three roll calls.
    ASSERT_TRUE(run.exportLessons().ok);
    EXPECT_EQ(file(QStringLiteral("11300000001_Course.csv")),
              csv({"選必修,課程代碼,上課日期,上課時間,下課時間,核定時數,午休起時,午休迄時,晚休起時,晚休迄時,"
                   "課程名稱,"
                   "點名1,點名2,點名3,課程備註",
                   "必修,0001,2024/01/05,09:00,12:00,3,12:00,13:30,17:30,18:30,消防講習,01,01,01,說明"}));
}

// Fixes the full bytes of both exports, byte-order mark and line ends included, so a change of
// column, order or label shows here.
TEST_P(ReportsTest, RecordsAndLessonsExportsByteForByte)
{
    addClass(QStringLiteral("2024/01/05"));
    addLesson({"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "12:00", "13:00", "", "", "10:00",
               "", ""});
    // These four records cover a known type and way, two lettered types, and a type and way
    // without a label. Type 7 and the empty way must be exported with their label columns left
    // empty, not dropped.
    rec("A100000001", "000109:00", "1130105", "090000", "0");
    rec("A100000001", "000109:00", "1130105", "120000", "A", "SC");
    rec("A100000001", "000109:00", "1130105", "120100", "D", "IT");
    rec("A100000001", "000109:00", "1130105", "120200", "7", "");
    // Another batch of the same class number is exported too; another class is not.
    ExecOrThrow(
        "insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NET, Web, NTP, RID2, SEATS)"
        " values ('1130000000102X', 'B100000001', '1130106', '080000', '9', 'KB', '02', '', '', 'N', 3, "
        "'S1')",
        Con1());
    // rec() puts the number of the tested class before the code, so the record is first stored
    // under it and then moved to another class by the update.
    rec("C100000001", "", "1130105", "090000", "0");
    ExecOrThrow("update PSIO set INDEX_KEY = '11300000002' where IDNO = 'C100000001'", Con1());
    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    ASSERT_TRUE(run.exportRecords().ok);
    // The database gives out RID, so the expected numbers are counted from the smallest one. This
    // relies on the five exported records having been inserted one after the other.
    const QString rid = QueryScalar("select min(RID) from PSIO").toString();
    auto r = [&rid](int k) { return QString::number(rid.toInt() + k); };
    EXPECT_EQ(
        file(QStringLiteral("11300000001.csv")),
        csv({"DOOR,IDNO,IODATE,IOTYPE,IotypeCal,IODateCal,INDEX_KEY,IOTIME,IOWAYCal,IOWay,RID,NET,Web,"
             "SEATS,RID2,NTP",
             "01,A100000001,1130105,0,簽到,,11300000001000109:00,090000,鍵盤,KB," + r(0) + ",N,N,,0,Y",
             "01,A100000001,1130105,A,上班,,11300000001000109:00,120000,螢幕,SC," + r(1) + ",N,N,,0,Y",
             "01,A100000001,1130105,D,下班,,11300000001000109:00,120100,學員畫面,IT," + r(2) + ",N,N,,0,Y",
             "01,A100000001,1130105,7,,,11300000001000109:00,120200,,," + r(3) + ",N,N,,0,Y",
             "02,B100000001,1130106,9,點名,,1130000000102X,080000,鍵盤,KB," + r(4) + ",,,S1,3,N"}));
    ASSERT_TRUE(run.exportLessons().ok);
    // A real lesson leaves its missing values empty: no evening rest, no second or third roll call
    // and no remark. The class row used when there are no lessons fills those columns instead.
    EXPECT_EQ(file(QStringLiteral("11300000001_Course.csv")),
              csv({"選必修,課程代碼,上課日期,上課時間,下課時間,核定時數,午休起時,午休迄時,晚休起時,晚休迄時,"
                   "課程名稱,"
                   "點名1,點名2,點名3,課程備註",
                   "必修,0001,2024/01/05,09:00,12:00,3,12:00,13:00,,,法規,10:00,,,"}));
}

// A run that fails must leave both the file and the work table as the last good run wrote them.
// The first run below provides that earlier result.
TEST_P(ReportsTest, ARefusedRowEndsTheRunAndLeavesTheEarlierResult)
{
    addClass(QStringLiteral("2024/01/05"));
    addLesson({"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "", "", "", "", ""});
    rec("A100000001", "000109:00", "1130105", "090000", "0");
    rec("A100000001", "000109:00", "1130105", "120000", "1");
    ASSERT_TRUE(detail().ok);
    const QByteArray before = file(QStringLiteral("11300000001_HoursPerCourse.csv"));

    // A class name longer than the subject column of the detail (a class without lessons takes its
    // name as subject): the row is refused by the database.
    ExecOrThrow("delete from Course", Con1());
    // The lessons have just been deleted, so the name now becomes the subject; with a lesson
    // present its length would not matter to the detail.
    ExecOrThrow("update Courses set Course = ?", Con1(), {QString(60, QChar(0x8B1B))});
    const ReportOutcome o = detail();
    EXPECT_FALSE(o.ok);
    // Only checked for being there, since the two engines word their messages differently.
    EXPECT_FALSE(o.error.isEmpty());
    EXPECT_EQ(file(QStringLiteral("11300000001_HoursPerCourse.csv")), before);
    EXPECT_EQ(QueryScalar("select count(*) from IO_SCORE00").toInt(), 1); // the earlier run's table stands
}

// One thread holds the lock while a second asks for it through its own connection. The second may
// get it only after the first has let go.
TEST_P(ReportsTest, RunsOnOneDatabaseWaitForEachOther)
{
    // The flags are atomic because both threads use them without any other synchronisation.
    std::atomic<bool> held{true};
    std::atomic<bool> acquiredWhileHeld{false};
    std::atomic<bool> acquired{false};
    const QSqlDatabase main = Con1();
    // Held in an optional so that reset() can release the lock at a chosen point while the test
    // goes on.
    std::optional<RunLock> lock;
    lock.emplace(Con1(), QStringLiteral("reports"));
    std::thread other([&] {
        {
            // Qt allows a connection to be used only in the thread that created it, so the second
            // thread clones its own under a separate name.
            QSqlDatabase db = QSqlDatabase::cloneDatabase(main, QStringLiteral("other"));
            ASSERT_TRUE(db.open());
            {
                // The constructor waits until the lock is free, so the two flags after it are set
                // only once it has been obtained. The inner block releases the lock before the
                // connection is closed.
                RunLock second(db, QStringLiteral("reports"));
                acquiredWhileHeld = held.load();
                acquired = true;
            }
            db.close();
        }
        // Comes after the outer block because Qt wants no QSqlDatabase object of that name left
        // when the connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    });
    // The other run is waiting: give it time to try.
    for (int k = 0; k < 50 && !acquired; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After up to 50 waits of 10 ms the other thread must still be without the lock. This has to
    // be an EXPECT: an ASSERT would return with the thread not yet joined, and its destructor
    // would end the program.
    EXPECT_FALSE(acquired.load());
    // Cleared before the lock is released. In the reverse order the other thread could obtain the
    // lock and still read true, which would fail the test for a correct lock.
    held = false;
    lock.reset();
    other.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_FALSE(acquiredWhileHeld.load());
}

// Builds the state by hand and calls the collecting and writing steps directly, so the layout of
// the sheet's work table is tested apart from ReportRun.
TEST_P(ReportsTest, SheetLayoutIsWrittenPerPerson)
{
    ReportState st;
    st.data.classKey = kClassKey;
    st.settings.photoCapture = true;
    // The late limit has seconds and the early limit only hours and minutes. Against 1145 the
    // check-out at 11:30 is early, while 09:00 is within 09:15:59.
    for (int p = 0; p < 3; ++p) {
        st.lateLimit[p] = QStringLiteral("091559");
        st.earlyLimit[p] = QStringLiteral("1145");
    }
    const WorkTables wt = CollectSheet(
        st, {{"k", "A1", "1130105", "090000", "0", "KB"}, {"k", "A1", "1130105", "113000", "1", "SC"}},
        {{"A1", "學員"}});
    // The rows are written inside a transaction and are read back only after the commit.
    Transaction tx(Con1());
    WriteWorkTables(Con1(), wt);
    tx.commit();
    // A photo name joins class key, ID, date, time, type and way: 1130000000101, A1, 1130105,
    // 090000, 0 and KB, then .jpg.
    EXPECT_EQ(RowTexts("select IDNO, iTime, oTime, ostat, ipic, opic, JOBTYPE from IO_RPT200"),
              QStringList{"A1|090000|113000|早退|" + kClassKey + "A111301050900000KB.jpg|" + kClassKey +
                          "A111301051130001SC.jpg|學員"});
    // The table has one row per person for a single lesson, so it has no lesson-code column;
    // workRows() would fail on this layout.
    EXPECT_FALSE(Con1().record(QStringLiteral("IO_RPT200")).contains(QStringLiteral("cno4")));
}

// Builds the photo sheet of the second of two lessons. The first lesson, on another day with other
// times, is there to show that nothing of it leaks into the limits, counts or people.
TEST_P(ReportsTest, SheetOfALessonOnTheSecondDay)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
    addClass(QStringLiteral("2024/01/05"), QStringLiteral("2024/01/06"));
    addLesson({"0001", "消防法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "", "", "", "", ""});
    addLesson(
        {"0002", "實務演練", "選修", "2024/01/06", "13:30", "16:30", 3, "", "", "", "", "", "14:00", ""});
    // The fixture's insert has no teacher column, so the lesson's teacher is set afterwards.
    ExecOrThrow(QStringLiteral("update Course set teacherID = 'T100000003' where CNo4 = '0002'"), Con1());
    addPerson(QStringLiteral("A100000001"), QStringLiteral("甲"));
    addPerson(QStringLiteral("B100000002"), QStringLiteral("乙"));
    // Three teachers for three cases: T is assigned to the lesson but has no record, U has a
    // record but is not assigned, V is neither. T and U must be listed, V and the staff member W
    // must not.
    addPerson(QStringLiteral("T100000003"), QStringLiteral("丙師"), QStringLiteral("講師"));
    addPerson(QStringLiteral("U100000004"), QStringLiteral("丁師"), QStringLiteral("講師"));
    addPerson(QStringLiteral("V100000005"), QStringLiteral("戊師"), QStringLiteral("講師"));
    addPerson(QStringLiteral("W100000006"), QStringLiteral("己"), QStringLiteral("職員"));
    const QString code = QStringLiteral("000213:30");
    rec("A100000001", code, "1130106", "135000", "0");
    rec("A100000001", code, "1130106", "140010", "9");
    rec("A100000001", code, "1130106", "162000", "1", "SC");
    rec("U100000004", code, "1130106", "131000", "0");
    rec("B100000002", "000109:00", "1130105", "090000", "0"); // another lesson

    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    ASSERT_TRUE(run.hasLessons());
    const QStringList items = LessonItems(kClassKey);
    ASSERT_EQ(items.size(), 2);
    // The second item is picked on purpose, so a sheet that always took the first lesson would
    // fail.
    const SheetOutcome o = run.BuildSheetData(SheetKind::Photo, PickLesson(items[1], kClassKey));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    const SheetData& d = o.data;
    EXPECT_EQ(d.dateText, QStringLiteral("1130106(六)"));
    // The one lesson of its day is the day's first period.
    EXPECT_EQ(d.ioMask, QStringLiteral("110000"));
    EXPECT_EQ(d.teacherId, QStringLiteral("T100000003"));
    EXPECT_EQ(d.timeText, QStringLiteral("13:30-16:30"));
    EXPECT_EQ(d.subject, QStringLiteral("實務演練"));
    EXPECT_EQ(d.rollCall.text, QStringLiteral("(14:00)"));
    // One digit for each roll call; only the second, at 14:00, is set for this lesson.
    EXPECT_EQ(d.rollCall.mask, QStringLiteral("010"));
    // Class number, subject code 0002 and start 1330 without its colon, then the date, and Pic for
    // the photo kind.
    EXPECT_EQ(QFileInfo(d.pdfFile).fileName(), QStringLiteral("1130000000100021330_1130106(六)Pic.pdf"));
    // Two trainees expected; A and the teacher U came; the teacher is not counted as present.
    EXPECT_EQ(d.counts.expected, 2);
    EXPECT_EQ(d.counts.present, 1);
    // The absent one is B, whose only record belongs to the other lesson: 2 expected less 1
    // present.
    EXPECT_EQ(d.counts.absent, 1);
    EXPECT_EQ(d.counts.rollCall[1], 1);
    // Trainees, the lesson's teacher and the teacher with records; not the others.
    QStringList people;
    for (const SheetRow& r : d.rows)
        people << r.id + QLatin1Char(' ') + r.name;
    EXPECT_EQ(people, (QStringList{"A100000001 甲", "B100000002 乙", "T100000003 丙師", "U100000004 丁師"}));
    // The window of the lesson on the second day: 13:50 is late (tolerance 15), 16:20 is not early.
    const SheetRow& a = d.rows[0];
    // The sheet carries five digits of the time, so 135000 loses its last one. The check-in is
    // late because 13:30 plus 15 minutes ends before 13:50; the check-out at 16:20 is past 16:15.
    EXPECT_EQ(a.iTime[0], QStringLiteral("13500"));
    EXPECT_EQ(a.iStat[0], QStringLiteral("遲到"));
    EXPECT_EQ(a.oTime[0], QStringLiteral("16200"));
    EXPECT_EQ(a.oStat[0], QString());
    EXPECT_EQ(a.pTime[1], QStringLiteral("14001"));
    // The roll-call photo has type 9 and the check-out photo type 1 before the way, which keeps
    // the names of one person's photos apart.
    EXPECT_EQ(a.ppic[1], kClassKey + QStringLiteral("A10000000111301061400109KB.jpg"));
    EXPECT_EQ(a.opic[0], kClassKey + QStringLiteral("A10000000111301061620001SC.jpg"));
    EXPECT_EQ(d.rows[1].iTime[0], QString()); // B's record is of another lesson
    EXPECT_EQ(d.photoFolder, db_.program.dataFolder() + QStringLiteral("/查核資料檔案/") + kClassNo +
                                 QStringLiteral("/PIC"));
    EXPECT_EQ(run.sheetPdfFile(), d.pdfFile);
    // The work table holds the collection of the sheet.
    EXPECT_EQ(RowTexts("select IDNO, iTime, pTime2, JOBTYPE from IO_RPT200 order by IDNO"),
              (QStringList{"A100000001|135000|140010|學員", "U100000004|131000||講師"}));
}

// A check-in by hand in the registration editor is filed under the lesson the station would use,
// so it counts towards that lesson's hours and shows on its sheet.
TEST_P(ReportsTest, HandCheckInCountsTowardsItsLesson)
{
    addClass(QStringLiteral("2024/01/05"));
    addLesson({"0001", "消防法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "", "", "", "", ""});
    addLesson({"0002", "實務演練", "選修", "2024/01/05", "13:00", "16:00", 3, "", "", "", "", "", "", ""});
    addPerson(QStringLiteral("A100000001"), QStringLiteral("甲"));
    // Works without a filter because only one registrant has been added.
    const int rid = QueryScalar(QStringLiteral("select RID from Booking")).toInt();
    const QDateTime at(QDate(2024, 1, 5), QTime(8, 58, 10));
    ASSERT_TRUE(RecordHandCheckIn(kClassKey, rid, QStringLiteral("01"), at).recorded);
    // The check-in at 08:58:10, shortly before the first lesson, is filed under that lesson, which
    // starts at 09:00.
    EXPECT_EQ(QueryScalar(QStringLiteral("select INDEX_KEY from PSIO")).toString(), kClassNo + "000109:00");
    // The station's lesson in hand wins; a day without lessons takes the nearest lesson.
    EXPECT_EQ(HandCheckInKey(kClassKey, kClassNo + "000213:00", at), kClassNo + "000213:00");
    // At 12:40 the first lesson is over and the second begins in 20 minutes, so the key is that of
    // the second.
    EXPECT_EQ(HandCheckInKey(kClassKey, QString(), QDateTime(QDate(2024, 1, 5), QTime(12, 40))),
              kClassNo + "000213:00");
    EXPECT_EQ(HandCheckInKey(kClassKey, QString(), QDateTime(QDate(2024, 1, 9), QTime(9, 0))),
              kClassNo + "000109:00");
    // Completes the pair for the hand-made check-in. Without a check-out there would be no hours
    // to show that the check-in was counted.
    rec("A100000001", "000109:00", "1130105", "120000", "1");

    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    ASSERT_TRUE(run.hoursDetail().ok);
    EXPECT_EQ(RowTexts("select IDNO, cno4, gHours from IO_SCORE00"), QStringList{"A100000001|000109:00|3"});
    const SheetOutcome o =
        run.BuildSheetData(SheetKind::Simple, PickLesson(LessonItems(kClassKey)[0], kClassKey));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    // Fatal on purpose: the next line reads row 0, which must exist.
    ASSERT_EQ(o.data.rows.size(), 1);
    EXPECT_EQ(o.data.rows[0].iTime[0], QStringLiteral("08581"));
}

// With neither lessons nor a teacher's record to narrow the list, the teacher and the staff member
// are shown along with the trainee, although only the trainee has a record.
TEST_P(ReportsTest, SheetWithoutTeacherRecordsListsEveryRegistrant)
{
    addClass(QStringLiteral("2024/01/05"));
    addPerson(QStringLiteral("A100000001"), QStringLiteral("甲"));
    addPerson(QStringLiteral("T100000003"), QStringLiteral("丙師"), QStringLiteral("講師"));
    addPerson(QStringLiteral("W100000006"), QStringLiteral("己"), QStringLiteral("職員"));
    // An empty lesson code leaves the record filed under the class number alone.
    rec("A100000001", QString(), "1130105", "090000", "0");
    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    const SheetOutcome o = run.BuildSheetData(SheetKind::Simple, LessonPick());
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.data.dateText, QStringLiteral("1130105(五)"));
    EXPECT_EQ(o.data.rows.size(), 3);
    EXPECT_EQ(o.data.rows[0].iTime[0], QStringLiteral("09000"));
    // A default LessonPick adds no lesson code to the name, and the simple kind adds no suffix.
    EXPECT_EQ(QFileInfo(o.data.pdfFile).fileName(), QStringLiteral("11300000001_1130105(五).pdf"));
    // The roll-call sheet needs lessons.
    EXPECT_EQ(run.BuildSheetData(SheetKind::RollCall, LessonPick()).error,
              QStringLiteral("點名作業 需有設定課程明細"));
}

// googletest runs TEST_P cases only when the suite is given parameters. Each Engine value reaches
// the fixture's TestDatabase, and SetUp skips the test where no PostgreSQL cluster is available.
PRESVO_BOTH_ENGINES(ReportsTest);

TEST(ReportRules, SheetTextsColumnsAndPacking)
{
    // A time of blanks counts as no roll call. More roll calls leave room for fewer columns of
    // people: none or one gives 4, two give 3, three give 2.
    const struct {
        const char *r1, *r2, *r3, *text, *mask;
        int columns;
    } calls[] = {{"09:00", "", "19:00", "(09:00)(19:00)", "101", 3},
                 {"09:00", "14:00", "19:00", "(09:00)(14:00)(19:00)", "111", 2},
                 {" ", "14:00", "", "(14:00)", "010", 4},
                 {"", "", "", "", "000", 4}};
    for (const auto& c : calls) {
        const RollCall rc = RollCallText(c.r1, c.r2, c.r3);
        EXPECT_EQ(rc.text, QString::fromLatin1(c.text));
        EXPECT_EQ(rc.mask, QString::fromLatin1(c.mask));
        EXPECT_EQ(ColumnsForRollCall(rc.text), c.columns) << c.text;
    }
    // The input is the five-digit time of a sheet row; the tens of seconds are dropped.
    EXPECT_EQ(SheetTime("09053"), QStringLiteral("09:05"));
    EXPECT_EQ(SheetTime(""), QString());
    EXPECT_EQ(SheetFileName(SheetKind::Photo, "11300000001A00109:00", "1100302(二)"),
              QStringLiteral("11300000001A0010900_1100302(二)Pic.pdf"));
    EXPECT_EQ(SheetFileName(SheetKind::RollCall, "11300000001A00109:00", "1100302(二)"),
              QStringLiteral("11300000001A0010900_1100302(二)點名.pdf"));

    // The six digits are check-in and check-out for each of three periods. Hidden periods take no
    // room: a position advances only after a shown one, by 40 on the photo sheet and 32 on the
    // simple one. So 001111 puts the second period at 18, where the first would stand, and the
    // third at 58. A period with a check-in alone, as in 100000, is shown without a check-out
    // photo.
    const struct {
        const char* mask;
        int columns;
        double photo[3], simple[3];
        bool shown[3], checkOut0;
    } masks[] = {{"110000", 3, {18, 58, 58}, {33, 65, 65}, {true, false, false}, true},
                 {"001111", 2, {18, 18, 58}, {33, 33, 65}, {false, true, true}, false},
                 {"111111", 1, {18, 58, 98}, {33, 65, 97}, {true, true, true}, true},
                 {"100000", 3, {18, 58, 58}, {33, 65, 65}, {true, false, false}, false},
                 {"000000", 3, {18, 18, 18}, {33, 33, 33}, {false, false, false}, false}};
    for (const auto& m : masks) {
        EXPECT_EQ(ColumnsForMask(m.mask), m.columns) << m.mask;
        const PeriodGroups photo = PackPeriods(SheetKind::Photo, m.mask);
        const PeriodGroups simple = PackPeriods(SheetKind::Simple, m.mask);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(photo.left[p], m.photo[p]) << m.mask << " " << p;
            EXPECT_EQ(simple.left[p], m.simple[p]) << m.mask << " " << p;
            EXPECT_EQ(photo.shown[p], m.shown[p]) << m.mask << " " << p;
        }
        EXPECT_EQ(photo.checkOutPhoto[0], m.checkOut0) << m.mask;
    }
    const RollCallColumns rc = PackRollCalls("101");
    EXPECT_EQ(rc.left[0], 28);
    EXPECT_EQ(rc.left[2], 44);
    EXPECT_FALSE(rc.shown[1]);
}

// The rules that need no database: the roll-call check and the hours of one span.
TEST(ReportRules, CheckRollCall)
{
    // The 30 minutes are counted in whole minutes: 10:30:59 still passes and 10:31:00 does not. A
    // lesson without a roll call passes whatever the record says.
    const struct {
        bool exists;
        const char *time, *record;
        int result;
        const char* note;
    } cases[] = {
        {false, "10:00", "", 1, ""},
        {true, "10:00", " ", 0, "點名未到"},
        {true, "10:00", "095959", 0, "點名提前簽到"},
        {true, "10:00", "100000", 1, ""},
        {true, "10:00", "103000", 1, ""},
        {true, "10:00", "103059", 1, ""},
        {true, "10:00", "103100", 0, "點名簽到超過30分鐘"},
    };
    for (const auto& c : cases) {
        // Starts with a text so the check also proves that a pass clears the note and does not
        // merely leave it alone.
        QString note = QStringLiteral("old");
        EXPECT_EQ(CheckRollCall(c.exists, c.time, note, c.record, 30), c.result) << c.record;
        EXPECT_EQ(note, QString::fromUtf8(c.note)) << c.record;
    }
}

// Calls PeriodHours directly to fix the two ways of counting: a one-hour lesson needs 45 minutes
// as recorded, while a longer one gets the tolerance and is divided by 60.
TEST(ReportRules, PeriodHoursOfOneHourAndLongerLessons)
{
    TestProgram program;
    ReportState st;
    st.data.classKey = kClassKey;
    st.gregorianDate = QStringLiteral("2024/01/05");
    Lesson one;
    one.timeStart = QStringLiteral("10:00");
    one.timeEnd = QStringLiteral("11:00");
    one.hours = 1;
    one.subject = QStringLiteral("法規");
    st.dayLessons = {one};
    WorkTables wt;
    // Check-in at 10:16 counts to the lesson's end at 11:00, not to 11:05, hence 44 minutes. No
    // hour means no mark and no score row either.
    EXPECT_EQ(PeriodHours(st, wt, "101600", "110500", "P"), 0); // 44 minutes
    EXPECT_TRUE(wt.marks.isEmpty());
    EXPECT_TRUE(wt.scores.isEmpty());
    EXPECT_EQ(PeriodHours(st, wt, "101500", "110500", "P"), 1); // 45 minutes
    ASSERT_EQ(wt.marks.size(), 1);
    EXPECT_EQ(wt.marks[0].cos[0], QStringLiteral("V"));
    ASSERT_EQ(wt.scores.size(), 1);
    EXPECT_EQ(wt.scores[0].subject, QStringLiteral("01_法規"));
    // The row keeps the check-out at 11:05 as recorded, although the count stopped at 11:00.
    EXPECT_EQ(wt.scores[0].timeStart + wt.scores[0].timeEnd, QStringLiteral("10:1511:05"));

    Lesson three = one;
    three.timeStart = QStringLiteral("09:00");
    three.timeEnd = QStringLiteral("12:00");
    three.hours = 3;
    st.dayLessons = {three};
    // 09:05 to 11:55 is 170 minutes, which is 2 full hours; the recorded 09:20 to 11:40 would be
    // 140.
    EXPECT_EQ(PeriodHours(st, wt, "092000", "114000", "P"), 2); // 09:05 to 11:55
    EXPECT_EQ(PeriodHours(st, wt, "", "114000", "P"), 0);

    // Nine one-hour lessons on one day: nine hours, eight marks; the ninth has no column.
    st.dayLessons.clear();
    // The lessons run without a gap from 08:00 to 17:00. The two-digit padding matters for the
    // first two starts, 08:00 and 09:00.
    for (int k = 0; k < 9; ++k) {
        Lesson l = one;
        l.timeStart = QStringLiteral("%1:00").arg(8 + k, 2, 10, QLatin1Char('0'));
        l.timeEnd = QStringLiteral("%1:00").arg(9 + k, 2, 10, QLatin1Char('0'));
        st.dayLessons << l;
    }
    // New tables, because wt already holds the mark and score row of the one-hour lesson.
    WorkTables day;
    EXPECT_EQ(PeriodHours(st, day, "080000", "170000", "Q"), 9);
    ASSERT_EQ(day.marks.size(), 1);
    for (const QString& c : day.marks[0].cos)
        EXPECT_EQ(c, QStringLiteral("V"));
    // The lesson left without a mark is counted here, while its hour and its score row are still
    // kept.
    EXPECT_EQ(day.unmarkedLessons, 1);
    EXPECT_EQ(day.scores.size(), 9);
}

TEST(ReportRules, SheetCollectionSlotsTeachersAndPhotos)
{
    TestProgram program;
    ReportState st;
    st.data.classKey = kClassKey;
    st.settings.photoCapture = true;
    // Limits just after midnight make each of the check-ins below late, whatever its time of day.
    for (int p = 0; p < 3; ++p) {
        st.lateLimit[p] = QStringLiteral("001559");
        st.earlyLimit[p] = QStringLiteral("0015");
    }
    const QHash<QString, QString> jobs{{"T1", "講師"}, {"T2", "講師"}, {"S1", "學員"}};
    // The ID of the second teacher has a trailing blank. It must still be found in jobs as T2 and
    // appear trimmed in the teacher lists.
    const QList<Record> records{
        {"k", "S1", "1130105", "124459", "9", "KB"},  {"k", "S1", "1130105", "130000", "9", "KB"},
        {"k", "S1", "1130105", "190000", "9", "SC"},  {"k", "T1", "1130105", "090000", "0", "KB"},
        {"k", "T2 ", "1130105", "090100", "0", "KB"},
    };
    const WorkTables wt = CollectSheet(st, records, jobs);
    ASSERT_EQ(wt.rows.size(), 3);
    EXPECT_TRUE(wt.sheetLayout);
    const WorkRow& s = wt.rows[0];
    // The three roll calls of one person fall into separate slots by time: 12:44:59, 13:00:00 and
    // 19:00:00.
    EXPECT_EQ(s.pTime[0] + "|" + s.pTime[1] + "|" + s.pTime[2], QStringLiteral("124459|130000|190000"));
    EXPECT_EQ(s.ppic[2], kClassKey + "S11130105190000" + "9SC.jpg");
    EXPECT_EQ(wt.rows[1].ipic[0], kClassKey + "T111301050900000KB.jpg");
    EXPECT_EQ(wt.rows[1].istat[0], QStringLiteral("遲到"));
    // The same teachers twice, as a bracketed and quoted list in text form and as plain IDs. The
    // trainee S1 is in neither.
    EXPECT_EQ(wt.teacherText, QStringLiteral("('T1' ,'T2' )"));
    EXPECT_EQ(wt.teachers, (QStringList{"T1", "T2"}));
}

} // namespace
