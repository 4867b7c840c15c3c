// A whole update of a staged installation: the running station at the built version, the updater
// against the loopback update service with an altered package (refused, the station untouched) and
// then the signed package of a newer build, the station closed,
// the install copier putting the new program in place and starting it, and the new station
// telling its version.
#include "TestSupport.h"
#include "UpdateService.h"
#include "UpdateSupport.h"
#include "admin/Updater.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// The same program with another version in its marker: a build of that version.
QByteArray WithVersion(QByteArray program, const QByteArray& from, const QByteArray& to)
{
    const QByteArray marker = QByteArray("\x7f") + "PRESVO_VERSION:";
    const qsizetype at = program.indexOf(marker + from + '\0');
    if (at < 0 || from.size() != to.size()) return {};
    program.replace(at + marker.size(), from.size(), to);
    return program;
}

TEST(UpdateEndToEnd, StagedStationUpdatedToANewerBuildAndStartedAgain)
{
    UpdateService service;
    ASSERT_TRUE(service.ok());
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program/"));
    const QString work = dir.filePath(QStringLiteral("data"));
    // The stations of this test listen in a folder of their own and keep their data in it.
    ScopedEnv runtime("XDG_RUNTIME_DIR", MakeRuntimeFolder(dir.filePath(QStringLiteral("run"))));
    ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv programHome("PRESVO_HOME", QByteArray()); // the programs' own folder

    // The installation as built, with the publisher's key and the service's authority.
    QDir().mkpath(program);
    for (const char* name : {"Presvo", "Hastrel", "SampleQuendra.mdb", "PresvoOK.wav", "PresvoError.wav",
                             "PresvoDup.wav", "NoPhoto.png", "NoSign.jpg", "unSign.jpg"})
        ASSERT_TRUE(
            QFile::copy(stageDir() + QLatin1Char('/') + QLatin1String(name), program + QLatin1String(name)))
            << name;
    const Publisher publisher;
    IniFile deployment(program + QStringLiteral("deployment.ini"));
    const QString d = QStringLiteral("Deployment");
    deployment.write(d, QStringLiteral("PublisherKey"), publisher.publicText());
    deployment.write(d, QStringLiteral("ServiceCaFile"), service.caFile());
    deployment.write(d, QStringLiteral("TimeServer"), QStringLiteral("127.0.0.1"));
    IniFile(program + QStringLiteral("Presvo.ini"))
        .write(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), work);

    // The newer build, packed and signed on the publisher's machine.
    const QByteArray built = BuiltVersion().toLatin1();
    QByteArray newer = built;
    newer[0] = char(newer[0] + 1); // the major part, one up (same length)
    const QByteArray newProgram =
        WithVersion(ReadBytes(stageDir() + QStringLiteral("/Presvo")), built, newer);
    ASSERT_FALSE(newProgram.isEmpty());
    const BuiltPackage package = BuildSignedPackage(
        publisher, newProgram, ReadBytes(stageDir() + QStringLiteral("/Hastrel")), QString::fromLatin1(newer),
        QStringLiteral("Kolvreta"), ReadBytes(stageDir() + QStringLiteral("/SampleQuendra.mdb")));
    ASSERT_FALSE(package.package.isEmpty());
    service.publish(QStringLiteral("PresvoVer.txt"), {200, package.versionFile});
    service.publish(QStringLiteral("PresvoUpdate.zip"), {200, package.package});

    // The station runs at the built version.
    ASSERT_FALSE(InstanceGuard::isRunning());
    ASSERT_TRUE(QProcess::startDetached(program + QStringLiteral("Presvo"), {}, program));
    ASSERT_TRUE(WaitFor([&] { return !InstanceGuard::askRunning("version").isEmpty(); }, 30000));
    EXPECT_EQ(InstanceGuard::askRunning("version"), built);

    // The updater sees the newer version, closes the station and hands over to the copier.
    Updater::Start start;
    start.baseUrl = service.baseUrl();
    Updater updater(start, program);
    QStringList messages;
    QObject::connect(&updater, &Updater::message, [&](const QString& m) { messages << m; });
    bool handedOver = false;
    QObject::connect(&updater, &Updater::copierStarted, [&] { handedOver = true; });
    updater.activate();
    ASSERT_TRUE(WaitFor([&] { return updater.updateEnabled(); }));

    // An altered package is refused and the station keeps running as it was.
    QByteArray altered = package.package;
    altered[altered.size() / 3] = char(altered[altered.size() / 3] ^ 1);
    service.publish(QStringLiteral("PresvoUpdate.zip"), {200, altered});
    const QByteArray installed = ReadBytes(program + QStringLiteral("Presvo"));
    updater.update();
    ASSERT_TRUE(WaitFor([&] { return !messages.isEmpty(); }, 30000));
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(InstanceGuard::askRunning("version"), built);
    EXPECT_EQ(ReadBytes(program + QStringLiteral("Presvo")), installed);
    messages.clear();

    service.publish(QStringLiteral("PresvoUpdate.zip"), {200, package.package});
    updater.activate();
    ASSERT_TRUE(WaitFor([&] { return updater.updateEnabled(); }));
    updater.update();
    ASSERT_TRUE(WaitFor([&] { return handedOver || !messages.isEmpty(); }, 30000));
    ASSERT_TRUE(handedOver) << messages.join('\n').toStdString();

    // The new station starts and tells its version; the installation is the new build's.
    EXPECT_TRUE(WaitFor([&] { return InstanceGuard::askRunning("version") == newer; }, 60000));
    EXPECT_EQ(ReadBytes(program + QStringLiteral("Presvo")), newProgram);
    EXPECT_EQ(FileVersionText(program + QStringLiteral("Presvo")), QString::fromLatin1(newer));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/UnZip")));
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("Presvo.sig")));
    InstanceGuard::tellRunning("close");
    EXPECT_TRUE(WaitFor([] { return !InstanceGuard::isRunning(); }, 20000));
}
} // namespace
