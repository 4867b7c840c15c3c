/*
 * Runs the station's start sequence against temporary program folders and checks what it leaves on
 * disk, in the database and in the ini file. The order is that of a real start: DataModule::create
 * deals with the template database, openWorkingDatabase makes the folders and opens or creates the
 * working one, and checkVersions compares the two and writes the version keys. The steps share the
 * connections Con1 (working database) and ConSample (template) and the application state, which is
 * why some tests close a connection or set up the state again between steps. The ServerSetup tests
 * repeat the opening step against PostgreSQL.
 */
#include "TestSupport.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace
{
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
    // The result is an error text, and the empty string means success.
    ASSERT_EQ(DataModule::create(), QString());
    const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    ASSERT_TRUE(o.opened) << qPrintable(o.errors.join('\n'));
    // The empty entry stands for the data folder itself; the names are read as UTF-8 because one
    // of them is Chinese.
    for (const char* sub : {"", "/Backup", "/CSV", "/查核資料檔案"})
        EXPECT_TRUE(QFileInfo(p.dataFolder() + QString::fromUtf8(sub)).isDir()) << sub;
    EXPECT_TRUE(QFileInfo::exists(p.dataFolder() + QStringLiteral("/Quendra.mdb")));

    const DataModule::VersionOutcome v = DataModule::checkVersions(presvoExe());
    EXPECT_TRUE(v.compared);
    EXPECT_FALSE(v.mismatch);
    EXPECT_EQ(v.message, QString());
    // The blank at the end belongs to the key, here and in the other version keys; a lookup
    // without it asks for a different key.
    EXPECT_EQ(ReadIni(kBase, QStringLiteral("DB Version ")), schema::layoutVersion());
    EXPECT_EQ(ReadIni(kBase, QStringLiteral("Presvo.exe Version ")), QStringLiteral("1.0.0.1"));
    // Just the form is checked, such as 2024/01/05 08:30:00, since the value itself is not fixed
    // by the test.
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
    // Asked of the engine after the second opening, so the write-ahead log must be in force on a
    // reopened database too.
    EXPECT_EQ(QueryScalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

TEST(Startup, DefaultDataFolderIsInTheHomeFolder)
{
    TestProgram p;
    // The environment belongs to the whole test process, so the old value is kept and put back at
    // the end.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(p.dir_.path() + QStringLiteral("/home")));
    QDir().mkpath(p.dir_.path() + QStringLiteral("/home"));
    // The data folders are not set in this test, so the paths checked below are the ones the
    // program picks by itself under HOME.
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
    // Changes the working database alone; the template keeps its version, and so the two differ.
    ExecOrThrow(QStringLiteral("update SYS_CODE set CODE_SEQ = ? where CODE_TYPE = ?"), Con1(),
                {QStringLiteral("2020.1"), QStringLiteral("DBVersion")});
    DataModule::VersionOutcome v = DataModule::checkVersions(presvoExe());
    EXPECT_TRUE(v.mismatch);
    EXPECT_EQ(v.message, QStringLiteral("資料庫版本不一致 必須先執行資料庫備份轉換作業"));
    // The ini file gets the version found in the working database, not the one the program
    // expects, even when the two do not match.
    EXPECT_EQ(ReadIni(kBase, QStringLiteral("DB Version ")), QStringLiteral("2020.1"));

    // A missing version row reads as empty text and differs too.
    ExecOrThrow(QStringLiteral("delete from SYS_CODE where CODE_TYPE = ?"), Con1(),
                {QStringLiteral("DBVersion")});
    v = DataModule::checkVersions(presvoExe());
    EXPECT_TRUE(v.mismatch);
    EXPECT_EQ(v.workingVersion, QString());
}

// Without the template there is nothing to compare with: compared is false, and mismatch must stay
// false too, so that a missing file is not reported as a wrong version. The version keys come from
// the working database and the program file and are written all the same.
TEST(Startup, MissingTemplateSkipsTheComparisonButWritesTheKeys)
{
    TestProgram p;
    p.pointDataFolders();
    ASSERT_EQ(DataModule::create(), QString());
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    // The connection is closed before the file is removed, because a deleted file can still be
    // read through a connection that has it open.
    database::closeConnection(QStringLiteral("ConSample"));
    QFile::remove(p.folder() + QStringLiteral("SampleQuendra.mdb"));
    const DataModule::VersionOutcome v = DataModule::checkVersions(presvoExe());
    EXPECT_FALSE(v.compared);
    EXPECT_FALSE(v.mismatch);
    EXPECT_EQ(ReadIni(kBase, QStringLiteral("DB Version ")), schema::layoutVersion());
    EXPECT_FALSE(ReadIni(kBase, QStringLiteral("Presvo.exe DateTime ")).isEmpty());
}

// A program folder without the template makes both steps fail. The last check matters most: SQLite
// creates a missing file when it opens one, and an empty Quendra.mdb left behind could be taken
// for the working database at the next start.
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
    // With Con1 closed here, a connection found open at the end could only come from the second
    // attempt.
    database::closeConnection(QStringLiteral("Con1"));

    QFile f(p.folder() + QStringLiteral("deployment.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening with WriteOnly empties the file first, so the old password is gone and this is the
    // whole new content.
    f.write("[Deployment]\nDatabasePassword=another password\n");
    f.close();
    // The application state is set up again so that the new password takes effect; without this
    // the second opening would still use the first one.
    initAppState(p.folder(), &p.clock, &p.dialogs);
    const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    EXPECT_FALSE(o.opened);
    // The list is compared as a whole: the wrong password gives exactly this one message and no
    // engine error besides it.
    EXPECT_EQ(o.errors, QStringList{database::wrongPasswordMessage()});
    EXPECT_FALSE(Con1().isOpen());

    // The template holds no verifier: it opens with any password.
    EXPECT_EQ(DataModule::create(), QString());
}

// The template is only read: nothing is written beside it in the program folder.
TEST(Startup, TemplateIsOpenedReadOnly)
{
    TestProgram p;
    p.pointDataFolders();
    ASSERT_EQ(DataModule::create(), QString());
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    DataModule::checkVersions(presvoExe());
    // The write must fail in the engine. If it went through, the system rows for new databases
    // would be lost.
    EXPECT_THROW(ExecOrThrow(QStringLiteral("delete from SYS_CODE"), ConSample()), DbError);
    // These are the names SQLite gives to its log, shared memory and rollback files, which it puts
    // next to the database.
    for (const char* beside : {"SampleQuendra.mdb-wal", "SampleQuendra.mdb-shm", "SampleQuendra.mdb-journal"})
        EXPECT_FALSE(QFileInfo::exists(p.folder() + QString::fromLatin1(beside))) << beside;
}

// Folders that cannot be made are told in one message that lists them all.
TEST(Startup, FoldersThatCannotBeMadeAreListedInOneMessage)
{
    TestProgram p;
    QFile blocker(p.folder() + QStringLiteral("blocked"));
    // No folder can be made below a plain file, whatever rights the user has, so the failure does
    // not depend on the account that runs the test.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folders would go
    blocker.close();
    const QString root = p.folder() + QStringLiteral("blocked");
    WriteIni(kBase, QStringLiteral("DataBaseLocationPath"), root + QStringLiteral("/data"));
    WriteIni(kBase, QStringLiteral("BackupLocationPath"), root + QStringLiteral("/Backup"));
    WriteIni(kBase, QStringLiteral("存放終身學習資料路徑"), root + QStringLiteral("/CSV"));
    WriteIni(kBase, QStringLiteral("ImageFileLocationPath"), root + QStringLiteral("/img"));
    // The template does not lie under the blocked path, so this step still succeeds and the
    // failure belongs to the next one.
    ASSERT_EQ(DataModule::create(), QString());
    const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    EXPECT_FALSE(o.opened);
    ASSERT_FALSE(o.errors.isEmpty());
    // The exact text also fixes the order (data, backup, CSV, images), with one path to a line and
    // no line end after the last.
    EXPECT_EQ(o.errors.first(), QStringLiteral("無法建立以下資料夾，請確認權限：\n") + root +
                                    QStringLiteral("/data\n") + root + QStringLiteral("/Backup\n") + root +
                                    QStringLiteral("/CSV\n") + root + QStringLiteral("/img"));
}

// The engine's English text picks the message. A file that is malformed or no database counts as
// damaged, a read-only database or one that cannot be opened counts as not writable, and other
// texts, such as the disk I/O error, give the general message. The words are matched inside a
// longer text, as the first case shows with its added tail.
TEST(Startup, WorkingDatabaseMessagesSayWhatToDo)
{
    struct Case {
        const char* engine;
        const char* begins;
    };
    for (const Case& c :
         {Case{"file is not a database Unable to execute statement",
               "資料庫檔案已損壞或不是資料庫：/d/Quendra.mdb"},
          Case{"database disk image is malformed", "資料庫檔案已損壞或不是資料庫：/d/Quendra.mdb"},
          Case{"attempt to write a readonly database Unable to fetch row",
               "資料庫檔案無法寫入：/d/Quendra.mdb"},
          Case{"unable to open database file Error opening database", "資料庫檔案無法寫入：/d/Quendra.mdb"},
          Case{"disk I/O error", "資料庫無法開啟：/d/Quendra.mdb"}}) {
        const QString m = database::WorkingDatabaseMessage(
            QStringLiteral("/d/Quendra.mdb"), QStringLiteral("/d/Backup"), QString::fromUtf8(c.engine));
        EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.begins))) << m.toStdString();
        // The engine's own words stay at the end, whichever message was chosen.
        EXPECT_TRUE(m.endsWith(QString::fromUtf8(c.engine))) << m.toStdString();
    }
    EXPECT_TRUE(database::WorkingDatabaseMessage(QStringLiteral("/d/Quendra.mdb"),
                                                 QStringLiteral("/d/Backup"),
                                                 QStringLiteral("file is not a database"))
                    .contains(QStringLiteral("/d/Backup")));
    // The folder is worked out from the file's path: /d/Quendra.mdb gives /d.
    EXPECT_TRUE(database::WorkingDatabaseMessage(QStringLiteral("/d/Quendra.mdb"),
                                                 QStringLiteral("/d/Backup"),
                                                 QStringLiteral("attempt to write a readonly database"))
                    .contains(QStringLiteral("請修正資料夾 /d ")));
}

// Server mode: the set-up of the server database is all or nothing, and completes a database
// that has the schema but lacks the system rows.
class ServerSetup : public ::testing::Test
{
protected:
    // Gives each test a fresh server database. The password has to be in deployment.ini before
    // initAppState is called, and the ini keys then switch the station to the server and name this
    // database. The database is left empty: the tests call openWorkingDatabase themselves.
    void SetUp() override
    {
        ASSERT_TRUE(PgServer::available()) << "run through ./test, which starts PostgreSQL";
        name_ = PgServer::createDatabase();
        QFile f(p_.folder() + QStringLiteral("deployment.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Deployment]\nDatabasePassword=" + PgServer::password().toUtf8() + "\n");
        f.close();
        initAppState(p_.folder(), &p_.clock, &p_.dialogs);
        p_.pointDataFolders();
        WriteIni(kBase, QStringLiteral("useNetDB"), QStringLiteral("True"));
        WriteIni(kBase, QStringLiteral("NetDBHost"), PgServer::host());
        WriteIni(kBase, QStringLiteral("NetDBPort"), QString::number(PgServer::port()));
        WriteIni(kBase, QStringLiteral("NetDBName"), name_);
        WriteIni(kBase, QStringLiteral("NetDBUser"), PgServer::user());
    }
    void TearDown() override
    {
        // The connections go first, as PostgreSQL refuses a plain drop of a database that still
        // has sessions.
        database::closeConnection(QStringLiteral("Con1"));
        database::closeConnection(QStringLiteral("ConSample"));
        // TearDown also runs when SetUp stopped early, and then there is no database to drop.
        if (!name_.isEmpty()) PgServer::dropDatabase(name_);
    }
    // A table name cannot be bound as a parameter, so it is put into the statement text; pass
    // fixed names only.
    int rows(const char* table)
    {
        return QueryScalar(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table))).toInt();
    }

    TestProgram p_;
    QString name_;
};

TEST_F(ServerSetup, WithoutTheTemplateNothingIsCreatedAndTheMessageSaysWhy)
{
    // Closing and removing together take away both ways to the template, the open connection and
    // the file.
    database::closeConnection(QStringLiteral("ConSample"));
    QFile::remove(appState().samplePath());
    const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    EXPECT_FALSE(o.opened);
    ASSERT_FALSE(o.errors.isEmpty());
    EXPECT_EQ(o.errors.last(), QStringLiteral("無法讀取範本資料庫，伺服器資料庫的系統資料無法建立：") +
                                   appState().samplePath());
    // The next start with the template sets up everything.
    QFile::copy(stageDir() + QStringLiteral("/SampleQuendra.mdb"), appState().samplePath());
    // The same server database is used again, so this also shows that the failed attempt left
    // nothing behind that stands in the way.
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    // Lower bounds only, so that rows added to the template do not break the test.
    EXPECT_GT(rows("SYS_CODE"), 20);
    EXPECT_GT(rows("SYS_Help"), 5);
    EXPECT_GT(rows("sys_ini"), 0);
}

// Empties the two system tables but keeps the schema and one class, then opens again. The missing
// rows must come back in the same number while the class stays, and a further opening must not add
// them a second time.
TEST_F(ServerSetup, ASchemaWithoutSystemRowsIsCompleted)
{
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    const int codes = rows("SYS_CODE");
    ExecOrThrow(QStringLiteral("delete from SYS_CODE"), Con1());
    ExecOrThrow(QStringLiteral("delete from SYS_Help"), Con1());
    SeedClass({});
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    EXPECT_EQ(rows("SYS_CODE"), codes);
    EXPECT_GT(rows("SYS_Help"), 5);
    EXPECT_EQ(rows("Courses"), 1); // the data stays
    // Counted after the completion, so that the next opening is measured against a complete
    // database.
    const int ini = rows("sys_ini");
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened); // complete: nothing is added again
    EXPECT_EQ(rows("SYS_CODE"), codes);
    EXPECT_EQ(rows("sys_ini"), ini);
}
} // namespace
