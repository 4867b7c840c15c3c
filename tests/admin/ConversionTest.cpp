// The conversion of a working database of an older layout, and conversions made to fail, each of
// which must leave the working database byte for byte as it was.
#include "admin/Conversion.h"
#include "TestSupport.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "records/AuditChain.h"
#include "records/ClassSeal.h"
#include "records/DeskExceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// Drives ConvertWorkingDatabase against real databases and checks both the converted data and what
// an error leaves behind. The fixture reshapes a SQLite test database into an older layout and
// fills it. One test converts it and reads the new tables, while another provokes three errors in
// turn and compares hashes of the database file. Those hashes count only once the write-ahead log
// has been folded into the main file, so a checkpoint comes before each read. Two tests stand
// apart from the fixture: one runs the built program to set a password, the other upgrades a
// PostgreSQL database in place.
class ConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // database that did not open.
        ASSERT_EQ(db_.error, QString());
        working_ = Con1().databaseName();
        backup_ = db_.program.folder() + QStringLiteral("backup.mdb");
        // An older layout: classes and registrants under their older names, no LOG, a Boolean NET.
        for (const char* sql :
             {"drop table LOG", "alter table Courses rename to 課程基本資料", "drop table Booking",
              "create table 報名資料 (RID INTEGER PRIMARY KEY AUTOINCREMENT, INDEX_KEY VARCHAR(25), ID "
              "VARCHAR(10),"
              " NAME VARCHAR(60))",
              "drop table PSIO",
              "create table PSIO (RID INTEGER PRIMARY KEY AUTOINCREMENT, INDEX_KEY VARCHAR(25), IDNO "
              "VARCHAR(10),"
              " IODATE VARCHAR(7), IOTIME VARCHAR(6), IOTYPE VARCHAR(1), IOWay VARCHAR(2), DOOR VARCHAR(2),"
              " NET BOOLEAN, Web VARCHAR(1), NTP VARCHAR(1), SEATS VARCHAR(20))",
              "drop table PSIO_Audit"})
            ExecOrThrow(QString::fromUtf8(sql), Con1());
        // The 11-character CourseId followed by the two-character Echelon gives the 13-character
        // INDEX_KEY of the rows below: 11300000001 and 01 make 1130000000101.
        ExecOrThrow("insert into 課程基本資料 (CourseId, Echelon, Course, Bookin) values ('11300000001', "
                    "'01', '消防講習', 1)",
                    Con1());
        ExecOrThrow("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, Hours) values"
                    " ('1130000000101', 'X101', '法規', '2024/05/01', '09:00', 3)",
                    Con1());
        for (int i = 0; i < 3; ++i)
            ExecOrThrow("insert into 報名資料 (INDEX_KEY, ID, NAME) values ('1130000000101', ?, ?)", Con1(),
                        {QStringLiteral("A10000000%1").arg(i), QStringLiteral("學員%1").arg(i)});
        // The first key is the CourseId plus the lesson number X101, 15 characters, and its date
        // 1130501 counts years from 1911, so 113 is 2024 and it meets the lesson of 2024/05/01 at
        // 09:00. The second has the same key a day later, where there is no lesson. The third
        // already ends in a time and has 20 characters.
        const struct {
            const char *key, *date;
            bool net;
        } records[] = {{"11300000001X101", "1130501", true},
                       {"11300000001X101", "1130502", false},
                       {"11300000001X10213:00", "1130501", true}};
        for (const auto& r : records)
            ExecOrThrow(
                "insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, NET) values (?, 'A100000000', ?,"
                " '090000', '0', ?)",
                Con1(), {QString::fromLatin1(r.key), QString::fromLatin1(r.date), r.net});
        // A station's own code row over a template row, and a template-only row left alone.
        ExecOrThrow(
            "update SYS_CODE set CODE_DESC = '本站名稱', RW = '1000000' where RID = (select min(RID) from"
            " SYS_CODE)",
            Con1());
        // Ordering by RID puts the row just updated first, so this remembers the type and sequence
        // of the very code whose description and RW were changed.
        templateCode_ =
            QueryScalar("select CODE_TYPE || '|' || CODE_SEQ from SYS_CODE order by RID").toString();
        ExecOrThrow("update SYS_Help set HelpText2 = '本站筆記' where RID = (select min(RID) from SYS_Help)",
                    Con1());
        QueryScalar("pragma wal_checkpoint(TRUNCATE)");
    }
    // Hashes the database file itself, not its rows, so any rewrite shows, even one that leaves
    // the data equal. Committed pages may still sit in the write-ahead log, and without the
    // checkpoint the hash would miss them. It also needs a usable connection, so calling it after
    // a failed conversion relies on that conversion having left one.
    QByteArray fingerprint()
    {
        QueryScalar("pragma wal_checkpoint(TRUNCATE)");
        QFile f(working_);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    TestDatabase db_{Engine::Sqlite};
    QString working_, backup_, templateCode_;
};

TEST_F(ConversionTest, OlderLayoutIsCarriedOver)
{
    // Collects the progress texts in order. Calls with an empty table text are dropped, and the
    // checks below compare whole entries, trailing spaces included.
    QStringList labels;
    ASSERT_EQ(ConvertWorkingDatabase(backup_,
                                     [&](const QString& table, const QString&, int, int) {
                                         if (!table.isEmpty()) labels << table;
                                     }),
              QString());
    EXPECT_TRUE(QFile::exists(backup_));
    // The new database is built under this name beside the working one, so nothing may remain
    // under it once the conversion has succeeded.
    EXPECT_FALSE(QFile::exists(QFileInfo(working_).dir().filePath(QStringLiteral("QuendraTemp.mdb"))));
    EXPECT_TRUE(labels.contains(QStringLiteral("資料表：LOG 轉換中 "))); // skipped: not in the old file
    EXPECT_TRUE(labels.contains(QStringLiteral("Booking     Process finish  ")));
    // The queries below go through the same global connection, which must be open again on the
    // converted file.
    ASSERT_TRUE(Con1().isOpen());
    EXPECT_EQ(RowTexts("select CourseId, Course, Bookin from Courses"),
              QStringList{"11300000001|消防講習|1"});
    // The three registrants were stored in 報名資料 and must all turn up under the newer table name.
    EXPECT_EQ(QueryScalar("select count(*) from Booking").toInt(), 3);
    EXPECT_EQ(RowTexts("select Subject, Hours from Course"), QStringList{"法規|3"}); // a SMALLINT column kept
    // Keys of 15 characters get the lesson's start; without the lesson they stay; 20 stay 20.
    EXPECT_EQ(RowTexts("select INDEX_KEY, NET from PSIO order by RID"),
              (QStringList{"11300000001X10109:00|Y", "11300000001X101|N", "11300000001X10213:00|Y"}));
    // New record numbers, the table of this edition present.
    EXPECT_TRUE(TableExists(QStringLiteral("PSIO_Audit")));
    // SetUp dropped LOG, so there was nothing to copy, yet the converted database must still have
    // the table.
    EXPECT_TRUE(TableExists(QStringLiteral("LOG")));
    // The station's code row over the template's, whose RW stays; the notes carried.
    const QStringList code = templateCode_.split(QLatin1Char('|'));
    EXPECT_EQ(RowTexts(QStringLiteral(
                           "select CODE_DESC, RW from SYS_CODE where CODE_TYPE = '%1' and CODE_SEQ = '%2'")
                           .arg(code[0], code[1])),
              QStringList{"本站名稱|0000000"});
    EXPECT_EQ(QueryScalar("select count(*) from SYS_Help where HelpText2 = '本站筆記'").toInt(), 1);
}

// As a station meets it: the working database of the earlier layout opened at the start, then
// converted; the records keep no shared identity.
TEST_F(ConversionTest, AnEarlierLayoutOpenedAtTheStartConvertsInFull)
{
    ExecOrThrow("update SYS_CODE set CODE_SEQ = '2024.01.1' where CODE_TYPE = 'DBVersion'", Con1());
    {
        Transaction tx(Con1()); // a venue's years of records
        for (int i = 0; i < 200000; ++i)
            ExecOrThrow("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, NET) values"
                        " ('11300000001X10213:00', ?, '1130501', '090000', '9', 1)",
                        Con1(), {QStringLiteral("B%1").arg(i)});
        tx.commit();
    }
    database::closeConnection(QStringLiteral("Con1"));
    const DataModule::OpenOutcome opened = DataModule::openWorkingDatabase();
    ASSERT_TRUE(opened.opened) << opened.errors.join('|').toStdString();
    ASSERT_EQ(ConvertWorkingDatabase(backup_), QString());
    EXPECT_EQ(QueryScalar("select count(*) from PSIO").toInt(), 200003);
    // No identity shared: none (NULL), or each its own.
    EXPECT_EQ(QueryScalar("select count(*) from PSIO where RecordUid is not null").toInt(),
              QueryScalar("select count(distinct RecordUid) from PSIO").toInt());
    EXPECT_EQ(QueryScalar("select count(*) from PSIO where RecordUid = ''").toInt(), 0);
}

// Three failures run one after another on the same database. Each takes its own fingerprint first,
// because the rows change between them, and each cause is undone before the next so that only one
// is at work at a time.
TEST_F(ConversionTest, FailuresLeaveTheWorkingDatabaseAsItWas)
{
    const QByteArray before = fingerprint();
    // The template is missing.
    const QString sample = appState().samplePath();
    // Fatal on purpose: with the template still in place the conversion could succeed and change
    // the file that the later steps compare.
    ASSERT_TRUE(QFile::rename(sample, sample + QStringLiteral(".away")));
    EXPECT_FALSE(ConvertWorkingDatabase(backup_).isEmpty());
    ASSERT_TRUE(QFile::rename(sample + QStringLiteral(".away"), sample));
    EXPECT_EQ(fingerprint(), before);

    // A carried row the new layout refuses (a name longer than its column).
    ExecOrThrow("insert into 報名資料 (INDEX_KEY, ID, NAME) values ('1130000000101', 'B1', ?)", Con1(),
                {QString(40, QChar(0x738B))});
    const QByteArray withLongName = fingerprint();
    const QString error = ConvertWorkingDatabase(backup_);
    // The message has to name the column, so that the user can find the row that was refused.
    EXPECT_TRUE(error.contains(QStringLiteral("NAME"), Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_EQ(fingerprint(), withLongName);
    EXPECT_FALSE(QFile::exists(QFileInfo(working_).dir().filePath(QStringLiteral("QuendraTemp.mdb"))));
    ExecOrThrow("delete from 報名資料 where ID = 'B1'", Con1());

    // The new file cannot be made where it belongs (its name is taken by a folder).
    const QByteArray cleaned = fingerprint();
    // The extra folder inside keeps QuendraTemp.mdb from being cleared away as a plain file or as
    // an empty folder.
    QDir().mkpath(QFileInfo(working_).dir().filePath(QStringLiteral("QuendraTemp.mdb/in-the-way")));
    EXPECT_FALSE(ConvertWorkingDatabase(backup_).isEmpty());
    EXPECT_EQ(fingerprint(), cleaned);
    // Read through SQL, this shows that the connection still works after the last failure and that
    // the older table kept its three rows.
    EXPECT_EQ(QueryScalar("select count(*) from 報名資料").toInt(), 3);
}

// A working database of this layout converted again: the records and their audit rows keep their
// numbers (a gap left by a deletion included), so each record's history, the chain and its head,
// the seal and the desk's refusals are what they were.
TEST(ConversionOfThisLayout, KeepsTheChainTheNumbersAndTheSeal)
{
    TestDatabase db{Engine::Sqlite};
    ASSERT_EQ(db.error, QString());
    const QString classNo = QStringLiteral("11300000001");
    const QString key = classNo + QStringLiteral("X10109:00");
    for (const char* time : {"090000", "091000", "092000", "093000"})
        ExecOrThrow("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, DOOR) values"
                    " (?, 'A100000000', '1130501', ?, '0', '01')",
                    Con1(), {key, QString::fromLatin1(time)});
    const QStringList rids = QueryList("select RID from PSIO order by RID");
    ASSERT_TRUE(DeleteRecordAudited(rids[1].toInt()));
    UpdateRecordAudited(rids[3].toInt(), {{QStringLiteral("IOTIME"), QStringLiteral("094000")}});
    SealClass(SealPointOf(classNo));
    ASSERT_EQ(KeepRefusal(Con1(), {QStringLiteral("2024/05/01 09:05:00"), QStringLiteral("01"), key,
                                   QStringLiteral("Z123456789"), QStringLiteral("非本講習學員")}),
              QString());
    const AuditChainCheck before = VerifyAuditChain(Con1(), classNo);
    const ClassSealRow seal = SealOf(classNo);
    const QStringList records = RowTexts("select RID, IOTIME from PSIO order by RID");

    ASSERT_EQ(ConvertWorkingDatabase(db.program.folder() + QStringLiteral("backup.mdb")), QString());
    EXPECT_EQ(RowTexts("select RID, IOTIME from PSIO order by RID"), records);
    const AuditChainCheck after = VerifyAuditChain(Con1(), classNo);
    EXPECT_TRUE(after.ok) << after.line.toStdString();
    EXPECT_EQ(after.rows, 2);
    EXPECT_EQ(after.head, before.head);
    EXPECT_EQ(RecordHistory(rids[3].toInt()).value(0).operation, QStringLiteral("修改"));
    EXPECT_EQ(DeletionsOf(classNo).value(0).recordRid, rids[1].toInt());
    const ClassSealRow kept = SealOf(classNo);
    EXPECT_EQ(kept.rid, seal.rid);
    EXPECT_EQ(kept.auditRid, seal.auditRid);
    EXPECT_EQ(kept.chainHead, before.head);
    EXPECT_EQ(QueryScalar("select count(*) from SwipeRefusal").toInt(), 1);
    // The numbers go on after the carried ones.
    const int next =
        InsertRecordAudited({{QStringLiteral("INDEX_KEY"), QStringLiteral("11300000002X10109:00")},
                             {QStringLiteral("IDNO"), QStringLiteral("A100000001")}});
    EXPECT_GT(next, rids[3].toInt());
}

TEST(AdminPassword, SetOnTheTerminalAndStoredAsAHash)
{
    QTemporaryDir home;
    const QString program = QStringLiteral(PRESVO_STAGE_DIR "/Presvo");
    QString said;
    const auto run = [&](const QByteArray& typed) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PRESVO_HOME"), home.path());
        p.setProcessEnvironment(env);
        p.start(program, {QStringLiteral("--set-admin-password")});
        p.write(typed);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        said = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    const auto stored = [&] {
        QFile f(home.filePath(QStringLiteral("Presvo.ini")));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("system pass="))) return line.mid(12).trimmed();
        return QString();
    };
    EXPECT_EQ(run("one\ntwo\n"), 1); // the two differ: nothing stored, said in Chinese
    EXPECT_EQ(said, QStringLiteral("新的系統管理密碼：\n再輸入一次：\n兩次輸入的密碼不同，未做任何變更。\n"));
    EXPECT_EQ(stored(), QString());
    EXPECT_EQ(run("geheim\ngeheim\n"), 0);
    const QString hash = stored();
    EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$"))) << hash.toStdString();
    EXPECT_TRUE(AdminPasswordMatches(QStringLiteral("geheim"), hash));
    EXPECT_FALSE(AdminPasswordMatches(QStringLiteral("other"), hash));
}

TEST(ServerConversion, BackedUpWithPgDumpAndUpgradedInPlace)
{
    TestDatabase db(Engine::Postgres);
    // Without a cluster the test is skipped, not failed, so this check comes before the one for
    // errors.
    if (db.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
    ASSERT_EQ(db.error, QString());
    ExecOrThrow(QStringLiteral("drop table PSIO_Audit"), Con1());
    ExecOrThrow(QStringLiteral("alter table PSIO drop column RecordUid"), Con1()); // an earlier layout
    ExecOrThrow(QStringLiteral("insert into PSIO (INDEX_KEY, IDNO) values ('k', 'A1')"), Con1());
    const QString backup = db.program.folder() + QStringLiteral("server.dump");
    ASSERT_EQ(ConvertWorkingDatabase(backup), QString());
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(5), QByteArray("PGDMP")); // pg_dump's custom format
    EXPECT_TRUE(TableExists(QStringLiteral("PSIO_Audit")));
    // The row inserted before the upgrade had no RecordUid column at all, and it must survive the
    // column being added.
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 1);
    // The record identity is back, one record per identity.
    const QString insert =
        QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, RecordUid) values ('k', 'A2', 'u1')");
    ExecOrThrow(insert, Con1());
    // The same statement with the same RecordUid 'u1' is refused the second time, which shows that
    // uniqueness is enforced by the database.
    EXPECT_THROW(ExecOrThrow(insert, Con1()), DbError);
}
} // namespace
