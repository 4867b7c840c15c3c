// The full-screen board and its files: the lesson under way chosen, the counts, the arrival curve,
// the refused and set-aside records, and the absentees printed and saved as PDF, CSV and .xlsx;
// the report screen and the records browser reach it and their spreadsheets.
#include "GuiSupport.h"
#include "PdfSupport.h"
#include "TestSupport.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "records/DeskExceptions.h"
#include "records/RecordsBrowser.h"
#include "reports/AttendanceBoard.h"
#include "reports/BoardView.h"
#include "reports/BoardWindow.h"
#include "reports/ReportPainter.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace
{
// Seeds one day with a morning and an afternoon lesson, four bookings, three morning check-ins,
// one refusal and one set-aside record, then reads the screens back by object name. The first test
// follows BoardWindow from its labels and chart to its printed and saved files, and ends by moving
// the program's clock to the afternoon. The second opens RecordsBrowser on the same rows. The
// expected counts, masked identities and file contents are worked out from SetUp, so a changed row
// there changes them too.
const QString kClassKey = QStringLiteral("1130000000101");
const QString kLesson = QStringLiteral("11300000001A00109:00");

class BoardScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
        SeedClass(OneDayClass(QStringLiteral("消防安全設備檢修講習"), QStringLiteral("2024/01/05")));
        // The codes and start times make the lesson keys: A001 with 09:00 is the end of kLesson,
        // and A002 with 13:00 is the lesson expected after noon.
        for (const auto& [start, end, code] :
             {std::tuple{"09:00", "12:00", "A001"}, {"13:00", "16:00", "A002"}})
            ExecOrThrow(
                QStringLiteral("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd)"
                               " values (?, ?, '消防法規', '2024/01/05', ?, ?)"),
                Con1(),
                {kClassKey, QString::fromLatin1(code), QString::fromLatin1(start), QString::fromLatin1(end)});
        // The order matters: the third person has no check-in and appears in the CSV with booking
        // number 3.
        const char* people[][2] = {{"A100000001", "王大同"},
                                   {"A100000002", "李小華"},
                                   {"A100000003", "陳未到"},
                                   {"A100000004", "林晚來"}};
        for (const auto& p : people)
            ExecOrThrow(
                QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE) values (?, ?, ?, '學員')"),
                Con1(), {kClassKey, QString::fromLatin1(p[0]), QString::fromUtf8(p[1])});
        // Check-ins only, no check-outs. The last one, 09:04, is after the 09:00 start and still
        // counts as arrived.
        for (const auto& [id, time] :
             {std::pair{"A100000001", "085200"}, {"A100000002", "085900"}, {"A100000004", "090400"}})
            ExecOrThrow(
                QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR)"
                               " values (?, ?, '1130105', ?, '0', 'KB', '01')"),
                Con1(), {kLesson, QString::fromLatin1(id), QString::fromLatin1(time)});
        KeepRefusal(Con1(), {QStringLiteral("2024/01/05 09:05:00"), QStringLiteral("02"), kLesson,
                             QStringLiteral("Z123456789"), QStringLiteral("非本講習學員")});
        // Repeats the 08:59 check-in of A100000002 from another station at 09:01. It lies in a
        // table of its own, so the arrivals stay at 3.
        ExecOrThrow(
            QStringLiteral("insert into SetAside (AtTime, DOOR, INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE,"
                           " FirstDoor, FirstTime) values ('2024/01/05 09:06:00', '03', ?, 'A100000002',"
                           " '1130105', '090100', '0', '01', '085900')"),
            Con1(), {kLesson});
    }
    // Only builds the path where the program is expected to write; it creates nothing.
    QString exportFile(const QString& name) const
    {
        return db_.program.dataFolder() + QStringLiteral("/查核資料檔案/匯出/11300000001/") + name;
    }
    TestDatabase db_{Engine::Sqlite};
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
};

TEST_F(BoardScreenTest, TheLessonUnderWayWithItsCurveExceptionsAndAbsentees)
{
    BoardWindow w(kClassKey);
    w.resize(1100, 760);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    BoardView* v = w.view();
    EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("boardLesson"))->currentData().toString(), kLesson);
    // Four booked, three with a check-in, 4 - 3 = 1 absent, and none of the three has checked out.
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("boardCounts"))->text(),
              QStringLiteral("應到 4 · 已到 3 · 未到 1 · 未簽退 3"));
    // Five of the ten characters are masked: Z123456789 shows its last five.
    EXPECT_EQ(v->findChild<QTableWidget*>(QStringLiteral("boardRefusals"))->item(0, 2)->text(),
              QStringLiteral("*****56789"));
    // The set-aside row holds only the identity number; the name comes from the booking.
    EXPECT_EQ(v->findChild<QTableWidget*>(QStringLiteral("boardSetAside"))->item(0, 0)->text(),
              QStringLiteral("李小華"));
    // value(0) gives null on a chart without series, so the assertion below stops the test before
    // the pointer is used.
    auto* series = qobject_cast<QLineSeries*>(
        v->findChild<QChartView*>(QStringLiteral("boardChart"))->chart()->series().value(0));
    ASSERT_NE(series, nullptr);
    // Both ends count: 12 minutes apart makes 13 points.
    EXPECT_EQ(series->count(), 13); // 08:52 to 09:04, a point a minute
    EXPECT_EQ(UnnamedControls(&w), QStringList());
    SaveScreenshot(&w, QStringLiteral("board-window"));
    v->findChild<QTabWidget*>(QStringLiteral("boardTabs"))->setCurrentIndex(2);
    SaveScreenshot(&w, QStringLiteral("board-curve"));
    v->findChild<QTabWidget*>(QStringLiteral("boardTabs"))->setCurrentIndex(1);
    SaveScreenshot(&w, QStringLiteral("board-exceptions"));
    // Back to the first tab, which is in front when the full-size picture is taken.
    v->findChild<QTabWidget*>(QStringLiteral("boardTabs"))->setCurrentIndex(0);

    // Full screen on 1280×1024, read from 3 m: counts of 48 pixels and more, names of 24, no empty
    // column; smaller in a smaller window.
    const auto pixels = [v](const char* name) {
        // QFontInfo tells the size in pixels even where the font was set in points, for which
        // QFont itself gives -1.
        return QFontInfo(v->findChild<QWidget*>(QString::fromLatin1(name))->font()).pixelSize();
    };
    // Taken at 1100×760, before the resize, to show that the text grows with the window.
    const int smallCounts = pixels("boardCounts");
    w.resize(1280, 1024);
    // Lets the resize and the layout that follows it take effect before the fonts are measured.
    QApplication::processEvents();
    EXPECT_GE(pixels("boardCounts"), 48);
    EXPECT_GE(pixels("boardGrid"), 24);
    EXPECT_LT(smallCounts, pixels("boardCounts"));
    auto* grid = v->findChild<QTableWidget*>(QStringLiteral("boardGrid"));
    EXPECT_TRUE(grid->isColumnHidden(7)); // no row has a note
    for (int c = 0; c < 7; ++c)
        EXPECT_FALSE(grid->isColumnHidden(c)) << c;
    SaveScreenshot(&w, QStringLiteral("board-full-screen"));

    // On a locked desk "列印" opens no print dialog (no file browser behind the lock): the printer
    // the machine has, or a PDF the program names in the export folder.
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到專用模式"), QStringLiteral("True"));
    PrintPreview locked;
    QString shown;
    // Set up before show(), which holds the test until the preview is closed.
    WhenModalOpens([&shown](QWidget* d) {
        shown = d->objectName();
        EXPECT_EQ(d->findChildren<QToolBar*>().size(), 0);
        Click(d, "pdfButton");
    });
    locked.show(AbsenteeReport(v->board()), &w);
    EXPECT_EQ(shown, QStringLiteral("lockedPreview"));
    const QString said = dialogs_.texts().last();
    // Must hold before the path is cut out of the message: the prefix is four characters long,
    // hence mid(4) below.
    ASSERT_TRUE(said.startsWith(QStringLiteral("已存檔：") + db_.program.dataFolder())) << said.toStdString();
    EXPECT_EQ(PdfPageCount(said.mid(4)), 1);
    // Back to the ordinary mode for the steps that follow.
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到專用模式"), QStringLiteral("False"));

    // The absentees' files, in the class's export folder.
    const QString base = QStringLiteral("11300000001_未到名單_1130105_0900");
    // The name is made of the class number, the lesson's date and its start without the colon. The
    // .xlsx comes last, so the last message names it.
    for (const char* suffix : {".pdf", ".csv", ".xlsx"})
        EXPECT_EQ(v->saveAbsentees(QString::fromLatin1(suffix)), exportFile(base + QLatin1String(suffix)));
    EXPECT_EQ(dialogs_.texts().last(),
              QStringLiteral("已存檔：") + exportFile(base + QStringLiteral(".xlsx")));
    QFile csv(exportFile(base + QStringLiteral(".csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so the byte order mark and the CRLF line ends are
    // compared as written. In the row, 1 is the line and 3 the booking number.
    EXPECT_EQ(
        csv.readAll(),
        QByteArray("\xEF\xBB\xBF") +
            QStringLiteral("序號,報名序號,姓名,身分證字號,狀態\r\n1,3,陳未到,*****00003,未到\r\n").toUtf8());
    EXPECT_EQ(PdfPageCount(exportFile(base + QStringLiteral(".pdf"))), 1);
    SavePdfPictures(exportFile(base + QStringLiteral(".pdf")), QStringLiteral("board-absentees"));

    // After the morning's check-out window the board moves on to the afternoon by itself.
    db_.program.clock.set(QDateTime(QDate(2024, 1, 5), QTime(12, 30)));
    // At 12:30 the morning lesson has ended and the afternoon one has not begun.
    w.followTheDay();
    EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("boardLesson"))->currentData().toString(),
              QStringLiteral("11300000001A00213:00"));
    // The three check-ins carry the morning's key, so for the afternoon all four are absent.
    EXPECT_EQ(v->board().absent, 4);
}

TEST_F(BoardScreenTest, TheRecordsBrowserSavesItsGridAndListsTheSetAsideRecords)
{
    RecordsBrowser browser(QStringLiteral("11300000001"), kClassKey);
    browser.activate();
    browser.show();
    // Queued before the click, because the question comes up while the click is handled.
    dialogs_.answers.push_back(Dialogs::Button::No); // not opened
    QTest::mouseClick(browser.findChild<QPushButton*>(QStringLiteral("saveXlsxButton")), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(exportFile(QStringLiteral("11300000001_刷卡明細.xlsx"))));
    // The three PSIO rows; the refusal and the set-aside record are not among them.
    EXPECT_TRUE(dialogs_.texts().last().startsWith(QStringLiteral("3 筆資料匯出")));
    QStringList listed;
    WhenModalOpens([&listed](QWidget* modal) {
        auto* grid = modal->findChild<QTableWidget*>(QStringLiteral("setAsideGrid"));
        // Without a grid the list stays empty, and value() below then gives an empty string, so
        // the test fails without crashing.
        for (int c = 0; grid && c < grid->columnCount(); ++c)
            listed << grid->item(0, c)->text();
        // The click below does not return until this is closed.
        modal->close();
    });
    QTest::mouseClick(browser.findChild<QPushButton*>(QStringLiteral("setAsideButton")), Qt::LeftButton);
    EXPECT_EQ(listed.value(3), QStringLiteral("*****00002"));
    // Put together from the row: type 0 as the check-in, 090100 as 09:01:00, then FirstDoor 01 and
    // FirstTime 085900.
    EXPECT_EQ(listed.value(7),
              QStringLiteral("離線重複，未匯入：簽到 1130105 09:01:00，第 01 站已於 08:59:00 記錄"));
}
} // namespace
