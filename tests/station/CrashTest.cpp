#include "TestSupport.h"
#include "app/DataModule.h"
#include "common/Sql.h"
#include "data/Database.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// A recording process killed at a random moment loses no check-in whose outcome it returned,
// and leaves a sound database file.
TEST(Durability, KilledWhileRecording)
{
    TestProgram p;
    p.pointDataFolders();
    ASSERT_EQ(DataModule::create(), QString());
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    ExecOrThrow(QStringLiteral("insert into Courses (CourseId, Echelon, DateStart, DateEnd, Bookin) values (?, ?, ?, ?, ?)"), Con1(),
                {QStringLiteral("11300000001"), QStringLiteral("01"), QStringLiteral("2024/05/25"), QStringLiteral("2024/05/25"), true});
    for (int i = 0; i < 50; ++i)
        ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, ?, ?)"), Con1(),
                    {QStringLiteral("1130000000101"), QStringLiteral("A%1").arg(100000000 + i), QStringLiteral("學員%1").arg(i)});
    database::closeConnection(QStringLiteral("Con1"));
    const QString file = p.dataFolder() + QStringLiteral("/Quendra.mdb");

    int confirmed = 0;
    for (int round = 0; round < 3; ++round) {
        QProcess worker;
        worker.start(QStringLiteral(PRESVO_WORKER), {p.folder(), file});
        ASSERT_TRUE(worker.waitForStarted());
        QThread::msleep(200 + QRandomGenerator::global()->bounded(600));
        worker.kill(); // SIGKILL: no chance to finish anything
        worker.waitForFinished();
        QList<int> returned;
        for (const QByteArray& line : worker.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                returned << line.trimmed().toInt();
        ASSERT_FALSE(returned.isEmpty()) << worker.readAllStandardError().constData();
        confirmed += returned.size();

        ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
        EXPECT_EQ(QueryScalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        for (int rid : returned)
            ASSERT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO where RID = ?"), {rid}).toInt(), 1) << rid;
        database::closeConnection(QStringLiteral("Con1"));
    }
    EXPECT_GT(confirmed, 0);
}
} // namespace
