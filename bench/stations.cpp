// Eight stations recording into one embedded database file at once, each a process of its own
// (the test worker), against one station alone on the same file. The busy handler must keep a
// check-in from stalling while another station holds the write lock: the slowest of the
// 8 × 500 check-ins should stay within 50 ms and their median within twice the median of a
// single station. Figures are also given as ratios to the single-insert floor of this run.
#include "BenchSupport.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "data/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
const QString kClass = QStringLiteral("1130000000101");
// Each station swipes every 5 ms, hundreds of times faster than people pass a desk, so that the
// eight stations meet on the write lock all the time.
const int kPaceMs = 5;

// Runs the stations together; returns every check-in's time in microseconds.
// Station i records the registrants from firstPerson + i × perStation on.
std::vector<double> runStations(const QString& folder, int stations, int perStation, int firstPerson,
                                int round)
{
    const QString go = folder + QStringLiteral("go%1").arg(round);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PRESVO_WORKER_GO"), go);
    env.insert(QStringLiteral("PRESVO_WORKER_PACE_MS"), QString::number(kPaceMs));
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < stations; ++i) {
        auto w = std::make_unique<QProcess>();
        w->setProcessEnvironment(env);
        const int first = firstPerson + i * perStation;
        w->start(QStringLiteral(PRESVO_WORKER),
                 {folder, QString::number(perStation), QStringLiteral("0"), QString::number(first)});
        w->waitForStarted();
        workers.push_back(std::move(w));
    }
    QThread::msleep(1000); // every station has opened the file
    QFile(go).open(QIODevice::WriteOnly);
    std::vector<double> us;
    int recorded = 0;
    for (auto& w : workers) {
        w->waitForFinished(-1);
        for (const QByteArray& line : w->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.trimmed().split(' ');
            if (f.size() != 3) continue;
            us.push_back(f[1].toDouble());
            recorded += f[0].toInt() != 0 ? 1 : 0;
        }
    }
    if (recorded != stations * perStation) {
        std::fprintf(stderr, "only %d of %d check-ins were recorded\n", recorded, stations * perStation);
        std::exit(1);
    }
    std::sort(us.begin(), us.end());
    return us;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int perStation = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500;
    const int stations = 8;
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    SystemClock clock;
    if (const QString error = openBenchProgram(folder, &clock); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QSqlDatabase db = Con1();
    ExecOrThrow(QStringLiteral("insert into Courses (CourseId, Echelon, DateStart, DateEnd, Bookin, Signer) "
                               "values (?, ?, ?, ?, ?, ?)"),
                db,
                {QStringLiteral("11300000001"), QStringLiteral("01"), QStringLiteral("2024/05/25"),
                 QStringLiteral("2024/05/25"), true, QStringLiteral("外部")});
    {
        Transaction tx(db);
        for (int i = 0; i < (stations + 1) * perStation; ++i)
            ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, ?, ?)"), db,
                        {kClass, QStringLiteral("A%1").arg(100000000 + i), QStringLiteral("學員%1").arg(i)});
        tx.commit();
    }
    const Timing floor = floorInsert(db, 200);
    db = QSqlDatabase();
    database::closeConnection(QStringLiteral("Con1"));

    const std::vector<double> single = runStations(folder, 1, perStation, 0, 0);
    const std::vector<double> eight = runStations(folder, stations, perStation, perStation, 1);
    const double singleMedian = single[single.size() / 2];
    const double median = eight[eight.size() / 2];
    const double slowest = eight.back();
    auto p99 = [](const std::vector<double>& v) {
        return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * 0.99))];
    };
    std::printf("sqlite    one station: median %.0f us (%.2f x floor), p99 %.0f us, slowest %.1f ms (the "
                "disk's own stalls)\n",
                singleMedian, singleMedian / floor.medianUs, p99(single), single.back() / 1000.0);
    std::printf("sqlite    %d stations: median %.0f us (%.2f x one station, target <= 2), slowest %.1f ms "
                "(target <= 50),"
                " p99 %.0f us\n",
                stations, median, median / singleMedian, slowest / 1000.0, p99(eight));
    return 0;
}
