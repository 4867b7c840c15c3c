// The attendance board: every state of an expected trainee as the reports read records, the
// counts and the check-out window, what the desk refused, and the board of another station that
// follows a record made by a station process of its own, on both engines.
#include "StationFixture.h"
#include "data/ChangeWatch.h"
#include "data/DataModule.h"
#include "records/DeskExceptions.h"
#include "reports/AttendanceBoard.h"
#include "station/Journal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

using namespace reports;

namespace
{
class BoardTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
        SeedStationClass();
        WriteIni(QStringLiteral("Base"), QStringLiteral("下課後幾分鐘內可簽退"), QStringLiteral("10"));
    }
    void person(const char* id, const char* idno, const char* name, const char* job = "學員")
    {
        ExecOrThrow(
            QStringLiteral("insert into Booking (INDEX_KEY, ID, IDNO, NAME, JOBTYPE) values (?, ?, ?, ?, ?)"),
            Con1(),
            {kClassKey, QString::fromLatin1(id), QString::fromLatin1(idno), QString::fromUtf8(name),
             QString::fromUtf8(job)});
    }
    int rec(const char* idno, const char* time, const char* type, const char* door = "01",
            const QString& key = kLessonKey)
    {
        ExecOrThrow(
            QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NET, NTP)"
                           " values (?, ?, '1130525', ?, ?, 'KB', ?, 'N', 'N')"),
            Con1(),
            {key, QString::fromLatin1(idno), QString::fromLatin1(time), QString::fromLatin1(type),
             QString::fromLatin1(door)});
        return QueryScalar(QStringLiteral("select max(RID) from PSIO")).toInt();
    }
    Board read(const QTime& at)
    {
        const BoardLessonLookup l = FindBoardLesson(kClassKey, kLessonKey, QStringLiteral("1130525"));
        EXPECT_TRUE(l.found);
        return ReadBoard(Con1(), l.lesson, QStringLiteral("IDNO"), QDateTime(QDate(2024, 5, 25), at));
    }
    TestDatabase db_{GetParam()};
};

QStringList states(const Board& b)
{
    QStringList out;
    for (const BoardRow& r : b.rows)
        out << r.name + QLatin1Char(' ') + BoardStateName(r.state) +
                   (r.late ? QStringLiteral("(遲)") : QString()) + QLatin1Char(' ') + r.inTime +
                   QLatin1Char('/') + r.outTime;
    return out;
}

TEST_P(BoardTest, EveryStateCountedAsTheReportsCountIt)
{
    // 王小明, 陳大文 and 林一 of the fixture; three more trainees and the lesson's teacher.
    person("D100000004", "M004", "張遲到");
    person("E100000005", "M005", "李早退");
    person("F100000006", "M006", "周只退");
    person("T100000009", "M009", "黃講師", "講師");
    rec("M001", "085500", "0");
    rec("M001", "120200", "1", "02");
    rec("M001", "123000", "0", "01", QStringLiteral("11300000001X10212:10")); // the next lesson's
    rec("M002", "091000", "0");                                               // within the tolerance
    rec("M004", "092000", "0", "03");                                         // late
    rec("M004", "100000", "9");                                               // a roll call: no state
    rec("M005", "085000", "0");
    rec("M005", "113000", "1"); // before 11:45
    rec("M006", "120000", "1");
    rec("M009", "085000", "0"); // the teacher is not expected
    const Board b = read(QTime(11, 50));
    EXPECT_EQ(states(b),
              (QStringList{QStringLiteral("林一 未到 /"), QStringLiteral("周只退 未簽到 /12:00:00"),
                           QStringLiteral("李早退 早退 08:50:00/11:30:00"),
                           QStringLiteral("王小明 已簽退 08:55:00/12:02:00"),
                           QStringLiteral("陳大文 已簽到 09:10:00/"),
                           QStringLiteral("張遲到 遲到(遲) 09:20:00/")}));
    EXPECT_EQ(BoardCountsText(b), QStringLiteral("應到 6 · 已到 5 · 未到 1 · 未簽退 2"));
    EXPECT_EQ(b.rows.last().inStation, QStringLiteral("03"));
    // Not checked out, while the window (12:00 and ten minutes) is open.
    EXPECT_EQ(b.notOutRows().size(), 2);
    EXPECT_EQ(CheckOutWindowText(b), QStringLiteral("簽退截止前 20 分鐘"));
    EXPECT_EQ(CheckOutWindowText(read(QTime(12, 11))), QStringLiteral("簽退時間已過"));
    // Arrivals per minute from ten minutes before the start.
    EXPECT_EQ(b.firstMinute, -10);
    ASSERT_EQ(b.arrivals.size(), 31);
    EXPECT_EQ(b.arrivals[0] + b.arrivals[5] + b.arrivals[20] + b.arrivals[30], 4);
    // The absentees, masked, as the files and the printed list take them.
    EXPECT_EQ(AbsenteesOf(b).rows, (QList<QStringList>{{"1", "3", "林一", "*****00001", "未到"}}));
    EXPECT_EQ(AbsenteeBaseName(b), QStringLiteral("11300000001_未到名單_1130525_0900"));
    EXPECT_EQ(AbsenteeReport(b).rows.size(), 1);
}

TEST_P(BoardTest, RefusedSwipesAreKeptMaskedAndListedForFifteenMinutes)
{
    const auto keep = [](const char* at, const char* typed, const char* reason) {
        return KeepRefusal(Con1(), {QString::fromLatin1(at), QStringLiteral("02"), kLessonKey,
                                    QString::fromLatin1(typed), QString::fromUtf8(reason)});
    };
    EXPECT_EQ(keep("2024/05/25 11:20:00", "A999999999", "非本講習學員"), QString());
    EXPECT_EQ(keep("2024/05/25 11:40:00", "Z123456789", "非本講習學員"), QString());
    EXPECT_EQ(keep("2024/05/25 11:45:00", "1234", "簽到時間未到"), QString());
    const Board b = read(QTime(11, 50));
    ASSERT_EQ(b.refusals.size(), 2); // the one of 11:20 is older than fifteen minutes
    EXPECT_EQ(b.refusals[0].shown, QStringLiteral("1234"));
    EXPECT_EQ(b.refusals[0].reason, QStringLiteral("簽到時間未到"));
    EXPECT_EQ(b.refusals[1].shown, QStringLiteral("*****56789"));
    EXPECT_EQ(b.refusals[1].station, QStringLiteral("02"));
    // No whole identity is stored.
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from SwipeRefusal where IDShown like 'A999999999'"
                                         " or IDShown like 'Z123456789'"))
                  .toInt(),
              0);
}

// A swipe refused while the server was away waits in the journal and reaches the server's boards
// with the catch-up.
TEST_P(BoardTest, ASwipeRefusedOfflineReachesTheServerWithTheCatchUp)
{
    if (GetParam() != Engine::Postgres) GTEST_SKIP() << "the journal serves a server";
    ASSERT_EQ(journal::refreshCopy(kClassKey, QStringLiteral("1130525")), QString());
    ASSERT_EQ(journal::goOffline(), QString());
    EXPECT_EQ(KeepRefusal(Con1(), {QStringLiteral("2024/05/25 09:40:00"), QStringLiteral("04"), kLessonKey,
                                   QStringLiteral("Z123456789"), QStringLiteral("非本講習學員")}),
              QString());
    ASSERT_TRUE(DataModule::reconnect());
    StationState st;
    st.classKey = kClassKey;
    st.saveColumn = QStringLiteral("IDNO");
    EXPECT_EQ(journal::catchUp(st).error, QString());
    const Board b = read(QTime(9, 45));
    ASSERT_EQ(b.refusals.size(), 1);
    EXPECT_EQ(b.refusals[0].station, QStringLiteral("04"));
    EXPECT_EQ(b.refusals[0].shown, QStringLiteral("*****56789"));
    EXPECT_EQ(journal::catchUp(st).error, QString()); // sent once
    EXPECT_EQ(read(QTime(9, 45)).refusals.size(), 1);
}

TEST_P(BoardTest, RecordsWaitingInTheJournalAreMarked)
{
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "the journal is an embedded file";
    const int waiting = rec("M002", "091000", "0");
    rec("M001", "085500", "0");
    ExecOrThrow(QStringLiteral("CREATE TABLE JournalPending (RID INTEGER PRIMARY KEY)"), Con1());
    ExecOrThrow(QStringLiteral("insert into JournalPending (RID) values (?)"), Con1(), {waiting});
    QStringList pending;
    for (const BoardRow& r : read(QTime(9, 30)).rows)
        if (r.pending) pending << r.name;
    EXPECT_EQ(pending, QStringList{QStringLiteral("陳大文")});
}

// Waits (the event loop running) until the watch tells a change or the deadline passes.
bool waitForChange(int& changes, int from, int ms)
{
    QDeadlineTimer deadline(ms);
    while (changes == from && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return changes != from;
}

// A station process records; the board of this station and that of another station process are
// told and read the record, the file's boards by the watch on the file alone (no asking by timer).
// The test waits for the notifications, not for a time.
TEST_P(BoardTest, ARecordAtAnotherStationReachesThisStationsBoard)
{
    ExecOrThrow(
        QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, 'A100000000', '郭來了')"),
        Con1(), {kClassKey});
    ChangeWatch watch(QStringLiteral("Con1"));
    ASSERT_TRUE(watch.live()) << watch.error().toStdString();
    EXPECT_EQ(watch.watchingFile(), !SqlDialect::of(Con1()).isPostgres());
    watch.setFallbackInterval(0);
    int changes = 0;
    QObject::connect(&watch, &ChangeWatch::changed, [&changes] { ++changes; });
    const int before = changes;
    // Another station process with its board open.
    QProcess watcher;
    watcher.start(QStringLiteral(PRESVO_WORKER), {db_.program.folder(), QStringLiteral("board")});
    ASSERT_TRUE(watcher.waitForReadyRead(60000)) << watcher.readAllStandardError().constData();
    ASSERT_EQ(watcher.readLine().trimmed(), QByteArray("watching"));
    QProcess worker;
    worker.start(QStringLiteral(PRESVO_WORKER),
                 {db_.program.folder(), QStringLiteral("1"), QStringLiteral("0")});
    ASSERT_TRUE(worker.waitForStarted());
    ASSERT_TRUE(worker.waitForFinished(60000));
    ASSERT_EQ(worker.exitCode(), 0) << worker.readAllStandardError().constData();
    ASSERT_TRUE(watcher.waitForFinished(30000));
    EXPECT_EQ(watcher.readAllStandardOutput().trimmed(), QStringLiteral("arrived 郭來了").toUtf8());
    BoardLesson lesson;
    lesson.classKey = kClassKey;
    lesson.lessonKey = kLessonKey;
    lesson.rocDay = GregorianToRoc(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    lesson.start = QStringLiteral("09:00");
    lesson.end = QStringLiteral("12:00");
    lesson.checkOutCloses = QStringLiteral("12:00");
    // This station's board: each change told is read, until the record is on it.
    QStringList arrived;
    for (int seen = before; arrived.isEmpty() && waitForChange(changes, seen, 30000); seen = changes)
        for (const BoardRow& r :
             ReadBoard(Con1(), lesson, QStringLiteral("ID"), QDateTime::currentDateTime()).rows)
            if (r.state != BoardState::Absent) arrived << r.name;
    EXPECT_EQ(arrived, QStringList{QStringLiteral("郭來了")});
}
PRESVO_BOTH_ENGINES(BoardTest);
} // namespace
