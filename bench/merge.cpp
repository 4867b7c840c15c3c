// Merging a downloaded record file of 100 000 lines (half of them overwrite records that are
// here, half add new ones) into a database of 1 000 000 records, on both engines, as a ratio to
// a plain insert of the same rows in one transaction measured in the same run. Target: at most 3.
#include "BenchSupport.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Database.h"
#include "service/RecordMerge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

namespace
{
// IDNO is P and x, so each generated record has its own identity and recordLines can rebuild it
// from x alone. No padding is needed, so one select text serves both engines.
void fill(QSqlDatabase db, int rows)
{
    InsertGeneratedRecords(
        db, rows,
        QStringLiteral("SELECT '11300000001X1' || (x % 9) || '09:00', 'P' || x, '113' || (100 + x % 1200),"
                       " '093000', '' || (x % 2), 'KB', '00', 'N', 'Y'"));
    if (SqlDialect::of(db).isPostgres()) ExecOrThrow(QStringLiteral("ANALYZE"), db);
}

// Half of the lines are records of the database (a new INDEX_KEY), half are new people.
QStringList recordLines(int lines)
{
    QStringList out{QStringLiteral("DOOR,IDNO,IODATE,IOTIME,IOTYPE,IOWay,NET,Web,INDEX_KEY,x,RID2,y,NTP")};
    for (int i = 0; i < lines; ++i) {
        // The even lines repeat the fields fill wrote for this x: i = 2 gives x = 15, hence P15,
        // 113115 and type 1. With 100 000 lines the largest such x is 699 987, so the database
        // needs at least that many records for every even line to find its match.
        const int x = i * 7 + 1; // spread over the table
        if (i % 2 == 0)
            out << QStringLiteral("00,P%1,113%2,093000,%3,KB,Y,Y,11300000001X20109:00,,%4,,Y")
                       .arg(x)
                       .arg(100 + x % 1200)
                       .arg(x % 2)
                       .arg(i);
        else
            out << QStringLiteral("01,N%1,1131215,101500,0,SC,Y,,11300000001X20109:00,,%2,,N").arg(i).arg(i);
    }
    return out;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int records = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000000;
    QTemporaryDir dir;
    SystemClock clock;
    initAppState(dir.path(), &clock, nullptr);
    const QString file = dir.path() + QStringLiteral("/records.csv");
    {
        // The scope closes the file, which flushes it to disk before the merge reads it. The
        // header line comes on top of the requested number of lines.
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(recordLines(lines).join(QStringLiteral("\r\n")).toUtf8());
    }
    for (const QString& engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QString name = openBenchDatabase(engine, QStringLiteral("Con1"), dir.path());
        if (name.isEmpty()) {
            std::printf("%-9s not available (run through bench/run for PostgreSQL)\n", qPrintable(engine));
            continue;
        }
        QSqlDatabase db = Con1();
        fill(db, records);

        // The floor: the same number of rows inserted plainly in one transaction, then removed.
        QElapsedTimer t;
        t.start();
        {
            // The commit belongs to the floor, so it happens before the time is read. Door 99
            // marks these rows, because the generated records use 00 and the file's lines use 00
            // or 01.
            Transaction tx(db);
            for (int i = 0; i < lines; ++i)
                ExecOrThrow(QStringLiteral("insert into PSIO (DOOR, IDNO, IODATE, IOTIME, IOTYPE, IOWay, "
                                           "NET, Web, INDEX_KEY, NTP,"
                                           " RID2) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            db,
                            {QStringLiteral("99"), QStringLiteral("Z%1").arg(i), QStringLiteral("1131215"),
                             QStringLiteral("101500"), QStringLiteral("0"), QStringLiteral("SC"),
                             QStringLiteral("Y"), QString(), QStringLiteral("11300000001X20109:00"),
                             QStringLiteral("N"), i});
            tx.commit();
        }
        const double floorMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // Brings the table back to its generated records before the merge, outside both timed
        // spans.
        ExecOrThrow(QStringLiteral("delete from PSIO where DOOR = ?"), db, {QStringLiteral("99")});

        t.start();
        // No database is passed in: the merge works on the program's own connection, which is why
        // this benchmark opens its database under the name Con1.
        const MergeOutcome o =
            MergeRecordFile(file, QStringLiteral("1130000000100"), dir.path() + QStringLiteral("/nopic"),
                            dir.path() + QStringLiteral("/pic"));
        const double mergeMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // o.count must equal the number of lines, header excluded. A partial merge would make the
        // ratio look better than it is.
        if (!o.error.isEmpty() || o.count != lines) {
            std::fprintf(stderr, "merge stopped after %d lines: %s\n", o.count, qPrintable(o.error));
            return 1;
        }
        // Generated records have lesson keys starting with X1, so door 00 together with the X201
        // key is found only on records from the even lines: 50 000 of 100 000. An even line whose
        // x lies beyond the table is counted too, though it was added.
        const int overwritten =
            QueryScalar(QStringLiteral("select count(*) from PSIO where DOOR = ? and INDEX_KEY = ?"),
                        {QStringLiteral("00"), QStringLiteral("11300000001X20109:00")})
                .toInt();
        std::printf("%-9s merge of %d lines into %d records (%d overwritten): %.0f ms, %.2f x a plain insert "
                    "(%.0f ms),"
                    " target <= 3\n",
                    qPrintable(engine), lines, records, overwritten, mergeMs, mergeMs / floorMs, floorMs);
        // The handle is let go before its connection is closed, so that the next engine can reuse
        // the name.
        db = QSqlDatabase();
        database::closeConnection(QStringLiteral("Con1"));
    }
    return 0;
}
