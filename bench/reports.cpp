// The four report files of a class of 300 trainees with 40 lessons over 10 days (check-in,
// check-out and roll call in every lesson: 36 000 records) inside a database of 1 000 000
// records, on both engines, as the send makes them (their spreadsheet copies kept for after the
// upload), as a ratio to one ordered read of the class's records measured in the same run.
// Target: at most 5. The copies' own time is printed beside it (bench_spreadsheets weighs one).
#include "BenchSupport.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Database.h"
#include "reports/ReportRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace
{
// The Courses row and every record key of the class use this number; the lessons and bookings use
// kClassKey, which is the same number followed by the echelon 01. The two constants must change
// together.
const QString kClassNo = QStringLiteral("11300000001");
const QString kClassKey = QStringLiteral("1130000000101");

// Records of other classes around the class.
void fillOthers(QSqlDatabase db, int rows)
{
    // These keys have the shape of the class's own record keys (eleven digits, a four-digit
    // lesson, a start time) but begin with 1120000, not 1130000, so the rows add bulk without
    // joining the class.
    InsertGeneratedRecords(
        db, rows,
        QStringLiteral("SELECT '1120000' || (1000 + x % 3000) || '0001' || '09:00', 'P' || x,"
                       " '113' || (100 + x % 1200), '093000', '' || (x % 2), 'KB', '00', 'N', 'Y'"));
}

// Turns minutes since midnight into six digits. The seconds come from the minutes too, to vary
// them: 535 gives 08, 55 and 535 % 7 * 5 = 15, so "085515".
QString hhmmss(int minutes)
{
    return QStringLiteral("%1%2%3")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 7 * 5, 2, 10, QLatin1Char('0'));
}

// Builds all rows in memory, inserts them in one transaction and returns the number of records,
// people x days x 4 lessons x 3. For 300 people and 10 days that is 36 000, which main compares
// with what it reads back.
int seedClass(QSqlDatabase db, int people, int days)
{
    Transaction tx(db);
    ExecOrThrow(QStringLiteral(
                    "insert into Courses (CourseId, Echelon, Course, DateStart, DateEnd, TimeStart, TimeEnd,"
                    " TotHours, CNo4, CNo2, SignType) values (?, '01', '消防講習', '2024/03/04',"
                    " '2024/03/15', '09:00', '17:00', '70', '0001', '必修', '111100')"),
                db, {kClassNo});
    struct L {
        const char *start, *end;
        int hours;
        const char* r1;
    };
    // The hours add up to 7 a day, so 10 days match the fixed TotHours of 70 above; another number
    // of days needs another total.
    const L day[] = {{"09:00", "10:00", 1, ""},
                     {"10:00", "12:00", 2, "10:30"},
                     {"13:00", "15:00", 2, ""},
                     {"15:00", "17:00", 2, ""}};
    QList<QVariantList> lessons, persons, records;
    QDate date(2024, 3, 4);
    for (int d = 0; d < days; ++d, date = date.addDays(1)) {
        const QString g = date.toString(QStringLiteral("yyyy/MM/dd"));
        // Records carry the date in the Republic of China calendar without separators, lessons the
        // Gregorian one with slashes: 2024/03/04 becomes 1130304.
        const QString roc = QString::number(date.year() - 1911) + date.toString(QStringLiteral("MMdd"));
        for (int k = 0; k < 4; ++k) {
            const L& l = day[k];
            // Numbered through the whole class, not per day: 0001 to 0004 on the first day, 0037
            // to 0040 on the tenth. Each lesson therefore has record keys of its own.
            const QString cno4 = QStringLiteral("%1").arg(d * 4 + k + 1, 4, 10, QLatin1Char('0'));
            lessons << QVariantList{kClassKey,
                                    cno4,
                                    QStringLiteral("科目%1").arg(k),
                                    k == 3 ? QStringLiteral("選修") : QStringLiteral("必修"),
                                    g,
                                    QString::fromLatin1(l.start),
                                    QString::fromLatin1(l.end),
                                    l.hours,
                                    QStringLiteral("12:00"),
                                    QStringLiteral("13:00"),
                                    QString::fromLatin1(l.r1)};
            const QString key = kClassNo + cno4 + QString::fromLatin1(l.start);
            // Only the hour is taken, so lessons must start and end on the full hour: "09:00"
            // gives 540.
            const int s = QString::fromLatin1(l.start).left(2).toInt() * 60;
            const int e = QString::fromLatin1(l.end).left(2).toInt() * 60;
            const bool afternoon = k >= 2;
            for (int p = 0; p < people; ++p) {
                const QString id = QStringLiteral("A%1").arg(p + 1, 9, 10, QLatin1Char('0'));
                // Spreads the check-ins from 5 minutes before the start to 17 after it. Check-outs
                // below fall up to 16 minutes before the end, roll calls 30 to 69 minutes after
                // the start.
                const int late = p % 23;
                records << QVariantList{key, id, roc, hhmmss(s - 5 + late), afternoon ? "2" : "0"}
                        << QVariantList{key, id, roc, hhmmss(e - p % 17), afternoon ? "3" : "1"}
                        << QVariantList{key, id, roc, hhmmss(s + 30 + p % 40), "9"};
            }
        }
    }
    // The ID must be formed exactly as in the records above, or the records would belong to nobody
    // booked.
    for (int p = 0; p < people; ++p)
        persons << QVariantList{kClassKey, QStringLiteral("A%1").arg(p + 1, 9, 10, QLatin1Char('0')),
                                QStringLiteral("學員%1").arg(p), QStringLiteral("學員")};
    InsertRows(db, QStringLiteral("Course"),
               {"INDEX_KEY", "CNo4", "Subject", "CNo2", "DateStart", "TimeStart", "TimeEnd", "Hours",
                "noonRS", "noonRE", "R1"},
               lessons);
    InsertRows(db, QStringLiteral("Booking"), {"INDEX_KEY", "ID", "NAME", "JOBTYPE"}, persons);
    InsertRows(db, QStringLiteral("PSIO"), {"INDEX_KEY", "IDNO", "IODATE", "IOTIME", "IOTYPE"}, records);
    tx.commit();
    return static_cast<int>(records.size());
}

double msSince(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0, which leaves the class almost alone in the
    // database.
    const int others = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    SystemClock clock;
    const QString folder = dir.path() + QLatin1Char('/');
    if (const QString error = openBenchProgram(folder, &clock); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
    for (const QString& engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        // The sqlite pass uses the connection openBenchProgram left behind. For postgres the same
        // name is closed and opened on the other engine, since the code below reaches the database
        // through Con1() in both passes.
        if (engine == QLatin1String("postgres")) {
            database::closeConnection(QStringLiteral("Con1"));
            if (openBenchDatabase(engine, QStringLiteral("Con1"), dir.path()).isEmpty()) {
                std::printf("%-9s not available (run through bench/run for PostgreSQL)\n",
                            qPrintable(engine));
                continue;
            }
        }
        QSqlDatabase db = Con1();
        fillOthers(db, others);
        const int records = seedClass(db, 300, 10);
        // Gives PostgreSQL's planner fresh statistics after the bulk load; without them its choice
        // of plan could rest on an empty table.
        if (SqlDialect::of(db).isPostgres()) ExecOrThrow(QStringLiteral("ANALYZE"), db);

        // Each figure keeps its best of three rounds, so a slow first read with cold caches does
        // not count. The best floor and the best run may come from different rounds.
        double floorMs = 1e18;
        double runMs = 1e18;
        double copiesMs = 1e18;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer t;
            t.start();
            const int read =
                static_cast<int>(reports::ReadHoursRecords(reports::ReadClassData(kClassKey)).size());
            floorMs = std::min(floorMs, msSince(t));
            // A floor that read fewer or more records than were seeded would make the ratio
            // meaningless, so the run stops.
            if (read != records) {
                std::fprintf(stderr, "read %d of %d records\n", read, records);
                return 1;
            }
            t.start();
            QStringList files;
            QList<reports::SpreadsheetCopy> copies;
            const QString error = reports::ProduceEvidenceReports(kClassKey, {}, &files, {}, &copies);
            runMs = std::min(runMs, msSince(t));
            // The reports only collect their copies in the list; writing them is timed apart and
            // stays out of runMs.
            t.start();
            for (const reports::SpreadsheetCopy& c : copies)
                reports::WriteSpreadsheetCopy(c);
            copiesMs = std::min(copiesMs, msSince(t));
            // Checked after the timing, but a failed round returns before any figure is printed.
            if (!error.isEmpty() || files.size() != 4) {
                std::fprintf(stderr, "reports failed: %s\n", qPrintable(error));
                return 1;
            }
        }
        std::printf(
            "%-9s four report files of %d records among %d: %.0f ms, %.2f x one ordered read of the class's"
            " records (%.0f ms), target <= 5; their spreadsheet copies after the upload %.0f ms\n",
            qPrintable(engine), records, others + records, runMs, runMs / floorMs, floorMs, copiesMs);
        // Qt expects no handle to a connection to be left when it is removed, and Con1 is closed
        // next.
        db = QSqlDatabase();
    }
    database::closeConnection(QStringLiteral("Con1"));
    return 0;
}
