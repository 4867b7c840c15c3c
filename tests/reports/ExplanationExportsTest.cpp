// The hours explanation's words and files, and the spreadsheet copies of the exports, on both
// engines.
#include "ReportsFixture.h"
#include "SpreadsheetSupport.h"

#include <QFileInfo>

using namespace report_tests;

namespace
{
// An afternoon lesson that is the day's only one is one period: it is told by its own period, and
// two records of one minute by their seconds, never as one replaced by itself.
TEST_P(ReportsTest, AnAfternoonLessonAloneIsToldAsTheAfternoon)
{
    addClass(QStringLiteral("2024/01/05"), QString(), "13:00", "16:00");
    addLesson({"0001", "法規", "必修", "2024/01/05", "13:00", "16:00", 3, "", "", "", "", "", "", ""});
    addPerson(QStringLiteral("A100000001"), QStringLiteral("甲"));
    rec("A100000001", "000113:00", "1130105", "125500", "0");
    rec("A100000001", "000113:00", "1130105", "160210", "1");
    rec("A100000001", "000113:00", "1130105", "160240", "1");
    ASSERT_TRUE(detail().ok);
    const QString a = reasons(explainedAsStored(), "A100000001", QStringLiteral("000113:00"));
    EXPECT_TRUE(a.contains(QStringLiteral("採計時段：下午"))) << a.toStdString();
    EXPECT_FALSE(a.contains(QStringLiteral("上午"))) << a.toStdString();
    EXPECT_TRUE(a.contains(QStringLiteral("簽退 16:02:10 由較晚的 16:02:40 取代"))) << a.toStdString();
}

// A trainee's explanation covers every lesson of the class, those without a record too.
TEST_P(ReportsTest, ATraineesExplanationListsEveryLesson)
{
    addClass(QStringLiteral("2024/01/05"), QString(), "09:00", "16:00", "6");
    addLesson({"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "", "", "", "", ""});
    addLesson({"0002", "實務", "必修", "2024/01/05", "13:00", "16:00", 3, "", "", "", "", "", "", ""});
    addPerson(QStringLiteral("A100000001"), QStringLiteral("甲"));
    rec("A100000001", "000109:00", "1130105", "085500", "0");
    rec("A100000001", "000109:00", "1130105", "120100", "1");
    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    const QList<HoursExplanation> e =
        ExplanationsOfTrainee(run, ExplainHours(run), QStringLiteral("A100000001"));
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].lessonCode, QStringLiteral("000109:00"));
    EXPECT_EQ(e[1].lessonCode, QStringLiteral("000213:00"));
    EXPECT_EQ(e[1].hours, 0);
    EXPECT_EQ(e[1].name, QStringLiteral("甲"));
    EXPECT_EQ(e[1].reasons, QStringList{QStringLiteral("沒有這堂課的刷卡紀錄，0 小時")});
}

// Beside the agency's CSVs, copies a spreadsheet keeps: identities, times, dates and stations as
// text (leading zeros stay), hours as numbers; outside the class's folder the evidence packs.
TEST_P(ReportsTest, SpreadsheetCopiesKeepTextAsTextAndHoursAsNumbers)
{
    addClass(QStringLiteral("2024/01/05"));
    addLesson({"0001", "法規", "必修", "2024/01/05", "09:00", "12:00", 3, "", "", "", "", "", "", ""});
    addPerson(QStringLiteral("0990105000"), QStringLiteral("零開頭"));
    rec("0990105000", "000109:00", "1130105", "085512", "0");
    rec("0990105000", "000109:00", "1130105", "120000", "1");
    ExecOrThrow("update PSIO set DOOR = '00'", Con1());
    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    const ReportOutcome records = run.exportRecords();
    ASSERT_TRUE(records.ok) << records.error.toStdString();
    EXPECT_EQ(records.spreadsheet,
              db_.program.dataFolder() + QStringLiteral("/查核資料檔案/匯出/11300000001/11300000001.xlsx"));
    const QList<QStringList> r = SpreadsheetCells(records.spreadsheet);
    ASSERT_EQ(r.size(), 3) << r.value(0).join(' ').toStdString();
    EXPECT_EQ(r[0].mid(0, 3), (QStringList{"s:DOOR", "s:IDNO", "s:IODATE"}));
    EXPECT_EQ(r[1].mid(0, 3), (QStringList{"s:00", "s:0990105000", "s:1130105"}));
    EXPECT_EQ(r[1][7], QStringLiteral("s:085512"));
    EXPECT_TRUE(r[1][10].startsWith(QLatin1String("n:"))) << r[1][10].toStdString(); // RID
    const QPair<ReportOutcome, ReportOutcome> hours = run.hoursBoth();
    ASSERT_TRUE(hours.first.ok && hours.second.ok) << hours.first.error.toStdString();
    const QList<QStringList> d = SpreadsheetCells(hours.first.spreadsheet);
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d[1][1], QStringLiteral("s:0990105000"));
    EXPECT_EQ(d[1][6], QStringLiteral("n:3"));                 // the lesson's hours
    EXPECT_EQ(d[1][9], QStringLiteral("n:3"));                 // approved
    EXPECT_EQ(d[1][7], QStringLiteral("s:") + d[1][7].mid(2)); // a time stays text
    EXPECT_EQ(SpreadsheetCells(hours.second.spreadsheet)[1][3], QStringLiteral("n:3"));
    const ReportOutcome explained = SaveExplanationCsv(run, ExplainHours(run));
    ASSERT_TRUE(explained.ok) << explained.error.toStdString();
    EXPECT_EQ(SpreadsheetCells(explained.spreadsheet).value(1).value(7), QStringLiteral("n:3")); // 核定時數
    // Nothing of the copies in the class's folder, which the evidence packs.
    EXPECT_FALSE(QFileInfo::exists(run.workFolder() + QStringLiteral("/11300000001.xlsx")));
}
} // namespace
