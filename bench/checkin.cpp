// Check-ins through the recording rule against working databases of 10 000, 100 000 and
// 1 000 000 records, on both engines. Figures are ratios to the single-insert floor measured on
// the same database in the same run: the cost of a check-in must not grow with the table.
#include "station/CheckIn.h"
#include "BenchSupport.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Database.h"
#include "station/StationRules.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace
{
const QString kClass = QStringLiteral("1130000000101");

void fill(QSqlDatabase db, int rows)
{
    // Records spread over many people, days and lessons, as years of use leave them.
    const QString select = QStringLiteral(
        "SELECT '11300000%1' || 'X1' || (x % 9) || '09:00', 'P' || (x % 50000), '113' || (100 + x % 1200),"
        " '093000', '' || (x % 2), 'KB', '00', 'N', 'Y'");
    InsertGeneratedRecords(db, rows, select.arg(QStringLiteral("' || substr('00' || (x % 300), -3, 3) || '")),
                           select.arg(QStringLiteral("' || lpad('' || (x % 300), 3, '0') || '")));
    ExecOrThrow(QStringLiteral("insert into Courses (CourseId, Echelon, DateStart, DateEnd, Bookin, Signer) "
                               "values (?, ?, ?, ?, ?, ?)"),
                db,
                {QStringLiteral("11300000001"), QStringLiteral("01"), QStringLiteral("2024/05/25"),
                 QStringLiteral("2024/05/25"), true, QStringLiteral("外部")});
    // The member-number title of the personal-data layout: the station's default identity kind.
    ExecOrThrow(QStringLiteral("insert into SYS_CODE (CODE_TYPE, CODE_SEQ, CODE_DESC) values (?, ?, ?)"), db,
                {QStringLiteral("PSPN_DBGRID1"), QStringLiteral("IDNO"), QStringLiteral("會員編號")});
    Transaction tx(db);
    for (int i = 0; i < 2000; ++i)
        ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, IDNO, NAME) values (?, ?, ?, ?)"), db,
                    {kClass, QStringLiteral("A%1").arg(100000000 + i),
                     QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("學員%1").arg(i)});
    tx.commit();
    if (SqlDialect::of(db).isPostgres()) ExecOrThrow(QStringLiteral("ANALYZE"), db);
}
// Check-ins of registrants first, first + 1, …, each typed as the last five characters of its
// ID, as at the desk.
Timing checkIns(StationState& st, int iterations, int first)
{
    return measure(iterations, [&](int i) {
        const CheckInOutcome out =
            PresvoOK(st, QString::number(100000000 + first + i).right(5), QStringLiteral("KB"), {});
        if (out.kind != CheckInOutcome::Kind::Recorded) {
            std::fprintf(stderr, "check-in %d was not recorded: %s\n", i, qPrintable(out.message));
            std::exit(1);
        }
    });
}

// The statements the server ran, from its own statistics; -1 when it keeps none.
int serverStatements(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select coalesce(sum(calls), 0) from pg_stat_statements s join pg_database d"
                               " on d.oid = s.dbid where d.datname = current_database()"
                               " and s.query not like '%pg_stat_statements%'")) ||
        !q.next())
        return -1;
    return q.value(0).toInt();
}

bool resetServerStatements(QSqlDatabase db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("create extension if not exists pg_stat_statements")) &&
           q.exec(QStringLiteral("select pg_stat_statements_reset()"));
}

// The check-in over a link that holds every chunk 20 ms each way, in round trips of that link.
void throughSlowLink(const QString& dbName, int iterations)
{
    const QString socket = qEnvironmentVariable("PRESVO_TEST_PG_HOST") + QStringLiteral("/.s.PGSQL.") +
                           QString::number(qEnvironmentVariableIntValue("PRESVO_TEST_PG_PORT"));
    QProcess relay;
    relay.start(QStringLiteral(PRESVO_RELAY), {socket, QStringLiteral("20")});
    if (!relay.waitForReadyRead(10000)) {
        std::printf("postgres  the relay did not start\n");
        return;
    }
    const int port = relay.readLine().trimmed().toInt();
    database::closeConnection(QStringLiteral("Con1"));
    if (openBenchServer(QStringLiteral("Con1"), QStringLiteral("127.0.0.1"), port, dbName).isEmpty()) {
        std::printf("postgres  no connection through the relay\n");
        return;
    }
    const Timing trip = measure(10, [](int) { QueryScalar(QStringLiteral("select 1")); });
    StationState st = BenchStation();
    checkIns(st, 1, 1000); // the statement prepared, as after the first check-in of a day
    const Timing checkIn = checkIns(st, iterations, 1001);
    std::printf("postgres  check-in over a 20 ms link       median %9.1f us  = %4.2f round trips"
                " (one round trip %9.1f us)\n",
                checkIn.medianUs, checkIn.medianUs / trip.medianUs, trip.medianUs);
    database::closeConnection(QStringLiteral("Con1"));
    relay.kill();
    relay.waitForFinished();
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 400;
    QTemporaryDir dir;
    SystemClock clock;
    initAppState(dir.path(), &clock, nullptr);
    for (const QString& engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        for (const int size : {10000, 100000, 1000000}) {
            const QString name = openBenchDatabase(engine, QStringLiteral("Con1"), dir.path());
            if (name.isEmpty()) {
                std::printf("%-9s not available (run through bench/run for PostgreSQL)\n",
                            qPrintable(engine));
                break;
            }
            QSqlDatabase db = Con1();
            fill(db, size);
            const Timing floor = floorInsert(db, iterations);
            StationState st = BenchStation();
            const bool counted = engine == QLatin1String("postgres") && resetServerStatements(db);
            const Timing checkIn = checkIns(st, iterations, 0);
            printRow(engine, QStringLiteral("check-in with %1 records").arg(size), checkIn, floor);
            if (counted)
                std::printf("postgres  statements per check-in (server)  %5.2f\n",
                            double(serverStatements(db)) / iterations);
            const QString dbName = db.databaseName();
            db = QSqlDatabase();
            if (engine == QLatin1String("postgres") && size == 10000) throughSlowLink(dbName, 40);
            database::closeConnection(QStringLiteral("Con1"));
        }
    }
    return 0;
}
