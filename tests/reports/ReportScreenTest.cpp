// The report screen: opened from the class editor, its labels, and its hidden operations with
// their progress and messages.
#include "reports/ReportScreen.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "classes/ClassEditor.h"
#include "common/IniFile.h"
#include "common/Sql.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
class ReportScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
    }
    void addClass(const QString& course, const QString& start, const QString& end)
    {
        ExecOrThrow(
            "insert into Courses (CourseId, Echelon, Course, DateStart, DateEnd, TimeStart, TimeEnd, "
            "TotHours,"
            " CNo4, CNo2, SignType) values ('11300000001', '01', ?, ?, ?, '09:00', '12:00', '3', '0001',"
            " '必修', '110000')",
            Con1(), {course, start, end});
    }
    QString workFile(const QString& name) const
    {
        return db_.program.dataFolder() + QStringLiteral("/查核資料檔案/11300000001/") + name;
    }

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
    EXPECT_EQ(dialogs_.texts(), QStringList{"尚未選定課程"});

    addClass(QStringLiteral("消防安全設備檢修講習"), "2024/01/05", "2024/01/06");
    editor.runQuery();
    editor.goToRow(0);
    QString caption, subject, dates;
    WhenModalOpens([&](QWidget* modal) {
        auto* screen = qobject_cast<ReportScreen*>(modal);
        ASSERT_NE(screen, nullptr);
        caption = screen->windowTitle();
        subject = screen->findChild<QLabel*>("subjectLabel")->text();
        dates = screen->findChild<QLabel*>("dateLabel")->text();
        EXPECT_FALSE(screen->findChild<QFrame*>("progressPanel")->isVisible());
        EXPECT_EQ(UnnamedControls(screen), QStringList());
        SaveScreenshot(screen, QStringLiteral("report-screen"));
        QTest::mouseClick(screen->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    });
    QTest::mouseClick(editor.findChild<QPushButton*>("reportsButton"), Qt::LeftButton);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("送署查核資料 版本：")));
    EXPECT_EQ(subject, QStringLiteral("科目：消防安全設備檢修講習"));
    EXPECT_EQ(dates, QStringLiteral("日期：2024/01/05～2024/01/06"));
    EXPECT_EQ(appState().CurrentClassKey, QStringLiteral("1130000000101"));
    // The geometry is kept for the next opening.
    EXPECT_FALSE(ReadIni(QStringLiteral("FormSize"), QStringLiteral("FmReport_width")).isEmpty());
}

TEST_F(ReportScreenTest, HiddenOperationsWriteTheirFilesOrShowTheDatabasesMessage)
{
    addClass(QStringLiteral("消防講習"), "2024/01/05", "2024/01/05");
    ExecOrThrow(
        "insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE) values ('1130000000101', 'A100000001', '甲',"
        " '學員')",
        Con1());
    for (const char* t : {"090000", "120000"})
        ExecOrThrow("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR) values"
                    " ('11300000001000109:00', 'A100000001', '1130105', ?, ?, 'KB', '01')",
                    Con1(), {QString::fromLatin1(t), QString::fromLatin1(t)[0] == '0' ? "0" : "1"});
    ReportScreen screen(QStringLiteral("1130000000101"));
    screen.show();
    ASSERT_TRUE(screen.activate());
    EXPECT_EQ(screen.findChild<QLabel*>("dateLabel")->text(), QStringLiteral("日期：2024/01/05"));
    EXPECT_TRUE(screen.BitBtn1Click());
    EXPECT_TRUE(screen.BitBtn2Click());
    EXPECT_TRUE(screen.BitBtn3Click());
    EXPECT_TRUE(screen.BitBtn4Click());
    for (const char* f : {"11300000001.csv", "11300000001_Course.csv", "11300000001_HoursPerCourse.csv",
                          "11300000001_PermitHours.csv"})
        EXPECT_TRUE(QFile::exists(workFile(QString::fromLatin1(f)))) << f;
    EXPECT_FALSE(screen.findChild<QFrame*>("progressPanel")->isVisible());
    EXPECT_TRUE(screen.isEnabled());
    EXPECT_EQ(dialogs_.texts(), QStringList());

    // A class name longer than the detail's subject column: the run ends with the database's message.
    ExecOrThrow("update Courses set Course = ?", Con1(), {QString(60, QChar(0x8B1B))});
    EXPECT_FALSE(screen.BitBtn3Click());
    ASSERT_EQ(dialogs_.texts().size(), 1);
    EXPECT_TRUE(dialogs_.texts()[0].contains(QStringLiteral("Subject"), Qt::CaseInsensitive))
        << dialogs_.texts()[0].toStdString();
    EXPECT_TRUE(screen.isEnabled());
}
} // namespace
