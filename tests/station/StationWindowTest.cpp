// The station window offscreen, driven as staff and trainees use it.
#include "station/StationWindow.h"
#include "GuiSupport.h"
#include "PdfSupport.h"
#include "StationFakes.h"
#include "StationFixture.h"
#include "StationScreenFixture.h"
#include "data/Database.h"
#include "station/StationDevices.h"
#include "station/StationPanels.h"
#include "station/TimeCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

namespace
{
class StationWindowTest : public StationScreenTest
{
};

TEST_F(StationWindowTest, TodaysClassIsTakenAndTypedIdentitiesAreRecorded)
{
    auto w = open();
    ASSERT_TRUE(activated_);
    EXPECT_TRUE(
        w->windowTitle().startsWith(QStringLiteral("講習教育 簽到退作業  版本：翠嶺院委託辦理訓練講習班")));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("classCaption"))->text(),
              QStringLiteral("講習：行政程序法研習班"));
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("lessonCombo"))->currentText(),
              QStringLiteral("X101:行政程序法(09:00)"));
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("typeButton0"))->isChecked());
    EXPECT_EQ(w->findChild<QRadioButton*>(QStringLiteral("typeButton0"))->text(), QStringLiteral("簽到(0)"));
    // Roll call is offered with a lesson that has roll-call times.
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("typeButton9"))->isHidden());
    EXPECT_EQ(QueryScalar(QStringLiteral("select STATUS from TimeLog")).toString(), QStringLiteral("STOK"));

    typeIdentity(w.get(), "00001");
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M003 林一 09:31簽到  "));
    EXPECT_TRUE(w->findChild<QLineEdit*>(QStringLiteral("entryField"))->text().isEmpty());
    EXPECT_EQ(sound_.played, QStringList{QStringLiteral("PresvoOK.wav")});
    EXPECT_EQ(w->findChild<QRadioButton*>(QStringLiteral("typeButton0"))->text(), QStringLiteral("簽到(1)"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select NTP from PSIO")).toString(), QStringLiteral("Y"));

    // A card reader types a full ID number with a lower-case letter.
    clock().advanceSeconds(20);
    typeIdentity(w.get(), "a123412345");
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M001 王小明 09:31簽到  "));
    EXPECT_EQ(row(w.get(), 2), QStringLiteral("M003 林一 09:31簽到  "));

    // Two registrants end in 12345: the pick list in the window. A swipe while it is open is
    // recorded for the swiped person and chooses nothing; then the second is chosen by a click.
    typeIdentity(w.get(), "12345");
    auto* pick = w->findChild<QListWidget*>(QStringLiteral("pickList"));
    ASSERT_TRUE(pick->isVisible());
    ASSERT_EQ(pick->count(), 2);
    EXPECT_EQ(pick->item(0)->text() + pick->item(1)->text(), QStringLiteral("王小明陳大文"));
    EXPECT_EQ(banner(w.get()), QStringLiteral("請選擇學員"));
    clock().advanceSeconds(5);
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M003 林一09:31 已簽到"));
    EXPECT_TRUE(pick->isVisible());
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select count(*) from PSIO where IDNO = ?"), {QStringLiteral("M002")})
            .toInt(),
        0);
    SaveScreenshot(w.get(), QStringLiteral("station-pick-list"));
    QTest::mouseClick(pick->viewport(), Qt::LeftButton, {}, pick->visualItemRect(pick->item(1)).center());
    EXPECT_FALSE(pick->isVisible());
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M002 陳大文 09:31簽到  "));
    EXPECT_EQ(banner(w.get()), QStringLiteral("陳大文\n簽到 09:31"));

    // A duplicate and a refusal, each with its banner.
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M003 林一09:31 已簽到"));
    EXPECT_EQ(sound_.played.last(), QStringLiteral("PresvoDup.wav"));
    EXPECT_EQ(banner(w.get()), QStringLiteral("林一\n已簽到 09:31"));
    EXPECT_EQ(bannerKind(w.get()), ResultBanner::Kind::Duplicate);
    typeIdentity(w.get(), "99999");
    auto* error = w->findChild<QLabel*>(QStringLiteral("errorLabel"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("(99999)無此身分證字號"));
    EXPECT_EQ(banner(w.get()), QStringLiteral("(99999)無此身分證字號"));
    EXPECT_EQ(bannerKind(w.get()), ResultBanner::Kind::Refused);
    // The banner is the largest text on the screen.
    auto* bannerLabel = w->findChild<ResultBanner*>(QStringLiteral("resultBanner"));
    EXPECT_GT(bannerLabel->font().pixelSize(), row1Font(w.get()));
    EXPECT_EQ(bannerLabel->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(sound_.played.last(), QStringLiteral("PresvoError.wav"));
    typeIdentity(w.get(), "1234");
    EXPECT_EQ(notice(w.get()), QStringLiteral("輸入資料有問題"));
    w->selectLesson(QStringLiteral("X102:公務倫理(12:10)"));
    EXPECT_FALSE(w->findChild<QRadioButton*>(QStringLiteral("typeButton9"))->isHidden());
    w->selectLesson(QStringLiteral("X101:行政程序法(09:00)"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 3);
    SaveScreenshot(w.get(), QStringLiteral("station-checkins"));

    // Right click on a row deletes exactly its record, after the question in the window.
    QTest::mouseClick(w->findChild<QLabel*>(QStringLiteral("LabIO2")), Qt::RightButton);
    EXPECT_TRUE(dialogs().shown.empty());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("questionText"))->text(),
              QStringLiteral("M002 陳大文 09:31簽到  \n紀錄是否確定刪除?"));
    Click(w.get(), "questionYes");
    EXPECT_EQ(row(w.get(), 2), QStringLiteral("M002 陳大文 09:31簽到    已刪除"));
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select count(*) from PSIO where IDNO = ?"), {QStringLiteral("M002")})
            .toInt(),
        0);
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 2);
    // The deletion is kept with the record's values.
    EXPECT_EQ(QueryScalar(QStringLiteral("select Operation || StationNo from PSIO_Audit")).toString(),
              QStringLiteral("刪除00"));
    EXPECT_TRUE(QueryScalar(QStringLiteral("select OldValues from PSIO_Audit")).toString().contains("M002"));
}

// Without a class in hand a swipe is still answered, in the window and on the banner.
TEST_F(StationWindowTest, ASwipeWithoutAClassIsAnswered)
{
    clock().set(QDateTime(QDate(2024, 6, 30), QTime(9, 0))); // no class that day
    auto w = open();
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("classCaption"))->text(),
              QStringLiteral("講習：進入講習選定點選講習"));
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(notice(w.get()), QStringLiteral("尚未  講習選定"));
    EXPECT_EQ(banner(w.get()), QStringLiteral("尚未  講習選定"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 0);
}

TEST_F(StationWindowTest, KeypadSendsAtTheFifthKey)
{
    auto w = open();
    Click(w.get(), "keypadButton");
    auto* panel = w->findChild<QWidget*>(QStringLiteral("keypadPanel"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("keyA"))->isVisible()); // digits only
    for (const char* k : {"key0", "key0", "key9", "keyBackSpace", "key0", "key0", "key1"})
        QTest::mouseClick(panel->findChild<QPushButton*>(QString::fromLatin1(k)), Qt::LeftButton);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("keypadDisplay"))->text(), QStringLiteral("螢幕輸入"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select IOWay from PSIO")).toString(), QStringLiteral("SC"));
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M003 林一 09:31簽到  "));
    SaveScreenshot(w.get(), QStringLiteral("station-keypad"));
    Click(panel, "keypadClose");
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(StationWindowTest, PhotographsAndThumbnails)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("ImageFileLocationPath"),
             db_.program.folder() + QStringLiteral("img"));
    auto w = open();
    ASSERT_TRUE(activated_);
    EXPECT_TRUE(camera_.started);
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("videoPanel"))->isVisible());
    typeIdentity(w.get(), "00001");
    clock().advanceSeconds(5);
    typeIdentity(w.get(), "A123412345");
    const QString file =
        db_.program.folder() + QStringLiteral("img/11305/1130000000101M00111305250931120KB.jpg");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QImage(file).isNull());
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("Image2"))->pixmap().isNull());
    SaveScreenshot(w.get(), QStringLiteral("station-photos"));
    w->close();
    EXPECT_TRUE(camera_.stopped);
}

TEST_F(StationWindowTest, APhotographThatCannotBeWrittenIsToldAtTheDeskEveryTime)
{
    // The photograph folder cannot be made (a file stands in its way; root ignores permissions).
    const QString blocked = db_.program.folder() + QStringLiteral("img");
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("ImageFileLocationPath"), blocked);
    auto w = open();
    auto* error = w->findChild<QLabel*>(QStringLiteral("errorLabel"));
    for (const char* id : {"00001", "A123412345"}) {
        typeIdentity(w.get(), id);
        EXPECT_TRUE(error->isVisible()) << id;
        EXPECT_EQ(error->text(), PhotoWriteMessage(blocked + QStringLiteral("/11305"))) << id;
        EXPECT_EQ(sound_.played.last(), QStringLiteral("PresvoError.wav"));
    }
    EXPECT_EQ(RecordCount(), 2); // the records stand
    SaveScreenshot(w.get(), QStringLiteral("station-photo-failed"));
}

TEST_F(StationWindowTest, NoCameraWhilePhotographsAreOnEndsTheProgram)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
    camera_.deviceNames.clear();
    auto w = open();
    EXPECT_FALSE(activated_);
    EXPECT_EQ(dialogs().texts().last(), QStringLiteral("未連接攝影機.\n程式即將結束."));
    // Device number -1: the station runs without a camera.
    WriteIni(QStringLiteral("Base"), QStringLiteral("攝影裝置編號"), QStringLiteral("-1"));
    auto without = open();
    EXPECT_TRUE(activated_);
    typeIdentity(without.get(), "00001");
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 1);
    EXPECT_FALSE(without->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull()); // the placeholder
}

TEST_F(StationWindowTest, TypeWindowsByMouseAndTheFailedTimeCheck)
{
    server_.answers = false;
    WriteIni(QStringLiteral("Base"), QStringLiteral("下課後幾分鐘內可簽退"), QStringLiteral("60"));
    auto w = open();
    ASSERT_TRUE(reminderShown(w.get()));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("reminderText"))->text(),
              QStringLiteral("提醒你! 刷卡紀錄會註記 尚未網路校時喔! "));
    EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("reminderKeep"))->text(), QStringLiteral("知道了!"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select STATUS from TimeLog")).toString(), QStringLiteral("STERR"));
    Click(w.get(), "reminderStop"); // "別再提了"
    EXPECT_FALSE(reminderShown(w.get()));

    // The morning lesson ends at 12:00: check-out is open until 13:00.
    clock().set(QDateTime(QDate(2024, 5, 25), QTime(13, 5)));
    auto* checkOut = w->findChild<QRadioButton*>(QStringLiteral("typeButton1"));
    QTest::mouseClick(checkOut, Qt::LeftButton);
    EXPECT_FALSE(checkOut->isChecked());
    // Told in the window: a box would take the next swipe with its Enter.
    EXPECT_EQ(notice(w.get()), QStringLiteral("簽退時間已過（13:00 止）"));
    // The type chosen before stays: the swipe is a check-in.
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("typeButton0"))->isChecked());
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M003 林一 13:05簽到  "));
    clock().set(QDateTime(QDate(2024, 5, 25), QTime(12, 30)));
    QTest::mouseClick(checkOut, Qt::LeftButton);
    EXPECT_TRUE(checkOut->isChecked());
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(QueryScalar(QStringLiteral("select NTP from PSIO")).toString(), QStringLiteral("N"));
    // The reminder was switched off: the next failure asks nothing.
    clock().set(QDateTime(QDate(2024, 5, 25), QTime(12, 31, 0)));
    w->tick();
    EXPECT_FALSE(reminderShown(w.get()));
    EXPECT_GE(QueryScalar(QStringLiteral("select count(*) from TimeLog where STATUS = ?"),
                          {QStringLiteral("IOERR")})
                  .toInt(),
              1);
}

TEST_F(StationWindowTest, LayoutFollowsTheOperatingSystemSetting)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("作業系統"), QStringLiteral("Win 7"));
    auto w = open();
    w->resize(1000, 740);
    QApplication::processEvents();
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("companyPanel"))->width(), 2 * 492);
    WriteIni(QStringLiteral("Base"), QStringLiteral("作業系統"), QStringLiteral("Win 10"));
    w->resize(1001, 740);
    w->resize(1000, 740);
    QApplication::processEvents();
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("companyPanel"))->width(), 2 * 496);
    // Rows that no longer fit are hidden.
    w->resize(700, 560);
    QApplication::processEvents();
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("LabIO9"))->isVisible());
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("LabIO2"))->isVisible());
}
} // namespace

namespace
{
TEST_F(StationWindowTest, ClassChooserTakesTheStartedClassOrChoosesAgain)
{
    auto w = open();
    ASSERT_TRUE(w->state().classChosen);
    // Closed without "開始簽到退": the class is given up and the automatic choice runs again.
    WhenModalOpens([](QWidget* editor) { static_cast<QDialog*>(editor)->reject(); });
    Click(w.get(), "chooseClassButton");
    EXPECT_TRUE(w->state().classChosen);
    EXPECT_EQ(w->state().classKey, kClassKey);

    // Today's class started in the editor is taken over, with its lessons.
    ExecOrThrow(QStringLiteral("delete from Courses"), Con1());
    SeedClass({.Course = QStringLiteral("行政程序法研習班"),
               .DateStart = QStringLiteral("2024/05/25"),
               .DateEnd = QStringLiteral("2024/05/25"),
               .Bookin = true});
    WhenModalOpens([](QWidget* editor) {
        Click(editor, "startButton");
        if (editor->isVisible()) // refused: do not leave the test waiting
            static_cast<QDialog*>(editor)->reject();
    });
    Click(w.get(), "chooseClassButton");
    EXPECT_EQ(w->state().classKey, kClassKey);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("classCaption"))->text(),
              QStringLiteral("講習：行政程序法研習班"));
    // Several lessons today: after the chooser the staff pick the lesson.
    EXPECT_TRUE(w->findChild<QComboBox*>(QStringLiteral("lessonCombo"))->currentText().isEmpty());
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(notice(w.get()), QStringLiteral("尚未  課程選定"));
    w->selectLesson(QStringLiteral("X101:行政程序法(09:00)"));
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 1);

    // With no class running today, closing the editor leaves the station without a class.
    ExecOrThrow(QStringLiteral("update Courses set DateStart = ?, DateEnd = ?"), Con1(),
                {QStringLiteral("2024/06/01"), QStringLiteral("2024/06/01")});
    WhenModalOpens([](QWidget* editor) { static_cast<QDialog*>(editor)->reject(); });
    Click(w.get(), "chooseClassButton");
    EXPECT_FALSE(w->state().classChosen);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("classCaption"))->text(),
              QStringLiteral("講習：進入講習選定點選講習"));
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(notice(w.get()), QStringLiteral("尚未  講習選定"));
}
} // namespace

namespace
{
// Whatever the station tells during check-in shows in its window: the keyboard stays with the
// entry field and the next swipe is recorded.
TEST_F(StationWindowTest, SwipesWhileAMessageShowsAreRecorded)
{
    server_.answers = false;
    auto w = open();
    auto* entry = w->findChild<QLineEdit*>(QStringLiteral("entryField"));
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(reminderShown(w.get()));
    typeIdentity(w.get(), "1234");
    EXPECT_EQ(notice(w.get()), QStringLiteral("輸入資料有問題"));
    EXPECT_TRUE(dialogs().shown.empty()); // no box took the keyboard
    EXPECT_TRUE(entry->hasFocus());
    SaveScreenshot(w.get(), QStringLiteral("station-notices"));

    // A swipe while the wrong-length message and the reminder show.
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_EQ(notice(w.get()), QString());
    EXPECT_TRUE(reminderShown(w.get())); // the reminder waits for its answer

    // The clock set back below the last logged time: the warning shows, and swipes go on.
    clock().set(QDateTime(QDate(2024, 5, 25), QTime(9, 20, 0)));
    ExecOrThrow(QStringLiteral("insert into TimeLog (TimeStr, STATUS) values (?, ?)"), Con1(),
                {QStringLiteral("240525093500"), QStringLiteral("IOOK")});
    w->tick(); // the first tick after the class was taken checks the time
    EXPECT_EQ(notice(w.get()), QStringLiteral("請勿任意調整電腦時間"));
    typeIdentity(w.get(), "A123412345");
    EXPECT_EQ(RecordCount(), 2);
    EXPECT_TRUE(entry->hasFocus());

    // A failure two minutes later shows no second reminder.
    clock().set(QDateTime(QDate(2024, 5, 25), QTime(9, 21, 0)));
    w->tick();
    EXPECT_EQ(w->findChildren<QWidget*>(QStringLiteral("reminderPanel")).size(), 1);
    EXPECT_TRUE(dialogs().shown.empty());
    Click(w.get(), "reminderKeep");
    EXPECT_FALSE(reminderShown(w.get()));
    EXPECT_TRUE(w->state().ntpReminder);
}

// The time check never holds up the desk: check-ins go on while it waits, and its outcome is
// applied when the answer comes.
TEST_F(StationWindowTest, CheckInsGoOnWhileTheTimeServerIsAsked)
{
    server_.hold = true;
    auto w = open();
    ASSERT_TRUE(w->timeCheckPending());
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(QueryScalar(QStringLiteral("select NTP from PSIO")).toString(), QStringLiteral("N"));
    // Ticks meanwhile ask no second time.
    w->tick();
    EXPECT_EQ(server_.asked, 1);
    server_.release();
    EXPECT_FALSE(w->timeCheckPending());
    EXPECT_EQ(QueryScalar(QStringLiteral("select STATUS from TimeLog")).toString(), QStringLiteral("STOK"));
    clock().advanceSeconds(10);
    typeIdentity(w.get(), "A123412345");
    EXPECT_EQ(QueryScalar(QStringLiteral("select NTP from PSIO where IDNO = ?"), {QStringLiteral("M001")})
                  .toString(),
              QStringLiteral("Y"));
}
} // namespace

namespace
{
// A working database that is no database: one message naming the file and the backup folder,
// once, and a station that shows it cannot record.
TEST_F(StationWindowTest, ACorruptDatabaseIsToldOnceAndTheStationShowsItCannotRecord)
{
    database::closeConnection(QStringLiteral("Con1"));
    const QString file = db_.program.dataFolder() + QStringLiteral("/Quendra.mdb");
    for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
        QFile::remove(f);
    QFile garbage(file);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();

    auto w = open();
    ASSERT_EQ(dialogs().shown.size(), 1u);
    const QString text = dialogs().shown[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("資料庫檔案已損壞或不是資料庫：") + file))
        << text.toStdString();
    EXPECT_TRUE(text.contains(db_.program.dataFolder() + QStringLiteral("/Backup"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("file is not a database")))
        << text.toStdString(); // for the technician
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("classCaption"))->text(),
              QStringLiteral("資料庫無法使用，本站無法簽到退"));
    EXPECT_FALSE(w->findChild<QLineEdit*>(QStringLiteral("entryField"))->isEnabled());
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("chooseClassButton"))->isEnabled());
    // The type panel says the same, not that today has no lessons.
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("typePanelCaption"))->text(),
              QStringLiteral("資料庫無法使用，本站無法簽到退"));
    SaveScreenshot(w.get(), QStringLiteral("station-corrupt-database"));
    w->activate();
    EXPECT_EQ(dialogs().shown.size(), 1u);
}
} // namespace

namespace
{
// A station saved on a wide screen opens whole on a small one: the entry field and "結束" are
// inside the window, and the error label shows its whole text.
TEST_F(StationWindowTest, ASavedLargeWindowFitsASmallScreen)
{
    const QString s = QStringLiteral("FormSize");
    WriteIni(s, QStringLiteral("FmPresvo_left"), QStringLiteral("0"));
    WriteIni(s, QStringLiteral("FmPresvo_top"), QStringLiteral("0"));
    WriteIni(s, QStringLiteral("FmPresvo_width"), QStringLiteral("1366"));
    WriteIni(s, QStringLiteral("FmPresvo_height"), QStringLiteral("900"));
    StationWindow w(StationServices{&camera_, &sound_, &server_, &setter_});
    w.show();
    w.activate();
    QApplication::processEvents();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w.width(), area.width());
    EXPECT_LE(w.height(), area.height() - 32);
    for (const char* name : {"entryField", "closeButton", "confirmButton"}) {
        auto* c = w.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_TRUE(w.rect().contains(QRect(c->mapTo(&w, QPoint(0, 0)), c->size()))) << name;
    }
    w.resize(w.minimumSize());
    QApplication::processEvents();
    // At the smallest size the entry block, the banner and the lesson selector keep clear.
    auto place = [&w](const char* name) {
        auto* c = w.findChild<QWidget*>(QString::fromLatin1(name));
        return QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
    };
    for (const char* name : {"entryField", "resultBanner", "confirmButton"})
        EXPECT_FALSE(place(name).intersects(place("lessonCombo"))) << name;
    EXPECT_FALSE(place("entryField").intersects(place("resultBanner")));
    typeIdentity(&w, "99999");
    auto* error = w.findChild<QLabel*>(QStringLiteral("errorLabel"));
    EXPECT_LE(error->fontMetrics().horizontalAdvance(error->text()), error->width() - 4);
    SaveScreenshot(&w, QStringLiteral("station-small-screen"));
}
} // namespace

namespace
{
TEST_F(StationWindowTest, PrintButtonSavesThePhotoSheetOfTheClassInHand)
{
    auto w = open();
    ASSERT_TRUE(activated_);
    typeIdentity(w.get(), "00001");
    WhenModalOpens([](QWidget* picker) {
        picker->findChild<QComboBox*>(QStringLiteral("lessonCombo"))->setCurrentIndex(0);
        Click(picker, "okButton");
    });
    Click(w.get(), "printButton");
    EXPECT_EQ(dialogs().texts(), QStringList());
    const QString pdf = ReadIni(QStringLiteral("Base"), QStringLiteral("ImageFileLocationPath")) +
                        QStringLiteral("/11300000001/PDF/11300000001X1010900_1130525(六)Pic.pdf");
    ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
    const QList<PdfWord> words = PdfWords(pdf);
    EXPECT_FALSE(WordsNamed(words, QStringLiteral("*****00001")).isEmpty());
    EXPECT_FALSE(WordsNamed(words, QStringLiteral("09:31")).isEmpty());
    EXPECT_EQ(w->focusWidget(), w->findChild<QLineEdit*>(QStringLiteral("entryField")));
    SaveScreenshot(w.get(), QStringLiteral("station-print-button"));
}

// A card reader types wherever the focus is: after a click on any station control, and after the
// window comes back, the next swipe still reaches the entry field and never the lesson list.
TEST_F(StationWindowTest, SwipesReachTheEntryFieldWhateverWasClicked)
{
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* entry = w->findChild<QLineEdit*>(QStringLiteral("entryField"));
    auto* lessons = w->findChild<QComboBox*>(QStringLiteral("lessonCombo"));
    auto typeOnFocus = [](const char* text) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // The lesson chosen with the mouse from its list.
    QTest::mouseClick(lessons, Qt::LeftButton);
    QTest::keyClick(lessons->view(), Qt::Key_Down);
    QTest::keyClick(lessons->view(), Qt::Key_Return);
    EXPECT_EQ(lessons->currentText(), QStringLiteral("X102:公務倫理(12:10)"));
    EXPECT_EQ(QApplication::focusWidget(), entry);
    w->selectLesson(QStringLiteral("X101:行政程序法(09:00)"));
    // The list reached by keyboard: letters and digits still go to the entry field, and the
    // list's own search never changes the lesson.
    lessons->setFocus(Qt::TabFocusReason);
    typeOnFocus("A123412345");
    EXPECT_EQ(lessons->currentText(), QStringLiteral("X101:行政程序法(09:00)"));
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M001 王小明 09:31簽到  "));
    // A type button and "自動" by mouse, then another window and back.
    QTest::mouseClick(w->findChild<QRadioButton*>(QStringLiteral("typeButton0")), Qt::LeftButton);
    QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("autoBox")), Qt::LeftButton);
    EXPECT_TRUE(dialogs().shown.empty()); // no box waits for the next swipe's Enter
    EXPECT_EQ(QApplication::focusWidget(), entry);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    lessons->setFocus(); // as a restart may leave it
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    EXPECT_EQ(QApplication::focusWidget(), entry);
    typeOnFocus("00001");
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO where IDNO = 'M003'")).toInt(), 1);
}

TEST_F(StationWindowTest, EveryControlHasAnAccessibleName)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
    auto w = open();
    EXPECT_EQ(UnnamedControls(w.get()), QStringList());
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("entryField"))->accessibleName(),
              QStringLiteral("鍵盤或螢幕輸入身分證末5碼"));
}
} // namespace
