/*
 * Times repeated calls, sets up databases for them to run on, and prints each result as a ratio to
 * a floor. A benchmark opens a database or a whole program folder under a connection name, fills
 * PSIO with generated rows, then passes its calls to the timing functions, which reduce the
 * microsecond samples to a median and a p99. The floors go through the same timing code as the
 * measured calls, so the two figures can be divided directly. For PostgreSQL, opening goes in two
 * steps: an admin connection creates a uniquely named database, then the ordinary server opening
 * connects to it.
 */
#include "BenchSupport.h"
#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "station/StationRules.h"
#include "station/StationState.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <cstdio>

// Sorts its own copy, so the caller's order is kept. For an even count this is the upper of the
// two middle values: 1, 2, 3, 4 gives 3. The list must hold at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

namespace
{
Timing timingOf(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    Timing out;
    out.medianUs = us[us.size() / 2];
    // The index is cut down to a whole number: 400 samples read index 396, the fourth slowest,
    // while 20 samples read index 19, which is simply the slowest. Small runs therefore report
    // their maximum as p99.
    out.p99Us = us[std::min(us.size() - 1, static_cast<size_t>(static_cast<double>(us.size()) * 0.99))];
    return out;
}
} // namespace

Timing measure(int iterations, const std::function<void(int)>& call)
{
    std::vector<double> us;
    us.reserve(static_cast<size_t>(iterations));
    QElapsedTimer t;
    for (int i = 0; i < iterations; ++i) {
        t.start();
        call(i);
        // The clock is read before the sample is stored, so the bookkeeping stays out of the
        // figure. Nanoseconds become microseconds with their fraction kept.
        us.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
    }
    return timingOf(std::move(us));
}

std::pair<Timing, Timing> measureBeside(int iterations, const std::function<void(int)>& floor,
                                        const std::function<void(int)>& call)
{
    std::vector<double> floorUs, callUs;
    QElapsedTimer t;
    // Both calls get the same i, floor first, and the clock restarts between them so neither
    // figure includes the other.
    for (int i = 0; i < iterations; ++i) {
        t.start();
        floor(i);
        floorUs.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
        t.start();
        call(i);
        callUs.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
    }
    return {timingOf(std::move(floorUs)), timingOf(std::move(callUs))};
}

void floorInsertRow(QSqlDatabase db, int i)
{
    // Only IDNO varies with i; the key, date and time are fixed. A caller that measures several
    // times on one database shifts i to keep the identities distinct, as the check-in benchmark
    // does with 1000000 * runs + i.
    ExecOrThrow(
        QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NET, NTP)"
                       " values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        db,
        {QStringLiteral("99999999999Z99909:00"), QStringLiteral("F%1").arg(i), QStringLiteral("1130101"),
         QStringLiteral("080000"), QStringLiteral("0"), QStringLiteral("KB"), QStringLiteral("99"),
         QStringLiteral("N"), QStringLiteral("N")});
}

Timing floorInsert(QSqlDatabase db, int iterations)
{
    // One record row, committed: the write that every check-in must make, with its indexes.
    return measure(iterations, [&](int i) { floorInsertRow(db, i); });
}

Timing floorKeyedQuery(QSqlDatabase db, int iterations)
{
    return measure(iterations, [&](int i) {
        QueryScalarOn(
            QStringLiteral("select count(*) from PSIO where IDNO = ? and IODATE = ?"), db,
            {QStringLiteral("A%1").arg(i % 1000, 9, 10, QLatin1Char('0')), QStringLiteral("1130105")});
    });
}

QString openBenchDatabase(const QString& engine, const QString& name, const QString& folder)
{
    if (engine == QLatin1String("sqlite")) {
        const QString path = folder + QStringLiteral("/bench.mdb");
        // A file left by an earlier size or run is removed first, so the schema is created in an
        // empty database.
        QFile::remove(path);
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_make"));
            db.setDatabaseName(path);
            db.open();
            database::createSchema(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_make"));
        const QString error = database::openSqliteFile(name, path, QStringLiteral("bench"), true);
        return error.isEmpty() ? name : QString();
    }
    if (qEnvironmentVariableIsEmpty("PRESVO_TEST_PG_HOST")) return {};
    // Id128 gives 32 hex digits without braces or hyphens, so the name can stand unquoted in
    // CREATE DATABASE, where a bound parameter is not accepted.
    const QString dbName = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase admin =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
        admin.setHostName(qEnvironmentVariable("PRESVO_TEST_PG_HOST"));
        admin.setPort(qEnvironmentVariableIntValue("PRESVO_TEST_PG_PORT"));
        admin.setUserName(qEnvironmentVariable("PRESVO_TEST_PG_USER"));
        admin.setPassword(qEnvironmentVariable("PRESVO_TEST_PG_PASSWORD"));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) return {};
        // template0 is used because PostgreSQL lets a copy of it choose its own encoding, whatever
        // the encoding of template1.
        QSqlQuery(admin).exec(
            QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(dbName));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    return openBenchServer(name, qEnvironmentVariable("PRESVO_TEST_PG_HOST"),
                           qEnvironmentVariableIntValue("PRESVO_TEST_PG_PORT"), dbName);
}

QString openBenchServer(const QString& name, const QString& host, int port, const QString& dbName)
{
    // The private test cluster speaks no TLS: the loopback relay's connection says so on purpose.
    const QString sslMode = host.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("disable");
    database::ServerSettings s{host,    port,     dbName, qEnvironmentVariable("PRESVO_TEST_PG_USER"),
                               sslMode, QString()};
    // An empty server database takes its system rows from the built template.
    const QString samplePath = QStringLiteral(PRESVO_STAGE_DIR "/SampleQuendra.mdb");
    database::openSqliteFileReadOnly(QStringLiteral("bench_sample"), samplePath, QString());
    // The template connection has to stay open until openServer returns, and is closed afterwards
    // whether or not that succeeded.
    const QString error =
        database::openServer(name, s, qEnvironmentVariable("PRESVO_TEST_PG_PASSWORD"),
                             QSqlDatabase::database(QStringLiteral("bench_sample"), false), samplePath);
    database::closeConnection(QStringLiteral("bench_sample"));
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    return error.isEmpty() ? name : QString();
}

StationState BenchStation()
{
    StationState st;
    // Read first, so that the fields assigned below hold whatever the settings contained.
    ReadStationSettings(st); // the station's default identity kinds
    st.classChosen = true;
    st.classKey = QStringLiteral("1130000000101");
    st.lessonText = QStringLiteral("X101:行政程序法(09:00)");
    st.VINDEX_IO = QStringLiteral("11300000001X10109:00");
    st.chosenIoType = QStringLiteral("0");
    st.preBooking = true;
    st.signer = QStringLiteral("外部");
    return st;
}

void printRow(const QString& engine, const QString& what, const Timing& t, const Timing& floor)
{
    // Both ratios divide by the floor's median, the p99 too: a p99 of 300 us over a floor median
    // of 100 us prints 3.00, however wide the floor's own spread is.
    std::printf("%-9s %-34s median %9.1f us  p99 %9.1f us  ratio median %5.2f  p99 %5.2f\n",
                qPrintable(engine), qPrintable(what), t.medianUs, t.p99Us, t.medianUs / floor.medianUs,
                t.p99Us / floor.medianUs);
}

QString openBenchProgram(const QString& folder, Clock* clock)
{
    // QFile::copy does not overwrite, so a folder that already holds the template keeps its file.
    QFile::copy(QStringLiteral(PRESVO_STAGE_DIR "/SampleQuendra.mdb"),
                folder + QStringLiteral("SampleQuendra.mdb"));
    initAppState(folder, clock, nullptr);
    const QString base = QStringLiteral("Base");
    // The folder paths are written before the working database is opened below. They are joined
    // without a separator, which is why the folder must end in a slash.
    WriteIni(base, QStringLiteral("DataBaseLocationPath"), folder + QStringLiteral("data"));
    WriteIni(base, QStringLiteral("ImageFileLocationPath"), folder + QStringLiteral("img"));
    WriteIni(base, QStringLiteral("BackupLocationPath"), folder + QStringLiteral("backup"));
    WriteIni(base, QStringLiteral("存放終身學習資料路徑"), folder + QStringLiteral("csv"));
    DataModule::create();
    return DataModule::openWorkingDatabase().errors.join(QLatin1Char('\n'));
}

void InsertGeneratedRecords(QSqlDatabase db, int rows, const QString& select, const QString& pgSelect)
{
    const QString columns =
        QStringLiteral("INSERT INTO PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NET, NTP) ");
    // The select list comes without a FROM, which is added here to supply x. The row count is
    // filled into the surrounding text before joining, so percent signs in the select list, such
    // as x % 300, are never taken for placeholders.
    if (SqlDialect::of(db).isPostgres())
        ExecOrThrow(columns + (pgSelect.isEmpty() ? select : pgSelect) +
                        QStringLiteral(" FROM generate_series(1, %1) AS x").arg(rows),
                    db);
    else
        ExecOrThrow(
            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) ")
                    .arg(rows) +
                columns + select + QStringLiteral(" FROM c"),
            db);
}
