// The attendance board on both engines: its refresh for a lesson of 300 trainees while eight
// stations record into it, as a ratio to one ordered read of the lesson's records in the same run
// (target <= 2); and the time from a record made on another connection to the refresh of each of
// two boards following the change hub as the station's does (the server's notice, or on a file the
// watch on the file and its log and the notifier's read of what grew), target 250 ms on a file and
// 150 ms on a server.
#include "BenchSupport.h"
#include "common/AppState.h"
#include "common/Changes.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Sql.h"
#include "data/ChangeNotifier.h"
#include "data/Database.h"
#include "reports/AttendanceBoard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace reports;

namespace
{
const QString kClass = QStringLiteral("1130000000101");
const QString kLesson = QStringLiteral("11300000001X10109:00");
const int kPeople = 300;

QString today()
{
    return GregorianToRoc(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
}

void seed(QSqlDatabase db)
{
    // Years of other classes' records around the lesson's.
    InsertGeneratedRecords(
        db, 100000,
        QStringLiteral("SELECT '11200000' || (x % 500) || 'X10109:00', 'P' || (x % 50000),"
                       " '112' || (100 + x % 1200), '093000', '' || (x % 2), 'KB', '00', 'N', 'Y'"));
    Transaction tx(db);
    for (int i = 0; i < kPeople; ++i)
        ExecOrThrow(
            QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE) values (?, ?, ?, '學員')"), db,
            {kClass, QStringLiteral("A%1").arg(100000000 + i), QStringLiteral("學員%1").arg(i)});
    tx.commit();
}

const QString kInsert =
    QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR,"
                   " NET, NTP) values (?, ?, ?, ?, ?, 'KB', ?, 'N', 'N')");

QVariantList recordValues(int person, int minute, const char* type, int station)
{
    return {kLesson,
            QStringLiteral("A%1").arg(100000000 + person % kPeople),
            today(),
            QStringLiteral("%1%2%3")
                .arg(8 + minute / 60, 2, 10, QLatin1Char('0'))
                .arg(minute % 60, 2, 10, QLatin1Char('0'))
                .arg(station, 2, 10, QLatin1Char('0')),
            QLatin1String(type),
            QStringLiteral("%1").arg(station, 2, 10, QLatin1Char('0'))};
}

void record(QSqlDatabase db, int person, int minute, const char* type, int station)
{
    ExecOrThrow(kInsert, db, recordValues(person, minute, type, station));
}

// Eight stations, each a connection of its own in a thread, recording every 20 ms until stopped.
struct Stations {
    std::atomic<bool> stop{false};
    std::atomic<int> recorded{0};
    std::vector<std::thread> threads;
    explicit Stations(const QString& source)
    {
        for (int s = 1; s <= 8; ++s)
            threads.emplace_back([this, source, s] {
                const QString name = QStringLiteral("station%1").arg(s);
                {
                    QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
                    db.open();
                    // A statement of this thread's own (the program's statement cache is the
                    // main thread's).
                    QSqlQuery q(db);
                    q.prepare(kInsert);
                    for (int i = 0; !stop; ++i) {
                        const QVariantList values =
                            recordValues(s * 37 + i, 60 + i % 60, i % 2 ? "1" : "0", s);
                        for (int v = 0; v < values.size(); ++v)
                            q.bindValue(v, values[v]);
                        if (q.exec()) ++recorded;
                        QThread::msleep(20);
                    }
                }
                QSqlDatabase::removeDatabase(name);
            });
    }
    ~Stations()
    {
        stop = true;
        for (std::thread& t : threads)
            t.join();
    }
};

BoardLesson lesson()
{
    BoardLesson l;
    l.classKey = kClass;
    l.lessonKey = kLesson;
    l.rocDay = today();
    l.start = QStringLiteral("09:00");
    l.end = QStringLiteral("12:00");
    l.checkOutCloses = QStringLiteral("12:10");
    return l;
}

// A board as the station's follows other desks: the change hub, fed by the notifier (the file's
// watch, or the server connection's own subscription), a change of its lesson gathered for 30 ms
// as BoardView gathers them, then its read.
struct FollowingBoard {
    QTimer later;
    BoardReader reader;
    int seen = 0;
    FollowingBoard()
    {
        later.setSingleShot(true);
        later.setInterval(30);
        QObject::connect(&later, &QTimer::timeout, [this] {
            reader.read(Con1(), lesson(), QStringLiteral("ID"), QDateTime::currentDateTime());
            ++seen;
        });
        QObject::connect(&ChangeHub::instance(), &ChangeHub::changed, &later, [this](const DataChange& c) {
            if ((c.table.isEmpty() || c.table == QLatin1String("PSIO")) && c.concerns(kClass, kLesson) &&
                !later.isActive())
                later.start();
        });
    }
};

// From a record on another connection to both boards' refresh, in milliseconds (the median of
// `samples`), with the slowest.
QPair<double, double> recordToBoards(QSqlDatabase other, int samples)
{
    if (!database::FollowOtherDesks()) std::fputs("the other desks cannot be followed\n", stderr);
    FollowingBoard a, b;
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        QThread::msleep(static_cast<unsigned long>(137 * i % 1000)); // a record at any moment of the second
        const int fromA = a.seen, fromB = b.seen;
        QElapsedTimer t;
        t.start();
        record(other, i, 30, "0", 9);
        while ((a.seen == fromA || b.seen == fromB) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    database::StopFollowingOtherDesks();
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100;
    QTemporaryDir dir;
    SystemClock clock;
    initAppState(dir.path(), &clock, nullptr);
    for (const QString& engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        if (openBenchDatabase(engine, QStringLiteral("Con1"), dir.path()).isEmpty()) {
            std::printf("%-9s not available (run through bench/run for PostgreSQL)\n", qPrintable(engine));
            continue;
        }
        seed(Con1());
        for (int i = 0; i < kPeople; ++i)
            record(Con1(), i, 50 + i % 20, "0", 1 + i % 8);
        Timing floor, board, first;
        int recordedMeanwhile = 0;
        {
            Stations stations(QStringLiteral("Con1"));
            const auto done = qScopeGuard([&] { recordedMeanwhile = stations.recorded; });
            QThread::msleep(300);
            // The floor reads each record's values, as any reader of them does.
            floor = measure(iterations, [](int) {
                QStringList values;
                ForEachRow(
                    QStringLiteral("select IDNO, IOTIME, IOTYPE, DOOR, RID from PSIO where INDEX_KEY = ? and"
                                   " IODATE = ? order by IOTIME, RID"),
                    Con1(), {kLesson, today()}, [&values](const QSqlQuery& q) {
                        for (int c = 0; c < 5; ++c)
                            values << q.value(c).toString();
                    });
            });
            BoardReader reader; // as a board refreshes: the registrants kept while unchanged
            board = measure(iterations, [&reader](int) {
                reader.read(Con1(), lesson(), QStringLiteral("ID"), QDateTime::currentDateTime());
            });
            first = measure(iterations / 4 + 1, [](int) {
                ReadBoard(Con1(), lesson(), QStringLiteral("ID"), QDateTime::currentDateTime());
            });
        }
        printRow(engine, QStringLiteral("board refresh, 8 stations recording"), board, floor);
        std::printf("%-9s records the stations made meanwhile: %d\n", qPrintable(engine), recordedMeanwhile);
        printRow(engine, QStringLiteral("board's first read (registrants too)"), first, floor);
        std::printf("%-9s board refresh / ordered read of the lesson: %.2f (target <= 2)\n",
                    qPrintable(engine), board.medianUs / floor.medianUs);
        {
            QSqlDatabase other = QSqlDatabase::cloneDatabase(QStringLiteral("Con1"), QStringLiteral("other"));
            if (!other.open()) std::fprintf(stderr, "%s\n", qPrintable(other.lastError().text()));
            const auto [medianMs, slowestMs] = recordToBoards(other, 10);
            std::printf(
                "%-9s record to both boards refreshed: median %.0f ms, slowest %.0f ms (target <= %d)\n",
                qPrintable(engine), medianMs, slowestMs, engine == QLatin1String("sqlite") ? 250 : 150);
        }
        database::closeConnection(QStringLiteral("other"));
        database::closeConnection(QStringLiteral("Con1"));
    }
    return 0;
}
