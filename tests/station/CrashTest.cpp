#include "StationFixture.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "station/Journal.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <gtest/gtest.h>

namespace
{
struct WorkerLine {
    int rid = 0;
    qint64 micros = 0;
    QString savedId;
};

QList<WorkerLine> linesOf(QProcess& worker)
{
    QList<WorkerLine> out;
    for (const QByteArray& line : worker.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.size() == 3) out << WorkerLine{f[0].toInt(), f[1].toLongLong(), QString::fromUtf8(f[2])};
    }
    return out;
}

void seedRegistrants(int count)
{
    SeedClass({.DateStart = QStringLiteral("2024/05/25"),
               .DateEnd = QStringLiteral("2024/05/25"),
               .Signer = QStringLiteral("外部"),
               .Bookin = true});
    Transaction tx(Con1());
    for (int i = 0; i < count; ++i)
        ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, ?, ?)"), Con1(),
                    {kClassKey, QStringLiteral("A%1").arg(100000000 + i), QStringLiteral("學員%1").arg(i)});
    tx.commit();
}

// A recording process killed at a random moment after its first acknowledged check-in loses
// none that it acknowledged, each stored whole, and leaves a sound database file.
TEST(Durability, KilledWhileRecording)
{
    TestProgram p;
    p.pointDataFolders();
    ASSERT_EQ(DataModule::create(), QString());
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    seedRegistrants(50);
    database::closeConnection(QStringLiteral("Con1"));

    int confirmed = 0;
    for (int round = 0; round < 20; ++round) {
        QProcess worker;
        worker.start(QStringLiteral(PRESVO_WORKER), {p.folder()});
        ASSERT_TRUE(worker.waitForStarted());
        // However busy the machine, the kill comes after the first acknowledged record.
        ASSERT_TRUE(worker.waitForReadyRead(60000)) << worker.readAllStandardError().constData();
        QThread::msleep(QRandomGenerator::global()->bounded(150));
        worker.kill(); // SIGKILL: no chance to finish anything
        worker.waitForFinished();
        const QList<WorkerLine> returned = linesOf(worker);
        ASSERT_FALSE(returned.isEmpty());
        confirmed += returned.size();

        ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
        EXPECT_EQ(QueryScalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        for (const WorkerLine& l : returned) {
            const QList<QSqlRecord> rows =
                QueryRows(QStringLiteral("select IDNO, IOTYPE, INDEX_KEY, IOWay, DOOR, NET, NTP, IODATE, "
                                         "IOTIME from PSIO where RID = ?"),
                          {l.rid});
            ASSERT_EQ(rows.size(), 1) << l.rid;
            const QSqlRecord& r = rows.first();
            QStringList got;
            for (int i = 0; i < 7; ++i)
                got << r.value(i).toString();
            EXPECT_EQ(got, (QStringList{l.savedId, QStringLiteral("9"), kLessonKey, QStringLiteral("KB"),
                                        QStringLiteral("00"), QStringLiteral("N"), QStringLiteral("N")}))
                << l.rid;
            EXPECT_EQ(r.value(7).toString().size(), 7);
            EXPECT_EQ(r.value(8).toString().size(), 6);
        }
        database::closeConnection(QStringLiteral("Con1"));
    }
    EXPECT_GE(confirmed, 20);
}

// One worker run killed after a random while from its first line; returns its lines and whether
// it ended by itself first.
bool killedRun(const TestProgram& p, const QString& mode, int upToMs, QList<WorkerLine>* lines = nullptr)
{
    QProcess worker;
    worker.start(QStringLiteral(PRESVO_WORKER), {p.folder(), mode});
    EXPECT_TRUE(worker.waitForStarted());
    EXPECT_TRUE(worker.waitForReadyRead(60000)) << worker.readAllStandardError().constData();
    const bool ended = worker.waitForFinished(QRandomGenerator::global()->bounded(upToMs));
    if (!ended) worker.kill();
    worker.waitForFinished();
    if (lines) *lines = linesOf(worker);
    EXPECT_TRUE(!ended || worker.exitCode() == 0) << worker.readAllStandardError().constData();
    return ended;
}

QSqlDatabase journalDb()
{
    journal::pending(); // opens it under its own name
    return QSqlDatabase::database(QStringLiteral("Journal"));
}

// A server-mode station killed while it records into its journal offline, then killed while it
// sends the journal to the server: every acknowledged record waits in the journal, and the
// server ends up with each of them exactly once, an answer lost on the way included.
TEST(Durability, KilledWhileRecordingOfflineAndWhileCatchingUp)
{
    TestDatabase db(Engine::Postgres);
    if (db.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
    ASSERT_EQ(db.error, QString());
    seedRegistrants(50);
    ASSERT_EQ(journal::refreshCopy(kClassKey, QStringLiteral("1130525")), QString());
    database::closeConnection(QStringLiteral("Con1"));

    QSet<int> acknowledged;
    for (int round = 0; round < 40 && (round < 6 || acknowledged.size() < 1500); ++round) {
        QList<WorkerLine> lines;
        killedRun(db.program, QStringLiteral("journal"), 300, &lines);
        for (const WorkerLine& l : lines)
            acknowledged << l.rid;
    }
    QSet<int> waiting;
    ForEachRow(QStringLiteral("select p.RID from PSIO p join JournalPending w on w.RID = p.RID"
                              " where p.RecordUid is not null"),
               journalDb(), {}, [&waiting](const QSqlQuery& q) { waiting << q.value(0).toInt(); });
    EXPECT_TRUE(waiting.contains(acknowledged)) << acknowledged.size() << " " << waiting.size();
    const int kept = journal::pending();
    EXPECT_EQ(waiting.size(), kept);
    EXPECT_EQ(QueryScalarOn(QStringLiteral("PRAGMA integrity_check"), journalDb()).toString(),
              QStringLiteral("ok"));
    database::closeConnection(QStringLiteral("Journal"));

    // Every record's answer lost: the journal as it was before the sending, sent once more.
    const QString before = journal::path() + QStringLiteral(".before");
    ASSERT_TRUE(QFile::copy(journal::path(), before)); // closed, so the file holds all of it
    for (int round = 0; round < 8; ++round)
        if (killedRun(db.program, QStringLiteral("catch-up"), 400)) break;
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    StationState st;
    st.classKey = kClassKey;
    st.saveColumn = QStringLiteral("ID");
    EXPECT_EQ(journal::catchUp(st).error, QString());
    EXPECT_EQ(journal::pending(), 0);
    database::closeConnection(QStringLiteral("Journal"));
    ASSERT_TRUE(QFile::remove(journal::path()) && QFile::rename(before, journal::path()));
    const journal::CatchUp again = journal::catchUp(st);
    EXPECT_EQ(again.error, QString());
    EXPECT_EQ(journal::pending(), 0);

    const QList<QSqlRecord> stored = QueryRows(
        QStringLiteral("select count(*), count(distinct RecordUid) from PSIO where RecordUid is not null"));
    EXPECT_EQ(stored.first().value(0).toInt(), kept);
    EXPECT_EQ(stored.first().value(1).toInt(), kept);
}

// Several stations swipe the same people at the same moment: test and insert are one unit, so
// every person is stored once, and every acknowledged record is there.
class StationsTest : public ::testing::TestWithParam<Engine>
{
protected:
    TestDatabase db_{GetParam()};
};

TEST_P(StationsTest, SamePeopleAtFourStationsAreStoredOnce)
{
    ASSERT_EQ(db_.error, QString());
    const int people = 300;
    seedRegistrants(people);
    const QString go = db_.program.folder() + QStringLiteral("go");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PRESVO_WORKER_GO"), go);
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(std::make_unique<QProcess>());
        workers.back()->setProcessEnvironment(env);
        workers.back()->start(QStringLiteral(PRESVO_WORKER),
                              {db_.program.folder(), QString::number(people), QStringLiteral("0")});
        ASSERT_TRUE(workers.back()->waitForStarted());
    }
    QThread::msleep(1500); // every station has opened its database
    QFile(go).open(QIODevice::WriteOnly);
    int stored = 0;
    for (auto& w : workers) {
        ASSERT_TRUE(w->waitForFinished(120000));
        ASSERT_EQ(w->exitCode(), 0) << w->readAllStandardError().constData();
        for (const WorkerLine& l : linesOf(*w))
            if (l.rid != 0) ++stored;
    }
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), people);
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(distinct IDNO) from PSIO")).toInt(), people);
    EXPECT_EQ(stored, people); // each stored record was acknowledged by exactly one station
}
PRESVO_BOTH_ENGINES(StationsTest);
} // namespace
