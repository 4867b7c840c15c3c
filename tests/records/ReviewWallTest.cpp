// The review wall: each trainee's photographs in time order, the flagged trainee first; a mark
// made on the enlarged photograph is an audit row of the record, counted for the manifest.
#include "records/ReviewWall.h"
#include "FaceFrames.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "records/RecordChanges.h"
#include "records/RecordCorrections.h"
#include "reports/ReportRun.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{
// Builds a class of two trainees in its own SQLite database, stores check-in records with JPEG
// files beside them, and drives ReviewWall by clicks and calls. The test is one long sequence: a
// mark made early is still in the record when later counts are read, so the expected numbers
// depend on the order of the steps. Photographs are addressed by RID, which record() returns and
// which also ends the button names. A mark is then followed out of the wall into the audit lines,
// the review counts and the lesson's sheet.
const QString kClassKey = QStringLiteral("1130000000101");
// The class number 11300000001 (the class key without its last 01), then course code A001 and
// start 09:00. PSIO rows carry this key, Booking and Course rows carry kClassKey.
const QString kLesson = QStringLiteral("11300000001A00109:00");

class ReviewWallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
        // This setting and the image path after it have to agree with the path that record()
        // builds.
        WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("ImageFileLocationPath"),
                 db_.program.folder() + QStringLiteral("img"));
        SeedClass(OneDayClass(QStringLiteral("消防講習"), QStringLiteral("2024/01/05")));
        for (const auto& [id, name] : {std::pair{"A100000001", "王大同"}, {"A100000002", "李小華"}})
            ExecOrThrow(
                QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE) values (?, ?, ?, '學員')"),
                Con1(), {kClassKey, QString::fromLatin1(id), QString::fromUtf8(name)});
    }
    // Adds a PSIO row and its photograph. The file name repeats the row's values: A100000002 at
    // 085900 with type 0 gives 1130000000101A10000000211301050859000KB.jpg, so the two must change
    // together.
    int record(const char* id, const char* time, const char* type, const char* face, FaceFrameKind frame)
    {
        ExecOrThrow(QStringLiteral(
                        "insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, FaceCheck)"
                        " values (?, ?, '1130105', ?, ?, 'KB', '01', ?)"),
                    Con1(),
                    {kLesson, QString::fromLatin1(id), QString::fromLatin1(time), QString::fromLatin1(type),
                     QString::fromLatin1(face)});
        // Where the station puts it (photographs by class number).
        const QString file = db_.program.folder() + QStringLiteral("img/11300000001/PIC/") + kClassKey +
                             QLatin1String(id) + QStringLiteral("1130105") + QLatin1String(time) +
                             QLatin1String(type) + QStringLiteral("KB.jpg");
        QDir().mkpath(QFileInfo(file).path());
        // EXPECT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(FaceFrame(frame).save(file, "JPEG")) << file.toStdString();
        // The highest RID is the row just added, as nothing else inserts in between.
        return QueryScalar(QStringLiteral("select max(RID) from PSIO")).toInt();
    }
    // Stays above dialogs_, which refers into it: members are initialised in the order of their
    // declaration.
    TestDatabase db_{Engine::Sqlite};
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
};

TEST_F(ReviewWallTest, FlaggedTraineesFirstAndAMarkIsAnAuditRow)
{
    record("A100000001", "085500", "0", "1", FaceFrameKind::One);
    // The one record with FaceCheck 0. Its trainee is booked second, so a wall in booking or ID
    // order would fail below.
    const int flagged = record("A100000002", "085900", "0", "0", FaceFrameKind::None);
    record("A100000002", "120100", "1", "1", FaceFrameKind::One);
    ReviewWall wall(kClassKey);
    wall.show();
    ASSERT_TRUE(wall.activate());
    ASSERT_EQ(wall.trainees().size(), 2);
    EXPECT_EQ(wall.trainees()[0].name, QStringLiteral("李小華"));
    EXPECT_TRUE(wall.trainees()[0].flagged);
    ASSERT_EQ(wall.trainees()[0].photos.size(), 2);
    EXPECT_EQ(wall.trainees()[0].photos[0].time, QStringLiteral("085900")); // in time order
    EXPECT_FALSE(wall.trainees()[0].photos[0].file.isEmpty());
    EXPECT_EQ(UnnamedControls(&wall), QStringList());
    SaveScreenshot(&wall, QStringLiteral("review-wall"));

    // The enlarged photograph: a note and "存疑".
    WhenModalOpens([](QWidget* d) {
        SaveScreenshot(d, QStringLiteral("review-enlarged"));
        // The note goes in before the button is pressed, because the press records both together.
        d->findChild<QLineEdit*>(QStringLiteral("reviewNote"))->setText(QStringLiteral("背對鏡頭"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("doubtButton")), Qt::LeftButton);
    });
    // The handler above must be waiting before this click, which returns only once the modal
    // photograph has closed.
    QTest::mouseClick(wall.findChild<QToolButton*>(QStringLiteral("photo_%1").arg(flagged)), Qt::LeftButton);
    EXPECT_EQ(wall.trainees()[0].photos[0].mark, QStringLiteral("存疑"));
    EXPECT_EQ(wall.trainees()[0].photos[0].note, QStringLiteral("背對鏡頭"));
    const QList<AuditLine> lines = AuditLines(RecordHistory(flagged));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].operation, QStringLiteral("相片審查"));
    EXPECT_EQ(lines[0].newValue, QStringLiteral("存疑"));
    // Takes the class number, not the class key.
    const ReviewCounts c = ReviewCountsOf(QStringLiteral("11300000001"));
    EXPECT_EQ(c.flagged, 1);
    EXPECT_EQ(c.doubtful, 1);
    // The sheet of the lesson marks the doubtful person.
    ExecOrThrow(QStringLiteral("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd)"
                               " values (?, 'A001', '法規', '2024/01/05', '09:00', '12:00')"),
                Con1(), {kClassKey});
    reports::ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    // The pick names the lesson twice: A00109:00 is kLesson without its class number.
    const reports::SheetOutcome sheet =
        run.BuildSheetData(reports::SheetKind::Simple, LessonPick{true, QStringLiteral("A00109:00"), kLesson,
                                                                  QStringLiteral("1130105(五)")});
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    QStringList doubtful;
    for (const reports::SheetRow& r : sheet.data.rows)
        if (r.doubtful) doubtful << r.name;
    EXPECT_EQ(doubtful, QStringList{QStringLiteral("李小華")});
    // Another look: "本人" — the last mark counts.
    EXPECT_TRUE(wall.markPhoto(flagged, QStringLiteral("本人"), QStringLiteral("已請本人確認")));
    // The same photograph moves from doubtful to confirmed, 1 and 0 becoming 0 and 1. It still
    // counts as flagged, since a mark does not alter FaceCheck.
    const ReviewCounts after = ReviewCountsOf(QStringLiteral("11300000001"));
    EXPECT_EQ(after.doubtful, 0);
    EXPECT_EQ(after.confirmed, 1);
    EXPECT_EQ(ReviewCountsLine(after), QStringLiteral("photographs: 1 flagged, 1 confirmed, 0 doubtful"));

    // A record whose photograph is not there: shown as such, with nothing to confirm or doubt.
    ExecOrThrow(QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR)"
                               " values (?, 'A100000001', '1130105', '120200', '1', 'KB', '01')"),
                Con1(), {kLesson});
    const int missing = QueryScalar(QStringLiteral("select max(RID) from PSIO")).toInt();
    // Loads the wall again, so that the new row has a button to click.
    ASSERT_TRUE(wall.activate());
    // Stands until the handler clears it: if the photograph never opens, the comparison with an
    // empty list fails instead of passing by accident.
    QStringList offered{QStringLiteral("(not opened)")};
    WhenModalOpens([&offered](QWidget* d) {
        offered.clear();
        for (const char* name : {"confirmButton", "doubtButton"})
            if (d->findChild<QPushButton*>(QString::fromLatin1(name))) offered << QString::fromLatin1(name);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    });
    QTest::mouseClick(wall.findChild<QToolButton*>(QStringLiteral("photo_%1").arg(missing)), Qt::LeftButton);
    EXPECT_EQ(offered, QStringList());
    EXPECT_EQ(ReviewCountsOf(QStringLiteral("11300000001")).confirmed, 1);
}
} // namespace
