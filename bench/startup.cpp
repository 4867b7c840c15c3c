// The station's start with a time server that never answers, against an empty main window shown
// in the same run: the time check must not hold the window back. Each figure is the time from
// creating the window until it has been shown and activated and the events queued by then are
// handled. Run offscreen (QT_QPA_PLATFORM=offscreen) or on a display.
#include "BenchSupport.h"
#include "app/DataModule.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "station/StationDevices.h"
#include "station/StationWindow.h"
#include "station/TimeCheck.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
class Silent : public SoundPlayer
{
public:
    void play(const QString&) override {}
};

class KeepClock : public ClockSetter
{
public:
    bool setClock(const QDateTime&) override { return false; }
};

// The program's arguments make the station show them; the benchmark answers nothing.
class Quiet : public Dialogs
{
public:
    void message(const QString&) override {}
    void error(const QString&) override {}
    Button askWithButtons(const QString&, Kind, const QList<ButtonSpec>&, Button b) override { return b; }
    int pickFromList(const QStringList&, const QPoint&) override { return -1; }
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    QTemporaryDir dir;
    SystemClock clock;
    if (const QString error = openBenchProgram(dir.path() + QLatin1Char('/'), &clock); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Quiet quiet;
    appState().dialogs = &quiet;

    std::vector<double> empty, station;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        {
            QMainWindow w;
            w.resize(980, 710);
            w.show();
            QApplication::processEvents();
        }
        empty.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        // A documentation address (TEST-NET-1): nobody answers.
        SntpTimeServer server(QStringLiteral("192.0.2.1:123"), 1500);
        Silent sound;
        KeepClock setter;
        t.start();
        {
            StationWindow w({nullptr, &sound, &server, &setter});
            w.show();
            w.activate();
            QApplication::processEvents();
        }
        station.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    const double e = median(empty);
    const double s = median(station);
    std::printf(
        "station start with an unanswering time server: median %.1f ms, %.1f x an empty window (%.1f ms)\n",
        s, s / e, e);
    return 0;
}
