// The report screen: opened from the class editor, its labels, and its hidden operations with
// their progress and messages.
#include "reports/ReportScreen.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "classes/ClassEditor.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "reports/HoursExplainedScreen.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// Runs the report screens on an embedded SQLite database with scripted dialogs, mostly by clicking
// named buttons as a user would. Each test seeds a class and its records, registers a handler for
// the modal window about to open, then triggers it. The handler reads the window's content and
// closes it, so checks on captured values come after the click. Files are looked for under the
// test program's own data folder.
class ReportScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps googletest from running the test body, so a database that did
        // not open is reported once instead of as a row of SQL errors.
        ASSERT_EQ(db_.error, QString());
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
    }
    // The course number is left as OneDayClass gives it. The tests write 1130000000101 and
    // 11300000001 out in full, so they depend on that default.
    void addClass(const QString& course, const QString& start, const QString& end)
    {
        ClassSeed c = OneDayClass(course, start);
        c.DateEnd = end;
        SeedClass(c);
    }
    QString workFile(const QString& name) const
    {
        // The folder is the class number alone, without the two digits that end the class key:
        // 11300000001 for key 1130000000101.
        return db_.program.dataFolder() + QStringLiteral("/查核資料檔案/11300000001/") + name;
    }

    // Must stay above dialogs_: members are initialised in declaration order, and that reference
    // is bound to an object inside db_.
    TestDatabase db_{Engine::Sqlite};
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
};

TEST_F(ReportScreenTest, OpensFromTheClassEditorForTheClassInHand)
{
    ClassEditor editor;
    editor.resize(980, 710);
    editor.show();
    ASSERT_TRUE(editor.activate());
    QTest::mouseClick(editor.findChild<QPushButton*>("reportsButton"), Qt::LeftButton);
    // Without a class in hand the button gives one message and opens no screen, which is why no
    // modal handler is registered before this click.
    EXPECT_EQ(dialogs_.texts(), QStringList{"尚未選定課程"});

    addClass(QStringLiteral("消防安全設備檢修講習"), "2024/01/05", "2024/01/06");
    // The class was seeded after the editor opened, so it has to be queried and its row selected
    // before the button has a class to pass on.
    editor.runQuery();
    editor.goToRow(0);
    QString caption, subject, dates;
    // Registered before the click because the click does not return until the modal is closed. The
    // texts are copied out because the screen is only examined while it is open.
    WhenModalOpens([&](QWidget* modal) {
        auto* screen = qobject_cast<ReportScreen*>(modal);
        ASSERT_NE(screen, nullptr);
        caption = screen->windowTitle();
        subject = screen->findChild<QLabel*>("subjectLabel")->text();
        dates = screen->findChild<QLabel*>("dateLabel")->text();
        // The progress panel belongs to a running operation, so it must be hidden on a screen that
        // has just opened.
        EXPECT_FALSE(screen->findChild<QFrame*>("progressPanel")->isVisible());
        EXPECT_EQ(UnnamedControls(screen), QStringList());
        SaveScreenshot(screen, QStringLiteral("report-screen"));
        QTest::mouseClick(screen->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    });
    QTest::mouseClick(editor.findChild<QPushButton*>("reportsButton"), Qt::LeftButton);
    // Only the start is compared, since the version number follows it.
    EXPECT_TRUE(caption.startsWith(QStringLiteral("送署查核資料 版本：")));
    EXPECT_EQ(subject, QStringLiteral("科目：消防安全設備檢修講習"));
    EXPECT_EQ(dates, QStringLiteral("日期：2024/01/05～2024/01/06"));
    EXPECT_EQ(editor.classKey(), QStringLiteral("1130000000101"));
    // The geometry is kept for the next opening.
    EXPECT_FALSE(ReadIni(QStringLiteral("FormSize"), QStringLiteral("FmReport_width")).isEmpty());
}

TEST_F(ReportScreenTest, TheSendsReportsWriteTheirFilesOrGiveTheDatabasesMessage)
{
    addClass(QStringLiteral("消防講習"), "2024/01/05", "2024/01/05");
    ExecOrThrow(
        "insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE) values ('1130000000101', 'A100000001', '甲',"
        " '學員')",
        Con1());
    // The first digit of the time chooses the record type: 090000 starts with 0 and becomes a
    // check-in (0), 120000 becomes a check-out (1). The key joins class number, subject code 0001
    // and start 09:00, and 1130105 is 2024/01/05 with the year counted from 1911.
    for (const char* t : {"090000", "120000"})
        ExecOrThrow("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR) values"
                    " ('11300000001000109:00', 'A100000001', '1130105', ?, ?, 'KB', '01')",
                    Con1(), {QString::fromLatin1(t), QString::fromLatin1(t)[0] == '0' ? "0" : "1"});
    QStringList files;
    // An empty string means success. Only the existence of the four files is checked here;
    // ReportsTest compares their content.
    EXPECT_EQ(reports::ProduceEvidenceReports(QStringLiteral("1130000000101"), {}, &files), QString());
    for (const char* f : {"11300000001.csv", "11300000001_Course.csv", "11300000001_HoursPerCourse.csv",
                          "11300000001_PermitHours.csv"})
        EXPECT_TRUE(QFile::exists(workFile(QString::fromLatin1(f)))) << f;

    // A class name longer than the detail's subject column: the run ends with the database's message.
    ExecOrThrow("update Courses set Course = ?", Con1(), {QString(60, QChar(0x8B1B))});
    // The class has no lessons, so its 60-character name is used as the lesson's subject, and the
    // message has to name that column.
    reports::ReportRun run(QStringLiteral("1130000000101"));
    ASSERT_EQ(run.activate(), QString());
    const reports::ReportOutcome o = run.hoursDetail();
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.error.contains(QStringLiteral("Subject"), Qt::CaseInsensitive)) << o.error.toStdString();
}
} // namespace

namespace
{
// "核定時數說明" from the report screen: a trainee's lessons, then a lesson's trainees, saved as CSV
// and PDF outside the class's evidence folder.
TEST_F(ReportScreenTest, HoursExplainedForATraineeAndALesson)
{
    addClass(QStringLiteral("消防講習"), "2024/01/05", "2024/01/05");
    ExecOrThrow(
        "insert into Course (INDEX_KEY, CNo4, Subject, CNo2, DateStart, TimeStart, TimeEnd, Hours, R1)"
        " values ('1130000000101', '0001', '消防法規', '必修', '2024/01/05', '09:00', '12:00', 3, '10:00')",
        Con1());
    for (const char* p : {"A123456789|甲", "B223456789|乙"}) {
        const QStringList v = QString::fromUtf8(p).split('|');
        ExecOrThrow(
            "insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE) values ('1130000000101', ?, ?, '學員')",
            Con1(), {v[0], v[1]});
    }
    // The first trainee arrives at 09:40, leaves at 11:30 and answers the 10:00 roll call at
    // 10:05: late, but 2 hours are approved. The second is there from 09:00 to 12:00 without a
    // roll-call record and gets none.
    const char* records[][3] = {{"A123456789", "094000", "0"},
                                {"A123456789", "113000", "1"},
                                {"A123456789", "100500", "9"},
                                {"B223456789", "090000", "0"},
                                {"B223456789", "120000", "1"}};
    for (const auto& r : records)
        ExecOrThrow("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR) values"
                    " ('11300000001000109:00', ?, '1130105', ?, ?, 'KB', '01')",
                    Con1(), {r[0], r[1], r[2]});
    ReportScreen report(QStringLiteral("1130000000101"));
    report.show();
    ASSERT_TRUE(report.activate());
    QStringList firstLines;
    QString csvFile, pdfFile;
    WhenModalOpens([&](QWidget* modal) {
        auto* screen = qobject_cast<HoursExplainedScreen*>(modal);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(UnnamedControls(screen), QStringList());
        // Collected before anything is chosen, so this records what the screen shows on opening:
        // the first trainee's single lesson, 甲 with 2 hours.
        for (const reports::HoursExplanation& e : screen->shown())
            firstLines << e.name + QString::number(e.hours);
        SaveScreenshot(screen, QStringLiteral("hours-explained-trainee"));
        EXPECT_TRUE(screen->saveCsv()); // the trainee's file, which the lesson's must not replace
        // False selects by lesson instead of by trainee. Both trainees have records in this
        // lesson, hence two explanations.
        screen->choose(false, QStringLiteral("000109:00"));
        EXPECT_EQ(screen->shown().size(), 2);
        EXPECT_TRUE(screen->saveCsv());
        // The path is taken from the latest message, so it must be read after each save and before
        // the next one replaces it as the last text.
        csvFile = dialogs_.texts().last();
        EXPECT_TRUE(screen->savePdf());
        pdfFile = dialogs_.texts().last();
        SaveScreenshot(screen, QStringLiteral("hours-explained-lesson"));
        QTest::mouseClick(screen->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    });
    QTest::mouseClick(report.findChild<QPushButton*>("hoursExplainedButton"), Qt::LeftButton);
    EXPECT_EQ(firstLines, QStringList{QStringLiteral("甲2")});
    const QString folder = db_.program.dataFolder() + QStringLiteral("/查核資料檔案/核定時數說明/");
    // The colon of the lesson code is dropped in the file name: 000109:00 becomes 00010900.
    EXPECT_EQ(csvFile, QStringLiteral("已存檔：") + folder +
                           QStringLiteral("11300000001_HoursExplained_00010900.csv"));
    EXPECT_EQ(pdfFile, QStringLiteral("已存檔：") + folder +
                           QStringLiteral("11300000001_HoursExplained_00010900.pdf"));
    QFile csv(folder + QStringLiteral("11300000001_HoursExplained_00010900.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("簽到 09:40 晚於 09:15（遲到）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("上午：點名未到（點名時間 10:00），本段不核給")));
    // A trainee's file is named by name and the last five digits of the ID, A123456789 giving
    // 56789, so it stands beside the lesson's file.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("11300000001_HoursExplained_甲_56789.csv")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("11300000001_HoursExplained_00010900.pdf")));
    // Nothing joins the class's evidence folder.
    EXPECT_FALSE(QFile::exists(workFile(QStringLiteral("11300000001_HoursExplained_00010900.csv"))));
    if (const QString shots = qEnvironmentVariable("PRESVO_SCREENSHOTS"); !shots.isEmpty())
        QFile::copy(folder + QStringLiteral("11300000001_HoursExplained_00010900.pdf"),
                    shots + QStringLiteral("/hours-explained.pdf"));
}
} // namespace
