// A station without a screen, for the tests and benchmarks that need several stations at once.
// It opens the working database of a program folder (embedded file or server, as its settings
// say) and records check-ins through the recording rule, printing each record's RID as soon as
// the outcome is returned (0 for no new record), the microseconds the check-in took and the
// saved identity.
// Usage: checkin_worker <program folder>                 roll call without end (killed by the test)
//        checkin_worker <program folder> <count> <type> [first]
//            registrants first..first+count-1 once each (first defaults to 0)
//        checkin_worker <program folder> journal      offline: roll call without end into the
//            journal (killed by the test)
//        checkin_worker <program folder> catch-up     sends the journal to the server: prints
//            "sending" first, then "sent <n> <duplicates>" (or the error on stderr, status 1)
//        checkin_worker <program folder> board        a station with its board open: prints
//            "watching", then, at the first change another station makes that brings someone onto
//            the board of today's morning lesson, the names who have arrived ("arrived <names>")
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Sql.h"
#include "data/ChangeWatch.h"
#include "data/DataModule.h"
#include "reports/AttendanceBoard.h"
#include "station/CheckIn.h"
#include "station/Journal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

namespace
{
int watchBoard()
{
    ChangeWatch watch(QStringLiteral("Con1"));
    if (!watch.live()) {
        std::fprintf(stderr, "%s\n", qPrintable(watch.error()));
        return 1;
    }
    watch.setFallbackInterval(0); // the file is followed by its events alone
    QObject::connect(&watch, &ChangeWatch::changed, [] {
        reports::BoardLesson lesson;
        lesson.classKey = QStringLiteral("1130000000101");
        lesson.lessonKey = QStringLiteral("11300000001X10109:00");
        lesson.rocDay = GregorianToRoc(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
        lesson.start = QStringLiteral("09:00");
        lesson.end = lesson.checkOutCloses = QStringLiteral("12:00");
        QStringList arrived;
        for (const reports::BoardRow& r :
             reports::ReadBoard(Con1(), lesson, QStringLiteral("ID"), QDateTime::currentDateTime()).rows)
            if (r.state != reports::BoardState::Absent) arrived << r.name;
        if (arrived.isEmpty()) return; // another station's opening, not its record yet
        std::printf("arrived %s\n", qPrintable(arrived.join(QLatin1Char(','))));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    std::printf("watching\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 5) return 2;
    SystemClock clock;
    initAppState(QString::fromLocal8Bit(argv[1]), &clock, nullptr);
    const QString journalMode = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (journalMode == QLatin1String("journal")) {
        const QString error = journal::goOffline();
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    } else {
        const DataModule::OpenOutcome opened = DataModule::openWorkingDatabase();
        if (!opened.opened) {
            std::fprintf(stderr, "%s\n", qPrintable(opened.errors.join(QLatin1Char('\n'))));
            return 1;
        }
    }
    if (journalMode == QLatin1String("board")) return watchBoard();
    const bool endless = argc <= 3;
    const int count = endless ? 50 : QString::fromLocal8Bit(argv[2]).toInt();
    const int firstPerson = argc == 5 ? QString::fromLocal8Bit(argv[4]).toInt() : 0;
    StationState st;
    st.classChosen = true;
    st.classKey = QStringLiteral("1130000000101");
    st.lessonText = QStringLiteral("X101:行政程序法(09:00)");
    st.VINDEX_IO = QStringLiteral("11300000001X10109:00");
    // Roll call without end: every swipe is a new record.
    st.chosenIoType = endless ? QStringLiteral("9") : QString::fromLocal8Bit(argv[3]);
    st.preBooking = true;
    st.signer = QStringLiteral("外部");
    st.storageKind = st.displayKind = QStringLiteral("身分證字號");
    st.saveColumn = QStringLiteral("ID");
    if (journalMode == QLatin1String("catch-up")) {
        std::printf("sending\n");
        std::fflush(stdout);
        const journal::CatchUp sent = journal::catchUp(st);
        if (!sent.error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(sent.error));
            return 1;
        }
        std::printf("sent %d %d\n", sent.sent, sent.duplicates);
        return 0;
    }
    // Stations started one after the other begin together when the test says "go" (a file).
    const QString go = qEnvironmentVariable("PRESVO_WORKER_GO");
    while (!go.isEmpty() && !QFileInfo::exists(go))
        QThread::usleep(200);
    // A desk swipes at a pace; PRESVO_WORKER_PACE_MS sets the pause after each check-in.
    const int paceMs = qEnvironmentVariableIntValue("PRESVO_WORKER_PACE_MS");
    for (int i = 0; endless || i < count; ++i) {
        if (paceMs > 0 && i > 0) QThread::msleep(static_cast<unsigned long>(paceMs));
        QElapsedTimer t;
        t.start();
        const CheckInOutcome out = PresvoOK(
            st, QStringLiteral("A%1").arg(100000000 + firstPerson + i % count), QStringLiteral("KB"), {});
        const qint64 us = t.nsecsElapsed() / 1000;
        std::printf("%d %lld %s\n", out.kind == CheckInOutcome::Kind::Recorded ? out.recordRid : 0,
                    static_cast<long long>(us), qPrintable(out.savedId));
        std::fflush(stdout);
    }
    return 0;
}
