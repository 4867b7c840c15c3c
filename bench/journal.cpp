// The station's journal in server mode: an offline check-in against one durable embedded insert,
// and catching up 10 000 kept records against a plain bulk insert of the same rows on the server.
#include "station/Journal.h"
#include "BenchSupport.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/Database.h"
#include "station/CheckIn.h"
#include "station/StationRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace
{
const QString kClass = QStringLiteral("1130000000101");
// The course date 2024/05/25 in seven digits, with the year counted as 2024 - 1911 = 113.
const QString kDay = QStringLiteral("1130525");
// The total to be sent by the catch-up: the timed offline check-ins and the rows of keepRecords
// together.
constexpr int kKept = 10000;

void seedClass(QSqlDatabase db)
{
    // A server that has served a while: 100 000 records of other classes, its statistics taken.
    const QString select = QStringLiteral(
        "SELECT '11300000%1' || 'X1' || (x % 9) || '09:00', 'P' || (x % 50000), '113' || (100 + x % 1200),"
        " '093000', '' || (x % 2), 'KB', '00', 'N', 'Y'");
    // The text put in for %1 closes the SQL literal, adds a three-digit course number and opens a
    // new literal. For x = 305 both engines give 005, so the key starts with 11300000005.
    InsertGeneratedRecords(db, 100000,
                           select.arg(QStringLiteral("' || substr('00' || (x % 300), -3, 3) || '")),
                           select.arg(QStringLiteral("' || lpad('' || (x % 300), 3, '0') || '")));
    ExecOrThrow(QStringLiteral("insert into Courses (CourseId, Echelon, DateStart, DateEnd, Bookin, Signer) "
                               "values ('11300000001', '01', '2024/05/25', '2024/05/25', ?, '外部')"),
                db, {true});
    // One commit for all 2 000 registrants, A100000000 to A100001999. The offline check-ins in
    // main name these IDs by index, so more than 2 000 iterations would ask for people who are not
    // booked.
    Transaction tx(db);
    for (int i = 0; i < 2000; ++i)
        ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, ?, ?)"), db,
                    {kClass, QStringLiteral("A%1").arg(100000000 + i), QStringLiteral("學員%1").arg(i)});
    tx.commit();
    ExecOrThrow(QStringLiteral("ANALYZE"), db);
}

// kKept records as the desk keeps them offline (the journal's trigger names each one).
void keepRecords(int first)
{
    // Starting at the number of check-ins already kept brings the total to kKept: 400 check-ins
    // and then K400 to K9999 make 10 000. Offline must still be 1 here, or the rows would not be
    // kept for sending.
    Transaction tx(Con1());
    for (int i = first; i < kKept; ++i)
        ExecOrThrow(
            QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NET, NTP)"
                           " values ('11300000001X10109:00', ?, ?, '093000', '0', 'KB', '07', 'N', 'Y')"),
            Con1(), {QStringLiteral("K%1").arg(i), kDay});
    tx.commit();
}

// Inserts as many rows as the catch-up sends, with the commit inside the timed span. The
// identities B0 and on and door 08 keep them apart from the kept rows, which are already in the
// table by then.
double bulkInsertUs(QSqlDatabase db)
{
    QElapsedTimer t;
    t.start();
    Transaction tx(db);
    for (int i = 0; i < kKept; ++i)
        ExecOrThrow(
            QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NET, NTP)"
                           " values ('11300000001X10109:00', ?, ?, '093000', '0', 'KB', '08', 'N', 'Y')"),
            db, {QStringLiteral("B%1").arg(i), kDay});
    tx.commit();
    return static_cast<double>(t.nsecsElapsed()) / 1000.0;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 400;
    QTemporaryDir dir;
    SystemClock clock;
    initAppState(dir.path() + QLatin1Char('/'), &clock, nullptr);
    // Comes after initAppState because the target path is asked of the application state.
    QFile::copy(QStringLiteral(PRESVO_STAGE_DIR "/SampleQuendra.mdb"), appState().samplePath());
    WriteIni(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), dir.path());
    const QString name = openBenchDatabase(QStringLiteral("postgres"), QStringLiteral("Con1"), dir.path());
    if (name.isEmpty()) {
        std::printf("postgres  not available (run through bench/run)\n");
        return 0;
    }
    // Read while Con1 is still the server database. After goOffline the same connection name
    // serves the embedded copy, and this name is needed to find the server database again.
    const QString dbName = Con1().databaseName();
    seedClass(Con1());
    if (const QString e = journal::refreshCopy(kClass, kDay); !e.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    if (const QString e = journal::goOffline(); !e.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    // With Offline at 1 the floor's rows would be kept too: the floor would include the journal's
    // own work, and 400 extra rows would make the count after the catch-up differ from kKept.
    ExecOrThrow(QStringLiteral("update JournalState set Offline = 0"), Con1()); // the floor is not kept
    const Timing floor = floorInsert(Con1(), iterations);
    ExecOrThrow(QStringLiteral("update JournalState set Offline = 1"), Con1());
    StationState st = BenchStation();
    // seedClass fills ID in Booking but not IDNO, so the station is told to take and save the ID.
    // The loop below types it in full.
    st.manualInputKind = QStringLiteral("身分證字號");
    st.saveColumn = QStringLiteral("ID");
    const Timing offline = measure(iterations, [&](int i) {
        const CheckInOutcome out =
            PresvoOK(st, QStringLiteral("A%1").arg(100000000 + i), QStringLiteral("KB"), {});
        if (out.kind != CheckInOutcome::Kind::Recorded) {
            std::fprintf(stderr, "offline check-in %d was not recorded: %s\n", i, qPrintable(out.message));
            std::exit(1);
        }
    });
    printRow(QStringLiteral("journal"), QStringLiteral("offline check-in"), offline, floor);
    keepRecords(iterations);

    // The embedded copy has to give up the name Con1 before the server can be opened under it.
    database::closeConnection(QStringLiteral("Con1"));
    if (openBenchServer(QStringLiteral("Con1"), qEnvironmentVariable("PRESVO_TEST_PG_HOST"),
                        qEnvironmentVariableIntValue("PRESVO_TEST_PG_PORT"), dbName)
            .isEmpty())
        return 1;
    QElapsedTimer t;
    t.start();
    const journal::CatchUp sent = journal::catchUp(st);
    const double catchUpUs = static_cast<double>(t.nsecsElapsed()) / 1000.0;
    // A catch-up that ends without an error but sends fewer or more than kKept rows also fails,
    // since its time could not be compared with the bulk insert.
    if (!sent.error.isEmpty() || sent.sent != kKept) {
        std::fprintf(stderr, "catch-up sent %d: %s\n", sent.sent, qPrintable(sent.error));
        return 1;
    }
    const double bulkUs = bulkInsertUs(Con1());
    std::printf("postgres  catching up %d kept records  %9.0f us  bulk insert %9.0f us  ratio %5.2f\n", kKept,
                catchUpUs, bulkUs, catchUpUs / bulkUs);
    return 0;
}
