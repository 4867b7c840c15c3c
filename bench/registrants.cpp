// Opening the registration data editor and the records browser on a class of 2 000 registrants
// with 20 000 records, among 500 000 records of other classes, on both engines: the rows the screens
// show, read and computed, as a ratio to plainly reading the same registrant and record rows in
// the same run. Target: at most 3.
#include "classes/Registrants.h"
#include "BenchSupport.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Database.h"
#include "records/RecordsQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
const QString kClassKey = QStringLiteral("1130000000101");

// Runs f rounds times and gives the median in milliseconds, so one slow first round with cold
// caches does not decide the figure. rounds must be at least 1, because median needs a figure.
template <class F> double timed(int rounds, F f)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    QTemporaryDir dir;
    SystemClock clock;
    initAppState(dir.path() + QLatin1Char('/'), &clock, nullptr);
    for (const QString& engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QString name = openBenchDatabase(engine, QStringLiteral("Con1"), dir.path());
        if (name.isEmpty()) {
            std::printf("%-9s not available (run through bench/run for PostgreSQL)\n", qPrintable(engine));
            continue;
        }
        QSqlDatabase db = Con1();
        {
            // The IDs are A1 and eight digits, A100000000 to A100001999. The generated records
            // below build the same IDs from x % 2000, which is what ties them to these
            // registrants.
            QList<QVariantList> people;
            for (int i = 0; i < 2000; ++i)
                people << QVariantList{kClassKey, QStringLiteral("A1%1").arg(i, 8, 10, QLatin1Char('0')),
                                       QStringLiteral("學員%1").arg(i), QStringLiteral("學員"),
                                       QStringLiteral("2024/04/01")};
            Transaction tx(db);
            InsertRows(db, QStringLiteral("Booking"),
                       {QStringLiteral("INDEX_KEY"), QStringLiteral("ID"), QStringLiteral("NAME"),
                        QStringLiteral("JOBTYPE"), QStringLiteral("CR_DATE")},
                       people);
            tx.commit();
        }
        // Ten records per registrant of the class, and other classes' records around them.
        InsertGeneratedRecords(
            db, 20000,
            QStringLiteral(
                "SELECT '11300000001X1' || (x % 9) || '09:00', 'A1' || substr('0000000' || (x % 2000), -8),"
                " '113050' || (1 + x % 5), '0930' || substr('0' || (x % 60), -2), '' || (x % 6), 'KB',"
                " '00', 'N', 'Y'"),
            QStringLiteral(
                "SELECT '11300000001X1' || (x % 9) || '09:00', 'A1' || lpad('' || (x % 2000), 8, '0'),"
                " '113050' || (1 + x % 5), '0930' || lpad('' || (x % 60), 2, '0'), '' || (x % 6), 'KB',"
                " '00', 'N', 'Y'"));
        // These keys start with 2, for example 20000000105X10109:00 for x = 1905, so they fall
        // outside both prefix ranges below. They make the table large without adding rows to the
        // floor or the screens.
        InsertGeneratedRecords(
            db, 500000,
            QStringLiteral(
                "SELECT '2' || substr('000000000' || (x % 900), -10) || 'X10109:00', 'P' || x, '1130501',"
                " '093000', '0', 'KB', '00', 'N', 'Y'"),
            QStringLiteral("SELECT '2' || lpad('' || (x % 900), 10, '0') || 'X10109:00', 'P' || x, '1130501',"
                           " '093000', '0', 'KB', '00', 'N', 'Y'"));
        // Taken after all inserts, so that the planner's statistics cover the full tables.
        if (SqlDialect::of(db).isPostgres()) ExecOrThrow(QStringLiteral("ANALYZE"), db);

        // Each range is a lower bound and an exclusive upper bound that together select the keys
        // starting with the prefix. Booking is keyed by the whole class key, but record keys hold
        // the course number followed directly by the lesson, so the echelon 01 is left off for
        // them.
        const QVariantList classRange = PrefixRange(kClassKey);
        const QVariantList recordRange = PrefixRange(QStringLiteral("11300000001"));
        // One floor for both screens: 2 000 registrants and 20 000 records read in the same round.
        // Each screen is divided by this sum, not by the part it shows.
        const double floorMs = timed(rounds, [&] {
            int n = 0;
            ForEachRow(QStringLiteral(
                           "select * from Booking where INDEX_KEY >= ? and INDEX_KEY < ? order by CR_DATE"),
                       db, {classRange[0], classRange[1]}, [&n](const QSqlQuery&) { ++n; });
            ForEachRow(
                QStringLiteral("select * from PSIO where INDEX_KEY >= ? and INDEX_KEY < ? order by RID"), db,
                {recordRange[0], recordRange[1]}, [&n](const QSqlQuery&) { ++n; });
        });
        int shown = 0;
        // The query and the building of its rows are both inside the timed span. shown is
        // overwritten in each round, so the count printed is that of the last one.
        const double editorMs = timed(rounds, [&] {
            RegistrantQuery q;
            q.classKey = kClassKey;
            shown = static_cast<int>(QueryRegistrants(RegistrantWhere(q), kClassKey, QString()).rows.size());
        });
        int records = 0;
        // The filter pairs the course number with the INDEX_KEY column, which should bring up the
        // 20 000 records that the floor reads. The printed count lets the reader check this.
        const double browserMs = timed(rounds, [&] {
            records =
                static_cast<int>(QueryRecords({{QStringLiteral("11300000001"), QStringLiteral("INDEX_KEY")}},
                                              kClassKey, QString())
                                     .rows.size());
        });
        std::printf(
            "%-9s registration editor, %d registrants: %.0f ms, %.2f x; records browser, %d records: %.0f ms,"
            " %.2f x (plain read of the same rows %.0f ms; target <= 3)\n",
            qPrintable(engine), shown, editorMs, editorMs / floorMs, records, browserMs, browserMs / floorMs,
            floorMs);
        // db must let go of the connection before it is closed, since the next engine opens Con1
        // anew.
        db = QSqlDatabase();
        database::closeConnection(QStringLiteral("Con1"));
    }
    return 0;
}
