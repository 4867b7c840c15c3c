// The floors that later benchmarks compare against, on both engines.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500;
    QTemporaryDir dir;
    for (const QString& engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QString name = openBenchDatabase(engine, QStringLiteral("bench"), dir.path());
        if (name.isEmpty()) {
            std::printf("%-9s not available (run through bench/run for PostgreSQL)\n", qPrintable(engine));
            continue;
        }
        QSqlDatabase db = QSqlDatabase::database(name);
        const Timing insert = floorInsert(db, n);
        // Runs after the inserts, so the table holds at least their n rows.
        const Timing query = floorKeyedQuery(db, n);
        // The insert is printed against itself, so its median ratio is 1.00 and its p99 column
        // shows how far the slow inserts stray from the median.
        printRow(engine, QStringLiteral("floor: insert with commit"), insert, insert);
        printRow(engine, QStringLiteral("floor: keyed scalar query"), query, insert);
        db.close();
        // removeDatabase needs every handle to the connection gone, so db is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    return 0;
}
