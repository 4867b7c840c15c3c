// The pictures of the clerk's guide (docs/guide/): the screens as staff meet them, offscreen, on a
// venue's week that looks like a real one. scripts/guide-images runs this suite with
// PRESVO_GUIDE_IMAGES naming docs/guide/images; without it the screens are driven and nothing is
// written. The last test holds the guide to its pictures: every picture it shows is made here and
// is in its folder.
#include "../station/StationFakes.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "admin/AdminMenu.h"
#include "admin/BackupScreen.h"
#include "admin/SettingsEditor.h"
#include "admin/UpdateScreen.h"
#include "classes/ClassEditor.h"
#include "classes/LessonEditor.h"
#include "classes/PeriodDialog.h"
#include "classes/RegistrantEditor.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "records/RecordChanges.h"
#include "records/RecordsBrowser.h"
#include "records/SealedChangeDialog.h"
#include "reports/BoardWindow.h"
#include "reports/HoursExplainedScreen.h"
#include "reports/ReportScreen.h"
#include "station/StationPanels.h"
#include "station/StationWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace
{
// Every picture this suite makes; the guide shows no other.
const QStringList kGuideImages = {QStringLiteral("station-ready"),     QStringLiteral("station-recorded"),
                                  QStringLiteral("station-duplicate"), QStringLiteral("station-refused"),
                                  QStringLiteral("station-keypad"),    QStringLiteral("class-list"),
                                  QStringLiteral("class-single"),      QStringLiteral("period-days"),
                                  QStringLiteral("lesson-list"),       QStringLiteral("registrants"),
                                  QStringLiteral("report-screen"),     QStringLiteral("hours-explained"),
                                  QStringLiteral("records-browser"),   QStringLiteral("records-history"),
                                  QStringLiteral("admin-menu"),        QStringLiteral("settings-editor"),
                                  QStringLiteral("backup-screen"),     QStringLiteral("update-screen"),
                                  QStringLiteral("help-screen"),       QStringLiteral("station-board"),
                                  QStringLiteral("board-window"),      QStringLiteral("board-curve"),
                                  QStringLiteral("sealed-change")};

// The share of pixels of `now` that differ from `drawn` by more than a small amount in a
// colour (anti-aliasing and the clock's seconds move a few); 1 when the sizes differ.
double differingShare(const QImage& now, const QImage& drawn)
{
    // A changed size counts as wholly different. That also covers a guide picture that is not
    // there: QImage then holds a null image of size 0 by 0, which no shown screen has, so the
    // share is 1 and the check in shoot fails.
    if (now.size() != drawn.size()) return 1;
    // Both images are brought to 32 bits a pixel first, because the rows below are read as QRgb
    // and a PNG may load in another layout.
    const QImage a = now.convertToFormat(QImage::Format_RGB32),
                 b = drawn.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        // A pixel counts once, as soon as one of its three colours is off by more than 48 of 255:
        // red 100 against 148 still passes as the same, 100 against 149 does not.
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(p[x]) - qRed(q[x])) > 48 || std::abs(qGreen(p[x]) - qGreen(q[x])) > 48 ||
                std::abs(qBlue(p[x]) - qBlue(q[x])) > 48)
                ++differing;
    }
    // The division is done in double, so small shares are not cut to 0. For a window of 1000 by
    // 740 there are 740,000 pixels, and the 1 % that shoot allows is 7,400 of them.
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

// Draws the screen for the guide (scripts/guide-images), or else holds it to the guide's picture:
// a screen that changed fails here, naming the picture to draw again.
void shoot(QWidget* w, const char* name)
{
    // A name outside the list fails even though the picture is right, because the last test
    // compares the guide's pages with kGuideImages and would know nothing of it.
    EXPECT_TRUE(kGuideImages.contains(QLatin1String(name))) << name;
    // Layout and painting still waiting in the event queue are done first; otherwise the picture
    // could show the screen before its last change.
    QApplication::processEvents();
    // When drawing, the old picture is not compared at all: a screen that was changed on purpose
    // must be able to replace it.
    if (!qEnvironmentVariableIsEmpty("PRESVO_GUIDE_IMAGES")) {
        EXPECT_TRUE(SaveScreenshot(w, QLatin1String(name), "PRESVO_GUIDE_IMAGES")) << name;
        return;
    }
    // The path starts from the source folder compiled into the test, so the folder the test is
    // started in does not matter.
    const QString picture = QStringLiteral(PRESVO_TEST_SOURCE_DIR "/../docs/guide/images/") +
                            QLatin1String(name) + QStringLiteral(".png");
    const double share = differingShare(w->grab().toImage(), QImage(picture));
    // The share is told as a percentage with one decimal: 0.0234 becomes 23 after rounding and is
    // printed as 2.3 %.
    EXPECT_LE(share, 0.01) << "the guide's picture " << name << ".png no longer shows the screen ("
                           << qRound(share * 1000) / 10.0
                           << " % of it differs): draw it again with scripts/guide-images";
}

// The class key is the class number with two more digits: 11500000123 and 01. Bookings and lessons
// are stored under it, so it must change together with the number in seedWeek.
const QString kToday = QStringLiteral("1150000012301");
// The lesson key is built from the class number, the lesson's CNo4 and its start: 11500000123,
// A101, 09:00. The check-in and check-out records carry this key, not kToday.
const QString kMorning = QStringLiteral("11500000123A10109:00");

// The identity number goes into Booking's ID, the member number into IDNO. The names are UTF-8 and
// are read with fromUtf8; the two numbers are plain ASCII.
struct Person {
    const char* id;
    const char* member;
    const char* name;
};
// The last five digits of the identity numbers differ from person to person. TheClerksDay types
// just those five, so a new entry must not end like another one.
const Person kPeople[] = {{"A123456789", "T0101", "王小明"}, {"B220198765", "T0102", "陳美玲"},
                          {"F128833421", "T0103", "林志豪"}, {"H221045563", "T0104", "張雅婷"},
                          {"E125577810", "T0105", "李建宏"}, {"K220369952", "T0106", "黃淑芬"},
                          {"N123904417", "T0107", "吳家豪"}, {"P221750086", "T0108", "劉怡君"},
                          {"R124418893", "T0109", "蔡宗翰"}, {"S222631174", "T0110", "鄭雅文"}};

// A week at the venue: today's one-day class with two lessons and ten trainees, next week's
// two-day class and last week's class.
void seedWeek()
{
    // Only the first class falls on 2026/12/16, the day the fixture's clock shows, so the station
    // has a single class to choose for today.
    const struct {
        const char* number;
        const char* name;
        const char* first;
        const char* last;
        const char* start;
        const char* end;
        const char* hours;
        const char* room;
    } classes[] = {
        {"11500000123", "行政程序法實務研習班", "2026/12/16", "2026/12/16", "09:00", "16:30", "6",
         "第一教室"},
        {"11500000124", "消防安全設備檢修講習", "2026/12/21", "2026/12/22", "09:00", "17:00", "12", "大禮堂"},
        {"11500000119", "公務倫理與廉政研習", "2026/12/09", "2026/12/09", "13:30", "16:30", "3", "第二教室"}};
    for (const auto& c : classes)
        SeedClass({.CourseId = QString::fromLatin1(c.number),
                   .Course = QString::fromUtf8(c.name),
                   .DateStart = QString::fromLatin1(c.first),
                   .DateEnd = QString::fromLatin1(c.last),
                   .TimeStart = QString::fromLatin1(c.start),
                   .TimeEnd = QString::fromLatin1(c.end),
                   .TotHours = QString::fromLatin1(c.hours),
                   .SignType = QStringLiteral("110000"),
                   .Place = QString::fromUtf8(c.room),
                   .Signer = QStringLiteral("內部"),
                   .Bookin = true});
    // This runs after the loop because it fills the two columns in the rows that exist by then,
    // the same for all three classes.
    ExecOrThrow(QStringLiteral("update Courses set Charge = '人事室', Teacher = '周文華'"), Con1());
    // The day and the 3 hours are fixed in the statement. Two such lessons make the 6 hours the
    // class itself is given.
    const QString lesson = QStringLiteral(
        "insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd, Hours, teacher)"
        " values (?, ?, ?, '2026/12/16', ?, ?, 3, ?)");
    // A101 and 09:00 are the parts kMorning is made of. If either changes here alone, the seeded
    // records belong to no lesson.
    ExecOrThrow(lesson, Con1(),
                {kToday, QStringLiteral("A101"), QStringLiteral("行政程序法概論"), QStringLiteral("09:00"),
                 QStringLiteral("12:00"), QStringLiteral("周文華")});
    ExecOrThrow(lesson, Con1(),
                {kToday, QStringLiteral("A102"), QStringLiteral("行政處分與陳述意見"),
                 QStringLiteral("13:30"), QStringLiteral("16:30"), QStringLiteral("許嘉文")});
    for (const Person& p : kPeople)
        ExecOrThrow(
            QStringLiteral("insert into Booking (INDEX_KEY, ID, IDNO, NAME, JOBTYPE, DEPT)"
                           " values (?, ?, ?, ?, '學員', '地政事務所')"),
            Con1(),
            {kToday, QString::fromLatin1(p.id), QString::fromLatin1(p.member), QString::fromUtf8(p.name)});
    // The first trainees came before the station's picture was taken.
    const char* const early[][2] = {{"T0101", "084935"},
                                    {"T0102", "085031"},
                                    {"T0103", "085244"},
                                    {"T0104", "085507"},
                                    {"T0105", "085839"}};
    // IODATE is written in the Republic of China calendar: 2026 less 1911 is 115, so 16 December
    // is 1151216. IOTIME is hours, minutes and seconds, 084935 for 08:49:35, and IOTYPE 0 is a
    // check-in.
    for (const auto& e : early)
        ExecOrThrow(
            QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NET,"
                           " NTP) values (?, '1151216', ?, '0', ?, 'KB', '01', 'N', 'Y')"),
            Con1(), {QString::fromLatin1(e[0]), QString::fromLatin1(e[1]), kMorning});
}

// The end of the morning: check-outs, and a check-in time the clerk corrected afterwards.
void seedMorningEnd()
{
    // Of the five who checked in, T0104 has no check-out and T0103 left at 11:55:21, before the
    // lesson's end at 12:00, so the pictures show more than complete attendances.
    const char* const out[][2] = {
        {"T0101", "120214"}, {"T0102", "120338"}, {"T0103", "115521"}, {"T0105", "120911"}};
    for (const auto& o : out)
        ExecOrThrow(
            QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NET,"
                           " NTP) values (?, '1151216', ?, '1', ?, 'KB', '01', 'N', 'Y')"),
            Con1(), {QString::fromLatin1(o[0]), QString::fromLatin1(o[1]), kMorning});
    // Row 1 is the first record seedWeek inserted, T0101's check-in, which moves from 084935 to
    // 084712. It goes through UpdateRecordAudited and not a plain update, as a clerk's correction
    // leaves its trace.
    UpdateRecordAudited(1, {{QStringLiteral("IOTIME"), QStringLiteral("084712")}});
}

// GoogleTest builds a new fixture for each test, so each begins with its own database and the week
// as seeded; the records one test adds are not seen by the next.
class GuideImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test's body from running, so no screen is opened on a
        // database that could not be made.
        ASSERT_EQ(db_.error, QString());
        seedWeek();
        WriteIni(QStringLiteral("Base"), QStringLiteral("Company Name"), QStringLiteral("澄川訓練中心"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("IOKeyboard"), QStringLiteral("True"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("StationNo"), QStringLiteral("01"));
        // The time lies two minutes after the lesson's start and after the last seeded check-in at
        // 08:58:39, so the records on the screens are all in the past.
        db_.program.clock.set(QDateTime(QDate(2026, 12, 16), QTime(9, 2, 21)));
        // The server is given the address of the program's clock, not a copy of its time, so a
        // test that sets the clock later moves both together.
        server_.clock = &db_.program.clock;
    }
    // Types into the entry field and ends with Return, as a keyboard or a reader would, so the
    // whole path from key to banner is driven.
    void type(StationWindow* w, const char* text)
    {
        auto* entry = Find<QLineEdit>(w, "entryField");
        QTest::keyClicks(entry, QString::fromLatin1(text));
        QTest::keyClick(entry, Qt::Key_Return);
    }
    ResultBanner::Kind bannerKind(StationWindow* w)
    {
        return w->findChild<ResultBanner*>(QStringLiteral("resultBanner"))->kind();
    }

    // The database comes first so that it is destroyed last: server_ keeps a pointer to the clock
    // inside it.
    TestDatabase db_{Engine::Sqlite};
    FakeCamera camera_;
    FakeSound sound_;
    FakeServer server_;
    FakeSetter setter_;
};

TEST_F(GuideImages, TheClerksDay)
{
    StationWindow w(StationServices{&camera_, &sound_, &server_, &setter_});
    // The size is fixed because differingShare takes a picture of another size as wholly changed.
    w.resize(1000, 740);
    w.show();
    ASSERT_TRUE(w.activate());
    ASSERT_TRUE(w.state().classChosen);
    EXPECT_TRUE(Find<QRadioButton>(&w, "typeButton0")->isChecked()); // 簽到, chosen by the time
    shoot(&w, "station-ready");
    // These digits end B220198765, member T0102, whose check-in at 085031 is already seeded; a
    // second one for the same lesson is therefore a duplicate.
    type(&w, "98765"); // 陳美玲, who came at 08:50

    shoot(&w, "station-duplicate");
    EXPECT_EQ(bannerKind(&w), ResultBanner::Kind::Duplicate);
    // These digits end N123904417, member T0107, one of the five trainees without a record, so
    // this check-in is new and is stored.
    type(&w, "04417");
    EXPECT_EQ(bannerKind(&w), ResultBanner::Kind::Recorded);
    shoot(&w, "station-recorded");
    // No seeded identity number ends in these digits, so nobody is found.
    type(&w, "99999");
    EXPECT_EQ(bannerKind(&w), ResultBanner::Kind::Refused);
    shoot(&w, "station-refused");
    Click(&w, "boardButton");
    shoot(&w, "station-board");
    Click(&w, "boardButton");
    Click(&w, "keypadButton");
    shoot(&w, "station-keypad");
    // The handler is set before the click because a modal dialog runs its own event loop: Click
    // returns only once the dialog is closed. Without the reject the test would wait here for
    // good.
    WhenModalOpens([](QWidget* help) {
        shoot(help, "help-screen");
        qobject_cast<QDialog*>(help)->reject();
    });
    Click(&w, "helpButton");
}

TEST_F(GuideImages, PreparingAClass)
{
    ClassEditor editor;
    editor.resize(980, 710);
    editor.show();
    ASSERT_TRUE(editor.activate());
    Click(&editor, "clearButton"); // every class, not only today's
    Click(&editor, "queryButton");
    EXPECT_EQ(editor.rowCount(), 3);
    shoot(&editor, "class-list");
    // Today's class is the middle one of 119, 123 and 124, by number as by date, and whether the
    // list rises or falls.
    editor.goToRow(1); // today's class
    Find<QTabWidget>(&editor, "pages")->setCurrentIndex(1);
    shoot(&editor, "class-single");

    // The dates are those of next week's class, 11500000124, the only seeded one that lasts two
    // days.
    PeriodDialog period(
        PeriodDays(QStringLiteral("2026/12/21"), QStringLiteral("2026/12/22"), QStringLiteral("1")));
    // The qualified name calls QWidget's own show, which returns at once. The dialog stays open
    // beside the test and needs no handler.
    period.QWidget::show();
    shoot(&period, "period-days");

    LessonEditor lessons;
    lessons.resize(980, 640);
    lessons.show();
    lessons.activate(kToday);
    shoot(&lessons, "lesson-list");
}

TEST_F(GuideImages, AfterTheClass)
{
    // The clock goes past the class's end at 16:30 before any screen is built, so the screens see
    // the day as over.
    db_.program.clock.set(QDateTime(QDate(2026, 12, 16), QTime(16, 42, 5)));
    seedMorningEnd();
    RegistrantEditor registrants(kToday);
    registrants.resize(980, 640);
    registrants.show();
    registrants.setLessonInHand(kMorning);
    registrants.activate();
    shoot(&registrants, "registrants");

    ReportScreen report(kToday);
    report.show();
    ASSERT_TRUE(report.activate());
    shoot(&report, "report-screen");
    // The flag stays false both when no dialog opens and when another one does. The lambda may
    // hold it by reference, since it runs while Click is still waiting.
    bool explained = false;
    WhenModalOpens([&](QWidget* modal) {
        explained = qobject_cast<HoursExplainedScreen*>(modal) != nullptr;
        modal->resize(980, 640);
        shoot(modal, "hours-explained");
        qobject_cast<QDialog*>(modal)->reject();
    });
    Click(&report, "hoursExplainedButton");
    EXPECT_TRUE(explained);
    // The morning on the full board, as a second monitor shows it.
    BoardWindow board(kToday);
    board.resize(1000, 700);
    board.show();
    board.showDay(QDate(2026, 12, 16));
    ASSERT_TRUE(board.chooseLesson(kMorning));
    shoot(&board, "board-window");
    Find<QTabWidget>(&board, "boardTabs")->setCurrentIndex(2);
    shoot(&board, "board-curve");

    RecordsBrowser browser(QStringLiteral("11500000123"), kToday);
    browser.resize(980, 640);
    browser.show();
    browser.activate();
    shoot(&browser, "records-browser");
    WhenModalOpens([](QWidget* d) {
        shoot(d, "records-history");
        qobject_cast<QDialog*>(d)->accept();
    });
    Click(&browser, "historyButton");
    // After the send: a correction asks the password and the reason.
    WriteIni(QStringLiteral("Base"), QStringLiteral("system pass"),
             HashAdminPassword(QStringLiteral("geheim")));
    // The seal comes after the pictures of the open class, and SealOf is asked only after
    // SealClass, when there is a seal to read. The dialog is only shown and not accepted, so no
    // record is changed.
    SealClass(SealPointOf(QStringLiteral("11500000123")));
    SealedChangeDialog sealed(SealOf(QStringLiteral("11500000123")));
    sealed.show();
    Find<QLineEdit>(&sealed, "reason")->setText(QStringLiteral("刷卡機時間慢 1 分，依點名表更正"));
    shoot(&sealed, "sealed-change");
}

TEST_F(GuideImages, TheAdministratorsPages)
{
    // The folders as on a clerk's desktop, not the test's temporary ones.
    const QString home = QStringLiteral("/home/clerk/PresvoDAP");
    // The database was opened in the fixture, before these settings change, and the screens are
    // built after them, so they show the new folders.
    WriteIni(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), home);
    WriteIni(QStringLiteral("Base"), QStringLiteral("BackupLocationPath"), home + QStringLiteral("/Backup"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("存放終身學習資料路徑"), home + QStringLiteral("/CSV"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("ImageFileLocationPath"),
             home + QStringLiteral("/查核資料檔案"));
    AdminMenu menu;
    menu.resize(420, 240);
    menu.show();
    shoot(&menu, "admin-menu");
    SettingsEditor settings;
    settings.show();
    settings.activate();
    shoot(&settings, "settings-editor");
    BackupScreen backup;
    backup.show();
    backup.activate();
    shoot(&backup, "backup-screen");
    UpdateScreen update;
    update.show();
    shoot(&update, "update-screen");
}

// The guide's pages show exactly the pictures this suite makes, each of them in docs/guide/images
// (scripts/guide-images writes them there).
TEST(Guide, EveryPictureItShowsIsMadeByTheScreenTestsAndThere)
{
    const QDir guide(QStringLiteral(PRESVO_TEST_SOURCE_DIR "/../docs/guide"));
    int pages = 0;
    QSet<QString> shown;
    // Only the pages directly in the folder are read; without the Subdirectories flag the iterator
    // does not go deeper.
    QDirIterator it(guide.path(), {QStringLiteral("*.md")}, QDir::Files);
    while (it.hasNext()) {
        QFile page(it.next());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
        ++pages;
        const QString text = QString::fromUtf8(page.readAll());
        // Finds Markdown pictures and keeps the target: from ![Ready](images/station-ready.png) it
        // takes images/station-ready.png.
        static const QRegularExpression picture(QStringLiteral(R"(!\[[^\]]*\]\(([^)\s]+)\))"));
        for (auto m = picture.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            const QString where = QFileInfo(page).fileName() + QStringLiteral(": ") + target;
            // The target must lie directly in images and end in .png. What is captured is the bare
            // name, station-ready, the form used in kGuideImages.
            static const QRegularExpression made(QStringLiteral(R"(^images/([a-z0-9-]+)\.png$)"));
            const QRegularExpressionMatch name = made.match(target);
            ASSERT_TRUE(name.hasMatch()) << where.toStdString();
            EXPECT_TRUE(kGuideImages.contains(name.captured(1))) << where.toStdString();
            shown << name.captured(1);
            EXPECT_TRUE(QFileInfo::exists(guide.filePath(target))) << where.toStdString();
        }
    }
    // A wrong folder would give no pages and so no failures inside the loop; this count tells that
    // case by itself.
    EXPECT_GE(pages, 4);
    // The sets must be equal both ways: a picture made but shown on no page fails as well. A
    // picture shown on two pages counts once.
    EXPECT_EQ(shown, QSet<QString>(kGuideImages.cbegin(), kGuideImages.cend())); // none made for nothing
}
} // namespace
