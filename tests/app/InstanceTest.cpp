// The program as a process: a second start ends at once and leaves the running one alone.
#include "TestSupport.h"
#include "common/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
// Both processes get the same private home, runtime and program folders, so they can meet each
// other but not a station already running for this user. The order matters: the second may start
// only once the first listens on its socket, or both could take themselves for the first.
TEST(SingleInstance, SecondStartTellsTheRunningOneAndEndsWithZero)
{
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString runtime = dir.path() + QStringLiteral("/run");
    const QString program = dir.path() + QStringLiteral("/program");
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    // The XDG rules want a runtime folder that is open to its owner alone, and Qt checks these
    // rights.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(program);
    ASSERT_TRUE(QFile::copy(stageDir() + QStringLiteral("/SampleQuendra.mdb"),
                            program + QStringLiteral("/SampleQuendra.mdb")));
    // No time server answers here: the reminder box is open when the close request comes.
    QFile deployment(program + QStringLiteral("/deployment.ini"));
    ASSERT_TRUE(deployment.open(QIODevice::WriteOnly));
    deployment.write("[Deployment]\nTimeServer=127.0.0.1:9\n");
    deployment.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PRESVO_HOME"), program);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString exe = stageDir() + QStringLiteral("/Presvo");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = runtime + QStringLiteral("/Presvo");
    // Up to 200 waits of 50 ms, ten seconds in all; the loop ends as soon as the socket file is
    // there.
    for (int i = 0; i < 200 && !QFileInfo::exists(socket); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(socket)) << "the first station never listened";
    // The first start made the working database in the default data folder.
    for (int i = 0; i < 200 && !QFileInfo::exists(home + QStringLiteral("/PresvoDAP/Quendra.mdb")); ++i)
        QThread::msleep(50);
    // Had a wait of its own, because the socket may be there before the database is.
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/PresvoDAP/Quendra.mdb")));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The updater's request closes the running station.
    QLocalSocket s;
    s.connectToServer(socket);
    ASSERT_TRUE(s.waitForConnected(2000));
    s.write("close");
    // No event loop runs in this test, so the request is pushed out here before the wait for the
    // exit.
    s.waitForBytesWritten(2000);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(SingleInstance, NoDisplayIsToldClearly)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // An offscreen platform set for the test run would let the program start without a display, so
    // this variable goes as well.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(stageDir() + QStringLiteral("/Presvo"), {});
    ASSERT_TRUE(p.waitForFinished(20000));
    // The exact code is left open; what counts is that it is not zero and that the text names
    // xvfb-run.
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("xvfb-run"));
}
} // namespace

namespace
{
// The station listens only in a folder of its user's alone: a runtime folder others may enter,
// or a folder another user made in the temporary folder, is passed over.
TEST(SingleInstance, TheSocketLivesInAFolderOfTheUsersOwn)
{
    QTemporaryDir dir;
    const QString runtime = dir.path() + QStringLiteral("/run");
    const QString temp = dir.path() + QStringLiteral("/tmp");
    const QString home = dir.path() + QStringLiteral("/home");
    for (const QString& f : {runtime, temp, home})
        QDir().mkpath(f);
    const QString squatted = temp + QStringLiteral("/presvo-") + QString::number(::geteuid());
    QDir().mkpath(squatted);
    QFile::setPermissions(runtime, QFileDevice::Permissions(0x7777)); // open to all
    QFile::setPermissions(squatted, QFileDevice::Permissions(0x7777));
    const QByteArray saved[] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("TMPDIR"), qgetenv("HOME")};
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("TMPDIR", temp.toUtf8());
    qputenv("HOME", home.toUtf8());
    const QString chosen = InstanceGuard::serverFolder();
    EXPECT_EQ(chosen, home + QStringLiteral("/.presvo-run"));
    EXPECT_EQ(QFileInfo(chosen).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
    // Somebody listening in the squatted folder is never told anything.
    QLocalServer squatter;
    ASSERT_TRUE(squatter.listen(squatted + QStringLiteral("/Presvo")));
    EXPECT_FALSE(InstanceGuard::tellRunning("5120"));
    EXPECT_FALSE(squatter.hasPendingConnections());
    // The session's own runtime folder (0700, the user's) is the one taken.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(InstanceGuard::serverFolder(), runtime);
    qputenv("XDG_RUNTIME_DIR", saved[0]);
    qputenv("TMPDIR", saved[1]);
    qputenv("HOME", saved[2]);
}
} // namespace
