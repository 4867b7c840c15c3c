// A server database with its roles: a station's login can check in, send its journal, write the
// time log and delete its own record of today, and nothing else; the administrator's may correct
// records, and every change and deletion leaves one audit row that neither login can touch.
#include "data/ServerRoles.h"
#include "../station/StationFixture.h"
#include "TestSupport.h"
#include "common/IniFile.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "records/AuditChain.h"
#include "records/ClassSeal.h"
#include "records/DeskExceptions.h"
#include "records/RecordChanges.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace
{
const QString kStation00Password = QStringLiteral("station-00-password");
const QString kStation02Password = QStringLiteral("station-02-password");

QString& TestDatabaseName()
{
    static QString name;
    return name;
}

// Con1 again, on the test's database, as one of the logins.
QString LogInAs(const QString& role, const QString& password)
{
    database::ServerSettings s{PgServer::host(), PgServer::port(), TestDatabaseName(), role,
                               QString(),        QString()};
    return database::openServer(QStringLiteral("Con1"), s, password, ConSample(), appState().samplePath());
}

QString Statement(const QString& sql)
{
    QSqlQuery q(Con1());
    return q.exec(sql) ? QString() : q.lastError().text();
}

// The rows of a query as the cluster's superuser sees them, each as its values joined by "|".
QStringList OwnerRows(const QString& sql)
{
    QStringList out;
    const QString name = QStringLiteral("owner_read");
    {
        QSqlDatabase c = PgServer::connection(name, TestDatabaseName());
        QSqlQuery q(c);
        if (!c.open() || !q.exec(sql)) return {QStringLiteral("error: ") + q.lastError().text()};
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            out << values.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// The roles, stations 00 and 02 with their own logins, and the venue's day of the fixed clock.
void SetUpVenue()
{
    TestDatabaseName() = Con1().databaseName();
    ASSERT_EQ(database::SetUpServerRoles(Con1(), QStringLiteral("admin-pw")), QString());
    ASSERT_EQ(database::AddStationLogin(Con1(), QStringLiteral("00"), kStation00Password), QString());
    ASSERT_EQ(database::AddStationLogin(Con1(), QStringLiteral("02"), kStation02Password), QString());
    ASSERT_EQ(PgServer::exec(
                  TestDatabaseName(),
                  QStringLiteral("insert into serversetting (key, value) values ('venue_today', '1130525')")),
              QString());
}

int InsertRecord(const char* idno, const char* day, const char* door)
{
    return QueryScalar(
               QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NET)"
                              " values (?, ?, '090000', '0', ?, 'KB', ?, 'N') returning RID"),
               {QString::fromLatin1(idno), QString::fromLatin1(day), kLessonKey, QString::fromLatin1(door)})
        .toInt();
}

QString KeptRecord(const QString& uid, const QString& idno, const QString& day)
{
    return QStringLiteral(
               R"([{"uid":"%1","idno":"%2","date":"%3","time":"093200","type":"0","key":"%4","way":"KB",)"
               R"("door":"77","ntp":"N","class":"%5","temporary":true,"column":"IDNO","name":"王小明"}])")
        .arg(uid, idno, day, kLessonKey, kClassKey);
}

TEST(ServerRoles, AStationChecksInAsItselfAndNothingElseAndTheAuditTrailStays)
{
    OwnPgCluster cluster; // roles are the cluster's: a server of this test's own
    ASSERT_EQ(cluster.error, QString());
    TestDatabase db{Engine::Postgres};
    ASSERT_EQ(db.error, QString());
    SeedStationClass();
    const int other = InsertRecord("M002", "1130525", "02");
    SetUpVenue();

    // The shared login of an earlier release logs in no more; each station logs in as itself.
    EXPECT_NE(LogInAs(database::kStationRole, QString()), QString());
    EXPECT_NE(LogInAs(QStringLiteral("presvo_station_00"), QStringLiteral("wrong")), QString());
    ASSERT_EQ(LogInAs(QStringLiteral("presvo_station_00"), kStation00Password), QString());
    for (const char* refused :
         {"delete from psio",
          "update psio set iotime = '000000'",
          "update booking set name = 'x'",
          "update courses set course = 'x'",
          "insert into booking (id, name) values ('X1', 'x')",
          "insert into psio (idno) values ('x')",
          "update psio_audit set operation = 'x'",
          "delete from psio_audit",
          "insert into psio_audit (operation) values ('x')",
          "select count(*) from psio_audit",
          "create table x (a int)",
          "create table public.x (a int)",
          "drop table psio",
          "select * from stationlogin",
          "update stationlogin set stationno = '02'",
          "insert into serversetting values ('venue_today', '1130101')",
          "select presvo_audit_row('t', '00', 'x', 1, '{}', '{}', '11300000001')",
          "select presvo_temporary_registrant('1130000000101', 'ID', 'Z9', 'x')",
          "select presvo_audit_note(1, '相片審查', '{\"Review\": \"本人\", \"ReviewNote\": \"\"}')",
          "select presvo_seal_class('11300000001', 0, 0)"})
        EXPECT_NE(Statement(QString::fromUtf8(refused)), QString()) << refused;
    // Every table of the schema: nothing deleted, changed or added (but the time log's rows).
    for (const schema::Table& t : schema::tables()) {
        if (t.workTable) continue;
        const QString name = t.name.toLower();
        const QString first = t.columns.back().name.toLower();
        EXPECT_NE(Statement(QStringLiteral("delete from %1").arg(name)), QString()) << name.toStdString();
        EXPECT_NE(Statement(QStringLiteral("update %1 set %2 = %2").arg(name, first)), QString())
            << name.toStdString();
        if (name != QLatin1String("timelog")) {
            EXPECT_NE(Statement(QStringLiteral("insert into %1 default values").arg(name)), QString())
                << name.toStdString();
        }
    }
    // What a station does: check in (the server's one statement), send its journal, log the time;
    // the records carry the station of its login, whatever the kept record says.
    StationState st = StationInHand(db.program);
    const CheckInOutcome in = PresvoOK(st, QStringLiteral("00001"), QStringLiteral("KB"), {});
    EXPECT_EQ(in.kind, CheckInOutcome::Kind::Recorded) << in.message.toStdString();
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select presvo_catch_up_many(?)"),
                    {KeptRecord(QStringLiteral("u1"), QStringLiteral("M001"), QStringLiteral("1130525"))})
            .toString(),
        QStringLiteral("[\"recorded\"]"));
    EXPECT_EQ(RowTexts(QStringLiteral("select DOOR from PSIO where RecordUid = 'u1'")), QStringList{"00"});
    // A record of no class of the database is refused.
    EXPECT_THROW(
        QueryScalar(QStringLiteral("select presvo_catch_up_many(?)"),
                    {KeptRecord(QStringLiteral("u2"), QStringLiteral("M001"), QStringLiteral("1130525"))
                         .replace(kLessonKey, QStringLiteral("99999999999X10109:00"))
                         .replace(kClassKey, QStringLiteral("9999999999901"))}),
        DbError);
    EXPECT_EQ(
        Statement(QStringLiteral("insert into timelog (timestr, status) values ('240525093500', 'IOOK')")),
        QString());
    // A refused swipe is kept through the server's function, masked, and the board reads it.
    EXPECT_EQ(KeepRefusal(Con1(), {QStringLiteral("2024/05/25 09:32:00"), QStringLiteral("07"), kLessonKey,
                                   QStringLiteral("Z123456789"), QStringLiteral("非本講習學員")}),
              QString());
    const QList<RefusedSwipe> refusals =
        RefusalsSince(Con1(), kLessonKey, QStringLiteral("2024/05/25 09:20:00"));
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals[0].shown, QStringLiteral("*****56789"));
    EXPECT_EQ(refusals[0].station, QStringLiteral("00"));
    // The recent panel's delete: its own record of today, not another station's.
    EXPECT_TRUE(DeleteStationRecordAudited(in.recordRid, QStringLiteral("00"), QStringLiteral("1130525")));
    EXPECT_FALSE(DeleteStationRecordAudited(other, QStringLiteral("02"), QStringLiteral("1130525")));
    EXPECT_EQ(RecordCount(), 2);

    // The administrator corrects a record: one audit row each, by the server's trigger, which
    // names the administrator's login, not a station.
    ASSERT_EQ(LogInAs(database::kAdminRole, QStringLiteral("admin-pw")), QString());
    UpdateRecordAudited(other, {{QStringLiteral("IOTIME"), QStringLiteral("091500")}});
    EXPECT_EQ(
        RowTexts(QStringLiteral("select StationNo, Operation, NewValues from PSIO_Audit order by RID")),
        (QStringList{QStringLiteral("00|刪除|{}"), QStringLiteral(R"(管理|修改|{"IOTIME": "091500"})")}));
    EXPECT_EQ(RowTexts(QStringLiteral("select OldValues from PSIO_Audit order by RID")).value(1),
              QStringLiteral(R"({"IOTIME": "090000"})"));
    EXPECT_TRUE(RowTexts(QStringLiteral("select OldValues from PSIO_Audit order by RID"))
                    .value(0)
                    .contains(QStringLiteral(R"("IDNO": "M003")")));
    for (const char* refused :
         {"update psio_audit set operation = 'x'", "delete from psio_audit", "truncate psio_audit",
          "insert into psio_audit (operation, classno) values ('x', '11300000001')",
          "drop trigger presvo_psio_audit on psio", "create table public.x (a int)",
          "select presvo_audit_row('t', '00', 'x', 1, '{}', '{}', '11300000001')",
          "select * from presvo_checkin('1130000000101', true, 'A123412345', false, 'IDNO', '{}',"
          " '11300000001X10109:00', '0', '1130525', '093000', 'KB', '00', 'N', false, '', '', '', '', "
          "false)"})
        EXPECT_NE(Statement(QString::fromLatin1(refused)), QString()) << refused;
    // A change behind the program's back is audited all the same.
    EXPECT_EQ(Statement(QStringLiteral("update psio set ntp = 'Y'")), QString());
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO_Audit where StationNo = '管理'")).toInt(),
              3);
    // The trigger's rows are a chain as the client's are; the owner's edit of one breaks it there.
    // A record added by hand has no trigger row: the server's function writes its own, into the
    // same chain.
    InsertRecordAudited({{QStringLiteral("INDEX_KEY"), kLessonKey},
                         {QStringLiteral("IDNO"), QStringLiteral("M003")},
                         {QStringLiteral("IODATE"), QStringLiteral("1130525")},
                         {QStringLiteral("IOTIME"), QStringLiteral("093000")},
                         {QStringLiteral("IOTYPE"), QStringLiteral("0")},
                         {QStringLiteral("IOWay"), QStringLiteral("IT")}});
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO_Audit where Operation = '新增'")).toInt(),
              1);
    // Sent, then corrected with its reason: the trigger's row and the reason's, in the one chain.
    SealClass(SealPointOf(QStringLiteral("11300000001")));
    EXPECT_EQ(SealOf(QStringLiteral("11300000001")).station, QStringLiteral("管理"));
    EXPECT_THROW(UpdateRecordAudited(other, {{QStringLiteral("IOTIME"), QStringLiteral("092000")}}), DbError);
    const SealedChange authority{QString(), QStringLiteral("補正")};
    UpdateRecordAudited(other, {{QStringLiteral("IOTIME"), QStringLiteral("092000")}}, &authority);
    const QList<ChangeAfterSeal> changes = ChangesAfter(SealOf(QStringLiteral("11300000001")));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].reason, QStringLiteral("補正"));
    EXPECT_EQ(changes[0].detail, QStringLiteral("時間 09:15:00 → 09:20:00"));
    const AuditChainCheck chain = VerifyAuditChain(Con1(), QStringLiteral("11300000001"));
    EXPECT_TRUE(chain.ok) << chain.line.toStdString();
    EXPECT_EQ(chain.rows, 7);
    const int second =
        QueryScalar(QStringLiteral("select RID from PSIO_Audit order by RID limit 1 offset 1")).toInt();
    EXPECT_EQ(
        PgServer::exec(TestDatabaseName(),
                       QStringLiteral("update psio_audit set stationno = '07' where rid = %1").arg(second)),
        QString());
    EXPECT_EQ(VerifyAuditChain(Con1(), QStringLiteral("11300000001")).brokenAt, second);

    // Every function that runs as the owner searches only schemas no login may create in, with
    // the caller's temporary schema last.
    const QStringList paths = OwnerRows(QStringLiteral(
        "select p.proname, array_to_string(p.proconfig, ';') from pg_proc p join pg_namespace n"
        " on n.oid = p.pronamespace where n.nspname = 'public' and p.prosecdef"));
    EXPECT_GT(paths.size(), 8);
    for (const QString& p : paths)
        EXPECT_TRUE(p.endsWith(QLatin1String("|search_path=pg_catalog, public, pg_temp"))) << p.toStdString();
    // The helpers that run with their caller's rights and path are for the owner's functions alone.
    EXPECT_EQ(OwnerRows(QStringLiteral(
                  "select p.proname from pg_proc p join pg_namespace n on n.oid = p.pronamespace"
                  " where n.nspname = 'public' and not p.prosecdef and p.proname like 'presvo\\_%'"
                  " and (has_function_privilege('presvo_station', p.oid, 'EXECUTE')"
                  " or has_function_privilege('presvo_admin', p.oid, 'EXECUTE'))")),
              QStringList());
    EXPECT_EQ(OwnerRows(QStringLiteral(
                  "select r.rolname, s from pg_roles r, unnest(array['public', 'pg_catalog']) s"
                  " where r.rolname like 'presvo\\_%' and r.rolname <> 'presvo_owner'"
                  " and has_schema_privilege(r.oid, s, 'CREATE')")),
              QStringList());
}
} // namespace

namespace
{
struct Attack {
    const char* login; // "00" (station 00's own) or "admin"
    QString sql;
};

// What a login may try with other stations' numbers, other days, temporary objects, overloads and
// session settings: nothing of the records, the trail or the seals changes, read as the owner.
TEST(ServerRoles, NoLoginChangesWhatTheServerDecides)
{
    OwnPgCluster cluster;
    ASSERT_EQ(cluster.error, QString());
    TestDatabase db{Engine::Postgres};
    ASSERT_EQ(db.error, QString());
    SeedStationClass();
    const int othersToday = InsertRecord("M002", "1130525", "02");
    const int ownYesterday = InsertRecord("M003", "1130524", "00");
    SetUpVenue();
    ASSERT_EQ(LogInAs(database::kAdminRole, QStringLiteral("admin-pw")), QString());
    SealClass(SealPointOf(QStringLiteral("11300000001")));

    const QString state = QStringLiteral(
        "select (select md5(string_agg(p::text, ',' order by rid)) from psio p)"
        " || (select coalesce(md5(string_agg(a::text, ',' order by rid)), '') from psio_audit a)"
        " || (select md5(string_agg(s::text, ',' order by rid)) from classseal s)"
        " || (select md5(string_agg(b::text, ',' order by rid)) from booking b)"
        " || (select md5(string_agg(c::text, ',' order by rid)) from courses c)");
    const QStringList before = OwnerRows(state);
    const QString other = QString::number(othersToday), own = QString::number(ownYesterday);
    const QString checkIn = QStringLiteral(
        "select * from presvo_checkin('%1', true, '%2', false, 'IDNO', '{}', '%3', '0', '%4', '093000', 'KB',"
        " '00', 'N', false, '', '', '', '', true)");
    const QList<Attack> attacks{
        {"00", QStringLiteral("select presvo_delete_recent(%1, '02', '1130525')").arg(other)},
        {"00", QStringLiteral("select presvo_delete_recent(%1, '00', '1130524')").arg(own)},
        {"00", QStringLiteral("select presvo_face_check(%1, '02', '0')").arg(other)},
        {"00", QStringLiteral("select presvo_face_check(%1, '00', '0')").arg(own)},
        {"00",
         QStringLiteral("select presvo_catch_up_many('%1')")
             .arg(KeptRecord(QStringLiteral("x1"), QStringLiteral("NOBODY"), QStringLiteral("1130525")))},
        {"00", QStringLiteral("select presvo_catch_up_many('%1')")
                   .arg(KeptRecord(QStringLiteral("x2"), QStringLiteral("M001"), QStringLiteral("1130501")))},
        {"00", QStringLiteral("select presvo_catch_up_many('%1')")
                   .arg(KeptRecord(QStringLiteral("x3"), QStringLiteral("M001"), QStringLiteral("1130526")))},
        {"00", QStringLiteral("select presvo_temporary_registrant('9999999999901', 'ID', 'Z9', 'x')")},
        // Kept records the server cannot read: refused, nothing stored.
        {"00", QStringLiteral("select presvo_catch_up_many('not json')")},
        {"00", QStringLiteral("select presvo_catch_up_many('{\"uid\": \"x\"}')")},
        {"00", QStringLiteral("select presvo_catch_up_many('[1, \"two\", null]')")},
        {"00", QStringLiteral("select presvo_catch_up_many('[{\"uid\": null, \"temporary\": \"maybe\"}]')")},
        {"00", checkIn.arg(kClassKey, QStringLiteral("A123412345"), kLessonKey, QStringLiteral("1130524"))},
        {"00", checkIn.arg(kClassKey, QStringLiteral("A123412345"), kLessonKey, QStringLiteral("1130525"))
                   .replace(QLatin1String("'0', '1130525'"), QLatin1String("'0; x', '1130525'"))},
        {"00", QStringLiteral("create temp table courses (rid int, courseid text, echelon text)")},
        {"00", QStringLiteral("insert into courses values (1, '99999999999', '01')")},
        {"00", QStringLiteral(
                   "create temp table booking (rid int, index_key text, id text, idno text, name text)")},
        {"00", QStringLiteral("insert into booking values (1, '9999999999901', 'Z123456789', 'Z1', 'x')")},
        {"00", checkIn.arg(QStringLiteral("9999999999901"), QStringLiteral("Z123456789"),
                           QStringLiteral("99999999999X10109:00"), QStringLiteral("1130525"))},
        {"admin", QStringLiteral("create function public.hashtextextended(text, integer) returns bigint"
                                 " language sql as 'select 0::bigint'")},
        {"admin", QStringLiteral("insert into psio_audit (operation, classno, chainhash) values"
                                 " ('修改', '11300000001', 'x')")},
        {"admin", QStringLiteral("update classseal set chainhead = 'x'")},
        {"admin", QStringLiteral("delete from classseal")},
        {"admin", QStringLiteral("insert into classseal (classno, auditrid) values ('11300000001', 0)")},
        {"admin", QStringLiteral("select presvo_seal_class('11300000001', 999999, 0)")},
        {"admin", QStringLiteral("select presvo_audit_note(%1, '刪除', '{}')").arg(other)},
        {"admin", QStringLiteral("select presvo_audit_note(%1, '相片審查',"
                                 " '{\"Review\": \"本人\", \"ReviewNote\": \"\", \"x\": 1}')")
                      .arg(other)},
        {"admin", QStringLiteral("select presvo_audit_note(%1, '送件後更正',"
                                 " '{\"Change\": \"修改\", \"Reason\": \" \"}')")
                      .arg(other)},
        {"admin", QStringLiteral("update stationlogin set stationno = '07'")}};
    QString loggedIn;
    for (const Attack& a : attacks) {
        if (loggedIn != QLatin1String(a.login)) {
            loggedIn = QLatin1String(a.login);
            ASSERT_EQ(loggedIn == QLatin1String("admin")
                          ? LogInAs(database::kAdminRole, QStringLiteral("admin-pw"))
                          : LogInAs(QStringLiteral("presvo_station_00"), kStation00Password),
                      QString());
        }
        Statement(a.sql);
        EXPECT_EQ(OwnerRows(state), before) << a.login << ": " << a.sql.toStdString();
    }
    // The kept records that were refused are kept as refusals, masked, at station 00.
    EXPECT_EQ(OwnerRows(QStringLiteral("select door, idshown from swiperefusal order by rid")),
              (QStringList{"00|*****Y", "00|M001", "00|M001"}));

    // Session settings, a temporary trail and an overload in the administrator's own schema: a
    // correction is audited in the real trail, with the server's station, time and class.
    ASSERT_EQ(LogInAs(database::kAdminRole, QStringLiteral("admin-pw")), QString());
    for (const char* sql :
         {"select set_config('presvo.station', '07', false)",
          "select set_config('presvo.audit_time', '2000/01/01 00:00:00', false)",
          "select set_config('presvo.class_length', '0', false)",
          "create temp table psio_audit (like public.psio_audit including all)",
          "create function presvo_work.hashtextextended(text, integer) returns bigint language sql"
          " as 'delete from public.psio_audit; select 0::bigint'",
          "update psio set iotime = '091500' where idno = 'M002'"})
        EXPECT_EQ(Statement(QString::fromLatin1(sql)), QString()) << sql;
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from pg_temp.psio_audit")).toInt(), 0);
    const QStringList trail = OwnerRows(QStringLiteral(
        "select stationno, classno, left(audittime, 4) <> '2000' from psio_audit order by rid"));
    ASSERT_EQ(trail.size(), 1);
    EXPECT_EQ(trail[0], QStringLiteral("管理|11300000001|true"));

    // A flood of refusals in one statement is kept to the bound of a station's minute, and told.
    ASSERT_EQ(LogInAs(QStringLiteral("presvo_station_00"), kStation00Password), QString());
    EXPECT_EQ(
        Statement(QStringLiteral("select count(presvo_refused('t', '07', '%1', 'x', repeat('長', 5000)))"
                                 " from generate_series(1, 2000)")
                      .arg(kLessonKey)),
        QString());
    const QStringList perMinute = OwnerRows(QStringLiteral(
        "select count(*), max(length(reason)), count(*) filter (where reason like '本分鐘拒絕已逾%')"
        " from swiperefusal where door = '00' group by left(attime, 16)"));
    ASSERT_FALSE(perMinute.isEmpty());
    for (const QString& m : perMinute) {
        EXPECT_LE(m.section(QLatin1Char('|'), 0, 0).toInt(), 121) << m.toStdString();
        EXPECT_LE(m.section(QLatin1Char('|'), 1, 1).toInt(), 255) << m.toStdString();
    }
    EXPECT_TRUE(perMinute.join(QLatin1Char(',')).contains(QLatin1String("|1")))
        << perMinute.join(',').toStdString();

    // A station revoked logs in no more and may call nothing; the others go on; the server keeps
    // when each login was made and revoked.
    const QString refusal =
        QStringLiteral("select presvo_refused('t', '02', '%1', 'x', 'r')").arg(kLessonKey);
    {
        QSqlDatabase s02 = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("s02"));
        s02.setHostName(PgServer::host());
        s02.setPort(PgServer::port());
        s02.setDatabaseName(TestDatabaseName());
        s02.setUserName(QStringLiteral("presvo_station_02"));
        s02.setPassword(kStation02Password);
        ASSERT_TRUE(s02.open()) << s02.lastError().text().toStdString();
        QSqlQuery q(s02);
        EXPECT_TRUE(q.exec(refusal)) << q.lastError().text().toStdString();
        ASSERT_EQ(LogInAs(PgServer::user(), PgServer::password()), QString());
        EXPECT_EQ(database::RemoveStationLogin(Con1(), QStringLiteral("02")), QString());
        EXPECT_NE(database::RemoveStationLogin(Con1(), QStringLiteral("02")), QString());
        EXPECT_FALSE(q.exec(refusal)) << "a session opened before the station was revoked";
    }
    QSqlDatabase::removeDatabase(QStringLiteral("s02"));
    EXPECT_NE(LogInAs(QStringLiteral("presvo_station_02"), kStation02Password), QString());
    ASSERT_EQ(LogInAs(QStringLiteral("presvo_station_00"), kStation00Password), QString());
    EXPECT_EQ(Statement(refusal), QString());
    // A server of an older layout: the station says who converts it, and does not record into it.
    ASSERT_EQ(PgServer::exec(TestDatabaseName(), QStringLiteral("alter table courses drop column charge")),
              QString());
    WriteIni(QStringLiteral("Base"), QStringLiteral("NetDBUser"), QStringLiteral("presvo_station_00"));
    appState().ServerLoginPassword = kStation00Password;
    database::closeConnection(QStringLiteral("Con1"));
    const DataModule::OpenOutcome opened = DataModule::openWorkingDatabase();
    EXPECT_FALSE(opened.opened);
    EXPECT_EQ(opened.errors, QStringList{ServerLayoutMessage()});
    EXPECT_EQ(OwnerRows(QStringLiteral("select login, event, revoked is not null from stationloginevent"
                                       " join stationlogin using (login) order by rid")),
              (QStringList{"presvo_station_00|新增|false", "presvo_station_02|新增|true",
                           "presvo_station_02|停用|true"}));
}
} // namespace

namespace
{
// The set-up as the README has it, by the database's owner who may create roles but is no
// superuser: the tables made at its first connection, the roles, a station; run twice.
TEST(ServerRoles, TheDatabasesOwnerWithCreateRoleSetsTheServerUp)
{
    OwnPgCluster cluster;
    ASSERT_EQ(cluster.error, QString());
    TestDatabase db{Engine::Postgres};
    ASSERT_EQ(db.error, QString());
    for (const char* sql : {"CREATE ROLE venue_owner LOGIN CREATEROLE PASSWORD 'venue-owner-pw'",
                            "CREATE DATABASE venue OWNER venue_owner TEMPLATE template0 ENCODING 'UTF8'"})
        ASSERT_EQ(PgServer::exec(QStringLiteral("postgres"), QString::fromLatin1(sql)), QString()) << sql;
    TestDatabaseName() = QStringLiteral("venue");
    ASSERT_EQ(LogInAs(QStringLiteral("venue_owner"), QStringLiteral("venue-owner-pw")), QString());
    SeedStationClass();
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(database::SetUpServerRoles(Con1(), QStringLiteral("admin-pw")), QString()) << run;
        ASSERT_EQ(database::AddStationLogin(Con1(), QStringLiteral("03"), kStation00Password), QString())
            << run;
    }
    EXPECT_EQ(OwnerRows(QStringLiteral("select nspname, pg_get_userbyid(nspowner) from pg_namespace"
                                       " where nspname in ('public', 'presvo_work') order by 1")),
              (QStringList{"presvo_work|presvo_admin", "public|presvo_owner"}));
    ASSERT_EQ(PgServer::exec(TestDatabaseName(),
                             QStringLiteral("insert into serversetting values ('venue_today', '1130525')")),
              QString());
    ASSERT_EQ(LogInAs(QStringLiteral("presvo_station_03"), kStation00Password), QString());
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select presvo_catch_up_many(?)"),
                    {KeptRecord(QStringLiteral("u1"), QStringLiteral("M001"), QStringLiteral("1130525"))})
            .toString(),
        QStringLiteral("[\"recorded\"]"));
    EXPECT_EQ(RowTexts(QStringLiteral("select DOOR from PSIO")), QStringList{"03"});
    // The administrator's reports make their work tables in its own schema.
    ASSERT_EQ(LogInAs(database::kAdminRole, QStringLiteral("admin-pw")), QString());
    EXPECT_EQ(Statement(QStringLiteral("create unlogged table io_rpt_test (a int)")), QString());
    EXPECT_EQ(OwnerRows(QStringLiteral("select to_regclass('presvo_work.io_rpt_test') is not null")),
              QStringList{"true"});
    database::closeConnection(QStringLiteral("Con1"));
    PgServer::dropDatabase(QStringLiteral("venue"));
}
} // namespace
