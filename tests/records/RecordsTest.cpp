// The registrants of a class with their check-in times and the hand check-in, the records
// browser's query, and the audit of record changes, on both engines.
#include "TestSupport.h"
#include "classes/Registrants.h"
#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "records/AuditChain.h"
#include "records/ClassSeal.h"
#include "records/RecordChanges.h"
#include "records/RecordCorrections.h"
#include "records/RecordKinds.h"
#include "records/RecordsQuery.h"
#include "station/StationRules.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// Class number of eleven digits. Station records carry it at the front of a lesson key, here
// followed by a course code and a start time, as in 11300000001X10109:00.
const QString kClassNo = QStringLiteral("11300000001");
// The class number plus "01". Registrants are stored under this longer key, so the tests rely on
// the queries relating a Booking key to lesson keys that share just the first eleven characters.
const QString kClassKey = QStringLiteral("1130000000101");

// Fixture for the tests that need a database. The engine is the test parameter, so each body must
// hold on both engines and its SQL must stay within what both understand.
class RecordsTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // Skipping comes before the error check, so a machine without the server reports a skip
        // and not a failure. Either exit from SetUp keeps the test body from running.
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
        // Global state that ends up in written rows: hand check-ins store it as DOOR, and audit
        // rows and seals name it as the station.
        appState().StationNo = QStringLiteral("03");
        // A fixed clock lets the tests compare whole texts. In the stored calendar this day is
        // 1130502, as 2024 - 1911 = 113, and the time is 091230.
        db_.program.clock.set(QDateTime(QDate(2024, 5, 2), QTime(9, 12, 30)));
    }
    // Adds a registrant straight into Booking. The id and idno arguments are separate columns, and
    // which of them a station record carries depends on the storage setting that some tests write.
    void person(const QString& key, const QString& id, const QString& idno, const QString& name,
                const QString& job = QStringLiteral("學員"))
    {
        ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, IDNO, NAME, JOBTYPE, CR_DATE) values"
                                   " (?, ?, ?, ?, ?, '2024/04/01')"),
                    Con1(), {key, id, idno, name, job});
    }
    // Saves an attendance record the way a station swipe would leave it and returns its RID. No
    // audit row results, so the audit counts in the tests come from the audited calls alone. The
    // default door 01 differs from the program's own station 03, which lets a test tell the two
    // apart.
    int rec(const QString& key, const QString& idno, const QString& date, const QString& time,
            const QString& type, const QString& door = QStringLiteral("01"))
    {
        // Starts at 0 so that a new row is saved; the call hands the row's RID back through this
        // variable.
        int rid = 0;
        SaveRowByRid(QStringLiteral("PSIO"),
                     {QStringLiteral("INDEX_KEY"), QStringLiteral("IDNO"), QStringLiteral("IODATE"),
                      QStringLiteral("IOTIME"), QStringLiteral("IOTYPE"), QStringLiteral("IOWay"),
                      QStringLiteral("DOOR"), QStringLiteral("NTP")},
                     {key, idno, date, time, type, QStringLiteral("KB"), door, QStringLiteral("Y")}, rid);
        return rid;
    }
    // Counts over all classes, so a test that uses it sees a row written for another class as
    // well.
    int audits() { return QueryScalar(QStringLiteral("select count(*) from PSIO_Audit")).toInt(); }
    // The first column of each row of a browser query, with the name.
    QStringList browse(const QList<FilterBox>& boxes, const QString& order = QString(),
                       RecordsResult* out = nullptr)
    {
        // The class key is the same for each call; limiting the records to the class is left to
        // the filter boxes passed in.
        const RecordsResult r = QueryRecords(boxes, kClassKey, order);
        if (out) *out = r;
        QStringList rows;
        // Joins name, date, time and the caption of the record type, so one string comparison
        // covers four columns. The masked identity in column 1 and the western date in column 12
        // are checked through the out result.
        for (const QStringList& row : r.rows)
            rows << row[2] + QLatin1Char(' ') + row[3] + QLatin1Char(' ') + row[4] + QLatin1Char(' ') +
                        row[5];
        return rows;
    }

    // Built with the fixture object, before SetUp runs, which is why SetUp can already read its
    // skipped and error fields. Googletest makes a new fixture object for each test.
    TestDatabase db_{GetParam()};
};

TEST_P(RecordsTest, RegistrantsShowTheirTimesMaskedAndByCheckInKind)
{
    // Makes the records' IDNO column hold the ID number, so the rows below match registrants
    // through Booking.ID and not through M1 or M2.
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
    person(kClassKey, QStringLiteral("A123456789"), QStringLiteral("M1"), QStringLiteral("王小明"));
    person(kClassKey, QStringLiteral("B223456789"), QStringLiteral("M2"), QStringLiteral("陳大文"));
    // Station records carry lesson keys; a record of another class number does not count.
    rec(kClassNo + QStringLiteral("X10109:00"), QStringLiteral("A123456789"), "1130501", "090510", "0");
    // Type 2 is the noon check-in. It has to land in CalIoTime3 and leave the type 0 time of the
    // same day alone.
    rec(kClassNo + QStringLiteral("X10213:00"), QStringLiteral("A123456789"), "1130501", "131000", "2");
    // A second type 0 record on the next day. Without a date box the list still shows 090510 from
    // the day before; with the box set to 1130502 it shows this one.
    rec(kClassNo + QStringLiteral("X10109:00"), QStringLiteral("A123456789"), "1130502", "085900", "0");
    // The second registrant's single record belongs to class 11300000002, so the CalIoTime cell
    // expected for that person is empty.
    rec(QStringLiteral("11300000002X10109:00"), QStringLiteral("B223456789"), "1130501", "090000", "0");

    RegistrantQuery q;
    q.classKey = kClassKey;
    GridRows list = QueryRegistrants(RegistrantWhere(q), kClassKey, QString());
    ASSERT_EQ(list.rows.size(), 2);
    const QStringList fields = RegistrantGridFields();
    // Finds a column by its field name, so the checks do not depend on column order. It captures
    // list by reference and therefore reads the new rows once list is assigned again below.
    const auto cell = [&](int row, const char* field) { return list.rows[row][fields.indexOf(field)]; };
    EXPECT_EQ(cell(0, "CalID"), QStringLiteral("*****56789"));
    EXPECT_EQ(cell(0, "CalIoTime"), QStringLiteral("090510"));
    // The noon time comes out formatted, 131000 as 13:10, while CalIoTime above keeps its six
    // stored digits.
    EXPECT_EQ(cell(0, "CalIoTime3"), QStringLiteral("13:10"));
    EXPECT_EQ(cell(1, "CalIoTime"), QString());
    // The check-in date box: only a check-in of that day.
    list = QueryRegistrants(RegistrantWhere(q), kClassKey, QStringLiteral("1130502"));
    EXPECT_EQ(cell(0, "CalIoTime"), QStringLiteral("085900"));
    // The free identity text is "contains".
    q.identity = QStringLiteral("2345678");
    EXPECT_EQ(QueryRegistrants(RegistrantWhere(q), kClassKey, QString()).rows.size(), 2);
    q.identity = QStringLiteral("B2");
    EXPECT_EQ(QueryRegistrants(RegistrantWhere(q), kClassKey, QString()).rows.size(), 1);

    // Pairs a class's sign type with the check-in column the list leads with. In 001111 both the
    // noon and the evening positions are set and the evening column wins; 000000 falls back to the
    // ordinary check-in.
    const struct {
        const char *signType, *field, *title;
    } kinds[] = {{"110000", "CalIoTime", "簽到"},
                 {"001100", "CalIoTime3", "午到"},
                 {"000011", "CalIoTime5", "晚到"},
                 {"001111", "CalIoTime5", "晚到"},
                 {"000000", "CalIoTime", "簽到"}};
    for (const auto& k : kinds) {
        const FirstColumn c = FirstCheckInColumn(k.signType);
        EXPECT_EQ(c.field, QString::fromLatin1(k.field)) << k.signType;
        EXPECT_EQ(c.title, QString::fromUtf8(k.title)) << k.signType;
    }
}

TEST_P(RecordsTest, HandCheckInGivesVidNumbersAndRecordsOnce)
{
    // Both registrants lack an ID and a staff number, so a check-in has nothing to record them
    // under until a number is made up.
    person(kClassKey, QString(), QString(), QStringLiteral("林一"));
    person(kClassKey, QString(), QString(), QStringLiteral("林二"));
    // A personnel row with the same name and an empty ID. The check-in is expected to write the
    // new number here too, not just into the attendance record.
    ExecOrThrow(QStringLiteral("insert into PSPN (NAME, ID) values ('林一', '')"), Con1());
    // The RIDs are taken once, before a check-in changes anything, and the checks below count on
    // the first one being 林一.
    const QList<int> rids = [&] {
        RegistrantQuery q;
        q.classKey = kClassKey;
        return QueryRegistrants(RegistrantWhere(q), kClassKey, QString()).rids;
    }();
    ASSERT_EQ(rids.size(), 2);
    HandCheckIn first = RecordHandCheckIn(kClassKey, rids[0], appState().StationNo, Now());
    EXPECT_TRUE(first.recorded);
    EXPECT_EQ(first.newId, QStringLiteral("VID0000001"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select ID from PSPN where NAME = '林一'")).toString(),
              QStringLiteral("VID0000001"));
    // Reads in order: door 03, identity VID0000001, date 1130502, time 091230, type 0, way IT, NET
    // N, then the key. The key is the registrant's class key, not a lesson key. At this point PSIO
    // holds a single row, which is what makes a scalar query enough.
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select DOOR || IDNO || IODATE || IOTIME || IOTYPE || IOWay || NET ||"
                                   " INDEX_KEY from PSIO"))
            .toString(),
        QStringLiteral("03VID000000111305020912300ITN") + kClassKey);
    // Unlike the rows made by rec, a hand check-in is audited, as an addition.
    EXPECT_EQ(audits(), 1);
    EXPECT_EQ(QueryScalar(QStringLiteral("select Operation from PSIO_Audit")).toString(),
              QStringLiteral("新增"));

    // The next one takes the next number from the personnel records.
    ExecOrThrow(QStringLiteral("insert into PSPN (NAME, ID) values ('別人', 'VID0000001')"), Con1());
    EXPECT_EQ(RecordHandCheckIn(kClassKey, rids[1], appState().StationNo, Now()).newId,
              QStringLiteral("VID0000002"));
    // A registrant already checked in gets no second record.
    EXPECT_FALSE(RecordHandCheckIn(kClassKey, rids[0], appState().StationNo, Now()).recorded);
    // Two calls recorded and the repeated one did not, which leaves one record for each
    // registrant.
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 2);
}

TEST_P(RecordsTest, DeleteAllTakesOnlyTheQuerysRegistrants)
{
    person(kClassKey, QStringLiteral("A1"), QString(), QStringLiteral("王小明"));
    person(kClassKey, QStringLiteral("A2"), QString(), QStringLiteral("王大同"));
    person(kClassKey, QStringLiteral("A3"), QString(), QStringLiteral("陳大文"));
    // Same name as a registrant to be deleted but under another class key, so a delete that looked
    // at the name alone would take this one too.
    person(QStringLiteral("1130000000201"), QStringLiteral("A4"), QString(), QStringLiteral("王小明"));
    const int records =
        rec(kClassNo + QStringLiteral("X10109:00"), QStringLiteral("A1"), "1130501", "090000", "0");
    RegistrantQuery q;
    q.classKey = kClassKey;
    q.name = QStringLiteral("王");
    // The where clause that lists registrants also drives the delete. Class and name apply
    // together: A1 and A2 go, A3 fails on the name and A4 on the class.
    EXPECT_EQ(DeleteRegistrants(RegistrantWhere(q)), 2);
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Booking where NAME like '王%'")).toInt(), 1);
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Booking")).toInt(), 2);
    // Removing a registrant leaves the attendance already recorded for that identity in place.
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO where RID = ?"), {records}).toInt(), 1);
}

TEST_P(RecordsTest, BrowserFiltersCountsAndSorts)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
    person(kClassKey, QStringLiteral("A123456789"), QStringLiteral("M1"), QStringLiteral("王小明"));
    person(kClassKey, QStringLiteral("B223456789"), QStringLiteral("M2"), QStringLiteral("陳大文"));
    const QString l1 = kClassNo + QStringLiteral("X10109:00");
    rec(l1, QStringLiteral("A123456789"), "1130430", "090000", "0");
    rec(l1, QStringLiteral("A123456789"), "1130501", "120000", "1");
    rec(kClassNo + QStringLiteral("X10213:00"), QStringLiteral("B223456789"), "1130502", "131000", "2");
    // Has the identity of a registrant of this class but lies in another class, so the class
    // filter must drop it or the counts below rise to four.
    rec(QStringLiteral("11300000002X10109:00"), QStringLiteral("A123456789"), "1130501", "090000", "0");

    // The value is the bare class number while the records hold longer lesson keys, so this filter
    // cannot be an equality test.
    const FilterBox classBox{kClassNo, QStringLiteral("INDEX_KEY")};
    RecordsResult r;
    EXPECT_EQ(browse({classBox}, QString(), &r),
              (QStringList{"王小明 1130430 090000 簽到", "王小明 1130501 120000 簽退",
                           "陳大文 1130502 131000 午到"}));
    // The counts are split by record type, with the type code as index: 0 check-in, 1 check-out, 2
    // noon check-in.
    EXPECT_EQ(r.counts[0] + r.counts[1] + r.counts[2], 3);
    EXPECT_EQ(r.rows[0][1], QStringLiteral("*****56789"));
    // The stored 1130430 converted: 113 + 1911 = 2024.
    EXPECT_EQ(r.rows[0][12], QStringLiteral("2024-04-30"));

    // Name 王: records of everyone whose name begins with it (names through Booking.ID here).
    EXPECT_EQ(
        browse({classBox, {QStringLiteral("王"), QStringLiteral("Booking->NAME")}}, QString(), &r).size(), 2);
    // The counts follow the filtered result, not the whole class: one check-in and one check-out
    // remain, and the noon record of the other person is gone.
    EXPECT_EQ(r.counts[0], 1);
    EXPECT_EQ(r.counts[1], 1);
    EXPECT_EQ(r.counts[2], 0);
    // The value carries code and caption together, and the code before the colon is what matches
    // the stored type 2.
    EXPECT_EQ(browse({classBox, {QStringLiteral("2:午到"), QStringLiteral("IOTYPE"), true}}),
              QStringList{"陳大文 1130502 131000 午到"});
    // A comparison sign may lead the typed value. 1130501 and 1130502 pass and 1130430 does not.
    EXPECT_EQ(browse({classBox, {QStringLiteral(">=1130501"), QStringLiteral("IODATE")}}).size(), 2);
    // A filter value never runs as SQL.
    EXPECT_TRUE(browse({classBox, {QStringLiteral("' or '1'='1"), QStringLiteral("IDNO")}}).isEmpty());

    // Sorting: the date title twice, then a lookup column that does not sort.
    QString order = NextRecordsSort(QString(), QStringLiteral("IODateCal"));
    EXPECT_EQ(order, QStringLiteral("IODATE"));
    // The same column again turns the direction round, here given by its stored name.
    order = NextRecordsSort(order, QStringLiteral("IODATE"));
    EXPECT_EQ(order, QStringLiteral("IODATE DESC"));
    EXPECT_EQ(browse({classBox}, order).first(), QStringLiteral("陳大文 1130502 131000 午到"));
    // A looked-up name has no column to sort by, so clicking it clears the order that was in
    // force.
    EXPECT_EQ(NextRecordsSort(order, QStringLiteral("NameLookup")), QString());
    EXPECT_EQ(NextRecordsSort(QString(), QStringLiteral("CalID")), QStringLiteral("IDNO"));

    // The storage kind of staff numbers: records that carry M1 are named through Booking.IDNO.
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), IdnoCaption());
    rec(l1, QStringLiteral("M1"), "1130503", "090000", "0");
    EXPECT_TRUE(browse({classBox}).contains(QStringLiteral("王小明 1130503 090000 簽到")));
    // A registrant typed in by hand has no staff number: the records carry the ID number, and the
    // name and the name filter find them by it.
    person(kClassKey, QStringLiteral("C323456789"), QString(), QStringLiteral("林三"));
    rec(l1, QStringLiteral("C323456789"), "1130503", "091000", "0");
    EXPECT_TRUE(browse({classBox}).contains(QStringLiteral("林三 1130503 091000 簽到")));
    EXPECT_EQ(browse({classBox, {QStringLiteral("林三"), QStringLiteral("Booking->NAME")}}),
              QStringList{QStringLiteral("林三 1130503 091000 簽到")});
}

TEST_P(RecordsTest, EveryChangeAndDeletionLeavesOneAuditRowWithTheOldValues)
{
    // Saved without an audit row, so the history of this record begins with the first audited
    // update.
    const int rid =
        rec(kClassNo + QStringLiteral("X10109:00"), QStringLiteral("A1"), "1130501", "090000", "0");
    UpdateRecordAudited(rid, {{QStringLiteral("IOTIME"), QStringLiteral("091500")}});
    // The column name is in lower case and the value is the one already stored. Names must be
    // compared without regard to case here, or this would count as a change.
    UpdateRecordAudited(rid, {{QStringLiteral("iotime"), QStringLiteral("091500")}}); // no change: no row
    QList<RecordAudit> h = RecordHistory(rid);
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0].operation, QStringLiteral("修改"));
    EXPECT_EQ(h[0].station, QStringLiteral("03"));
    EXPECT_EQ(h[0].time, QStringLiteral("2024/05/02 09:12:30"));
    // An update stores just the columns that changed, with the same keys on both sides.
    EXPECT_EQ(h[0].oldValues, QStringLiteral("{\"IOTIME\":\"090000\"}"));
    EXPECT_EQ(h[0].newValues, QStringLiteral("{\"IOTIME\":\"091500\"}"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select IOTIME from PSIO where RID = ?"), {rid}).toString(),
              QStringLiteral("091500"));

    // A value too long for its column is refused with nothing written.
    EXPECT_THROW(UpdateRecordAudited(rid, {{QStringLiteral("DOOR"), QStringLiteral("0123")}}), DbError);
    EXPECT_EQ(RecordHistory(rid).size(), 1);

    EXPECT_TRUE(DeleteRecordAudited(rid));
    // The record is gone by now. The call answers false and adds no audit row, so the history
    // below has two entries and not three.
    EXPECT_FALSE(DeleteRecordAudited(rid));
    h = RecordHistory(rid);
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[1].operation, QStringLiteral("刪除"));
    // A deletion keeps the row's values as they last stood, so IOTIME is the corrected 091500 and
    // not the first 090000. Parsing the text avoids depending on the order of its keys.
    const QJsonObject old = QJsonDocument::fromJson(h[1].oldValues.toUtf8()).object();
    EXPECT_EQ(old.value(QStringLiteral("IOTIME")).toString(), QStringLiteral("091500"));
    EXPECT_EQ(old.value(QStringLiteral("IDNO")).toString(), QStringLiteral("A1"));
    EXPECT_EQ(h[1].newValues, QStringLiteral("{}"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 0);
}

// The audit rows of a class are a chain: a row altered, removed or put in between breaks it there;
// another class's rows are a chain of their own.
TEST_P(RecordsTest, TheAuditTrailOfAClassIsAChainThatShowsWhereItWasBroken)
{
    const QString lesson = kClassNo + QStringLiteral("X10109:00");
    const int a = rec(lesson, QStringLiteral("A1"), "1130501", "090000", "0");
    const int b = rec(lesson, QStringLiteral("A2"), "1130501", "090100", "0");
    // A record of a different class, changed between the changes of this one, so that its audit
    // row falls in the middle of this class's rows and the chain has to step over it.
    const int other =
        rec(QStringLiteral("11399999999X10109:00"), QStringLiteral("A3"), "1130501", "090200", "0");
    UpdateRecordAudited(a, {{QStringLiteral("IOTIME"), QStringLiteral("091500")}});
    UpdateRecordAudited(other, {{QStringLiteral("IOTIME"), QStringLiteral("091600")}});
    EXPECT_TRUE(DeleteRecordAudited(b));
    InsertRecordAudited({{QStringLiteral("INDEX_KEY"), lesson},
                         {QStringLiteral("IDNO"), QStringLiteral("A4")},
                         {QStringLiteral("IODATE"), QStringLiteral("1130501")},
                         {QStringLiteral("IOTIME"), QStringLiteral("093000")},
                         {QStringLiteral("IOTYPE"), QStringLiteral("0")},
                         {QStringLiteral("IOWay"), QStringLiteral("IT")}});
    // Three rows belong to this class: the update of a, the deletion of b and the hand entry. The
    // update of the other class is not counted.
    AuditChainCheck c = VerifyAuditChain(Con1(), kClassNo);
    EXPECT_TRUE(c.ok) << c.line.toStdString();
    EXPECT_EQ(c.rows, 3);
    // A backup holds the same chain (on the embedded file: a copy to open and check).
    if (GetParam() == Engine::Sqlite) {
        const QString copy = db_.program.folder() + QStringLiteral("backup.mdb");
        ASSERT_EQ(BackupWorkingDatabase(copy), QString());
        ASSERT_EQ(
            database::openSqliteFileReadOnly(QStringLiteral("BackupCopy"), copy, appState().DatabasePassword),
            QString());
        // The database handle is a temporary that ends with this statement. Qt wants no handle to
        // a connection left when it is removed, so do not keep it in a variable that outlives the
        // close below.
        const AuditChainCheck kept =
            VerifyAuditChain(QSqlDatabase::database(QStringLiteral("BackupCopy")), kClassNo);
        EXPECT_TRUE(kept.ok);
        EXPECT_EQ(kept.head, c.head);
        database::closeConnection(QStringLiteral("BackupCopy"));
    }
    // The head is the hash of the class's newest audit row, and the descending order puts that row
    // first for the scalar query.
    EXPECT_EQ(c.head, QueryScalar(QStringLiteral(
                                      "select ChainHash from PSIO_Audit where ClassNo = ? order by RID desc"),
                                  {kClassNo})
                          .toString());
    EXPECT_TRUE(VerifyAuditChain(Con1(), QStringLiteral("11399999999")).ok);
    // Oldest first: rows[0] is the update, rows[1] the deletion, rows[2] the hand entry. The steps
    // below address them by these positions.
    const QList<int> rows = [&] {
        QList<int> out;
        for (const QString& r :
             RowTexts(QStringLiteral("select RID from PSIO_Audit where ClassNo = '%1' order by RID")
                          .arg(kClassNo)))
            out << r.toInt();
        return out;
    }();
    ASSERT_EQ(rows.size(), 3);
    // The first row's old time changed behind the program's back: broken at that row.
    ExecOrThrow(QStringLiteral("update PSIO_Audit set OldValues = '{\"IOTIME\":\"085900\"}' where RID = ?"),
                Con1(), {rows[0]});
    c = VerifyAuditChain(Con1(), kClassNo);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.brokenAt, rows[0]);
    EXPECT_EQ(c.line, QStringLiteral("audit chain: broken at audit row %1").arg(rows[0]));
    // The deletion's row removed: the row after it no longer follows.
    ExecOrThrow(QStringLiteral("delete from PSIO_Audit where RID in (?, ?)"), Con1(), {rows[0], rows[1]});
    EXPECT_EQ(VerifyAuditChain(Con1(), kClassNo).brokenAt, rows[2]);
}

// A sent class is sealed: a correction, a hand entry or a delete of its records needs the
// administration password and a reason, and each is listed after the seal with its reason; another
// class is not concerned.
TEST_P(RecordsTest, ASealedClassChangesOnlyWithThePasswordAndAReason)
{
    // The setting holds a hash of the password; the plain text appears just in the authority given
    // with a change.
    WriteIni(QStringLiteral("Base"), QStringLiteral("system pass"),
             HashAdminPassword(QStringLiteral("geheim")));
    const QString lesson = kClassNo + QStringLiteral("X10109:00");
    const int a = rec(lesson, QStringLiteral("A1"), "1130501", "090000", "0");
    const int b = rec(lesson, QStringLiteral("A2"), "1130501", "090100", "0");
    const int other =
        rec(QStringLiteral("11399999999X10109:00"), QStringLiteral("A3"), "1130501", "090200", "0");
    // Leaves an audit row older than the seal. It must not show up among the changes after it,
    // though the new time 09:05:00 is seen later when this record is deleted.
    UpdateRecordAudited(a, {{QStringLiteral("IOTIME"), QStringLiteral("090500")}}); // before the seal
    EXPECT_FALSE(SealOf(kClassNo).sealed());
    // Sealing takes two steps: the present state of the class is read first and then stored as the
    // seal.
    SealClass(SealPointOf(kClassNo));
    const ClassSealRow seal = SealOf(kClassNo);
    ASSERT_TRUE(seal.sealed());
    // The last record of this class, not the last in the table, since the other class's record was
    // saved later.
    EXPECT_EQ(seal.recordRid, b);
    EXPECT_EQ(seal.station, QStringLiteral("03"));
    EXPECT_EQ(seal.chainHead, VerifyAuditChain(Con1(), kClassNo).head);
    EXPECT_TRUE(ChangesAfter(seal).isEmpty());

    const QVariantMap hand{{QStringLiteral("INDEX_KEY"), lesson},
                           {QStringLiteral("IDNO"), QStringLiteral("A4")},
                           {QStringLiteral("IODATE"), QStringLiteral("1130501")},
                           {QStringLiteral("IOTIME"), QStringLiteral("093000")},
                           {QStringLiteral("IOTYPE"), QStringLiteral("0")},
                           {QStringLiteral("IOWay"), QStringLiteral("IT")}};
    const QVariantMap later{{QStringLiteral("IOTIME"), QStringLiteral("091500")}};
    // Each row is an authority and the refusal it earns: none at all, the right password with a
    // blank reason, and a wrong password with a proper reason. Blanks alone do not count as a
    // reason.
    const struct {
        const char* password;
        const char* reason;
        const char* refusal;
    } refused[] = {{nullptr, nullptr, "本講習已送件，更正須輸入系統管理密碼與原因"},
                   {"geheim", "  ", "本講習已送件，請輸入更正原因"},
                   {"wrong", "刷卡機故障", "密碼錯誤"}};
    // Audit count and record contents before the attempts. They are compared once after all
    // twelve, three authorities times four kinds of change.
    const int audited = audits();
    const QStringList before = RowTexts(QStringLiteral("select RID, IOTIME from PSIO order by RID"));
    for (const auto& r : refused) {
        const SealedChange given{QString::fromUtf8(r.password), QString::fromUtf8(r.reason)};
        // A null pointer means that the caller offers no authority, which is a different case from
        // an empty password.
        const SealedChange* authority = r.password ? &given : nullptr;
        // The four ways to change a record. The station's own delete has no parameter for an
        // authority, so it is refused in all three rounds.
        for (const auto& change : std::initializer_list<std::function<void()>>{
                 [&] { UpdateRecordAudited(b, later, authority); },
                 [&] { DeleteRecordAudited(b, authority); }, [&] { InsertRecordAudited(hand, authority); },
                 [&] { DeleteStationRecordAudited(b, QStringLiteral("01"), QStringLiteral("1130501")); }}) {
            try {
                change();
                // Records the failure and goes on, so one change that slips through does not hide
                // the outcome of the others.
                ADD_FAILURE() << "not refused: " << r.refusal;
            } catch (const DbError& e) {
                // The general text for a sealed class is accepted from any of the four; otherwise
                // the text must be the refusal of this row.
                if (e.text() != kSealedClassText) {
                    EXPECT_EQ(e.text(), QString::fromUtf8(r.refusal));
                }
            }
        }
    }
    EXPECT_EQ(audits(), audited);
    EXPECT_EQ(RowTexts(QStringLiteral("select RID, IOTIME from PSIO order by RID")), before);
    // Another class, never sealed, changes as before.
    UpdateRecordAudited(other, later);

    const SealedChange authority{QStringLiteral("geheim"), QStringLiteral("刷卡機故障")};
    UpdateRecordAudited(b, later, &authority);
    const int handRid = InsertRecordAudited(hand, &authority);
    const SealedChange deletion{QStringLiteral("geheim"), QStringLiteral("重複刷卡")};
    EXPECT_TRUE(DeleteRecordAudited(a, &deletion));
    // An ordinary swipe after the seal. It needs no authority and writes no audit row, yet it must
    // be listed because the record is newer than the seal's last one.
    const int swiped = rec(lesson, QStringLiteral("A5"), "1130501", "120000", "1");
    EXPECT_TRUE(VerifyAuditChain(Con1(), kClassNo).ok);
    const QList<ChangeAfterSeal> changes = ChangesAfter(SealOf(kClassNo));
    ASSERT_EQ(changes.size(), 4);
    // The three audited changes come first, each with the clock's time, station 03 and its reason.
    // The swipe comes last, told from the record itself, with its own time and door 01 and no
    // reason, even though that time is the earliest. Just the correction shows an old and a new
    // value.
    const QStringList expected{
        QStringLiteral(
            "2024/05/02 09:12:30 第 03 站 修改 紀錄 %1（A2 1130501 09:15:00 簽到） 時間 09:01:00 → "
            "09:15:00 原因：刷卡機故障")
            .arg(b),
        QStringLiteral(
            "2024/05/02 09:12:30 第 03 站 新增 紀錄 %1（A4 1130501 09:30:00 簽到） 原因：刷卡機故障")
            .arg(handRid),
        QStringLiteral("2024/05/02 09:12:30 第 03 站 刪除 紀錄 %1（A1 1130501 09:05:00 簽到） 原因：重複刷卡")
            .arg(a),
        QStringLiteral("2024/05/01 12:00:00 第 01 站 刷卡 紀錄 %1（A5 1130501 12:00:00 簽退）").arg(swiped)};
    // The lookup by value gives an empty text past the end of the list, so a surplus line fails
    // the comparison and does not stop the run.
    for (int i = 0; i < changes.size(); ++i)
        EXPECT_EQ(ChangeLine(changes[i]), expected.value(i));
    // The sheets of the lesson mark everyone whose record changed after the first send.
    EXPECT_EQ(CorrectedIdentities(lesson, QStringLiteral("1130501")),
              (QSet<QString>{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A4"),
                             QStringLiteral("A5")}));
    EXPECT_TRUE(CorrectedIdentities(lesson, QStringLiteral("1130502")).isEmpty());
    // A second send seals again: nothing after it yet, while the marks still count from the first.
    SealClass(SealPointOf(kClassNo));
    EXPECT_TRUE(ChangesAfter(SealOf(kClassNo)).isEmpty());
    EXPECT_EQ(CorrectedIdentities(lesson, QStringLiteral("1130501")).size(), 4);
}

TEST_P(RecordsTest, CorrectionsAreCheckedBeforeTheyAreWritten)
{
    // Gives the class a lesson X101 at 09:00, the one that the accepted lesson key in the cases
    // names.
    ExecOrThrow(QStringLiteral("insert into Course (INDEX_KEY, CNo4, DateStart, TimeStart, TimeEnd)"
                               " values (?, 'X101', '2024/05/01', '09:00', '12:00')"),
                Con1(), {kClassKey});
    // What is typed, what should be stored and whether it is refused. Times with colons are padded
    // to six digits, 9:05:30 to 090530, but a bare time needs all six. Dates must exist: 1130229
    // passes because 2024 is a leap year, 1130230 does not. A key must belong to the class being
    // corrected.
    const struct {
        const char *column, *typed, *stored;
        bool refused;
    } cases[] = {{"IOTIME", "ab", "", true},
                 {"IOTIME", "16:25", "162500", false},
                 {"IOTIME", "9:05:30", "090530", false},
                 {"IOTIME", "162500", "162500", false},
                 {"IOTIME", "246000", "", true},
                 {"IOTIME", "1625", "", true},
                 {"IODATE", "1130230", "", true},
                 {"IODATE", "1130229", "1130229", false},
                 {"IODATE", "2024/05/01", "", true},
                 {"DOOR", "1", "", true},
                 {"DOOR", "07", "07", false},
                 {"INDEX_KEY", "11300000002X10109:00", "", true},
                 {"INDEX_KEY", "11300000001X10109:00", "11300000001X10109:00", false},
                 {"INDEX_KEY", "1130000000101", "1130000000101", false}};
    for (const auto& c : cases) {
        const CorrectionCheck r =
            CheckRecordCorrection(QString::fromLatin1(c.column), QString::fromUtf8(c.typed), kClassKey);
        EXPECT_EQ(!r.error.isEmpty(), c.refused) << c.column << " " << c.typed;
        // For a refused entry the stored column of the table is just a filler, so the value is
        // compared for accepted ones alone.
        if (!c.refused) {
            EXPECT_EQ(r.value, QString::fromLatin1(c.stored)) << c.column << " " << c.typed;
        }
    }
    EXPECT_EQ(CheckRecordCorrection(QStringLiteral("IOTIME"), QStringLiteral("ab"), kClassKey).error,
              QStringLiteral("時間格式有誤，請輸入 時分秒 6 碼，例如 162500"));
}

TEST_P(RecordsTest, AuditKeepsNullsAndToldInWords)
{
    const int rid =
        rec(kClassNo + QStringLiteral("X10109:00"), QStringLiteral("A1"), "1130501", "164139", "0");
    // Set by plain SQL, so the null itself leaves no audit row and the history below has just the
    // update and the deletion.
    ExecOrThrow(QStringLiteral("update PSIO set SEATS = NULL where RID = ?"), Con1(), {rid});
    UpdateRecordAudited(rid, {{QStringLiteral("IOTIME"), QStringLiteral("162500")}});
    ASSERT_TRUE(DeleteRecordAudited(rid));
    const QList<RecordAudit> h = RecordHistory(rid);
    ASSERT_EQ(h.size(), 2);
    const QJsonObject old = QJsonDocument::fromJson(h[1].oldValues.toUtf8()).object();
    // A key absent from the JSON reads as undefined, for which isNull is false. This therefore
    // demands that the deletion wrote SEATS with an explicit null.
    EXPECT_TRUE(old.value(QStringLiteral("SEATS")).isNull());
    EXPECT_EQ(old.value(QStringLiteral("IDNO")).toString(), QStringLiteral("A1"));

    const QList<AuditLine> lines = AuditLines(h);
    ASSERT_FALSE(lines.isEmpty());
    // One line for each changed column, with the column in words and the times readable: 164139
    // becomes 16:41:39 and 162500 becomes 16:25:00.
    EXPECT_EQ(lines[0].operation + lines[0].field + lines[0].oldValue + lines[0].newValue,
              QStringLiteral("修改時間16:41:39") + QStringLiteral("16:25:00"));
    EXPECT_EQ(lines[0].station, QStringLiteral("03"));
    QStringList deleted;
    // The update touched one column and so takes one line. The rest belong to the deletion, where
    // a null value is told as (無).
    for (const AuditLine& l : lines.mid(1))
        deleted << l.field + QLatin1Char('=') + l.oldValue;
    EXPECT_TRUE(deleted.contains(QStringLiteral("日期=113/05/01"))) << deleted.join(' ').toStdString();
    EXPECT_TRUE(deleted.contains(QStringLiteral("卡別=簽到")));
    EXPECT_TRUE(deleted.contains(QStringLiteral("座次=(無)")));
}

TEST(RegistrantRules, IdentityCheckDigit)
{
    // The check objects to a wrong check digit, not to an unusual form: a lower case letter, a
    // made-up VID number, two leading letters and an empty text all pass.
    for (const char* good : {"A123456789", "F131104093", "a123456789", "VID0000001", "AB12345678", ""})
        EXPECT_FALSE(IdentityCheckDigitWrong(QString::fromLatin1(good))) << good;
    // A123456788 differs from the accepted A123456789 in its last digit alone.
    for (const char* wrong : {"A123456788", "F123456780", "Z999999999"})
        EXPECT_TRUE(IdentityCheckDigitWrong(QString::fromLatin1(wrong))) << wrong;
}

TEST_P(RecordsTest, PhotographOfARecordOrThePlaceholder)
{
    // Files photographs in folders named by class number, which is why the folder below ends in
    // 11300000001 and not in the longer class key.
    WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
    const QString folder = db_.program.dataFolder() + QStringLiteral("/查核資料檔案/11300000001/PIC");
    QDir().mkpath(folder);
    // The name is built from class key, identity A1, date 1130501, time 090000, type 0 and way KB,
    // in that order and without separators.
    const QString file = folder + QStringLiteral("/1130000000101A111305010900000KB.jpg");
    QFile f(file);
    // An empty file is enough, since the lookup is judged by the path it returns.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(RecordPhotoFile(kClassKey, QStringLiteral("A1"), "1130501", "090000", "0", "KB"), file);
    // One second later gives another file name that does not exist, so the path of the placeholder
    // picture is returned.
    EXPECT_EQ(RecordPhotoFile(kClassKey, QStringLiteral("A1"), "1130501", "090001", "0", "KB"),
              appState().ProgramFolder + QStringLiteral("unSign.jpg"));
}

// Googletest runs parameterized tests just for the values a suite is instantiated with, so the
// bodies above depend on this line.
PRESVO_BOTH_ENGINES(RecordsTest);
// One mask for every place an identity is shown: never whole, the same for every purpose but a
// sheet's teacher; blanks around it change nothing.
TEST(IdentityMask, EveryPurposeShowsTheSame)
{
    // Five stars stand for the first five characters and the sixth to tenth follow: A1234567
    // leaves 567. Blanks are removed before counting, and what lies past the tenth character, the
    // XY here, is dropped.
    const struct {
        const char* identity;
        const char* shown;
    } cases[] = {{"A123456789", "*****56789"},
                 {"A1234567", "*****567"},
                 {" A123456789", "*****56789"},
                 {"A123456789 ", "*****56789"},
                 {"AB12", "AB12"},
                 {"12345", "12345"},
                 {"", ""},
                 {"A123456789XY", "*****56789"}};
    for (const auto& c : cases)
        for (const MaskPurpose p :
             {MaskPurpose::Screen, MaskPurpose::Sheet, MaskPurpose::Explanation, MaskPurpose::Export})
            EXPECT_EQ(MaskIdentity(QString::fromLatin1(c.identity), p, QStringLiteral("學員")),
                      QString::fromLatin1(c.shown))
                << c.identity << " for purpose " << static_cast<int>(p);
    // On a sheet a teacher's role takes the place of the stars before the same last digits. On the
    // screen the role changes nothing.
    EXPECT_EQ(MaskIdentity(QStringLiteral("A123456789"), MaskPurpose::Sheet, QStringLiteral("講師")),
              QStringLiteral("講師56789"));
    EXPECT_EQ(MaskIdentity(QStringLiteral("A123456789"), MaskPurpose::Screen, QStringLiteral("講師")),
              QStringLiteral("*****56789"));
}
} // namespace
