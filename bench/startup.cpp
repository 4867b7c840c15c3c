// The station's start as a user sees it: from launching the program until its window is mapped on
// the X display, against an empty Qt Widgets window launched and measured the same way in the same
// run. The time server never answers (a documentation address), as on a closed network. Figures:
// the first start (no data folder yet: folders made, template copied) and a daily start.
// Needs an X display (DISPLAY); under a window manager the figure includes what it adds to both.
//   xvfb-run -s '-screen 0 1280x1024x24' build/bench/bench_startup [rounds]
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace
{
// Watches the root window for windows being mapped.
class MapWatch
{
public:
    MapWatch() : c_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        ok_ = true;
    }
    ~MapWatch() { xcb_disconnect(c_); }
    bool ok() const { return ok_; }
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_))
            std::free(e);
    }
    // Waits for the next window mapped on the root; false after `ms` without one.
    bool waitForMap(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                std::free(e);
                if (mapped) return true;
            }
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&p, 1, 5);
        }
        return false;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

// Milliseconds from launching the program until its first window is mapped; -1 when none came.
double launchToMap(MapWatch& watch, const QString& program, const QStringList& args,
                   const QProcessEnvironment& env)
{
    watch.drain();
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    const bool mapped = watch.waitForMap(20000);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
    return mapped ? ms : -1;
}

int emptyWindow(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(980, 710);
    w.show();
    return app.exec();
}

bool copyStage(const QString& to)
{
    const QDir stage(QStringLiteral(PRESVO_STAGE_DIR));
    for (const QString& f : stage.entryList(QDir::Files))
        if (!QFile::copy(stage.filePath(f), to + QLatin1Char('/') + f)) return false;
    QFile deployment(to + QStringLiteral("/deployment.ini"));
    if (!deployment.open(QIODevice::WriteOnly)) return false;
    deployment.write("[Deployment]\nTimeServer=192.0.2.1:123\n"); // nobody answers there
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && QByteArray(argv[1]) == "--empty-window") return emptyWindow(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("bench_startup needs an X display: run it under xvfb-run (Debian package xvfb)");
        return 0;
    }
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    MapWatch watch;
    if (!watch.ok()) {
        std::fputs("the X display cannot be reached\n", stderr);
        return 1;
    }
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/program");
    const QString home = dir.path() + QStringLiteral("/home");
    QDir().mkpath(program);
    QDir().mkpath(home);
    if (!copyStage(program)) {
        std::fputs("the staged program cannot be copied\n", stderr);
        return 1;
    }
    std::vector<double> empty, first, daily;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PRESVO_HOME"), program);
    env.insert(QStringLiteral("HOME"), home);
    for (int i = 0; i < rounds; ++i) {
        // Each start has a runtime folder of its own: no station of an earlier round answers.
        const QString runtime = dir.path() + QStringLiteral("/run%1").arg(i);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        empty.push_back(launchToMap(watch, QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--empty-window")}, env));
        QDir(home + QStringLiteral("/PresvoDAP")).removeRecursively();
        QFile::remove(program + QStringLiteral("/Presvo.ini"));
        first.push_back(launchToMap(watch, program + QStringLiteral("/Presvo"), {}, env));
        daily.push_back(launchToMap(watch, program + QStringLiteral("/Presvo"), {}, env));
    }
    for (const auto* v : {&empty, &first, &daily})
        for (double x : *v)
            if (x < 0) {
                std::fputs("a window never came\n", stderr);
                return 1;
            }
    const double e = median(empty);
    std::printf("launch to mapped window: empty Qt window %.1f ms\n", e);
    std::printf("  station, first start  %.1f ms  %.2f x  (goal <= 2)\n", median(first), median(first) / e);
    std::printf("  station, daily start  %.1f ms  %.2f x  (goal <= 2)\n", median(daily), median(daily) / e);
    return 0;
}
