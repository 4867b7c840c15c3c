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
            StationState st;
            ReadStationSettings(st); // the station's default identity kinds
            st.classChosen = true;
            st.classKey = kClass;
            st.lessonText = QStringLiteral("X101:行政程序法(09:00)");
            st.VINDEX_IO = QStringLiteral("11300000001X10109:00");
            st.chosenIoType = QStringLiteral("0");
            st.preBooking = true;
            st.signer = QStringLiteral("外部");
            const Timing checkIn = measure(iterations, [&](int i) {
                // Typed as the last five characters, as at the desk.
                const CheckInOutcome out =
                    PresvoOK(st, QString::number(100000000 + i).right(5), QStringLiteral("KB"), {});
                if (out.kind != CheckInOutcome::Kind::Recorded) {
                    std::fprintf(stderr, "check-in %d was not recorded: %s\n", i, qPrintable(out.message));
                    std::exit(1);
                }
            });
            printRow(engine, QStringLiteral("check-in with %1 records").arg(size), checkIn, floor);
            db = QSqlDatabase();
            database::closeConnection(QStringLiteral("Con1"));
        }
    }
    return 0;
}
