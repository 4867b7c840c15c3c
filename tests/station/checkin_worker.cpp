// Records check-ins without end into a working database and prints the record of every outcome
// as soon as it is returned. The crash test kills it at a random moment.
// Usage: checkin_worker <program folder> <database file>
#include "common/AppState.h"
#include "common/Clock.h"
#include "data/Database.h"
#include "station/CheckIn.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    SystemClock clock;
    initAppState(QString::fromLocal8Bit(argv[1]), &clock, nullptr);
    const QString error =
        database::openSqliteFile(QStringLiteral("Con1"), QString::fromLocal8Bit(argv[2]), appState().DatabasePassword, true);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    StationState st;
    st.classChosen = true;
    st.classKey = QStringLiteral("1130000000101");
    st.lessonText = QStringLiteral("X101:行政程序法(09:00)");
    st.VINDEX_IO = QStringLiteral("11300000001X10109:00");
    st.chosenIoType = QStringLiteral("9"); // roll call: every swipe is a new record
    st.preBooking = true;
    st.storageKind = st.displayKind = QStringLiteral("身分證字號");
    for (int i = 0;; ++i) {
        const CheckInOutcome out = PresvoOK(st, QStringLiteral("A%1").arg(100000000 + i % 50), QStringLiteral("KB"), {});
        std::printf("%d\n", out.recordRid);
        std::fflush(stdout);
    }
}
