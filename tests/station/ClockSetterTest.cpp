// The station's clock is set through systemd-timedated on the system bus, here a private bus with
// python3-dbusmock's timedated standing in for it.
#include "station/TimeCheck.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace
{
bool WaitForService(const QString& address, const QString& service, bool present)
{
    QDBusConnection probe = QDBusConnection::connectToBus(address, QStringLiteral("probe"));
    QElapsedTimer t;
    t.start();
    bool ok = false;
    while (t.elapsed() < 15000 && !(ok = probe.interface()->isServiceRegistered(service).value() == present))
        QThread::msleep(50);
    QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
    return ok;
}

TEST(ClockSetter, SetsTheTimeThroughTimedatedAndSaysWhenItCannot)
{
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForReadyRead(10000)) << "dbus-daemon (package dbus-daemon) did not start";
    const QByteArray address = bus.readLine().trimmed();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address); // before the program's first use of the system bus
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("calls.log"));
    QProcess timedated;
    // Debian's Python, which has the package's dbusmock (another python3 may come first on PATH).
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    timedated.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                             QStringLiteral("-t"), QStringLiteral("timedated"), QStringLiteral("-l"), log});
    ASSERT_TRUE(
        WaitForService(QString::fromLatin1(address), QStringLiteral("org.freedesktop.timedate1"), true))
        << "python3-dbusmock's timedated did not start";

    TimedatedClockSetter setter;
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(1716600000123LL, Qt::UTC);
    EXPECT_TRUE(setter.setClock(to));
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // Microseconds since the epoch, absolute, not interactive.
    EXPECT_TRUE(calls.readAll().contains("SetTime 1716600000123000 False False"));

    timedated.kill();
    timedated.waitForFinished();
    ASSERT_TRUE(
        WaitForService(QString::fromLatin1(address), QStringLiteral("org.freedesktop.timedate1"), false));
    EXPECT_FALSE(setter.setClock(to)); // no timedated: the check says the clock was not set
    bus.kill();
    bus.waitForFinished();
}
} // namespace
