// Program files put in place whole or not at all: after a failure, and after the installing process
// dies at any moment, the folder holds either every old file or every new one once recovered.
#include "admin/Installation.h"
#include "UpdateSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(Installation, ReplacesWholeFilesOrNothing)
{
    QTemporaryDir dir;
    const QString unpack = dir.filePath(QStringLiteral("UnZip/"));
    const QString program = dir.filePath(QStringLiteral("program/"));
    WriteFiles(program, {{"Presvo", "old program"}, {"SampleQuendra.mdb", "old template"}});
    WriteFiles(unpack, {{"Presvo", "new program"}, {"SampleQuendra.mdb", "new template"}});
    const QMap<QString, QByteArray> before = FolderDigest(program);

    // One source missing, a name that leaves the folder, a name taken by a folder: each told, nothing
    // replaced, nothing left behind.
    QDir().mkpath(program + QStringLiteral("taken"));
    const struct {
        QString source, name, error;
    } failing[] = {
        {unpack + "gone", "SampleQuendra.mdb", "無法複製檔案：" + unpack + "gone"},
        {unpack + "Presvo", "../Presvo", "無法更新檔案：" + program + "../Presvo"},
        {unpack + "Presvo", "taken", "無法更新檔案：" + program + "taken"},
    };
    for (const auto& f : failing) {
        EXPECT_EQ(InstallFiles(program, {{unpack + "Presvo", "Presvo"}, {f.source, f.name}}), f.error);
        EXPECT_EQ(FolderDigest(program), before);
        EXPECT_EQ(entriesOf(program), (QStringList{"Presvo", "SampleQuendra.mdb"}));
    }

    EXPECT_EQ(InstallFiles(program, {{unpack + "Presvo", "Presvo"},
                                     {unpack + "SampleQuendra.mdb", "SampleQuendra.mdb"},
                                     {unpack + "Presvo", "Hastrel"}}),
              QString());
    EXPECT_EQ(ReadBytes(program + "Presvo"), QByteArray("new program"));
    EXPECT_EQ(ReadBytes(program + "SampleQuendra.mdb"), QByteArray("new template"));
    EXPECT_EQ(entriesOf(program), (QStringList{"Hastrel", "Presvo", "SampleQuendra.mdb"}));
    EXPECT_EQ(RecoverInstallation(program).completed, false); // nothing left to recover
}

// A link someone put at a pending name or at the journal's: the installation goes through and
// never writes or changes the file the link names. A source without its digest installs nothing.
TEST(Installation, PendingFilesAreCreatedNewAndCheckedAsTheyAreCopied)
{
    QTemporaryDir dir;
    const QString unpack = dir.filePath(QStringLiteral("UnZip/"));
    const QString program = dir.filePath(QStringLiteral("program/"));
    const QString victim = dir.filePath(QStringLiteral("someone-else's"));
    WriteFiles(program, {{"Presvo", "old program"}});
    WriteFiles(unpack, {{"Presvo", "new program"}});
    WriteFiles(dir.path() + QLatin1Char('/'), {{"someone-else's", "private"}});
    ASSERT_TRUE(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner));
    const QFile::Permissions victimMode = QFile::permissions(victim);
    for (const QString& planted :
         {PendingName(QStringLiteral("Presvo")), QStringLiteral(".presvo-install.tmp")})
        ASSERT_TRUE(QFile::link(victim, program + planted));
    const QByteArray digest = QCryptographicHash::hash("new program", QCryptographicHash::Sha256);
    EXPECT_EQ(InstallFiles(program, {{unpack + "Presvo", "Presvo", digest, 11}}), QString());
    EXPECT_EQ(ReadBytes(program + "Presvo"), QByteArray("new program"));
    EXPECT_EQ(ReadBytes(victim), QByteArray("private"));
    EXPECT_EQ(QFile::permissions(victim), victimMode);
    EXPECT_EQ(entriesOf(program), QStringList{"Presvo"});

    // The bytes differ from the digest (swapped after the check): refused, nothing replaced.
    WriteFiles(unpack, {{"Presvo", "#!/bin/sh\nanything\n"}});
    EXPECT_EQ(InstallFiles(program, {{unpack + "Presvo", "Presvo", digest, 11}}),
              QStringLiteral("更新檔案與清單不符，檔案可能遭到竄改，程式未更新：Presvo"));
    EXPECT_EQ(ReadBytes(program + "Presvo"), QByteArray("new program"));
    EXPECT_EQ(entriesOf(program), QStringList{"Presvo"});
}

// The states a power cut can leave, before and after the journal.
TEST(Installation, InterruptedInstallationRolledBackOrCompleted)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program/"));

    // Before the journal: the pending copies (one of them partial) go; the old files stay.
    WriteFiles(program, {{"Presvo", "old program"},
                         {"Hastrel", "old copier"},
                         {PendingName("Presvo"), "new prog"},
                         {PendingName("Hastrel"), "new copier"}});
    EXPECT_TRUE(InstallationInterrupted(program));
    Recovery r = RecoverInstallation(program);
    EXPECT_FALSE(InstallationInterrupted(program));
    EXPECT_TRUE(r.rolledBack);
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(entriesOf(program), (QStringList{"Hastrel", "Presvo"}));
    EXPECT_EQ(ReadBytes(program + "Presvo"), QByteArray("old program"));

    // After the journal: the main program already renamed (its old file aside), the copier still
    // pending over its old file, the template new to the folder. A line leaving the folder is no name.
    WriteFiles(program, {{"Presvo", "new program"},
                         {AsideName("Presvo"), "old program"},
                         {PendingName("Hastrel"), "new copier"},
                         {PendingName("SampleQuendra.mdb"), "new template"},
                         {".presvo-install", "Presvo\nHastrel\nSampleQuendra.mdb\n../outside\n"}});
    ASSERT_EQ(InstallJournal(program), program + ".presvo-install");
    EXPECT_TRUE(InstallationInterrupted(program));
    r = RecoverInstallation(program);
    EXPECT_FALSE(InstallationInterrupted(program));
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(entriesOf(program), (QStringList{"Hastrel", "Presvo", "SampleQuendra.mdb"}));
    EXPECT_EQ(ReadBytes(program + "Presvo"), QByteArray("new program"));
    EXPECT_EQ(ReadBytes(program + "Hastrel"), QByteArray("new copier"));
    EXPECT_EQ(ReadBytes(program + "SampleQuendra.mdb"), QByteArray("new template"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside")));
}

// The installing process killed at moments spread over its whole run, again and again: after the
// recovery the three files are all old or all new, and nothing else is left in the folder.
TEST(Installation, KilledAtAnyMomentLeavesOldOrNew)
{
    QTemporaryDir dir;
    const QString unpack = dir.filePath(QStringLiteral("UnZip/"));
    const QString program = dir.filePath(QStringLiteral("program/"));
    const QStringList names{"Presvo", "Hastrel", "SampleQuendra.mdb"};
    QMap<QString, QByteArray> oldFiles, newFiles;
    for (const QString& n : names) {
        oldFiles.insert(n, QByteArray(1 << 20, 'o') + n.toLatin1());
        newFiles.insert(n, QByteArray(1 << 20, 'n') + n.toLatin1());
    }
    WriteFiles(unpack, newFiles);
    QList<InstallSource> sources;
    for (const QString& n : names)
        sources << InstallSource{unpack + n, n};
    const auto digest = [](const QMap<QString, QByteArray>& files) {
        QMap<QString, QByteArray> out;
        for (auto it = files.begin(); it != files.end(); ++it)
            out.insert(it.key(), QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256));
        return out;
    };
    // How long one whole installation takes here, to spread the kills over it.
    WriteFiles(program, oldFiles);
    QElapsedTimer once;
    once.start();
    ASSERT_EQ(InstallFiles(program, sources), QString());
    const qint64 span = qMax<qint64>(1000, once.nsecsElapsed() / 1000);

    int completed = 0, untouched = 0;
    for (int round = 0; round < 24; ++round) {
        QDir(program).removeRecursively();
        WriteFiles(program, oldFiles);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallFiles(program, sources);
            _exit(0);
        }
        usleep(useconds_t(QRandomGenerator::global()->bounded(span + span / 4)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const Recovery r = RecoverInstallation(program);
        EXPECT_EQ(r.error, QString());
        const QMap<QString, QByteArray> now = FolderDigest(program);
        EXPECT_TRUE(now == digest(oldFiles) || now == digest(newFiles)) << "round " << round;
        completed += now == digest(newFiles);
        untouched += now == digest(oldFiles);
    }
    EXPECT_EQ(completed + untouched, 24);
}
} // namespace
