/*
 * Runs whole check-ins through PresvoOK on a seeded class and reads the stored rows back from
 * PSIO, so that the answer at the desk and the record kept are tested together. The fixture seeds
 * the class and then takes a StationState from it; the tests change that state, the settings or
 * the program's clock and swipe again. Counters, chosen type and automatic mode live in the state
 * and carry over from one swipe to the next. Further tests send records kept offline through the
 * server's function and listen to ChangeHub for the changes told by this desk and by another one.
 */
#include "StationFixture.h"
#include "classes/Registrants.h"
#include "common/Changes.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/SqlDialect.h"
#include "data/ChangeNotifier.h"
#include "records/DeskExceptions.h"
#include "records/RecordChanges.h"
#include "records/RecordKinds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace
{
using Kind = CheckInOutcome::Kind;

// gtest builds a new fixture for each test, so the database, the station state and the frame count
// start over and a test may change them freely.
class CheckInTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
        // Seeded before the state is taken, since StationInHand reads the class and the settings
        // as they are at that moment. A test that changes either afterwards has to call it again.
        SeedStationClass();
        st_ = StationInHand(db_.program);
    }

    // Works on the fixture's own state, so a swipe moves its counters and, in automatic mode, its
    // lesson.
    CheckInOutcome swipe(const QString& id, const QString& way = QStringLiteral("KB"))
    {
        return PresvoOK(st_, id, way, grab_);
    }

    TestDatabase db_{GetParam()};
    StationState st_;
    // Tells whether the camera was asked at all, which the photograph's path alone does not show:
    // a retaken picture has the same path as the first.
    int frames_ = 0;
    // The lambda holds this, so it is good only as long as the fixture. A test may put another
    // grabber in its place; frames_ then stops counting. The blank after \xE0 ends the hex escape,
    // which would otherwise take in any hex digit that follows.
    FrameGrabber grab_ = [this](int) {
        ++frames_;
        return QByteArray("\xFF\xD8\xFF\xE0 jpeg frame \xFF\xD9");
    };
};

TEST_P(CheckInTest, PreconditionsInOrder)
{
    // An empty state lacks class, lesson and type together, and the message names the class: that
    // check comes first. The two states below are copies of the complete one with a single thing
    // taken away.
    StationState none;
    EXPECT_EQ(PresvoOK(none, QStringLiteral("12345"), QStringLiteral("KB"), grab_).message,
              QStringLiteral("尚未  講習選定"));
    StationState noLesson = st_;
    // Blanks alone count as no lesson chosen.
    noLesson.lessonText = QStringLiteral("  ");
    EXPECT_EQ(PresvoOK(noLesson, QStringLiteral("12345"), QStringLiteral("KB"), grab_).message,
              QStringLiteral("尚未  課程選定"));
    StationState noType = st_;
    noType.chosenIoType.clear();
    EXPECT_EQ(PresvoOK(noType, QStringLiteral("12345"), QStringLiteral("KB"), grab_).message,
              QStringLiteral("尚未 選擇簽到或簽退 "));
    // A check-in stopped by a precondition leaves no row behind.
    EXPECT_EQ(RecordCount(), 0);
}

TEST_P(CheckInTest, PartialIdentitiesResolveOrOfferAPickList)
{
    // 12345 ends both A123412345 and B223412345, so the program cannot choose, offers both and
    // stores nothing until one is picked.
    const CheckInOutcome both = swipe(QStringLiteral("12345"));
    ASSERT_EQ(both.kind, Kind::PickList);
    QStringList names;
    for (const auto& [n, id] : both.pickList)
        names << n + QLatin1Char('/') + id;
    EXPECT_EQ(names, (QStringList{QStringLiteral("王小明/A123412345"), QStringLiteral("陳大文/B223412345")}));
    EXPECT_EQ(RecordCount(), 0);
    // Choosing one records it under the full ID.
    const CheckInOutcome chosen = swipe(both.pickList[1].second);
    EXPECT_EQ(chosen.kind, Kind::Recorded);
    EXPECT_EQ(QueryScalar(QStringLiteral("select IDNO from PSIO")).toString(),
              QStringLiteral("M002")); // stored by personal number

    // One match by the last five; a ten-character ID not registered but with a unique tail.
    EXPECT_EQ(swipe(QStringLiteral("00001"), QStringLiteral("SC")).kind, Kind::Recorded);
    // Z999900001 is nobody's ID, but its last five, 00001, belong to C100000001 alone. That person
    // was recorded by the swipe before, hence the duplicate.
    EXPECT_EQ(swipe(QStringLiteral("Z999900001")).kind, Kind::Duplicate);
    // The duplicate came by KB and the row still says SC: a duplicate does not write over the
    // stored way.
    EXPECT_EQ(QueryList(QStringLiteral("select IOWay from PSIO where IDNO = ?"), QString(),
                        {QStringLiteral("M003")}),
              QStringList{QStringLiteral("SC")});

    const CheckInOutcome none = swipe(QStringLiteral("99999"));
    EXPECT_EQ(none.kind, Kind::Refused);
    EXPECT_EQ(none.message, QStringLiteral("(99999)無此身分證字號"));
    EXPECT_EQ(none.sound, QStringLiteral("PresvoError.wav"));
    EXPECT_TRUE(none.playSound);
    // One row for M002 and one for M003; the pick list, the duplicate and the refusal added none.
    EXPECT_EQ(RecordCount(), 2);
}

// On a server a check-in is one statement, whatever its path: one round trip and one commit. An
// earlier edition's server, without the statement's function, still records by several.
TEST_P(CheckInTest, OnAServerEveryCheckInIsOneStatement)
{
    if (GetParam() != Engine::Postgres) GTEST_SKIP() << "the server's own statement counts";
    ExecOrThrow(QStringLiteral("create extension if not exists pg_stat_statements"), Con1());
    // Swiped before the counters are reset, so that preparing the statement stays out of the
    // count. It also stores the record that makes Z999900001 a duplicate further down.
    ASSERT_EQ(swipe(QStringLiteral("00001")).kind, Kind::Recorded); // statements prepared
    ExecOrThrow(QStringLiteral("select pg_stat_statements_reset()"), Con1());
    // Counts the calls in this database only, and leaves out queries that name pg_stat_statements,
    // which are the reset and this query itself. The sum over no rows is null, which coalesce
    // turns into 0.
    const auto statements = [] {
        return QueryScalar(QStringLiteral("select coalesce(sum(calls), 0) from pg_stat_statements s"
                                          " join pg_database d on d.oid = s.dbid"
                                          " where d.datname = current_database()"
                                          " and s.query not like '%pg_stat_statements%'"))
            .toInt();
    };
    // Five swipes for five paths: pick list, record, duplicate, refusal and, with type 9, a roll
    // call of someone already recorded. One statement for each makes the 5 expected below.
    EXPECT_EQ(swipe(QStringLiteral("12345")).kind, Kind::PickList);
    EXPECT_EQ(swipe(QStringLiteral("A123412345")).kind, Kind::Recorded);
    EXPECT_EQ(swipe(QStringLiteral("Z999900001")).kind, Kind::Duplicate);
    EXPECT_EQ(swipe(QStringLiteral("99999")).kind, Kind::Refused);
    st_.chosenIoType = QStringLiteral("9");
    EXPECT_EQ(swipe(QStringLiteral("00001")).kind, Kind::Recorded);
    EXPECT_EQ(statements(), 5);

    ExecOrThrow(QStringLiteral("drop function presvo_checkin"), Con1());
    // The connection's statements were prepared while the function existed; they are forgotten so
    // that the next swipe finds out anew what the server offers.
    ForgetStatements(QStringLiteral("Con1"));
    // Back from roll call to check-in: with type 9 the second swipe of B223412345 would be stored
    // and not be a duplicate.
    st_.chosenIoType = QStringLiteral("0");
    EXPECT_EQ(swipe(QStringLiteral("B223412345")).kind, Kind::Recorded);
    EXPECT_EQ(swipe(QStringLiteral("B223412345")).kind, Kind::Duplicate);
    // The swipe before the reset, A123412345, the roll call and B223412345.
    EXPECT_EQ(RecordCount(), 4);
}

// A record kept while the server was away reaches it once, however often it is sent, and not at
// all when a record of the same person, lesson, type and day is there already (roll call excepted).
TEST_P(CheckInTest, RecordsKeptOfflineAreSentOnceAndDuplicatesNotAtAll)
{
    if (GetParam() != Engine::Postgres) GTEST_SKIP() << "records kept offline are sent to a server";
    // Sends one record under the given uid and returns the kind the server answers. Day, time
    // 09:35:00, lesson and station 07 are fixed, so two calls differ only in uid, person or type.
    // Without a row, value(0) gives an empty record and so an empty string, which fails the
    // comparison and does not crash.
    const auto send = [](const char* uid, const char* id, const char* type) {
        return QueryRows(
                   QStringLiteral("select o_kind from presvo_catch_up(?, ?, '1130525', '093500', ?,"
                                  " '11300000001X10109:00', 'KB', '07', 'N', ?, true, 'IDNO', '林臨時')"),
                   {QString::fromLatin1(uid), QString::fromLatin1(id), QString::fromLatin1(type), kClassKey})
            .value(0)
            .value(0)
            .toString();
    };
    EXPECT_EQ(send("u1", "M001", "0"), QStringLiteral("recorded"));
    // The same uid is known already, so the answer is sent and no second row is stored.
    EXPECT_EQ(send("u1", "M001", "0"), QStringLiteral("sent")); // its answer was lost
    // The record the server has came from station 03 at 09:30.
    ExecOrThrow(QStringLiteral("update PSIO set DOOR = '03', IOTIME = '093000'"), Con1());
    // A new uid, but the same person, lesson, type and day. The time plays no part: 09:35:00 is a
    // duplicate of 09:30:00.
    EXPECT_EQ(send("u2", "M001", "0"), QStringLiteral("duplicate"));
    EXPECT_EQ(send("u2", "M001", "0"), QStringLiteral("duplicate")); // sent again: set aside once
    // The set-aside record names the station that had the record first, for the board and browser.
    const QList<SetAsideRecord> aside = SetAsideOf(Con1(), QStringLiteral("11300000001"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].station, QStringLiteral("07"));
    EXPECT_EQ(aside[0].idno, QStringLiteral("M001"));
    // The text carries both times: that of the record set aside, 09:35:00, and that of the record
    // station 03 had first, 09:30:00.
    EXPECT_EQ(SetAsideText(aside[0]),
              QStringLiteral("離線重複，未匯入：簽到 1130525 09:35:00，第 03 站已於 09:30:00 記錄"));
    // Two roll calls with uids of their own are both stored. With the one check-in that makes the
    // 3 rows counted below.
    EXPECT_EQ(send("u3", "M001", "9"), QStringLiteral("recorded"));
    EXPECT_EQ(send("u4", "M001", "9"), QStringLiteral("recorded"));
    EXPECT_EQ(RecordCount(), 3);
    // Someone the class does not know becomes a temporary registrant, as at the desk.
    EXPECT_EQ(send("u5", "Z999999999", "0"), QStringLiteral("recorded"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select CR_TYPE from Booking where IDNO = 'Z999999999'")).toString(),
              QStringLiteral("臨時"));
    // A check-in at the desk after the record arrived (stored by personal number) is its duplicate.
    EXPECT_EQ(swipe(QStringLiteral("A123412345")).kind, Kind::Duplicate);
}

TEST_P(CheckInTest, RecordDuplicatePhotographsAndRowTexts)
{
    const CheckInOutcome first = swipe(QStringLiteral("C100000001"));
    ASSERT_EQ(first.kind, Kind::Recorded);
    EXPECT_EQ(first.sound, QStringLiteral("PresvoOK.wav"));
    EXPECT_EQ(first.rowText, QStringLiteral("M003 林一 09:31簽到  "));
    const QList<QSqlRecord> rows = QueryRows(QStringLiteral(
        "select IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NET, NTP, RID from PSIO"));
    ASSERT_EQ(rows.size(), 1);
    QStringList values;
    // The first nine columns have known values. The tenth, RID, is given by the database and is
    // compared with the outcome's own on its own line.
    for (int i = 0; i < 9; ++i)
        values << rows[0].value(i).toString();
    EXPECT_EQ(values,
              (QStringList{QStringLiteral("M003"), QStringLiteral("1130525"), QStringLiteral("093107"),
                           QStringLiteral("0"), kLessonKey, QStringLiteral("KB"), QStringLiteral("00"),
                           QStringLiteral("N"), QStringLiteral("N")}));
    EXPECT_EQ(first.recordRid, rows[0].value(9).toInt());
    // The counters are indexed by the type's digit: 0 for a check-in.
    EXPECT_EQ(st_.counters[0], 1);
    EXPECT_EQ(first.counterType, 0);
    EXPECT_TRUE(first.photoPath.isEmpty()); // photographs are off

    // Photographs on: the file name rule; a duplicate within five minutes replaces it, later not.
    st_.photoSwitch = true;
    // With this rule the photographs go to the folder of the class number and PIC below it:
    // 11300000001/PIC.
    st_.photoSubPathRule = QStringLiteral("課程編號");
    st_.imgPath = db_.program.folder() + QStringLiteral("img");
    // Without this the swipe would be a duplicate of the record stored above, and no first
    // photograph would be taken.
    ExecOrThrow(QStringLiteral("delete from PSIO"), Con1());
    const CheckInOutcome shot = swipe(QStringLiteral("00001"));
    EXPECT_EQ(shot.photoPath,
              st_.imgPath + QStringLiteral("/11300000001/PIC/1130000000101M00311305250931070KB.jpg"));
    EXPECT_TRUE(QFile::exists(shot.photoPath));
    // Four minutes, 240 seconds, is inside the five minutes, so the duplicate takes a new frame.
    db_.program.clock.advanceSeconds(240);
    const CheckInOutcome again = swipe(QStringLiteral("00001"), QStringLiteral("SC"));
    EXPECT_EQ(again.kind, Kind::Duplicate);
    EXPECT_EQ(again.sound, QStringLiteral("PresvoDup.wav"));
    EXPECT_EQ(again.rowText, QStringLiteral("M003 林一09:31 已簽到"));
    EXPECT_EQ(again.photoPath, shot.photoPath); // the first row's file, time and way
    EXPECT_EQ(again.recordRid, shot.recordRid);
    // One frame for the record and one for the duplicate. The swipe made while photographs were
    // off did not ask the camera.
    EXPECT_EQ(frames_, 2);
    // 240 and 120 make 360 seconds since the stored time, so the picture is left as it is and the
    // camera is not asked: frames_ stays at 2.
    db_.program.clock.advanceSeconds(120); // six minutes after the first
    const CheckInOutcome late = swipe(QStringLiteral("00001"));
    EXPECT_EQ(late.kind, Kind::Duplicate);
    EXPECT_TRUE(late.photoPath.isEmpty());
    EXPECT_EQ(frames_, 2);
    EXPECT_EQ(RecordCount(), 1);

    // No frame from the camera: no file, never an empty picture.
    grab_ = [](int) { return QByteArray(); };
    // Roll call, because it is stored even for someone already recorded. The swipe is then a true
    // record whose only lack is the picture.
    ASSERT_TRUE(ChooseIoType(st_, QStringLiteral("9"), QStringLiteral("0937"), true).accepted);
    const CheckInOutcome noFrame = swipe(QStringLiteral("00001"));
    EXPECT_EQ(noFrame.kind, Kind::Recorded);
    EXPECT_TRUE(noFrame.photoPath.isEmpty());
}

TEST_P(CheckInTest, RollCallAlwaysStoredAndCountersPerType)
{
    ASSERT_TRUE(ChooseIoType(st_, QStringLiteral("9"), QStringLiteral("0931"), true).accepted);
    // The second roll call has the same person, lesson, day and time as the first and is still
    // stored.
    EXPECT_EQ(swipe(QStringLiteral("00001")).kind, Kind::Recorded);
    EXPECT_EQ(swipe(QStringLiteral("00001")).kind, Kind::Recorded);
    EXPECT_EQ(RecordCount(), 2);
    st_.chosenIoType = QStringLiteral("0");
    // The roll calls do not stand in the way of a check-in: duplicates are looked for within the
    // type.
    EXPECT_EQ(swipe(QStringLiteral("00001")).kind, Kind::Recorded);
    st_.chosenIoType = QStringLiteral("1");
    const CheckInOutcome out = swipe(QStringLiteral("00001"));
    EXPECT_EQ(out.kind, Kind::Recorded);
    EXPECT_EQ(out.rowText, QStringLiteral("M003 林一 09:31簽退  "));
    EXPECT_EQ(st_.counters[0], 1);
    EXPECT_EQ(st_.counters[1], 1);
    // Counts again from the stored rows of the day. The result has to agree with the counters the
    // swipes raised one by one.
    CountToday(st_, QDate(2024, 5, 25));
    EXPECT_EQ(st_.counters[0], 1);
    EXPECT_EQ(st_.counters[1], 1);
    EXPECT_EQ(TypeButtonCaption(1, st_.counters[1]), QStringLiteral("簽退(1)"));
    EXPECT_EQ(DefaultIoType(st_), QStringLiteral("1")); // check-outs already stored
}

TEST_P(CheckInTest, StorageAndDisplayKinds)
{
    // savedId is what lands in PSIO.IDNO and rowStart what the row shown at the desk begins with;
    // the two settings are independent. The ID number as display shows its last five only, 00001.
    // No display leaves the blank before the name. Two kinds joined by a colon are shown as two
    // parts, here with an empty card number: :M003.
    struct Case {
        const char* storage;
        const char* display;
        const char* savedId;
        const char* rowStart;
    } cases[] = {{"會員編號", "會員編號", "M003", "M003 林一"},
                 {"身分證字號", "身分證字號", "C100000001", "00001 林一"},
                 {"身分證字號", "無", "C100000001", " 林一"},
                 {"身分證字號", "姓名", "C100000001", "林一 林一"},
                 {"身分證字號", "卡片序號:會員編號", "C100000001", ":M003 林一"},
                 {"手機號碼", "身分證遮號", "C100000001", "00001 林一"}};
    for (const Case& c : cases) {
        // The same person is swiped in each case, so the row of the case before has to go, or the
        // swipe would be a duplicate.
        ExecOrThrow(QStringLiteral("delete from PSIO"), Con1());
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QString::fromUtf8(c.storage));
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別顯示種類"), QString::fromUtf8(c.display));
        // A state of its own, taken after both settings are written; the fixture's st_ still has
        // the kinds read in SetUp.
        StationState st = StationInHand(db_.program);
        const CheckInOutcome out = PresvoOK(st, QStringLiteral("00001"), QStringLiteral("KB"), grab_);
        EXPECT_EQ(out.savedId, QString::fromUtf8(c.savedId)) << c.storage;
        EXPECT_TRUE(out.rowText.startsWith(QString::fromUtf8(c.rowStart)))
            << qPrintable(out.rowText) << " / " << c.display;
        // The outcome and the stored row are checked separately, since the desk shows the one and
        // the reports read the other.
        EXPECT_EQ(QueryScalar(QStringLiteral("select IDNO from PSIO")).toString(),
                  QString::fromUtf8(c.savedId));
    }
    // An empty message means that the kind can be used.
    EXPECT_EQ(StorageKindMessage(QStringLiteral("手機號碼")), QString());
    EXPECT_EQ(StorageKindMessage(QStringLiteral("護照號碼")),
              QStringLiteral("簽到退識別儲存種類='護照號碼' ,但人員基本資料 版面設定 無此 對應標題 欄位"));
}

TEST_P(CheckInTest, TemporaryRegistrantAndClassesWithoutRegistration)
{
    // A registrant without a personal number is recorded under the ID number and found there; a
    // teacher the lesson editor registered likewise. For every signer and storage kind, registered
    // people get no second, temporary row, whichever type they check in with.
    ExecOrThrow(QStringLiteral("update Booking set IDNO = NULL where ID = ?"), Con1(),
                {QStringLiteral("C100000001")});
    ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE, CR_TYPE)"
                               " values (?, 'T200000777', '張講師', '講師', '課程')"),
                Con1(), {kClassKey});
    const QString temporary = QStringLiteral("select count(*) from Booking where CR_TYPE = ?");
    const QVariantList which{QStringLiteral("臨時")};
    // Someone not registered is refused and never joins the class at the desk.
    struct Person {
        const char* typed;
        const char* byNumber; // the identity stored by personal number; null: refused
        const char* byId;
    } people[] = {{"A123412345", "M001", "A123412345"},
                  {"00001", "C100000001", "C100000001"},
                  {"00777", "T200000777", "T200000777"},
                  {"Z999999999", nullptr, nullptr}};
    for (const char* signer : {"外部", "內部", "內外"})
        for (const char* storage : {"會員編號", "身分證字號"}) {
            // Emptied for each pair of signer and storage kind, so that the swipes of one pair
            // meet no records of the pair before.
            ExecOrThrow(QStringLiteral("delete from PSIO"), Con1());
            ExecOrThrow(QStringLiteral("update Courses set Signer = ?"), Con1(), {QString::fromUtf8(signer)});
            WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"),
                     QString::fromUtf8(storage));
            // The signer and the storage kind are read when the state is taken, so it is taken
            // again after both have changed.
            st_ = StationInHand(db_.program);
            // QByteArray compares the bytes; two plain char pointers would be compared by address.
            const bool byNumber = QByteArray(storage) == "會員編號";
            for (const Person& p : people)
                for (const char* type : {"9", "0", "1", "2", "4"}) {
                    st_.chosenIoType = QString::fromLatin1(type);
                    const CheckInOutcome out = swipe(QString::fromLatin1(p.typed));
                    // A null identity stands for a refusal, and the check below asks that the
                    // swipe is refused exactly then. For the others it does not matter here
                    // whether the answer is a record or a duplicate.
                    const char* saved = byNumber ? p.byNumber : p.byId;
                    EXPECT_EQ(out.kind == Kind::Refused, saved == nullptr) << signer << storage << p.typed;
                    if (saved) {
                        EXPECT_EQ(out.savedId, QString::fromLatin1(saved)) << signer << storage << p.typed;
                    }
                }
            EXPECT_EQ(QueryScalar(temporary, which).toInt(), 0) << signer << storage;
            // The three people of the fixture and the teacher added above: the swipes neither
            // added a registrant nor removed one.
            EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Booking")).toInt(), 4) << signer;
        }

    // A class without registration refuses everyone.
    ExecOrThrow(QStringLiteral("update Courses set Bookin = ?"), Con1(), {false});
    StationState open = StationInHand(db_.program);
    const CheckInOutcome out = PresvoOK(open, QStringLiteral("A123412345"), QStringLiteral("KB"), grab_);
    EXPECT_EQ(out.kind, Kind::Refused);
    EXPECT_EQ(out.message, QStringLiteral("(A123412345)無此身分證字號"));
}

TEST_P(CheckInTest, AutomaticModeThreeSwipes)
{
    // Lessons 09:00-12:00 and 12:10-15:00; at 12:05 the break is 10 minutes.
    db_.program.clock.set(QDateTime(QDate(2024, 5, 25), QTime(12, 5)));
    // Made before automatic mode is on, with the type still chosen by hand. It gives the next
    // swipe a morning lesson to check out of.
    EXPECT_EQ(swipe(QStringLiteral("00001")).kind, Kind::Recorded); // a check-in in the morning lesson
    AutoChoice a = TryAutomaticMode(st_, QDate(2024, 5, 25), QStringLiteral("12:05"));
    ASSERT_TRUE(a.on) << qPrintable(a.message);
    EXPECT_EQ(st_.prevInType, QStringLiteral("0"));
    EXPECT_EQ(st_.prevOutType, QStringLiteral("1"));
    // In automatic mode no type is chosen beforehand; it is worked out for each swipe from what
    // the person has already.
    EXPECT_TRUE(st_.chosenIoType.isEmpty());

    // The person has a morning check-in and no check-out, so the first swipe at 12:05:00 closes
    // the morning lesson.
    const CheckInOutcome out1 = swipe(QStringLiteral("00001"));
    EXPECT_EQ(out1.kind, Kind::Recorded);
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select INDEX_KEY from PSIO where IOTYPE = ?"), {QStringLiteral("1")})
            .toString(),
        kLessonKey);
    db_.program.clock.advanceSeconds(30);
    // Thirty seconds later the morning is complete, so the same person checks in to the lesson of
    // 12:10, and the state's lesson key moves there with it.
    const CheckInOutcome out2 = swipe(QStringLiteral("00001"));
    EXPECT_EQ(out2.kind, Kind::Recorded);
    EXPECT_EQ(st_.VINDEX_IO, QStringLiteral("11300000001X10212:10"));
    db_.program.clock.advanceSeconds(30);
    // Nothing is left to record. The message names both stored times, 12:05:00 and 12:05:30, and
    // no row is added: the three are the morning check-in, its check-out and the next check-in.
    const CheckInOutcome out3 = swipe(QStringLiteral("00001"));
    EXPECT_EQ(out3.kind, Kind::Message);
    EXPECT_EQ(out3.message,
              QStringLiteral(" (上一堂課12:05:00已簽退)  ") + QStringLiteral(" (下一堂課12:05:30已簽到)  "));
    EXPECT_EQ(RecordCount(), 3);

    // Someone without a morning check-in goes straight to the next lesson's check-in.
    const CheckInOutcome other = swipe(QStringLiteral("A123412345"));
    EXPECT_EQ(other.kind, Kind::Recorded);
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select INDEX_KEY from PSIO where IDNO = ?"), {QStringLiteral("M001")})
            .toString(),
        QStringLiteral("11300000001X10212:10"));
}

TEST_P(CheckInTest, DuplicatePhotographIsRetakenUpTo299Seconds)
{
    st_.photoSwitch = true;
    st_.imgPath = db_.program.folder() + QStringLiteral("img");
    ASSERT_FALSE(swipe(QStringLiteral("00001")).photoPath.isEmpty());
    // The limit from both sides: at 299 seconds the frame is retaken, at 300 it is not. The time
    // runs from the stored record and not from the last photograph; otherwise the third swipe
    // would be only one second old and take another frame.
    db_.program.clock.advanceSeconds(299);
    EXPECT_FALSE(swipe(QStringLiteral("00001")).photoPath.isEmpty());
    db_.program.clock.advanceSeconds(1); // 300 seconds after the first
    EXPECT_TRUE(swipe(QStringLiteral("00001")).photoPath.isEmpty());
    EXPECT_EQ(frames_, 2);
}

// The previous lesson's types in automatic mode follow the span of that lesson: across 13:00 the
// afternoon pair, across 18:30 the evening pair.
TEST_P(CheckInTest, AutomaticModeTypesOfAfternoonAndEveningLessons)
{
    struct Case {
        const char *firstStart, *firstEnd, *nextStart, *nextEnd, *now, *in, *out;
    };
    // In each case now is five minutes after the first lesson's end, in a break of ten.
    // 10:00-14:00 has 13:00 inside and gives 2 and 3; 17:00-19:00 has 18:30 inside and gives 4 and
    // 5. 12:00-19:00 covers both, and the evening wins. 13:00-15:00 only begins at 13:00 and does
    // not cross it, so it keeps 0 and 1.
    for (const Case& c : {Case{"10:00", "14:00", "14:10", "16:00", "14:05", "2", "3"},
                          Case{"17:00", "19:00", "19:10", "21:00", "19:05", "4", "5"},
                          Case{"12:00", "19:00", "19:10", "21:00", "19:05", "4", "5"},
                          Case{"13:00", "15:00", "15:10", "17:00", "15:05", "0", "1"}}) {
        // The day must hold just the two lessons of the case, or the break would be looked for
        // between others.
        ExecOrThrow(QStringLiteral("delete from Course"), Con1());
        const QString lesson =
            QStringLiteral("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd)"
                           " values (?, ?, ?, ?, ?, ?)");
        ExecOrThrow(lesson, Con1(),
                    {kClassKey, QStringLiteral("X101"), QStringLiteral("甲"), QStringLiteral("2024/05/25"),
                     QString::fromLatin1(c.firstStart), QString::fromLatin1(c.firstEnd)});
        ExecOrThrow(lesson, Con1(),
                    {kClassKey, QStringLiteral("X102"), QStringLiteral("乙"), QStringLiteral("2024/05/25"),
                     QString::fromLatin1(c.nextStart), QString::fromLatin1(c.nextEnd)});
        // The case before left automatic mode on; each one starts from the mode chosen by hand.
        st_.autoMode = false;
        const AutoChoice a = TryAutomaticMode(st_, QDate(2024, 5, 25), QString::fromLatin1(c.now));
        ASSERT_TRUE(a.on) << c.firstStart << qPrintable(a.message);
        EXPECT_EQ(st_.prevInType, QString::fromLatin1(c.in)) << c.firstStart << "-" << c.firstEnd;
        EXPECT_EQ(st_.prevOutType, QString::fromLatin1(c.out)) << c.firstStart << "-" << c.firstEnd;
    }
}

// Every writer of this program tells its change, after its unit committed: a unit rolled back
// tells nothing.
TEST_P(CheckInTest, EveryWriterTellsItsChange)
{
    QStringList told;
    const QMetaObject::Connection c =
        QObject::connect(&ChangeHub::instance(), &ChangeHub::changed, [&told](const DataChange& d) {
            // Writes a change as table/first RID, with nothing after the slash for a change that
            // names no row, such as that of the settings.
            told << d.table + QLatin1Char('/') + (d.rids.isEmpty() ? QString() : QString::number(d.rids[0]));
        });
    // Hands over what was told since the last call and empties the list, so that each check sees
    // the changes of its own step only.
    const auto take = [&told] { return std::exchange(told, {}); };
    const CheckInOutcome out = swipe(QStringLiteral("00001"));
    ASSERT_EQ(out.kind, Kind::Recorded);
    const QString rid = QString::number(out.recordRid);
    EXPECT_EQ(take(), QStringList{QStringLiteral("PSIO/") + rid});
    swipe(QStringLiteral("00001")); // a duplicate writes nothing
    EXPECT_EQ(take(), QStringList());
    UpdateRecordAudited(out.recordRid, {{QStringLiteral("IOTIME"), QStringLiteral("093500")}});
    EXPECT_EQ(take(), QStringList{QStringLiteral("PSIO/") + rid});
    // The new row's RID is the return value; the change told has to carry the same one.
    const int added =
        InsertRecordAudited({{QStringLiteral("IDNO"), QStringLiteral("M002")},
                             {QStringLiteral("IODATE"), QStringLiteral("1130525")},
                             {QStringLiteral("IOTIME"), QStringLiteral("100000")},
                             {QStringLiteral("IOTYPE"), QStringLiteral("0")},
                             {QStringLiteral("INDEX_KEY"), QStringLiteral("11300000001X10109:00")},
                             {QStringLiteral("DOOR"), QStringLiteral("07")}});
    EXPECT_EQ(take(), QStringList{QStringLiteral("PSIO/%1").arg(added)});
    DeleteRecordAudited(added);
    EXPECT_EQ(take(), QStringList{QStringLiteral("PSIO/%1").arg(added)});
    RegistrantRow r;
    r.NAME = QStringLiteral("新來的");
    r.ID = QStringLiteral("D100000009");
    r.INDEX_KEY = kClassKey;
    // save puts the new row's RID into r, which the check and the removal below rely on.
    RegistrantFields().save(r);
    EXPECT_EQ(take(), QStringList{QStringLiteral("Booking/%1").arg(r.RID)});
    RegistrantFields().remove(r.RID);
    EXPECT_EQ(take(), QStringList{QStringLiteral("Booking/%1").arg(r.RID)});
    WriteIni(QStringLiteral("Base"), QStringLiteral("ComputerNo"), QStringLiteral("07"));
    EXPECT_EQ(take(), QStringList{QStringLiteral("settings/")});

    // Inside a unit the change waits for the commit; a rollback drops it.
    {
        // The transaction ends with the block and without a commit, which rolls it back. Nothing
        // may be told while it is open, nor after it.
        Transaction tx(Con1());
        RegistrantFields().save(r = RegistrantRow{});
        EXPECT_EQ(take(), QStringList());
    }
    EXPECT_EQ(take(), QStringList());
    {
        Transaction tx(Con1());
        // Starts from an empty row again, so that nothing the rolled-back save put into r, its RID
        // above all, is carried into this one.
        r = RegistrantRow{};
        r.INDEX_KEY = kClassKey;
        RegistrantFields().save(r);
        EXPECT_EQ(take(), QStringList());
        tx.commit();
    }
    // Told after the commit, with the RID the save gave inside the unit.
    EXPECT_EQ(take(), QStringList{QStringLiteral("Booking/%1").arg(r.RID)});
    QObject::disconnect(c);
}

// Another connection's commit (another desk's) is told too, on the file by its watch and on a
// server by the working connection's own subscription (no connection of its own), with its table
// and the class or lesson its rows carry; this desk's own record is not told again as another's.
TEST_P(CheckInTest, AnotherDesksCommitIsToldFromElsewhere)
{
    // Started before the first swipe, so that this desk's own record is made while others are
    // followed and would show up if it were taken for another's.
    ASSERT_TRUE(database::FollowOtherDesks());
    QStringList elsewhere;
    const QMetaObject::Connection c =
        QObject::connect(&ChangeHub::instance(), &ChangeHub::changed, [&elsewhere](const DataChange& d) {
            // Only the changes marked as coming from elsewhere are kept; this desk's own changes
            // come through the same signal.
            if (d.elsewhere) elsewhere << d.table + QLatin1Char('|') + d.classKey;
        });
    ASSERT_EQ(swipe(QStringLiteral("00001")).kind, Kind::Recorded);
    {
        // A second connection to the same database stands for the other desk. The block ends the
        // life of the handle, which Qt asks for before removeDatabase may be called for its name.
        QSqlDatabase other = QSqlDatabase::cloneDatabase(QStringLiteral("Con1"), QStringLiteral("otherDesk"));
        ASSERT_TRUE(other.open());
        // The lesson X10209:00 is not the one this desk recorded for. Its own record, told by
        // mistake as another's, would therefore be a third entry and fail the comparison.
        ExecOrThrow(
            QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NET)"
                           " values ('M001', '1130525', '093000', '0', '11300000001X10209:00', 'KB', '02',"
                           " 'N')"),
            other);
        ExecOrThrow(
            QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, 'E100000000', '他站的')"),
            other, {kClassKey});
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("otherDesk"));
    const QStringList expected{QStringLiteral("Booking|") + kClassKey,
                               QStringLiteral("PSIO|11300000001X10209:00")};
    // Neither the order of the changes nor how often one is told is fixed, so repeats are dropped
    // and the rest is sorted; the expected list is in that order.
    const auto told = [&elsewhere] {
        QStringList t = elsewhere;
        t.removeDuplicates();
        t.sort();
        return t;
    };
    // The notifications come in through the event loop, which has to run while the test waits. The
    // loop ends as soon as the list is right, and the 30 seconds only bound a failure.
    for (QDeadlineTimer deadline(30000); told() != expected && !deadline.hasExpired(); QThread::msleep(5))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(told(), expected);
    // Another desk's change of a row (no new one) is told, as a change of any table on the file.
    elsewhere.clear();
    {
        QSqlDatabase other = QSqlDatabase::cloneDatabase(QStringLiteral("Con1"), QStringLiteral("otherDesk"));
        ASSERT_TRUE(other.open());
        ExecOrThrow(QStringLiteral("update Booking set NAME = '改了名' where ID = 'E100000000'"), other);
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("otherDesk"));
    for (QDeadlineTimer deadline(30000); elsewhere.isEmpty() && !deadline.hasExpired(); QThread::msleep(5))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A server still names the table and the class of the changed row. The file tells only that
    // something changed, with table and class empty, which gives the bare bar.
    EXPECT_EQ(elsewhere,
              QStringList{SqlDialect::of(Con1()).isPostgres() ? QStringLiteral("Booking|") + kClassKey
                                                              : QStringLiteral("|")});
    QObject::disconnect(c);
    // Ends the following that the test began, after its listener is disconnected.
    database::StopFollowingOtherDesks();
}

PRESVO_BOTH_ENGINES(CheckInTest);

TEST(CheckInHelpers, CodesTypeNamesAndPhotoFolders)
{
    TestProgram p(false);
    // The code before the colon and the time in brackets, joined: X101 and 09:00 give X10109:00,
    // the part of a lesson key that follows the class number.
    EXPECT_EQ(get_codes(QStringLiteral("X101:行政程序法(09:00)")), QStringLiteral("X10109:00"));
    // Without the colon and the time there is no code to build, and the result is empty.
    EXPECT_EQ(get_codes(QStringLiteral("X101 行政程序法")), QString());
    EXPECT_EQ(get_codes(QStringLiteral(" X101 :法(09:00)")), QStringLiteral("X10109:00"));
    // The last pair is a type without a name: 7 gives @@@ and not an empty text.
    const char* names[][2] = {{"0", "簽到"}, {"1", "簽退"}, {"2", "午到"}, {"3", "午退"},
                              {"4", "晚到"}, {"5", "晚退"}, {"9", "點名"}, {"7", "@@@"}};
    for (const auto& n : names)
        EXPECT_EQ(VioTypec(QString::fromLatin1(n[0])), QString::fromUtf8(n[1]));
    // Year and month are the first five digits of the day: 1130525 gives 11305.
    EXPECT_EQ(PhotoSubPath(QStringLiteral("年月"), kClassKey, QStringLiteral("1130525"), QString()),
              QStringLiteral("11305"));
    EXPECT_EQ(PhotoSubPath(QStringLiteral("課程編號"), kClassKey, QStringLiteral("1130525"), QString()),
              QStringLiteral("11300000001/PIC"));
    // A rule that is neither of the two above gives back the last argument as the folder.
    EXPECT_EQ(PhotoSubPath(QStringLiteral("其他"), kClassKey, QStringLiteral("1130525"), QStringLiteral("x")),
              QStringLiteral("x"));
}
} // namespace
