#include "TestSupport.h"
#include "app/DataModule.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
const QString kBase = QStringLiteral("Base");

QString presvoExe()
{
    return stageDir() + QStringLiteral("/Presvo");
}

TEST(Startup, EmptyFolderGetsFoldersDatabaseAndVersionKeys)
{
    TestProgram p;
    p.pointDataFolders();
    appState().ProgramVersion = QStringLiteral("1.0.0.1");
    ASSERT_EQ(DataModule::create(), QString());
    const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    ASSERT_TRUE(o.opened) << qPrintable(o.errors.join('\n'));
    for (const char* sub : {"", "/Backup", "/CSV", "/查核資料檔案"})
        EXPECT_TRUE(QFileInfo(p.dataFolder() + QString::fromUtf8(sub)).isDir()) << sub;
    EXPECT_TRUE(QFileInfo::exists(p.dataFolder() + QStringLiteral("/Quendra.mdb")));

    const DataModule::VersionOutcome v = DataModule::checkVersions(presvoExe());
    EXPECT_TRUE(v.compared);
    EXPECT_FALSE(v.mismatch);
    EXPECT_EQ(v.message, QString());
    EXPECT_EQ(ReadIni(kBase, QStringLiteral("DB Version ")), schema::layoutVersion());
    EXPECT_EQ(ReadIni(kBase, QStringLiteral("Presvo.exe Version ")), QStringLiteral("1.0.0.1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(ReadIni(kBase, QStringLiteral("Presvo.exe DateTime ")))
                    .hasMatch());
    QFile ini(p.folder() + QStringLiteral("Presvo.ini"));
    ini.open(QIODevice::ReadOnly);
    EXPECT_TRUE(ini.readAll().contains("DB Version =")); // the trailing blank is kept

    // A record written now is there after the station opens the database again.
    ExecOrThrow(QStringLiteral("insert into TimeLog (TimeStr, STATUS) values (?, ?)"), Con1(),
                {QStringLiteral("240105090703"), QStringLiteral("OK")});
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from TimeLog")).toInt(), 1);
    EXPECT_EQ(QueryScalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

TEST(Startup, DefaultDataFolderIsInTheHomeFolder)
{
    TestProgram p;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(p.dir_.path() + QStringLiteral("/home")));
    QDir().mkpath(p.dir_.path() + QStringLiteral("/home"));
    ASSERT_EQ(DataModule::create(), QString());
    const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    const QString dap = p.dir_.path() + QStringLiteral("/home/PresvoDAP");
    EXPECT_TRUE(o.opened);
    EXPECT_TRUE(QFileInfo::exists(dap + QStringLiteral("/Quendra.mdb")));
    EXPECT_TRUE(QFileInfo(dap + QStringLiteral("/查核資料檔案")).isDir());
    qputenv("HOME", savedHome);
}

TEST(Startup, VersionMismatchIsReported)
{
    TestProgram p;
    p.pointDataFolders();
    ASSERT_EQ(DataModule::create(), QString());
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    ExecOrThrow(QStringLiteral("update SYS_CODE set CODE_SEQ = ? where CODE_TYPE = ?"), Con1(),
                {QStringLiteral("2020.1"), QStringLiteral("DBVersion")});
    DataModule::VersionOutcome v = DataModule::checkVersions(presvoExe());
    EXPECT_TRUE(v.mismatch);
    EXPECT_EQ(v.message, QStringLiteral("資料庫版本不一致 必須先執行資料庫備份轉換作業"));
    EXPECT_EQ(ReadIni(kBase, QStringLiteral("DB Version ")), QStringLiteral("2020.1"));

    // A missing version row reads as empty text and differs too.
    ExecOrThrow(QStringLiteral("delete from SYS_CODE where CODE_TYPE = ?"), Con1(), {QStringLiteral("DBVersion")});
    v = DataModule::checkVersions(presvoExe());
    EXPECT_TRUE(v.mismatch);
    EXPECT_EQ(v.workingVersion, QString());
}

TEST(Startup, MissingTemplateSkipsTheComparisonButWritesTheKeys)
{
    TestProgram p;
    p.pointDataFolders();
    ASSERT_EQ(DataModule::create(), QString());
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    database::closeConnection(QStringLiteral("ConSample"));
    QFile::remove(p.folder() + QStringLiteral("SampleQuendra.mdb"));
    const DataModule::VersionOutcome v = DataModule::checkVersions(presvoExe());
    EXPECT_FALSE(v.compared);
    EXPECT_FALSE(v.mismatch);
    EXPECT_EQ(ReadIni(kBase, QStringLiteral("DB Version ")), schema::layoutVersion());
    EXPECT_FALSE(ReadIni(kBase, QStringLiteral("Presvo.exe DateTime ")).isEmpty());
}

TEST(Startup, NoTemplateAndNoWorkingDatabaseIsAnErrorNotAnEmptyFile)
{
    TestProgram p(false);
    p.pointDataFolders();
    EXPECT_NE(DataModule::create(), QString());
    const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    EXPECT_FALSE(o.opened);
    EXPECT_FALSE(o.errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(p.dataFolder() + QStringLiteral("/Quendra.mdb")));
}

TEST(Startup, DatabaseOfAnotherPasswordIsRefused)
{
    TestProgram p;
    p.pointDataFolders();
    ASSERT_EQ(DataModule::create(), QString());
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened); // takes the deployment's password
    database::closeConnection(QStringLiteral("Con1"));

    QFile f(p.folder() + QStringLiteral("deployment.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Deployment]\nDatabasePassword=another password\n");
    f.close();
    initAppState(p.folder(), &p.clock, &p.dialogs);
    const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    EXPECT_FALSE(o.opened);
    EXPECT_EQ(o.errors, QStringList{database::wrongPasswordMessage()});
    EXPECT_FALSE(Con1().isOpen());

    // The template holds no verifier: it opens with any password.
    EXPECT_EQ(DataModule::create(), QString());
}
} // namespace
