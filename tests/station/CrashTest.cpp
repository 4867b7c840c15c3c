#include "StationFixture.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "data/Database.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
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
