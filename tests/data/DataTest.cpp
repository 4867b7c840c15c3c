// Statement runners and the schema on both engines: the embedded file and the server.
#include "TestSupport.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Checkpoints.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/ServerCheckIn.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// A server on loopback that declines TLS (answers "N" to the client's request for it) and keeps
// what the client sends after that: a password or the login that precedes it would arrive here.
class DecliningServer
{
public:
    // The port is left at 0 so that the system picks a free one, and getsockname reads back which
    // it was. The socket listens before the constructor returns, so a client can connect at once,
    // even if the thread has not reached accept yet.
    DecliningServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        ::listen(listener_, 4);
        // Started in the constructor's body, when the mutex and the buffer exist already, although
        // they are declared after the thread.
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the listener down wakes the thread out of accept, which then fails and lets serve()
    // return; without that, join would wait for good. A client that is still connected and silent
    // would hold the thread in read instead, so the client's connection has to be closed before
    // this object goes.
    ~DecliningServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    // Everything received after the first request for TLS.
    QByteArray afterDecline() const
    {
        // The serving thread may be appending at this moment; the caller gets a copy that stays
        // valid once the lock is released.
        const std::lock_guard<std::mutex> lock(mutex_);
        return after_;
    }

private:
    // Takes clients one after another until accept fails, which is how the destructor ends it. For
    // each client it reads until the other side closes, an error comes or enough bytes have been
    // kept.
    void serve()
    {
        for (;;) {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            // Kept per connection: the first request for TLS is answered and dropped, and whatever
            // follows on that connection is recorded.
            bool declined = false;
            for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) {
                QByteArray got(buf, static_cast<int>(n));
                // The request is eight bytes, a length and then a code, so the code is compared at
                // offset 4. A client that starts without TLS does not match here, and its first
                // bytes are recorded whole.
                if (!declined && got.size() >= 8 && got.mid(4, 4) == QByteArray("\x04\xd2\x16\x2f", 4)) {
                    declined = true;
                    ::write(c, "N", 1);
                    // For a request that came alone this leaves nothing, so a client that gives up
                    // after the "N" adds no bytes to the record.
                    got = got.mid(8);
                }
                const std::lock_guard<std::mutex> lock(mutex_);
                after_ += got;
                // The bytes are stored before the connection is closed. A client waiting for an
                // answer to its login therefore sees the end of the connection after the record is
                // complete, and the test can read it without waiting.
                if (after_.size() > 8) break; // a login came: enough to know
            }
            ::close(c);
        }
    }
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Mutable because afterDecline() is const and still has to lock.
    mutable std::mutex mutex_;
    QByteArray after_;
};

// Refusals are told apart from an outage.
TEST(ServerTls, RefusalsAreToldApartFromAnOutage)
{
    EXPECT_TRUE(
        database::ServerRefusalMessage(
            QStringLiteral(
                "connection to server failed: FATAL:  password authentication failed for user \"presvo\""))
            .startsWith(QStringLiteral("資料庫伺服器拒絕本站登入")));
    // Both certificate troubles, a missing root file and a name that does not match, lead to the
    // same message, apart from that of a refused login.
    EXPECT_TRUE(
        database::ServerRefusalMessage(QStringLiteral("root certificate file \"/root/.postgresql/root.crt\""
                                                      " does not exist"))
            .startsWith(QStringLiteral("資料庫伺服器的憑證無法驗證")));
    EXPECT_TRUE(database::ServerRefusalMessage(
                    QStringLiteral("server certificate for \"db\" does not match host name"))
                    .startsWith(QStringLiteral("資料庫伺服器的憑證無法驗證")));
    // An empty answer means that this is no refusal by the server: "Connection refused" has the
    // word in it, yet nobody was there to refuse a login.
    EXPECT_EQ(
        database::ServerRefusalMessage(QStringLiteral("could not connect to server: Connection refused")),
        QString());
}

// Over TCP the password goes only through TLS with the server's certificate checked, unless the
// settings say otherwise on purpose; a local socket needs no TLS.
TEST(ServerTls, ByDefaultNoPasswordGoesToAServerThatDeclinesTls)
{
    TestProgram program;
    // An empty setting becomes verify-full for a host reached over the network, the loopback
    // address included. A host that begins with a slash is a socket's folder and keeps the empty
    // mode, and a mode that was set is used as it stands.
    const struct {
        const char *host, *set, *effective;
    } modes[] = {{"db.venue.example", "", "verify-full"},
                 {"127.0.0.1", "", "verify-full"},
                 {"/run/postgresql", "", ""},
                 {"db.venue.example", "disable", "disable"}};
    for (const auto& m : modes) {
        database::ServerSettings s;
        s.host = QString::fromLatin1(m.host);
        s.sslMode = QString::fromLatin1(m.set);
        EXPECT_EQ(database::EffectiveSslMode(s), QString::fromLatin1(m.effective)) << m.host << m.set;
    }
    for (const char* mode : {"", "disable"}) {
        // A new server for each round, so that its record starts empty and the two modes cannot be
        // mixed up.
        DecliningServer server;
        // Given by position: host, port, database, user, TLS mode and root certificate. The user's
        // name is what the record is searched for, since the first message of a login carries it
        // in plain text.
        database::ServerSettings s{QStringLiteral("127.0.0.1"), server.port(),
                                   QStringLiteral("presvo"),    QStringLiteral("presvo_station"),
                                   QString::fromLatin1(mode),   QString()};
        const QString error = database::openServer(QStringLiteral("ConDecline"), s, QStringLiteral("secret"),
                                                   QSqlDatabase(), QString());
        // Neither round can succeed, since the server does not finish a login. The rounds differ
        // in what reached it before the failure.
        EXPECT_FALSE(error.isEmpty());
        // Frees the name for the next round and makes sure that no open client keeps the server's
        // thread from ending.
        database::closeConnection(QStringLiteral("ConDecline"));
        if (*mode == 0)
            EXPECT_FALSE(server.afterDecline().contains("presvo_station")) << error.toStdString();
        else // set on purpose: the login goes in the clear (the contrast that shows the default works)
            EXPECT_TRUE(server.afterDecline().contains("presvo_station"));
    }
}

// Runs each test of the suite on the engine given as its parameter. A new fixture is made for
// every test, so the database is set up anew, and the tests count on that: one expects Courses to
// be empty, another finds exactly its own row in PSIO.
class DataTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // Asked before the error is looked at, so a machine without a cluster reports the server's
        // tests as skipped, not failed. Either way out of SetUp keeps the test's body from
        // running.
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
        // Guards against a run that bears one engine's name and works on the other: it would pass
        // and prove nothing.
        ASSERT_EQ(Con1().driverName(),
                  GetParam() == Engine::Postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"));
    }

    // Must stay above p_, which refers to a part of it: members are initialised in the order of
    // their declaration.
    TestDatabase db_{GetParam()};
    TestProgram& p_ = db_.program;
};

TEST_P(DataTest, WorkingDatabaseHasTheSystemRows)
{
    EXPECT_EQ(QueryScalar(QStringLiteral("select CODE_SEQ from SYS_CODE where CODE_TYPE = ?"),
                          {QStringLiteral("DBVersion")})
                  .toString(),
              schema::layoutVersion());
    // One query for the captions of a grid: CODE_TYPE names the grid and CODE_SEQ the column.
    const QString caption =
        QStringLiteral("select CODE_DESC from SYS_CODE where CODE_TYPE = ? and CODE_SEQ = ?");
    const QString grid = QStringLiteral("PSPN_DBGRID1");
    EXPECT_EQ(QueryScalar(caption, {grid, QStringLiteral("IDNO")}).toString(), QStringLiteral("會員編號"));
    EXPECT_EQ(QueryScalar(caption, {grid, QStringLiteral("ID")}).toString(), QStringLiteral("身分證字號"));
    EXPECT_EQ(QueryScalar(caption, {grid, QStringLiteral("CARDID")}).toString(), QStringLiteral("卡片序號"));
    // Lower bounds, here and for the help texts, so that rows added to the template do not break
    // the test.
    EXPECT_GE(QueryScalar(QStringLiteral("select count(*) from SYS_CODE where CODE_TYPE = ?"),
                          {QStringLiteral("課程科目X")})
                  .toInt(),
              20);
    EXPECT_GE(QueryScalar(QStringLiteral("select count(*) from SYS_Help")).toInt(), 10);
    // A new working database brings system rows but no courses.
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Courses")).toInt(), 0);
    for (const schema::Table& t : schema::tables())
        EXPECT_TRUE(TableExists(t.name)) << qPrintable(t.name);
}

// A commit of the working file does not copy its log back into the file: the thread beside it
// does, while records keep coming (the wait is for that to happen, not a time).
TEST_P(DataTest, TheFilesLogIsCheckpointedBesideTheCommits)
{
    if (GetParam() == Engine::Postgres) GTEST_SKIP() << "an embedded file's log";
    // Counted in pages of the log: a commit would start a checkpoint by itself only from this size
    // on, well above SQLite's usual 1000.
    EXPECT_EQ(QueryScalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(), 10000);
    // The count is compared with its value at the start, so checkpoints done earlier do not
    // matter.
    const int before = database::checkpointsDone();
    // An upper limit, so that a checkpoint thread that does nothing fails the test instead of
    // hanging it.
    QDeadlineTimer deadline(60000);
    for (int i = 0; database::checkpointsDone() == before && !deadline.hasExpired(); ++i)
        ExecOrThrow(
            QStringLiteral("insert into SYS_CODE (CODE_TYPE, CODE_SEQ, CODE_DESC) values ('T', ?, 'x')"),
            Con1(), {QString::number(i)});
    EXPECT_GT(database::checkpointsDone(), before);
}

// An embedded database of this edition's previous layout (no record identity, no audit table, an
// older version) opened by this program: backed up first, then upgraded in place with the
// template's version in one transaction, so the version check finds nothing to convert; its
// records kept. When the backup cannot be made, nothing is changed and nothing stays open. A
// server's is left for the conversion.
TEST_P(DataTest, APreviousLayoutIsBackedUpThenUpgradedInPlaceAtTheOpening)
{
    const bool server = GetParam() == Engine::Postgres;
    // A record from before the change of layout, to be found again after it.
    ExecOrThrow(QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE) values"
                               " ('11300000001X10109:00', 'A1', '1130501', '090000', '0')"),
                Con1());
    // Turns the present database into one of the older layout. The index goes first on the
    // embedded engine, because SQLite does not drop a column that an index uses; PostgreSQL drops
    // the index along with the column. Closing comes last, since the steps before it need the
    // connection, and it makes the next opening look at the file afresh.
    const auto makePrevious = [&] {
        if (!server) ExecOrThrow(QStringLiteral("drop index ux_psio_record_uid"), Con1());
        ExecOrThrow(QStringLiteral("alter table PSIO drop column RecordUid"), Con1());
        ExecOrThrow(QStringLiteral("drop table PSIO_Audit"), Con1());
        ExecOrThrow(
            QStringLiteral("update SYS_CODE set CODE_SEQ = '2026.12.1' where CODE_TYPE = 'DBVersion'"),
            Con1());
        database::closeConnection(QStringLiteral("Con1"));
    };
    const auto version = [] {
        return QueryScalar(QStringLiteral("select CODE_SEQ from SYS_CODE where CODE_TYPE = 'DBVersion'"))
            .toString();
    };
    const QString backups = p_.dataFolder() + QStringLiteral("/Backup");
    makePrevious();
    if (server) {
        // A server's layout is the conversion's (pg_dump first, then in place): left as it is.
        DataModule::OpenOutcome left = DataModule::openWorkingDatabase();
        ASSERT_TRUE(left.opened) << left.errors.join('|').toStdString();
        EXPECT_EQ(version(), QStringLiteral("2026.12.1"));
        // The older layout is still reported, so the version check can lead to the conversion.
        EXPECT_TRUE(DataModule::checkVersions(p_.folder() + QStringLiteral("Presvo")).mismatch);
        // Holds when there is no backup folder as well as when there is one without a backup in
        // it.
        EXPECT_FALSE(
            QDir(backups).exists() &&
            !QDir(backups).entryList({QStringLiteral("*_QuendraBackup.mdb")}, QDir::Files).isEmpty());
        return;
    }
    // The backup folder cannot be made (a file stands in its way): refused, left as it was.
    WriteIni(QStringLiteral("Base"), QStringLiteral("BackupLocationPath"),
             p_.folder() + QStringLiteral("in-the-way/x"));
    // A plain file where a folder is needed stops its creation for any user, even root, whom
    // folder permissions would not stop.
    QFile blocker(p_.folder() + QStringLiteral("in-the-way"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    EXPECT_FALSE(o.opened);
    EXPECT_TRUE(o.errors.join('\n').contains(QStringLiteral("資料庫結構需要更新，但備份失敗，資料庫未更動")))
        << o.errors.join('|').toStdString();
    // With the connection closed, nothing can be recorded into the older layout after the refusal.
    EXPECT_FALSE(Con1().isOpen());
    WriteIni(QStringLiteral("Base"), QStringLiteral("BackupLocationPath"), backups);

    // The same file again, with nothing reset but the backup path: the upgrade has to start from
    // what the refused attempt left.
    o = DataModule::openWorkingDatabase();
    ASSERT_TRUE(o.opened) << o.errors.join('|').toStdString();
    EXPECT_EQ(version(), schema::layoutVersion());
    EXPECT_FALSE(DataModule::checkVersions(p_.folder() + QStringLiteral("Presvo")).mismatch);
    EXPECT_TRUE(TableExists(QStringLiteral("PSIO_Audit")));
    // The columns are joined by "|", so "A1|" is the old record with an empty RecordUid: the
    // column is back, but the record was given no identity.
    EXPECT_EQ(RowTexts(QStringLiteral("select IDNO, RecordUid from PSIO")), QStringList{"A1|"});
    const QStringList made = QDir(backups).entryList({QStringLiteral("*_QuendraBackup.mdb")}, QDir::Files);
    // One upgrade makes one backup; the name is taken from the listing because its first part is
    // not fixed here.
    ASSERT_EQ(made.size(), 1);
    QFile backup(backups + QLatin1Char('/') + made[0]);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // An SQLite file begins with "SQLite format 3", so five bytes show that the backup is a
    // database and not an empty or foreign file.
    EXPECT_EQ(backup.read(5), server ? QByteArray("PGDMP") : QByteArray("SQLit"));
    if (!server) { // the copy from before the upgrade (and before the refused attempt)
        // Opened under a name of its own, so that the working connection is left alone.
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        copy.setDatabaseName(backup.fileName());
        ASSERT_TRUE(copy.open());
        // The old version in the copy proves the order: had the backup been made after the
        // upgrade, it would show the new one.
        EXPECT_EQ(
            QueryScalarOn(QStringLiteral("select CODE_SEQ from SYS_CODE where CODE_TYPE = 'DBVersion'"), copy)
                .toString(),
            QStringLiteral("2026.12.1"));
        copy.close();
        // Qt wants no handle left on a connection when it is removed; the variable is emptied
        // first, or Qt warns that the connection is still in use.
        copy = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    }
    // Opened again: nothing to change, no further backup.
    database::closeConnection(QStringLiteral("Con1"));
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);
    EXPECT_EQ(QDir(backups).entryList({QStringLiteral("*_QuendraBackup.mdb")}, QDir::Files).size(), 1);
}

// The server connection takes libpq's sslmode and sslrootcert from the settings, so a station can
// demand a verified server (verify-full); a wrong mode is told by libpq and nothing opens.
TEST_P(DataTest, ServerConnectionTakesItsTlsSettings)
{
    if (GetParam() != Engine::Postgres) GTEST_SKIP() << "server only";
    database::ServerSettings s{PgServer::host(),
                               PgServer::port(),
                               Con1().databaseName(),
                               PgServer::user(),
                               QStringLiteral("no-such-mode"),
                               QString()};
    // The mode goes through to libpq unchecked, and its complaint, which names sslmode, comes back
    // as the error text.
    const QString error = database::openServer(QStringLiteral("ConTls"), s, PgServer::password(), ConSample(),
                                               appState().samplePath());
    EXPECT_TRUE(error.contains(QStringLiteral("sslmode"))) << error.toStdString();
    // With "prefer", libpq uses TLS if the server offers it and goes on without it if not, so the
    // test suits a cluster of either kind.
    s.sslMode = QStringLiteral("prefer");
    // An empty text means that the connection was opened.
    EXPECT_EQ(database::openServer(QStringLiteral("ConTls"), s, PgServer::password(), ConSample(),
                                   appState().samplePath()),
              QString());
    database::closeConnection(QStringLiteral("ConTls"));
}

// The server's functions carry their version: a connection replaces them only when they are
// missing or of another version, so stations starting together leave them as they are.
TEST_P(DataTest, ServerFunctionsAreReplacedOnlyWhenOlder)
{
    if (GetParam() != Engine::Postgres) GTEST_SKIP() << "server only";
    // In PostgreSQL, xmin is the transaction that wrote a row. Replacing a function writes its
    // pg_proc row anew, so a changed xmin shows a replacement even when the function's text is the
    // same.
    const auto written = [] {
        return QueryScalar(QStringLiteral("select xmin::text from pg_proc where proname = 'presvo_checkin'"))
            .toString();
    };
    const QString first = written();
    // The functions are there already, without a call from this test: opening the working database
    // has made them.
    ASSERT_FALSE(first.isEmpty());
    // The version is kept as the function's comment, which obj_description reads back.
    EXPECT_TRUE(QueryScalar(QStringLiteral(
                                "select obj_description(to_regproc('presvo_catch_up_many')::oid, 'pg_proc')"))
                    .toString()
                    .startsWith(QStringLiteral("presvo functions")));
    EXPECT_TRUE(database::createServerFunctions(Con1()));
    EXPECT_EQ(written(), first); // current: not written again
    // Changing a comment does not touch the pg_proc row, so the value in first still holds for the
    // comparison below.
    ExecOrThrow(QStringLiteral("COMMENT ON FUNCTION presvo_catch_up_many(text) IS 'presvo functions 1'"),
                Con1());
    EXPECT_TRUE(database::createServerFunctions(Con1()));
    // The older mark was put on presvo_catch_up_many, yet it is the row of presvo_checkin that is
    // watched: one outdated mark has the other function written again too.
    EXPECT_NE(written(), first); // an older version is replaced
}

// A server of an older layout (a column this program reads is not there) is not recorded into:
// every screen says in Chinese who converts it, never the engine's text.
TEST_P(DataTest, AServerOfAnOlderLayoutSaysWhoConvertsIt)
{
    if (GetParam() != Engine::Postgres) GTEST_SKIP() << "server only";
    // Charge stands for a column that the program reads and an older server lacks.
    ExecOrThrow(QStringLiteral("alter table courses drop column charge"), Con1());
    try {
        QueryScalar(QStringLiteral("select charge from courses"));
        // Without this line the test would pass if the query threw nothing at all.
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.text(), ServerLayoutMessage());
    }
}

TEST_P(DataTest, ScalarDefaultsAndLists)
{
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO where IDNO = ?"), {QStringLiteral("x")})
                  .toInt(),
              0);
    // When no row is found, the column's type decides the answer: a text column gives an empty
    // string and a number column something that reads as 0. A caller can use the value without
    // first asking whether there was a row.
    const QVariant none =
        QueryScalar(QStringLiteral("select NAME from Booking where ID = ?"), {QStringLiteral("x")});
    EXPECT_EQ(none.metaType().id(), QMetaType::QString);
    EXPECT_EQ(none.toString(), QString());
    const QVariant zero =
        QueryScalar(QStringLiteral("select RID2 from PSIO where IDNO = ?"), {QStringLiteral("x")});
    EXPECT_EQ(zero.toInt(), 0);
    EXPECT_NE(zero.metaType().id(), QMetaType::QString);

    const QString insert = QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, ?, ?)");
    ExecOrThrow(insert, Con1(),
                {QStringLiteral("1130000000101"), QStringLiteral("A123456789"), QStringLiteral(" 王小明 ")});
    // A quote, a semicolon and a comment sign in a name: as a parameter they stay plain text and
    // come back unchanged below.
    ExecOrThrow(
        insert, Con1(),
        {QStringLiteral("1130000000101"), QStringLiteral("B223456789"), QStringLiteral("O'Brien; --")});
    // QueryScalar trims the blanks round the name; QueryList, in the next check, gives them back
    // as stored.
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select NAME from Booking where ID = ?"), {QStringLiteral("A123456789")})
            .toString(),
        QStringLiteral("王小明"));
    // The column is asked for as "name" though the query says NAME, so its letters' case does not
    // matter.
    EXPECT_EQ(QueryList(QStringLiteral("select ID, NAME from Booking order by ID"), QStringLiteral("name")),
              (QStringList{QStringLiteral(" 王小明 "), QStringLiteral("O'Brien; --")}));
    EXPECT_EQ(QueryList(QStringLiteral("select ID from Booking where NAME = ?"), QString(),
                        {QStringLiteral("O'Brien; --")}),
              QStringList{QStringLiteral("B223456789")});
    // A query that fails is not taken for one without rows: it throws instead of giving a default.
    EXPECT_THROW(QueryScalar(QStringLiteral("select nothing from nowhere")), DbError);
}

TEST_P(DataTest, ExecRunnersAndTheirErrors)
{
    // The two runners return false alike for a bad statement; they differ in whether the user sees
    // a dialog, which quotes the statement.
    EXPECT_FALSE(ExecSilently(QStringLiteral("update NoSuchTable set x = 1")));
    EXPECT_TRUE(p_.dialogs.shown.empty());
    EXPECT_FALSE(ExecWithMessage(QStringLiteral("delete from NoSuchTable"), Con1()));
    EXPECT_EQ(p_.dialogs.texts(), QStringList{QStringLiteral("delete from NoSuchTable執行失敗")});

    p_.dialogs.shown.clear();
    // The doubled semicolon and the blanks at the ends make empty pieces, which are passed over
    // without an error.
    ExecBatch(QStringLiteral(" insert into TimeLog (TimeStr, STATUS) values ('240105090703', 'OK');;"
                             " insert into TimeLog (TimeStr, STATUS) values ('240105091000', 'ERR') ; "),
              Con1());
    EXPECT_TRUE(p_.dialogs.shown.empty());
    EXPECT_EQ(QueryList(QStringLiteral("select STATUS from TimeLog order by TimeStr")),
              (QStringList{QStringLiteral("OK"), QStringLiteral("ERR")}));
    // ";" inside a literal does not split; a failing statement undoes the whole text.
    EXPECT_EQ(SplitStatements(QStringLiteral("select 'a;b'; select \"x;y\" from t;; select 'it''s;'")),
              (QStringList{QStringLiteral("select 'a;b'"), QStringLiteral("select \"x;y\" from t"),
                           QStringLiteral("select 'it''s;'")}));
    EXPECT_TRUE(ExecBatch(
        QStringLiteral("insert into TimeLog (TimeStr, STATUS) values ('240105091100', 'a;b')"), Con1()));
    // The first insert is valid by itself. Its 'X' is missing from the list below because the
    // second statement fails and takes it back.
    EXPECT_FALSE(
        ExecBatch(QStringLiteral("insert into TimeLog (TimeStr, STATUS) values ('240105091200', 'X');"
                                 " insert into NoSuchTable values (1)"),
                  Con1()));
    EXPECT_EQ(QueryList(QStringLiteral("select STATUS from TimeLog order by TimeStr")),
              (QStringList{QStringLiteral("OK"), QStringLiteral("ERR"), QStringLiteral("a;b")}));
    // The message quotes the statement that failed, not the whole text, and it is the sole one
    // since the dialogs were cleared.
    EXPECT_EQ(p_.dialogs.texts(), QStringList{QStringLiteral("insert into NoSuchTable values (1)執行失敗")});

    // The table is created as PSIO; asking in small letters finds it on both engines.
    EXPECT_TRUE(TableExists(QStringLiteral("psio")));
    EXPECT_FALSE(TableExists(QStringLiteral("報名資料")));
}

TEST_P(DataTest, WidthsAreEnforcedAlike)
{
    const QString insert =
        QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE) values (?, ?, ?, ?, ?)");
    // Ten characters fill the IDNO column exactly. SQLite by itself does not hold a text to its
    // declared width, so the embedded file needs a rule of its own to refuse what the server
    // refuses.
    EXPECT_NO_THROW(ExecOrThrow(insert, Con1(),
                                {QString(25, 'K'), QStringLiteral("A123456789"), QStringLiteral("1130105"),
                                 QStringLiteral("090703"), QStringLiteral("0")}));
    // One character more in IDNO, with the other values as in the accepted row.
    EXPECT_THROW(ExecOrThrow(insert, Con1(),
                             {QString(25, 'K'), QStringLiteral("A1234567890"), QStringLiteral("1130105"),
                              QStringLiteral("090703"), QStringLiteral("0")}),
                 DbError);
    // Widths count characters, not bytes.
    EXPECT_NO_THROW(ExecOrThrow(QStringLiteral("insert into Booking (NAME) values (?)"), Con1(),
                                {QString(30, QChar(0x738B))}));
    // The character takes three bytes in UTF-8: thirty of them, 90 bytes, were accepted above, and
    // the thirty-first is one too many.
    EXPECT_THROW(ExecOrThrow(QStringLiteral("insert into Booking (NAME) values (?)"), Con1(),
                             {QString(31, QChar(0x738B))}),
                 DbError);
    // The refused row left nothing behind.
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 1);
}

TEST_P(DataTest, OrdinalOrderCaseFreeLikeAndBooleans)
{
    const QString insert =
        QStringLiteral("insert into Courses (CourseId, Echelon, Course, Bookin) values (?, ?, ?, ?)");
    ExecOrThrow(insert, Con1(), {QStringLiteral("abc"), QStringLiteral("01"), QStringLiteral("甲"), true});
    ExecOrThrow(insert, Con1(), {QStringLiteral("ABC"), QStringLiteral("01"), QStringLiteral("乙"), false});
    ExecOrThrow(insert, Con1(), {QStringLiteral("b"), QStringLiteral("01"), QStringLiteral("丙"), true});
    // Ordered by character code, capitals before small letters. A server sorting by a language's
    // rules could put "abc" first, and lists would then differ between the engines.
    EXPECT_EQ(QueryList(QStringLiteral("select CourseId from Courses order by CourseId")),
              (QStringList{QStringLiteral("ABC"), QStringLiteral("abc"), QStringLiteral("b")}));
    // Becomes a search for "ab%" that has to find both "abc" and "ABC". The dialect is taken from
    // the connection, because PostgreSQL needs ILIKE for this where SQLite's LIKE will do.
    const SqlText like = ConditionText(QStringLiteral("CourseId"), QStringLiteral("ab"),
                                       QStringLiteral("string"), SqlDialect::of(Con1()));
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select count(*) from Courses where ") + like.text, like.params).toInt(),
        2);
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Courses where Bookin = ?"), {true}).toInt(),
              2);
    // The typed word "False" is bound as a boolean, so the same condition works on either engine's
    // way of storing one.
    const SqlText b = ConditionText(QStringLiteral("Bookin"), QStringLiteral("False"),
                                    QStringLiteral("Boolean"), SqlDialect::of(Con1()));
    EXPECT_EQ(QueryScalar(QStringLiteral("select Course from Courses where ") + b.text, b.params).toString(),
              QStringLiteral("乙"));
}

TEST_P(DataTest, NextNumbers)
{
    // With no number to go on from, counting starts at 1. The width of 10 includes the prefix,
    // which leaves seven digits.
    EXPECT_EQ(NextNumber(QStringLiteral("PSPN"), QStringLiteral("VID"), QStringLiteral("ID"), 10),
              QStringLiteral("VID0000001"));
    const QString insert = QStringLiteral("insert into Booking (INDEX_KEY, ID) values (?, ?)");
    ExecOrThrow(insert, Con1(), {QStringLiteral("1130000000101"), QStringLiteral("VID0000041")});
    ExecOrThrow(insert, Con1(), {QStringLiteral("1130000000101"), QStringLiteral("VID0000007")});
    ExecOrThrow(insert, Con1(), {QStringLiteral("1130000000201"), QStringLiteral("VID0000099")});
    ExecOrThrow(insert, Con1(), {QStringLiteral("1130000000101"), QStringLiteral("A123456789")});
    // The highest number with the prefix counts, not the latest or the first gap: of 41, 7 and 99
    // it is 99, so 100 follows. "A123456789" lacks the prefix and is left out.
    EXPECT_EQ(NextNumber(QStringLiteral("Booking"), QStringLiteral("VID"), QStringLiteral("ID"), 10),
              QStringLiteral("VID0000100"));
    // The condition narrows the search to one class: 99 belongs to another INDEX_KEY, so 41 is the
    // highest here and 42 comes next.
    EXPECT_EQ(NextNumberWhere(QStringLiteral("Booking"),
                              {QStringLiteral("INDEX_KEY = ?"), {QStringLiteral("1130000000101")}},
                              QStringLiteral("VID"), QStringLiteral("ID"), 10),
              QStringLiteral("VID0000042"));
    // Without a prefix: among the numbers that begin with a digit; width 11 of a class number.
    ExecOrThrow(QStringLiteral("insert into Courses (CourseId, Echelon) values (?, ?)"), Con1(),
                {QStringLiteral("11300000009"), QStringLiteral("01")});
    // As text, "X1" sorts after the class number, so it would be taken for the highest if letters
    // were not left out.
    ExecOrThrow(QStringLiteral("insert into Courses (CourseId, Echelon) values (?, ?)"), Con1(),
                {QStringLiteral("X1"), QStringLiteral("01")});
    // 11300000009 and one more carries into the next digit, with the width still at 11.
    EXPECT_EQ(NextNumber(QStringLiteral("Courses"), QString(), QStringLiteral("CourseId"), 11),
              QStringLiteral("11300000010"));
}

TEST_P(DataTest, SysIniValueFromTheTemplate)
{
    EXPECT_EQ(SysIniValue(QStringLiteral("Base"), QStringLiteral("遲到早退分鐘認定X"), QString(),
                          QStringLiteral("15")),
              QStringLiteral("15"));
    // The default passed in differs from the stored value on purpose: 30 can have come only from
    // the database.
    EXPECT_EQ(SysIniValue(QStringLiteral("Base"), QStringLiteral("課間休息分鐘限制"), QString(),
                          QStringLiteral("60")),
              QStringLiteral("30"));
    // For a name without a stored value the caller's own default comes back.
    EXPECT_EQ(SysIniValue(QStringLiteral("Base"), QStringLiteral("不存在"), QString(), QStringLiteral("7")),
              QStringLiteral("7"));
}

TEST_P(DataTest, BuildWhereRunsOnTheEngine)
{
    const QString insert = QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, "
                                          "RID2) values (?, ?, ?, ?, ?, ?, ?)");
    // Two records of the same class that differ in person, time and type; the second person alone
    // has a Booking row, so the filter on the name has something to tell them apart by.
    ExecOrThrow(insert, Con1(),
                {QStringLiteral("11300000001X10109:30"), QStringLiteral("A123456789"),
                 QStringLiteral("1130105"), QStringLiteral("090703"), QStringLiteral("0"),
                 QStringLiteral("KB"), 5});
    ExecOrThrow(insert, Con1(),
                {QStringLiteral("11300000001X10109:30"), QStringLiteral("B223456789"),
                 QStringLiteral("1130105"), QStringLiteral("091500"), QStringLiteral("9"),
                 QStringLiteral("SC"), 12});
    ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, ?, ?)"), Con1(),
                {QStringLiteral("1130000000101"), QStringLiteral("B223456789"), QStringLiteral("陳大文")});
    // The time filter works only if the column is compared as a number: 91500 is at least 10,
    // whereas as text "091500" sorts before "10" and the expected row would be lost.
    const SqlText w = BuildWhereFromFilters({{QStringLiteral("11300000001"), QStringLiteral("INDEX_KEY")},
                                             {QStringLiteral("9:點名"), QStringLiteral("IOTYPE"), true},
                                             {QStringLiteral(">=10"), QStringLiteral("iotime")},
                                             {QStringLiteral("陳"), QStringLiteral("Booking->NAME")}},
                                            QStringLiteral("select IDNO from PSIO"),
                                            QStringLiteral("select ID from Booking"), QStringLiteral("IDNO"),
                                            SqlDialect::of(Con1()));
    // The first record falls out by its type, "0", and also by the missing Booking row. The text
    // and its parameters are run together here, so a wrong order of parameters would show as a
    // wrong result.
    EXPECT_EQ(QueryList(w.text, QString(), w.params), QStringList{QStringLiteral("B223456789")});
}

// Tests written with TEST_P do not run until they are given their parameters; this line does that
// for the suite.
PRESVO_BOTH_ENGINES(DataTest);
} // namespace
