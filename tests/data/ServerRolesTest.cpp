// A server database with its roles: a station's login can check in, send its journal, write the
// time log and delete its own record of today, and nothing else; the administrator's may correct
// records, and every change and deletion leaves one audit row that neither login can touch.
#include "data/ServerRoles.h"
#include "../station/StationFixture.h"
#include "TestSupport.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "records/AuditChain.h"
#include "records/ClassSeal.h"
#include "records/DeskExceptions.h"
#include "records/RecordChanges.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace
{
// Con1 again, on the test's database, as one of the logins.
QString LogInAs(const QString& role, const QString& password)
{
    static QString database;
    if (Con1().isValid() && !Con1().databaseName().isEmpty()) database = Con1().databaseName();
    database::ServerSettings s{PgServer::host(), PgServer::port(), database, role, QString(), QString()};
    return database::openServer(QStringLiteral("Con1"), s, password, ConSample(), appState().samplePath());
}

QString Statement(const QString& sql)
{
    QSqlQuery q(Con1());
    return q.exec(sql) ? QString() : q.lastError().text();
}

TEST(ServerRoles, AStationChecksInAndNothingElseAndTheAuditTrailStays)
{
    OwnPgCluster cluster; // roles are the cluster's: a server of this test's own
    ASSERT_EQ(cluster.error, QString());
    TestDatabase db{Engine::Postgres};
    ASSERT_EQ(db.error, QString());
    SeedStationClass();
    ExecOrThrow(QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NET)"
                               " values ('M002', '1130525', '090000', '0', ?, 'KB', '02', 'N')"),
                Con1(), {kLessonKey});
    ASSERT_EQ(database::SetUpServerRoles(Con1(), QStringLiteral("station-pw"), QStringLiteral("admin-pw")),
              QString());

    ASSERT_EQ(LogInAs(database::kStationRole, QStringLiteral("station-pw")), QString());
    EXPECT_NE(LogInAs(database::kStationRole, QStringLiteral("wrong")), QString());
    ASSERT_EQ(LogInAs(database::kStationRole, QStringLiteral("station-pw")), QString());
    for (const char* refused :
         {"delete from psio", "update psio set iotime = '000000'", "update booking set name = 'x'",
          "update courses set course = 'x'", "insert into booking (id, name) values ('X1', 'x')",
          "insert into psio (idno) values ('x')", "update psio_audit set operation = 'x'",
          "delete from psio_audit", "insert into psio_audit (operation) values ('x')",
          "select count(*) from psio_audit", "create table x (a int)", "drop table psio",
          "select presvo_audit_row('t', '00', 'x', 1, '{}', '{}', '11300000101')"})
        EXPECT_NE(Statement(QString::fromLatin1(refused)), QString()) << refused;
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
    // What a station does: check in (the server's one statement), send its journal, log the time.
    StationState st = StationInHand(db.program);
    const CheckInOutcome in = PresvoOK(st, QStringLiteral("00001"), QStringLiteral("KB"), {});
    EXPECT_EQ(in.kind, CheckInOutcome::Kind::Recorded) << in.message.toStdString();
    const QString kept = QStringLiteral(
        R"([{"uid":"u1","idno":"M001","date":"1130525","time":"093200","type":"0","key":"%1","way":"KB",)"
        R"("door":"00","ntp":"N","class":"%2","temporary":false,"column":"IDNO","name":"王小明"}])");
    EXPECT_EQ(QueryScalar(QStringLiteral("select presvo_catch_up_many(?)"), {kept.arg(kLessonKey, kClassKey)})
                  .toString(),
              QStringLiteral("[\"recorded\"]"));
    // A record of no class of the database is refused.
    EXPECT_THROW(
        QueryScalar(QStringLiteral("select presvo_catch_up_many(?)"),
                    {QString(kept)
                         .replace(QLatin1String("u1"), QLatin1String("u2"))
                         .arg(QStringLiteral("99999999999X10109:00"), QStringLiteral("9999999999901"))}),
        DbError);
    EXPECT_EQ(
        Statement(QStringLiteral("insert into timelog (timestr, status) values ('240525093500', 'IOOK')")),
        QString());
    // A refused swipe is kept through the server's function, masked, and the board reads it.
    EXPECT_EQ(KeepRefusal(Con1(), {QStringLiteral("2024/05/25 09:32:00"), QStringLiteral("00"), kLessonKey,
                                   QStringLiteral("Z123456789"), QStringLiteral("非本講習學員")}),
              QString());
    EXPECT_EQ(RefusalsSince(Con1(), kLessonKey, QStringLiteral("2024/05/25 09:20:00")).value(0).shown,
              QStringLiteral("*****56789"));
    // The recent panel's delete: its own record of today, not another station's.
    EXPECT_TRUE(DeleteStationRecordAudited(in.recordRid, QStringLiteral("00"), QStringLiteral("1130525")));
    const int other = QueryScalar(QStringLiteral("select RID from PSIO where DOOR = '02'")).toInt();
    EXPECT_FALSE(DeleteStationRecordAudited(other, QStringLiteral("00"), QStringLiteral("1130525")));
    EXPECT_EQ(RecordCount(), 2);

    // The administrator corrects a record: one audit row each, by the server's trigger.
    ASSERT_EQ(LogInAs(database::kAdminRole, QStringLiteral("admin-pw")), QString());
    UpdateRecordAudited(other, {{QStringLiteral("IOTIME"), QStringLiteral("091500")}});
    EXPECT_EQ(RowTexts(QStringLiteral("select StationNo, Operation, NewValues from PSIO_Audit order by RID")),
              (QStringList{QStringLiteral("00|刪除|{}"), QStringLiteral(R"(00|修改|{"IOTIME": "091500"})")}));
    EXPECT_EQ(RowTexts(QStringLiteral("select OldValues from PSIO_Audit order by RID")).value(1),
              QStringLiteral(R"({"IOTIME": "090000"})"));
    EXPECT_TRUE(RowTexts(QStringLiteral("select OldValues from PSIO_Audit order by RID"))
                    .value(0)
                    .contains(QStringLiteral(R"("IDNO": "M003")")));
    for (const char* refused : {"update psio_audit set operation = 'x'", "delete from psio_audit",
                                "truncate psio_audit", "drop trigger presvo_psio_audit on psio",
                                "select presvo_audit_row('t', '00', 'x', 1, '{}', '{}', '11300000101')"})
        EXPECT_NE(Statement(QString::fromLatin1(refused)), QString()) << refused;
    // A change behind the program's back is audited all the same.
    EXPECT_EQ(Statement(QStringLiteral("update psio set ntp = 'Y'")), QString());
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO_Audit where StationNo = '\?\?'")).toInt(),
              2);
    // The trigger's rows are a chain as the client's are; the owner's edit of one breaks it there.
    // A record added by hand has no trigger row: its own row is written, into the same chain.
    ASSERT_EQ(LogInAs(database::kAdminRole, QStringLiteral("admin-pw")), QString());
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
        PgServer::exec(Con1().databaseName(),
                       QStringLiteral("update psio_audit set stationno = '07' where rid = %1").arg(second)),
        QString());
    EXPECT_EQ(VerifyAuditChain(Con1(), QStringLiteral("11300000001")).brokenAt, second);
}
} // namespace
