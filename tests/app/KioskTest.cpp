// The locked desk in the kiosk session, on a real X display (Xvfb) under the session's window
// manager: the keys that hide, iconify or switch away on a desktop, each followed by a card
// reader's swipe (xdotool, 5 ms a key): every swipe reaches the desk and is kept (a record, or
// the refusal the desk told, as the hour of the day allows), and the station stays in front.
#include "TestSupport.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/Database.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace
{
// The lesson and the bookings below are inserted under this one INDEX_KEY, which ties them to the
// same class.
const QString kClassKey = QStringLiteral("1130000000101");

// Blocks until the tool ends or 20 seconds pass, so key presses sent by successive calls arrive in
// order. The exit code is not looked at: a tool that fails to start gives an empty string, and
// callers judge by the text alone.
QString RunTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A class running today all day, its lesson, and the registrants the swipes name.
void SeedTodaysClass(int people)
{
    // The date is read once, so the class and its lesson agree on the day even if midnight passes
    // during the seeding.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    SeedClass({.Course = QStringLiteral("門禁測試班"),
               .DateStart = today,
               .DateEnd = today,
               .TimeStart = QStringLiteral("00:00"),
               .TimeEnd = QStringLiteral("23:59"),
               .SignType = QStringLiteral("110000"),
               .Signer = QStringLiteral("外部"),
               .Bookin = true});
    ExecOrThrow(QStringLiteral("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd)"
                               " values (?, 'X101', '門禁', ?, '00:00', '23:59')"),
                Con1(), {kClassKey, today});
    // Person 2 becomes A100000002, M002, 學員2. The swipes build their ID by the same pattern, so a
    // change here must be made there too.
    for (int i = 1; i <= people; ++i)
        ExecOrThrow(
            QStringLiteral(
                "insert into Booking (INDEX_KEY, ID, IDNO, NAME, JOBTYPE) values (?, ?, ?, ?, '學員')"),
            Con1(),
            {kClassKey, QStringLiteral("A1000000%1").arg(i, 2, 10, QLatin1Char('0')),
             QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("學員%1").arg(i)});
}

TEST(KioskSession, TheLockedDeskHoldsUnderTheWindowManagersKeys)
{
    for (const char* tool : {"Xvfb", "matchbox-window-manager", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is missing (./test installs it)";
    const QStringList keys{"super+d", "ctrl+alt+Right", "shift+alt+Right", "alt+space",
                           "alt+Tab", "ctrl+q",         "Escape",          "F11",
                           "alt+F4",  "ctrl+alt+Delete"};
    TestDatabase db{Engine::Sqlite};
    ASSERT_EQ(db.error, QString());
    // One registrant for the swipe before any key and one for each of the ten keys: 11 people. Key
    // i uses number i + 2, so the last key, i = 9, uses A100000011.
    SeedTodaysClass(static_cast<int>(keys.size()) + 1);
    WriteIni(QStringLiteral("Base"), QStringLiteral("IOKeyboard"), QStringLiteral("True"));
    // The password is stored as a hash and never typed here: the question after alt+F4 is answered
    // with Escape.
    WriteIni(QStringLiteral("Base"), QStringLiteral("system pass"),
             HashAdminPassword(QStringLiteral("geheim")));
    {
        // The file object ends with this block, which flushes and closes the file before the
        // station is started.
        QFile deployment(db.program.folder() + QStringLiteral("deployment.ini"));
        ASSERT_TRUE(deployment.open(QIODevice::WriteOnly));
        deployment.write("[Deployment]\nTimeServer=127.0.0.1:9\n");
    }
    // The test gives up its own connection before the station starts, and later reads the database
    // through short connections in heard().
    database::closeConnection(QStringLiteral("Con1"));

    // A display the X server picks itself among the free ones, and says.
    QProcess x, wm, station;
    x.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
             QStringLiteral("tcp")});
    ASSERT_TRUE(x.waitForStarted());
    QByteArray number;
    // The number may come in pieces, so it is gathered up to its newline: "99\n" becomes display
    // ":99". Ten seconds of silence, or the server's end, stops the loop.
    while (!number.contains('\n') && x.waitForReadyRead(10000))
        number += x.readAllStandardOutput();
    ASSERT_FALSE(number.trimmed().isEmpty()) << "the X server named no display";
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // Only this copy of the environment names the new display. The window manager, the station and
    // xdotool get it, while the test process keeps its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PRESVO_HOME"), db.program.folder());
    // A runtime folder of its own keeps this station apart from one the user already runs, beside
    // which a second start would end at once. The permissions are set outright because mkpath
    // follows the umask, and a folder open to others is passed over.
    const QString runtime = db.program.folder() + QStringLiteral("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    wm.setProcessEnvironment(env);
    // The window manager is started before the station, with the key bindings of the kiosk
    // package, since those are what the test presses.
    wm.start(QStringLiteral("matchbox-window-manager"),
             {QStringLiteral("-use_titlebar"), QStringLiteral("no"), QStringLiteral("-kbdconfig"),
              QStringLiteral(PRESVO_TEST_SOURCE_DIR "/../packaging/kiosk-keys")});
    ASSERT_TRUE(wm.waitForStarted());
    station.setProcessEnvironment(env);
    station.start(QStringLiteral(PRESVO_STAGE_DIR "/Presvo"), {QStringLiteral("--kiosk")});
    ASSERT_TRUE(station.waitForStarted());
    // With --sync xdotool waits for a visible window of that class. Several may match, one ID a
    // line, and the first is kept for the minimising and the comparison at the end.
    const QString window =
        RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--class"), QStringLiteral("Presvo")},
                env)
            .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(window.isEmpty());
    const QString working = db.program.dataFolder() + QStringLiteral("/Quendra.mdb");
    // Counts kept swipes, recorded or refused, over a connection opened and closed on each call.
    // It gives -1 while the database cannot be opened, so a value of 0 or less means nothing has
    // been heard yet.
    const auto heard = [&] {
        const QString name = QStringLiteral("kiosk_read");
        int n = -1;
        {
            if (database::openSqliteFile(name, working, appState().DatabasePassword, false).isEmpty())
                n = QueryScalarOn(QStringLiteral("select (select count(*) from PSIO) +"
                                                 " (select count(*) from SwipeRefusal)"),
                                  QSqlDatabase::database(name, false))
                        .toInt();
        }
        database::closeConnection(name);
        return n;
    };
    // Ready once a swipe is heard (the working database is opened after the window shows).
    for (int i = 0; i < 60 && heard() <= 0; ++i) {
        // Z999999999 is none of the seeded registrants, so these trial swipes use up nobody whose
        // swipe is counted later.
        RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                 QStringLiteral("Z999999999")},
                env);
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}, env);
        QThread::msleep(500);
    }
    // The count reached within a few seconds (a busy machine records a little later).
    const auto reaches = [&heard](int n) {
        // Polls up to 30 times, 100 ms apart, but then asks for the exact number: with n = 5 a
        // count of 6 fails, so a swipe kept twice is noticed as well as a lost one.
        for (int i = 0; i < 30 && heard() < n; ++i)
            QThread::msleep(100);
        return heard() == n;
    };
    // The trial swipes have left at least one row, so all later counts are reckoned from this one.
    const int before = heard();
    ASSERT_GT(before, 0) << "the station never heard a swipe";
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F1")}, env); // 簽到
    QThread::msleep(300);
    QStringList lost;
    const auto swipe = [&](int i) {
        RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                 QStringLiteral("A1000000%1").arg(i, 2, 10, QLatin1Char('0'))},
                env);
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}, env);
        QThread::msleep(600);
    };
    swipe(1);
    // A loss is noted and the run goes on, so that the message at the end names the keys
    // concerned.
    if (!reaches(before + 1)) lost << QStringLiteral("the first");
    for (int i = 0; i < keys.size(); ++i) {
        RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys[i]}, env);
        QThread::msleep(400);
        if (keys[i] == QLatin1String("alt+F4")) // the window's close asks the password: not given
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}, env);
        QThread::msleep(200);
        swipe(i + 2);
        // For the first key, i = 0, the count must be before + 2: the swipe without a key and this
        // one. The target is absolute, so one lost swipe leaves the later counts short too; the
        // first entry in the list is the one to look at.
        if (!reaches(before + i + 2))
            lost << keys[i] + QStringLiteral(" (") + QString::number(heard()) + QLatin1Char(')');
    }
    EXPECT_EQ(lost, QStringList()) << "swipes lost after these keys";
    // Iconified by the window system itself.
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window}, env);
    QThread::msleep(600);
    // The active window has to be asked for while the display and the station still live, hence
    // before the kills.
    const QString active = RunTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, env);
    // The station goes before the X server it draws on. The waits collect the ended processes
    // before their QProcess objects are destroyed.
    station.kill();
    station.waitForFinished(5000);
    wm.kill();
    x.kill();
    wm.waitForFinished(5000);
    x.waitForFinished(5000);

    EXPECT_EQ(active, window) << "the station is in front";
}
} // namespace
