// The spreadsheet copy of an export as a ratio to writing its CSV (both durable, in the same run):
// the records export of a class of 36 000 records. Target: at most 2.
#include "BenchSupport.h"
#include "common/Files.h"
#include "common/Spreadsheet.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 36000;
    QTemporaryDir dir;
    // The order must match the cells of each row below, twelve of each.
    const QStringList header{QStringLiteral("RID"),    QStringLiteral("INDEX_KEY"), QStringLiteral("IDNO"),
                             QStringLiteral("IODATE"), QStringLiteral("IOTIME"),    QStringLiteral("IOTYPE"),
                             QStringLiteral("IOWay"),  QStringLiteral("DOOR"),      QStringLiteral("NET"),
                             QStringLiteral("NTP"),    QStringLiteral("姓名"),      QStringLiteral("RID2")};
    // The table is built before any timing, so both writers are measured on the same finished
    // rows. Row 65, for example, has RID 1065, ID A100000065, date 1130525, time 090510 and door
    // 01; the 300 people recur every 300 rows.
    QList<QStringList> table;
    for (int i = 0; i < rows; ++i)
        table << QStringList{
            QString::number(1000 + i),
            QStringLiteral("11300000001X1%1%2:00").arg(i % 40, 2, 10, QLatin1Char('0')).arg(9),
            QStringLiteral("A%1").arg(100000000 + i % 300),
            QStringLiteral("11305%1").arg(20 + i % 10),
            QStringLiteral("09%1%2")
                .arg(i % 60, 2, 10, QLatin1Char('0'))
                .arg(i % 7 * 5, 2, 10, QLatin1Char('0')),
            QString::number(i % 2),
            QStringLiteral("KB"),
            QStringLiteral("0%1").arg(i % 8),
            QStringLiteral("N"),
            QStringLiteral("Y"),
            QStringLiteral("學員%1").arg(i % 300),
            QString::number(i)};
    // Only the two running numbers are named as number columns. IOTIME and DOOR also consist of
    // digits, but as numbers they would lose their leading zeros.
    const QList<CellKind> kinds = NumberColumns(header, {QStringLiteral("RID"), QStringLiteral("RID2")});
    const int rounds = 5;
    // The results come in the order of the two functions, CSV first. The round number in the file
    // names keeps the rounds' files apart.
    const auto [csv, xlsx] = measureBeside(
        rounds,
        [&](int i) {
            WriteCsvFile(dir.filePath(QStringLiteral("r%1.csv").arg(i)), header, table, QStringLiteral(","));
        },
        [&](int i) {
            WriteSpreadsheet(dir.filePath(QStringLiteral("r%1.xlsx").arg(i)), QStringLiteral("r"), header,
                             table, kinds);
        });
    printRow(QStringLiteral("file"), QStringLiteral("spreadsheet copy of %1 rows").arg(rows), xlsx, csv);
    // The target is only printed beside the ratio; missing it does not change the exit code.
    std::printf("file      spreadsheet copy / its CSV: %.2f (target <= 2)\n", xlsx.medianUs / csv.medianUs);
    return 0;
}
