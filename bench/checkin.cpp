// Check-ins through the recording rule against working databases of 10 000, 100 000 and
// 1 000 000 records, on both engines, into classes of 30 and 2 000 registrants of every signer
// kind (an internal class also runs the temporary-registrant step). Figures are ratios to the
// single-insert floor measured on the same database in the same run: the cost of a check-in must
// not grow with the table nor the class (targets: median 1.3 on a file, 1.5 on a server; p99 3).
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
#include <vector>

namespace
{
// The two classes: their keys and registrant counts.
struct BenchClass {
    QString courseId, key;
    int size;
    QString idPrefix;
};
const BenchClass kClasses[] = {
    {QStringLiteral("11300000001"), QStringLiteral("1130000000101"), 2000, QStringLiteral("A")},
    {QStringLiteral("11300000002"), QStringLiteral("1130000000201"), 30, QStringLiteral("B")}};

QString personId(const BenchClass& c, int i)
{
    return c.idPrefix + QString::number(100000000 + i);
}

void fill(QSqlDatabase db, int rows)
{
    // Records spread over many people, days and lessons, as years of use leave them.
    const QString select = QStringLiteral(
        "SELECT '11300000%1' || 'X1' || (x % 9) || '09:00', 'P' || (x % 50000), '113' || (100 + x % 1200),"
        " '093000', '' || (x % 2), 'KB', '00', 'N', 'Y'");
    InsertGeneratedRecords(db, rows, select.arg(QStringLiteral("' || substr('00' || (x % 300), -3, 3) || '")),
                           select.arg(QStringLiteral("' || lpad('' || (x % 300), 3, '0') || '")));
    // The member-number title of the personal-data layout: the station's default identity kind.
    ExecOrThrow(QStringLiteral("insert into SYS_CODE (CODE_TYPE, CODE_SEQ, CODE_DESC) values (?, ?, ?)"), db,
                {QStringLiteral("PSPN_DBGRID1"), QStringLiteral("IDNO"), QStringLiteral("會員編號")});
    Transaction tx(db);
    for (const BenchClass& c : kClasses) {
        ExecOrThrow(
            QStringLiteral("insert into Courses (CourseId, Echelon, DateStart, DateEnd, Bookin, Signer) "
                           "values (?, ?, ?, ?, ?, ?)"),
            db,
            {c.courseId, QStringLiteral("01"), QStringLiteral("2024/05/25"), QStringLiteral("2024/05/25"),
             true, QStringLiteral("外部")});
        for (int i = 0; i < c.size; ++i)
            ExecOrThrow(
                QStringLiteral("insert into Booking (INDEX_KEY, ID, IDNO, NAME) values (?, ?, ?, ?)"), db,
                {c.key, personId(c, i), c.idPrefix + QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')),
                 QStringLiteral("學員%1").arg(i)});
    }
    tx.commit();
    if (SqlDialect::of(db).isPostgres()) ExecOrThrow(QStringLiteral("ANALYZE"), db);
}

// Check-ins of the class's registrants in turn, each typed as the last five characters of its ID
// as at the desk, each round of the class into a lesson of its own (`lessonBase` onwards), so
// every one is stored.
void checkIn(StationState& st, const BenchClass& c, int i, int lessonBase)
{
    st.VINDEX_IO = c.key.left(11) +
                   QStringLiteral("L%1").arg(lessonBase + i / c.size, 4, 10, QLatin1Char('0')) +
                   QStringLiteral("09:00");
    const CheckInOutcome out = PresvoOK(st, personId(c, i % c.size).right(5), QStringLiteral("KB"), {});
    if (out.kind != CheckInOutcome::Kind::Recorded) {
        std::fprintf(stderr, "check-in %d was not recorded: %s\n", i, qPrintable(out.message));
        std::exit(1);
    }
}

Timing checkIns(StationState& st, const BenchClass& c, int iterations, int lessonBase)
{
    return measure(iterations, [&](int i) { checkIn(st, c, i, lessonBase); });
}

StationState stationOf(const BenchClass& c, const QString& signer)
{
    ExecOrThrow(QStringLiteral("update Courses set Signer = ? where CourseId = ?"), Con1(),
                {signer, c.courseId});
    StationState st = BenchStation();
    st.classKey = c.key;
    st.signer = signer;
    return st;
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
    StationState st = stationOf(kClasses[0], QStringLiteral("外部"));
    checkIns(st, kClasses[0], 1, 9000); // the statement prepared, as after the first check-in of a day
    const Timing checkIn = checkIns(st, kClasses[0], iterations, 9001);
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
    // The sizes of the records table, by default three; a second argument names one.
    std::vector<int> sizes{10000, 100000, 1000000};
    if (argc > 2) sizes = {QString::fromLocal8Bit(argv[2]).toInt()};
    QTemporaryDir dir;
    SystemClock clock;
    initAppState(dir.path(), &clock, nullptr);
    for (const QString& engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        for (const int size : sizes) {
            const QString name = openBenchDatabase(engine, QStringLiteral("Con1"), dir.path());
            if (name.isEmpty()) {
                std::printf("%-9s not available (run through bench/run for PostgreSQL)\n",
                            qPrintable(engine));
                break;
            }
            QSqlDatabase db = Con1();
            fill(db, size);
            const bool counted = engine == QLatin1String("postgres") && resetServerStatements(db);
            int lessonBase = 0, runs = 0;
            for (const BenchClass& c : kClasses)
                for (const QString& signer :
                     {QStringLiteral("外部"), QStringLiteral("內部"), QStringLiteral("內外")}) {
                    StationState st = stationOf(c, signer);
                    // The floor's insert in turn with each check-in: both meet the same noise.
                    const auto [floor, checkIn] = measureBeside(
                        iterations, [&](int i) { floorInsertRow(db, 1000000 * runs + i); },
                        [&](int i) { ::checkIn(st, c, i, lessonBase); });
                    lessonBase += iterations / c.size + 1;
                    ++runs;
                    printRow(engine,
                             QStringLiteral("%1 records, class %2, %3").arg(size).arg(c.size, 4).arg(signer),
                             checkIn, floor);
                    std::printf("%-9s   (the floor's own p99 %5.2f of its median)\n", qPrintable(engine),
                                floor.p99Us / floor.medianUs);
                }
            if (counted)
                std::printf("postgres  statements per check-in (server)  %5.2f\n",
                            double(serverStatements(db)) / (iterations * runs) -
                                1); // less the floor's insert
            const QString dbName = db.databaseName();
            db = QSqlDatabase();
            if (engine == QLatin1String("postgres") && size == 10000) throughSlowLink(dbName, 40);
            database::closeConnection(QStringLiteral("Con1"));
        }
    }
    return 0;
}
