/*
 * Exercises the station's rules apart from its window: choosing a class, opening check types by
 * the minute, automatic mode, clock correction over SNTP, typed entries and the recent rows. The
 * fixture tests seed a database and settings and pass the time in as an argument, so their results
 * do not hang on the machine's clock. A StationState carries the result of one step to the next,
 * in the order ReadStationSettings, TakeOverClass, GetSetting. The Sntp tests use real sockets
 * instead, and one of them starts a chronyd process.
 */
#include "StationFixture.h"
#include "common/DateText.h"
#include "station/Journal.h"
#include "station/StationInput.h"
#include "station/TimeCheck.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <functional>
#include <future>
#include <thread>

namespace
{
// GoogleTest builds a new fixture object for each TEST_F, so db_ is constructed again before every
// body.
class StationRulesTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no rule runs on a database
    // that did not open.
    void SetUp() override { ASSERT_EQ(db_.error, QString()); }
    // DateBet holds one digit for each day from DateStart on, 1 for a class day and 0 for a day
    // off. SignType is fixed at 001100, so a test that expects another mask shows that the mask
    // was not copied from this field.
    void addClass(const char* id, const char* start, const char* end, const char* tStart, const char* tEnd,
                  const char* bet = "")
    {
        SeedClass({.CourseId = QString::fromLatin1(id),
                   .DateStart = QString::fromLatin1(start),
                   .DateEnd = QString::fromLatin1(end),
                   .DateBet = QString::fromLatin1(bet),
                   .TimeStart = QString::fromLatin1(tStart),
                   .TimeEnd = QString::fromLatin1(tEnd),
                   .SignType = QStringLiteral("001100")});
    }
    // Every time used with this helper falls on 25 May 2024, so seeded classes must cover that
    // date to count as today's.
    QDateTime at(int h, int m) { return QDateTime(QDate(2024, 5, 25), QTime(h, m)); }

    TestDatabase db_{Engine::Sqlite};
};

TEST_F(StationRulesTest, AutomaticClassChoice)
{
    addClass("11300000001", "2024/05/25", "2024/05/25", "13:00", "16:00");
    // One class today with minutes before 0: chosen whatever the time.
    EXPECT_EQ(CheckVDefaultChoice(at(7, 0), QStringLiteral("00:00"), QStringLiteral("00:00"), false),
              QStringLiteral("1130000000101"));
    // Two classes, minutes before 30: the one whose span holds now.
    addClass("11300000002", "2024/05/25", "2024/05/25", "09:00", "12:00");
    // Thirty minutes before 09:00 opens the second class at 08:30, so 08:45 is inside. The first
    // class would open at 12:30, which leaves one match.
    EXPECT_EQ(CheckVDefaultChoice(at(8, 45), QStringLiteral("00:30"), QStringLiteral("00:00"), false),
              QStringLiteral("1130000000201"));
    // 08:20 is before both openings, 08:30 and 12:30. With two classes and no match the answer is
    // empty, not a guess.
    EXPECT_EQ(CheckVDefaultChoice(at(8, 20), QStringLiteral("00:30"), QStringLiteral("00:00"), false),
              QString());
    // The choice made again (after a conversion) reads the database as it is now.
    StationState again;
    // 13:30 lies in 13:00-16:00 and after the other class's end at 12:00, so the first class is
    // found.
    EXPECT_EQ(ChooseTodaysClass(again, at(13, 30)), QStringLiteral("1130000000101"));
    again.classChosen = true;
    EXPECT_EQ(ChooseTodaysClass(again, at(13, 30)), QString()); // a class in hand stays
    // A five-day class on a day that is no class day is not chosen.
    ExecOrThrow(QStringLiteral("delete from Courses"), Con1());
    // 25 May is the third day from 23 May, and the third digit of 11011 is 0.
    addClass("11300000003", "2024/05/23", "2024/05/27", "09:00", "16:00", "11011");
    // This is again a single class with minutes before 0, as in the first check, so the empty
    // answer comes from the day off and not from the time.
    EXPECT_EQ(CheckVDefaultChoice(at(9, 0), QStringLiteral("00:00"), QStringLiteral("00:00"), false),
              QString());
    StationState st;
    ReadStationSettings(st);
    // A class named outright is taken over even on its day off; the automatic choice alone passes
    // it by.
    ASSERT_TRUE(TakeOverClass(st, QStringLiteral("1130000000301"), at(9, 0), true));
    GetSetting(st, at(9, 0));
    EXPECT_EQ(st.typeMask, QStringLiteral("000000")); // no mask on a day off
}

// The class editor starts a class on its first and last day whatever DateBet says: the station
// then offers that day's lessons and types.
TEST_F(StationRulesTest, AClassStartedOnItsLastDayOffersItsTypes)
{
    // 25 May is the fifth day and the fifth digit of 11110 is 0, so DateBet by itself would make
    // it a day off.
    addClass("11300000001", "2024/05/21", "2024/05/25", "09:00", "12:00", "11110");
    ExecOrThrow(QStringLiteral("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd) "
                               "values (?, ?, ?, ?, ?, ?)"),
                Con1(),
                {QStringLiteral("1130000000101"), QStringLiteral("X101"), QStringLiteral("行政程序法"),
                 QStringLiteral("2024/05/25"), QStringLiteral("09:00"), QStringLiteral("12:00")});
    StationState st;
    ReadStationSettings(st);
    ASSERT_TRUE(TakeOverClass(st, QStringLiteral("1130000000101"), at(9, 0), false));
    // The lesson is picked by its display text, built from the row above as CNo4, a colon, Subject
    // and TimeStart in brackets.
    SelectLesson(st, QStringLiteral("X101:行政程序法(09:00)"));
    GetSetting(st, at(9, 0));
    // The morning lesson gives the first two types. The stored SignType is 001100, so with a
    // lesson on the day the mask does not come from that field.
    EXPECT_EQ(st.typeMask, QStringLiteral("110000"));
}

TEST_F(StationRulesTest, ActivationDecidesTheCameraAndAsksForDevicesOnlyWhenNeeded)
{
    using C = Activation::Camera;
    // The fields photos and device are the texts written to the settings, devices is how many
    // cameras the callback reports, and asked tells whether the callback is expected to run at
    // all.
    struct Case {
        const char* photos;
        const char* device;
        bool decided;
        int devices;
        C camera;
        bool asked;
    };
    // Device numbers count from 0, so number 1 with one camera ends the program, as does number 0
    // with no camera. Number -1 means run without a camera, and there the devices are not even
    // listed. Photos switched off or a camera already decided also leave the callback alone.
    for (const Case& c :
         {Case{"False", "0", false, 1, C::Unchanged, false}, Case{"True", "0", false, 1, C::Start, true},
          Case{"True", "1", false, 1, C::EndProgram, true}, Case{"True", "0", false, 0, C::EndProgram, true},
          Case{"True", "-1", false, 0, C::RunWithout, false},
          Case{"True", "0", true, 1, C::Unchanged, false}}) {
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QString::fromLatin1(c.photos));
        WriteIni(QStringLiteral("Base"), QStringLiteral("攝影裝置編號"), QString::fromLatin1(c.device));
        bool asked = false;
        // Listing the devices is passed in as a callback, so the test can see whether the plan
        // asked for them.
        const Activation a = PlanActivation(StationState(), c.decided, true, {}, [&] {
            asked = true;
            // The list holds the same name c.devices times; the cases differ in its length alone.
            return QStringList(c.devices, QStringLiteral("camera"));
        });
        EXPECT_EQ(a.camera, c.camera) << c.photos << c.device << c.devices;
        EXPECT_EQ(asked, c.asked) << c.photos << c.device << c.devices;
        // The photo switch follows the setting whatever becomes of the camera, even when the plan
        // ends the program.
        EXPECT_EQ(a.photoSwitch, QString::fromLatin1(c.photos) == QLatin1String("True"));
    }
    // Argument messages the first time only; system-manager mode by the deployment's code.
    WriteIni(QStringLiteral("Base"), QStringLiteral("SystemManager"), QStringLiteral("xxxxxx"));
    // The last case above leaves photos on and device 0 in the settings. The camera counts as
    // decided here, so the empty callback is not needed. The third argument is false here and true
    // in the second call below, which drops the argument messages.
    const Activation first =
        PlanActivation(StationState(), true, false, {QStringLiteral("/p/Presvo"), QStringLiteral("-x")}, {});
    EXPECT_EQ(first.argumentMessages,
              (QStringList{QStringLiteral("Parameter 0 = /p/Presvo"), QStringLiteral("Parameter 1 = -x")}));
    EXPECT_FALSE(first.systemManagerMode);
    EXPECT_TRUE(first.clearTypes);
    EXPECT_TRUE(
        PlanActivation(StationState(), true, true, {QStringLiteral("/p/Presvo"), QStringLiteral("-x")}, {})
            .argumentMessages.isEmpty());
}

TEST_F(StationRulesTest, OneDayClassWithoutLessonsTakesItsMask)
{
    // No lesson row is added, so the day has to be described by the class's own times and
    // SignType.
    addClass("11300000001", "2024/05/25", "2024/05/25", "13:30", "16:30");
    StationState st;
    ReadStationSettings(st);
    ASSERT_TRUE(TakeOverClass(st, QStringLiteral("1130000000101"), at(13, 0), false));
    EXPECT_EQ(GetSetting(st, at(13, 0)), QStringLiteral("0"));
    EXPECT_EQ(st.typeMask, QStringLiteral("001100"));
    // The 24 digits are six times of four digits, a start and an end each for morning, afternoon
    // and evening. 13:30-16:30 fills the third and fourth, the same places where the mask 001100
    // has its ones; 0000 marks an unused time.
    EXPECT_EQ(st.daySlots, QStringLiteral("000000001330163000000000"));
    EXPECT_TRUE(st.lessonText.isEmpty());
    // Without a lesson, records are filed under the class key itself. With one, the key is made of
    // the course id, the lesson code and its start, as the automatic mode test shows.
    EXPECT_EQ(st.VINDEX_IO, QStringLiteral("1130000000101"));
}

TEST_F(StationRulesTest, TypeWindowsByMouseAndByProgram)
{
    SeedStationClass();
    // Both settings must be written before ReadStationSettings, which loads them into the state.
    WriteIni(QStringLiteral("Base"), QStringLiteral("上課前幾分鐘開始簽到"), QStringLiteral("60"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("下課後幾分鐘內可簽退"), QStringLiteral("60"));
    StationState st;
    ReadStationSettings(st);
    TakeOverClass(st, kClassKey, at(9, 0), false);
    GetSetting(st, at(9, 0));
    // Lessons 09:00-12:00 and 12:10-15:00: the morning slots are 0900-1200, the afternoon 1210-1500.
    struct Case {
        // With 60 minutes on either side, type 0 is open 08:00-12:00, type 1 09:00-13:00, and type
        // 2 from 11:10, an hour before 12:10. Type 3 closes at 16:00, an hour after 15:00. Both
        // ends of a window belong to it: 0800 and 1200 pass, 0759 and 1201 do not. Type 9 is
        // accepted at 23:00, long after these windows have closed.
        const char* type;
        const char* now;
        bool accepted;
        // The text names the limit that was missed: the opening time when too early, the closing
        // time when too late.
        const char* mouseMessage;
    } cases[] = {{"0", "0800", true, ""}, {"0", "0759", false, "尚未到簽到時間（08:00 起）"},
                 {"0", "1200", true, ""}, {"0", "1201", false, "簽到時間已過（12:00 止）"},
                 {"1", "0900", true, ""}, {"1", "0859", false, "尚未到簽退時間（09:00 起）"},
                 {"1", "1300", true, ""}, {"1", "1301", false, "簽退時間已過（13:00 止）"},
                 {"2", "1110", true, ""}, {"3", "1601", false, "午退時間已過（16:00 止）"},
                 {"9", "2300", true, ""}};
    for (const Case& c : cases) {
        // A refusal keeps the type chosen before (and automatic mode).
        st.chosenIoType = QStringLiteral("9");
        // Both fields are reset on each round, because an accepted choice in the round before has
        // changed them.
        st.autoMode = true;
        TypeChoice mouse = ChooseIoType(st, QString::fromLatin1(c.type), QString::fromLatin1(c.now), true);
        EXPECT_EQ(mouse.accepted, c.accepted) << c.type << " at " << c.now;
        EXPECT_EQ(mouse.message, QString::fromUtf8(c.mouseMessage)) << c.type << " at " << c.now;
        EXPECT_EQ(st.chosenIoType, c.accepted ? QString::fromLatin1(c.type) : QStringLiteral("9"));
        // An accepted type ends automatic mode; a refused one leaves it running.
        EXPECT_EQ(st.autoMode, !c.accepted);
        // The last argument tells a choice by mouse from one by the program. The same windows
        // apply to both, but the program's refusal carries no message.
        TypeChoice program = ChooseIoType(st, QString::fromLatin1(c.type), QString::fromLatin1(c.now), false);
        EXPECT_EQ(program.accepted, c.accepted);
        EXPECT_EQ(program.message, QString()); // refused silently
    }
    // A type chosen by the program: that one in its window, else the one before in its window,
    // else none.
    const struct {
        // At 0830 type 1 is not yet open, so the earlier type 0 stays. At 1230 type 0 has closed
        // and the earlier type 1 holds until 1300. At 1400 both are closed and nothing stays
        // chosen.
        const char *before, *type, *now, *chosen;
    } defaults[] = {{"0", "1", "0930", "1"},
                    {"0", "1", "0830", "0"},
                    {"1", "0", "1230", "1"},
                    {"0", "1", "1400", ""},
                    {"", "1", "0830", ""}};
    for (const auto& d : defaults) {
        st.chosenIoType = QString::fromLatin1(d.before);
        // The return value says whether a type is now chosen; an empty expected text has a zero
        // first character and so stands for false.
        EXPECT_EQ(ChooseDefaultIoType(st, QString::fromLatin1(d.type), QString::fromLatin1(d.now)),
                  *d.chosen != 0);
        EXPECT_EQ(st.chosenIoType, QString::fromLatin1(d.chosen)) << d.before << d.type << d.now;
    }
    // Default periods with minutes 60: check-in 08:30-12:00, check-out 09:30-13:00.
    StationState plain;
    // The state holds these as hours and minutes, whereas the settings above hold a plain count of
    // minutes.
    plain.minutesBefore = QStringLiteral("01:00");
    plain.minutesAfter = QStringLiteral("01:00");
    BuildWindows(plain, QStringLiteral("093012001330173018302130"));
    // Each type has four digits in these strings. Check-in opens at 0930 less one hour, 0830, and
    // check-out at 0930 with nothing taken off.
    EXPECT_EQ(plain.windowStarts.left(8), QStringLiteral("08300930"));
    // The hour after is added to check-out alone: check-in still closes at 1200, check-out at
    // 1300.
    EXPECT_EQ(plain.windowEnds.left(8), QStringLiteral("12001300"));
    EXPECT_EQ(ChooseIoType(plain, QStringLiteral("1"), QStringLiteral("1305"), true).message,
              QStringLiteral("簽退時間已過（13:00 止）"));
    // An afternoon-only day: plain check-in and check-out timed by the afternoon slots.
    plain.daySlots = QStringLiteral("000000001330163000000000");
    // The offset of 2 moves type 0 to the third window, which opens at 1330 less one hour, 12:30.
    // So 1300 passes, and 1200, which the morning check-in window would have taken, is refused.
    plain.dayIoTypeOffset = 2;
    BuildWindows(plain, QStringLiteral("093012001330173018302130"));
    EXPECT_TRUE(ChooseIoType(plain, QStringLiteral("0"), QStringLiteral("1300"), true).accepted);
    EXPECT_FALSE(ChooseIoType(plain, QStringLiteral("0"), QStringLiteral("1200"), true).accepted);
    // Merging two sets of slots keeps the earlier start and the later end: 0830 beats 0900 and
    // 1200 beats 1130. A time of 0000 counts as empty, not as midnight, so 1400 wins over it and
    // an empty start stays empty.
    EXPECT_EQ(amplify_Timestring(QStringLiteral("090012000000000000000000"),
                                 QStringLiteral("083011300000140000000000")),
              QStringLiteral("083012000000140000000000"));
}

TEST_F(StationRulesTest, AutomaticModeMessagesAndTheClockEndsIt)
{
    SeedStationClass();
    StationState st = StationInHand(db_.program);
    // 12:05 in the ten-minute break: on; the previous lesson does not span 13:00.
    EXPECT_TRUE(TryAutomaticMode(st, QDate(2024, 5, 25), QStringLiteral("12:05")).on);
    // Automatic mode runs to the start of the next lesson, which is already kept as the lesson to
    // switch to.
    EXPECT_EQ(st.autoEnd, QStringLiteral("12:10"));
    EXPECT_EQ(st.nextLessonText, QStringLiteral("X102:公務倫理(12:10)"));
    // Outside a break: the list of short breaks.
    AutoChoice outside = TryAutomaticMode(st, QDate(2024, 5, 25), QStringLiteral("10:00"));
    EXPECT_FALSE(outside.on);
    EXPECT_EQ(outside.message, QStringLiteral("時間區間(12:00～12:10) 才會有自動 功能"));
    // A long break: the limit is named.
    st.switchLimit = 5;
    // The break lasts ten minutes, over the limit of five, so even a time inside it is refused.
    AutoChoice tooLong = TryAutomaticMode(st, QDate(2024, 5, 25), QStringLiteral("12:05"));
    EXPECT_FALSE(tooLong.on);
    EXPECT_EQ(tooLong.message, QStringLiteral("課間休息限制 5 分鐘內,才會有此功能 "));
    // Refused, it always says why: outside a break with no short one, and on a day without lessons.
    EXPECT_EQ(TryAutomaticMode(st, QDate(2024, 5, 25), QStringLiteral("10:00")).message, tooLong.message);
    EXPECT_EQ(TryAutomaticMode(st, QDate(2024, 5, 26), QStringLiteral("12:05")).message,
              QStringLiteral("今日無課程，沒有自動功能"));

    // The limit must be above ten minutes again, or the next call would be refused and the ticks
    // below would have nothing to end.
    st.switchLimit = 15;
    TryAutomaticMode(st, QDate(2024, 5, 25), QStringLiteral("12:05"));
    bool first = true;
    // The end is 12:10, and 12:10:30 still counts as that minute.
    Tick t = ClockTick(st, QDateTime(QDate(2024, 5, 25), QTime(12, 10, 30)), first);
    EXPECT_FALSE(t.autoEnded);
    EXPECT_FALSE(t.checkTime); // no type chosen while automatic
    // The first tick of the next minute ends automatic mode and puts the station on the next
    // lesson in one step: its text, its record key and check-in as the chosen type.
    t = ClockTick(st, QDateTime(QDate(2024, 5, 25), QTime(12, 11, 0)), first);
    EXPECT_TRUE(t.autoEnded);
    EXPECT_FALSE(st.autoMode);
    EXPECT_EQ(st.lessonText, QStringLiteral("X102:公務倫理(12:10)"));
    EXPECT_EQ(st.VINDEX_IO, QStringLiteral("11300000001X10212:10"));
    EXPECT_EQ(st.chosenIoType, QStringLiteral("0"));
    EXPECT_TRUE(t.checkTime); // the first tick
    EXPECT_FALSE(ClockTick(st, QDateTime(QDate(2024, 5, 25), QTime(12, 12, 0)), first).checkTime);
    // The check comes due at 12:13:00 but not a minute earlier, and one second later it is not
    // asked for again.
    EXPECT_TRUE(ClockTick(st, QDateTime(QDate(2024, 5, 25), QTime(12, 13, 0)), first).checkTime);
    EXPECT_FALSE(ClockTick(st, QDateTime(QDate(2024, 5, 25), QTime(12, 13, 1)), first).checkTime);
}

// Holds the answer that the test passes to set_SNTP; an empty value stands for a server that gave
// no time.
struct FakeServer {
    std::optional<QDateTime> answer;
};

// Sets the same FixedClock that the test reads, so a correction shows at once in clock.now(). With
// allowed off it reports failure and leaves the clock untouched, like a system that denies the
// change.
class FakeSetter : public ClockSetter
{
public:
    explicit FakeSetter(FixedClock& c) : clock(c) {}
    bool allowed = true;
    bool setClock(const QDateTime& to) override
    {
        if (allowed) clock.set(to);
        return allowed;
    }
    // A reference, so the clock must outlive the setter; here it belongs to the fixture's database
    // object.
    FixedClock& clock;
};

TEST_F(StationRulesTest, TimeCheckRows)
{
    FixedClock& clock = db_.program.clock;
    clock.set(QDateTime(QDate(2024, 5, 25), QTime(9, 30, 0)));
    FakeServer server;
    FakeSetter setter(clock);
    StationState st;
    // Returns the logged rows in the order written and empties the table, so each expectation sees
    // just the rows added since the last call.
    auto rows = [] {
        QStringList out;
        for (const QSqlRecord& r :
             QueryRows(QStringLiteral("select TimeStr, STATUS from TimeLog order by RID")))
            out << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString();
        ExecOrThrow(QStringLiteral("delete from TimeLog"), Con1());
        return out;
    };
    // Five minutes slow.
    server.answer = clock.now().addSecs(300);
    // The clock goes from 09:30 to 09:35 and two rows are written: the old time with the size of
    // the correction, 005 minutes, then the new time with OK.
    EXPECT_TRUE(set_SNTP(st, QStringLiteral("IO"), clock.now(), server.answer, setter).succeeded);
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("240525093000 IO005"), QStringLiteral("240525093500 IOOK")}));
    EXPECT_EQ(st.ntpFlag, QStringLiteral("Y"));
    // Right already.
    server.answer = clock.now();
    set_SNTP(st, QStringLiteral("ST"), clock.now(), server.answer, setter);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("240525093500 STOK")});
    // 1500 minutes: three digits of 1000 + 1500.
    server.answer = clock.now().addSecs(1500 * 60);
    // 1000 + 1500 is 2500, whose last three digits are 500. The correction is 25 hours, so the
    // clock now stands at 10:35 on 26 May, the time of the STERR row below.
    set_SNTP(st, QStringLiteral("IO"), clock.now(), server.answer, setter);
    EXPECT_EQ(rows().first(), QStringLiteral("240525093500 IO500"));
    // No answer: ERR and the reminder; "別再提了" is the window's to remember.
    server.answer.reset();
    TimeCheckOutcome fail = set_SNTP(st, QStringLiteral("ST"), clock.now(), server.answer, setter);
    EXPECT_FALSE(fail.succeeded);
    EXPECT_TRUE(fail.askReminder);
    EXPECT_FALSE(fail.clockBackWarning);
    EXPECT_EQ(st.ntpFlag, QStringLiteral("N"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("240526103500 STERR")});
    // With the reminder switched off, a failed check still fails but no longer asks.
    st.ntpReminder = false;
    EXPECT_FALSE(set_SNTP(st, QStringLiteral("IO"), clock.now(), server.answer, setter).askReminder);
    // The clock set back below the last logged time.
    clock.set(QDateTime(QDate(2024, 5, 25), QTime(8, 0)));
    // The server still has no answer, so the warning comes from comparing 08:00 on 25 May with the
    // later times already logged, not from a correction.
    TimeCheckOutcome back = set_SNTP(st, QStringLiteral("IO"), clock.now(), server.answer, setter);
    EXPECT_TRUE(back.clockBackWarning);
    // Called just to empty the log, so the rows of these two failed checks do not turn up in the
    // next expectation.
    rows();
    // The clock cannot be set: a success only when it already agrees within a minute.
    setter.allowed = false;
    // 45 seconds is under a minute, so the check succeeds although the clock stays at 08:00:00,
    // the time shown in the row.
    server.answer = clock.now().addSecs(45);
    EXPECT_TRUE(set_SNTP(st, QStringLiteral("IO"), clock.now(), server.answer, setter).succeeded);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("240525080000 IOOK")});
    // Ten minutes off with a clock that cannot be set is logged as an error, although the server
    // did answer.
    server.answer = clock.now().addSecs(600);
    EXPECT_FALSE(set_SNTP(st, QStringLiteral("IO"), clock.now(), server.answer, setter).succeeded);
    EXPECT_EQ(st.ntpFlag, QStringLiteral("N"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("240525080000 IOERR")});
    // Three minutes is no correction worth a row; four are.
    setter.allowed = true;
    // The clock is still corrected, as the row's 08:03:00 shows; what is left out is the separate
    // row with the number of minutes.
    server.answer = clock.now().addSecs(180);
    set_SNTP(st, QStringLiteral("IO"), clock.now(), server.answer, setter);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("240525080300 IOOK")});
    server.answer = clock.now().addSecs(240);
    set_SNTP(st, QStringLiteral("IO"), clock.now(), server.answer, setter);
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("240525080300 IO004"), QStringLiteral("240525080700 IOOK")}));
}

// A server's answer (version 4, mode 4, stratum 1) with the time and the echoed transmit time.
QByteArray sntpReply(const QDateTime& time, quint64 origin)
{
    // An SNTP packet without extensions is 48 bytes long. Fields not set below stay zero.
    QByteArray reply(48, '\0');
    // In bits 00 100 100: no leap warning, version 4, mode 4 for a server.
    reply[0] = 0x24;
    reply[1] = 1;
    // Bytes 24 to 31 repeat the request's transmit time, by which a client can match an answer to
    // its own question.
    qToBigEndian<quint64>(origin, reinterpret_cast<uchar*>(reply.data()) + 24);
    // NTP counts seconds from 1900 and Unix from 1970; the constant is the distance between the
    // two.
    const quint64 secs = static_cast<quint64>(time.toSecsSinceEpoch()) + 2208988800ULL;
    qToBigEndian<quint32>(static_cast<quint32>(secs), reinterpret_cast<uchar*>(reply.data()) + 40);
    // The fraction is in units of 1/2^32 second, so this is exactly half a second. Times compared
    // with a reply must therefore end in 500 milliseconds.
    qToBigEndian<quint32>(0x80000000u, reinterpret_cast<uchar*>(reply.data()) + 44);
    return reply;
}

TEST(Sntp, OnlySaneAnswersToTheRequestCount)
{
    const QDateTime t(QDate(2024, 5, 25), QTime(9, 31, 7, 500), Qt::UTC);
    const quint64 origin = 0x1122334455667788ULL;
    ASSERT_TRUE(ParseSntpReply(sntpReply(t, origin), origin).has_value());
    EXPECT_EQ(ParseSntpReply(sntpReply(t, origin), origin)->toUTC(), t);
    const struct {
        const char* what;
        // Each change spoils one field of a reply that is otherwise good, so a refusal can be put
        // down to that field. 0x23 is mode 3, 0xE4 sets both leap bits, and chop leaves 47 bytes.
        std::function<void(QByteArray&)> change;
    } cases[] = {
        {"another request's echo", [](QByteArray& r) { r[31] = static_cast<char>(r[31] ^ 1); }},
        {"client mode", [](QByteArray& r) { r[0] = 0x23; }},
        {"stratum 0", [](QByteArray& r) { r[1] = 0; }},
        {"stratum 16", [](QByteArray& r) { r[1] = 16; }},
        {"leap alarm", [](QByteArray& r) { r[0] = static_cast<char>(0xE4); }},
        {"short", [](QByteArray& r) { r.chop(1); }},
    };
    for (const auto& c : cases) {
        QByteArray r = sntpReply(t, origin);
        c.change(r);
        EXPECT_FALSE(ParseSntpReply(r, origin).has_value()) << c.what;
    }
    // The packet is well formed and echoes the request, yet its time is refused: the parser also
    // has an earliest date it will believe.
    EXPECT_FALSE(
        ParseSntpReply(sntpReply(QDateTime(QDate(2019, 12, 31), QTime(23, 0), Qt::UTC), origin), origin)
            .has_value());
}

TEST(Sntp, ClientAgainstAResponderOnLoopback)
{
    const struct {
        const char *text, *host;
        // A single colon separates a port, but several without brackets make the whole text an
        // IPv6 address, as with fe80::1:2. Brackets allow both. A missing or unreadable port
        // becomes 123.
        quint16 port;
    } addresses[] = {{"time.example.org", "time.example.org", 123},
                     {"time.example.org:12323", "time.example.org", 12323},
                     {"127.0.0.1:9", "127.0.0.1", 9},
                     {"::1", "::1", 123},
                     {"[::1]", "::1", 123},
                     {"[::1]:12323", "::1", 12323},
                     {"fe80::1:2", "fe80::1:2", 123},
                     {"host:notaport", "host", 123}};
    for (const auto& a : addresses) {
        const SntpAddress parsed = SntpHostAndPort(QString::fromLatin1(a.text));
        EXPECT_EQ(parsed.host, QString::fromLatin1(a.host)) << a.text;
        EXPECT_EQ(parsed.port, a.port) << a.text;
    }
    const QDateTime serverTime(QDate(2024, 5, 25), QTime(9, 31, 7, 500), Qt::UTC);
    // Turns the asynchronous request into a call that waits, by running an event loop until the
    // callback or the timer stops it.
    auto ask = [](SntpTimeServer& client, int waitMs) {
        QObject context;
        QEventLoop loop;
        bool answered = false;
        std::optional<QDateTime> got;
        client.requestTime(&context, [&](const std::optional<QDateTime>& t) {
            answered = true;
            got = t;
            loop.quit();
        });
        // The callback must not run inside requestTime itself; it may come only once the event
        // loop runs.
        EXPECT_FALSE(answered);
        // Keeps a missing callback from blocking the test for good. A failed request must still
        // call back, with an empty value, or the expectation below fails.
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(answered);
        return got;
    };
    // Declared outside the loop because the test of a silent server further down uses the last
    // port again.
    quint16 port = 0;
    for (const bool v6 : {false, true}) {
        std::promise<quint16> bound;
        // A real SNTP responder on loopback, in a thread of its own (the client blocks while it waits).
        std::thread answer([&] {
            QUdpSocket responder;
            // Port 0 lets the system pick a free one. The promise carries it to the main thread,
            // and a failed bind sends 0 so that the main thread does not wait in vain.
            if (!responder.bind(v6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, 0)) {
                bound.set_value(0);
                return;
            }
            bound.set_value(responder.localPort());
            // The limit lets the thread finish, and join return, even if no request arrives.
            if (!responder.waitForReadyRead(5000)) return;
            QByteArray req(static_cast<int>(responder.pendingDatagramSize()), '\0');
            QHostAddress from;
            quint16 fromPort = 0;
            responder.readDatagram(req.data(), req.size(), &from, &fromPort);
            // The request's transmit time is in its bytes 40 to 47; the reply has to carry it back
            // as the origin.
            QByteArray reply = sntpReply(serverTime, qFromBigEndian<quint64>(req.constData() + 40));
            // A forger on another port answers first, with the right echo: ignored.
            QUdpSocket forger;
            QByteArray forged = reply;
            // Byte 40 is the highest of the seconds, so adding 1 moves the time by 2^24 seconds,
            // about 194 days. Taking the forged answer would show in the comparison with
            // serverTime.
            forged[40] = static_cast<char>(forged[40] + 1);
            forger.writeDatagram(forged, from, fromPort);
            // Waits until the forged packet is out, so that it is sent ahead of the real one.
            forger.waitForBytesWritten(1000);
            responder.writeDatagram(reply, from, fromPort);
            responder.waitForBytesWritten(1000);
        });
        port = bound.get_future().get();
        ASSERT_NE(port, 0);
        // The request returns at once; the answer comes through the event loop.
        SntpTimeServer client((v6 ? QStringLiteral("[::1]:%1") : QStringLiteral("127.0.0.1:%1")).arg(port),
                              3000);
        const std::optional<QDateTime> got = ask(client, 5000);
        // Joined before the assertion, since a failed ASSERT returns from the test and destroying
        // a thread that is still joinable ends the process.
        answer.join();
        ASSERT_TRUE(got.has_value()) << (v6 ? "IPv6" : "IPv4");
        EXPECT_EQ(got->toUTC(), serverTime);
    }

    // Nobody answers, or the name is unknown: no time, after the short time-out.
    SntpTimeServer silent(QStringLiteral("127.0.0.1:%1").arg(port), 200);
    EXPECT_FALSE(ask(silent, 3000).has_value());
    // The top-level name .invalid is reserved and does not resolve in public DNS.
    SntpTimeServer unknown(QStringLiteral("no-such-host.invalid"), 200);
    EXPECT_FALSE(ask(unknown, 3000).has_value());

    // A context that is gone gets no answer.
    bool called = false;
    {
        // The context dies at the closing brace, before an event loop has run, so the request is
        // still open at that moment.
        QObject context;
        silent.requestTime(&context, [&](const std::optional<QDateTime>&) { called = true; });
    }
    QEventLoop idle;
    // 400 milliseconds is twice the client's time-out, which gives a late callback time to show
    // itself.
    QTimer::singleShot(400, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_FALSE(called);
}

// A venue's own time server: chronyd serving its clock on [::1] only, asked as the setting
// names it.
TEST(Sntp, AChronyServerOnIPv6Answers)
{
    quint16 port = 0;
    {
        // The probe gives the port back when the block ends, so that chronyd can bind it.
        QUdpSocket probe; // a free port on ::1
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHostIPv6, 0));
        port = probe.localPort();
    }
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("chrony.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // "local stratum 8" lets chronyd answer without a time source of its own, and "cmdport 0"
    // closes its command port. The pid file goes into the temporary directory, away from that of a
    // chronyd already running on the machine.
    conf.write(QStringLiteral("port %1\nbindaddress ::1\nallow ::1\nlocal stratum 8\ncmdport 0\npidfile %2\n")
                   .arg(port)
                   .arg(dir.filePath(QStringLiteral("chronyd.pid")))
                   .toUtf8());
    // Closing flushes the text to disk before chronyd reads it.
    conf.close();
    QProcess chronyd;
    chronyd.setProcessChannelMode(QProcess::MergedChannels);
    // -x: serves its clock without setting it; -d: in the foreground.
    chronyd.start(QStringLiteral("/usr/sbin/chronyd"),
                  {QStringLiteral("-x"), QStringLiteral("-d"), QStringLiteral("-f"), conf.fileName()});
    // This shows that the process exists, not that it listens yet, hence the repeated requests
    // below. Where chronyd is missing the test fails rather than being skipped.
    ASSERT_TRUE(chronyd.waitForStarted(5000)) << "chrony is not installed";
    SntpTimeServer client(QStringLiteral("[::1]:%1").arg(port), 1000);
    std::optional<QDateTime> got;
    for (int attempt = 0; attempt < 10 && !got; ++attempt) { // until it has bound its socket
        QObject context;
        QEventLoop loop;
        client.requestTime(&context, [&](const std::optional<QDateTime>& t) {
            got = t;
            loop.quit();
        });
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Stopped before the assertions, so a failed one does not leave through its return with the
    // server still running.
    chronyd.terminate();
    chronyd.waitForFinished(5000);
    ASSERT_TRUE(got.has_value()) << chronyd.readAll().toStdString();
    // chronyd serves this machine's own clock, so the answer has to lie close to the current time.
    EXPECT_LT(std::abs(got->msecsTo(QDateTime::currentDateTimeUtc())), 5000);
}

TEST(StationInput, EntryKeypadAndRecentRows)
{
    // Accepted are five characters, or a letter with nine digits, which is turned to upper case. "
    // 1234" passes with its space counted; the identity is trimmed while the shown text keeps the
    // space.
    struct Entry {
        const char* typed;
        bool accepted;
        const char* identity;
        const char* shown;
    } entries[] = {{"12345", true, "12345", "12345"},
                   {"a123456789", true, "A123456789", "A123456789"},
                   {" 1234", true, "1234", " 1234"},
                   {"1234", false, "", ""},
                   {"123456", false, "", ""}};
    for (const Entry& e : entries) {
        const EntryCheck c = CheckEntry(QString::fromLatin1(e.typed));
        EXPECT_EQ(c.accepted, e.accepted) << e.typed;
        EXPECT_EQ(c.identity, QString::fromLatin1(e.identity));
        EXPECT_EQ(c.shown, QString::fromLatin1(e.shown));
        EXPECT_EQ(c.message, e.accepted ? QString() : QStringLiteral("輸入資料有問題"));
    }
    KeypadBuffer pad;
    QString sent;
    // Backspace removes the 2, so 1, 3, 4, 5, 6 remain. The fifth digit makes press return the
    // whole entry and empties the buffer, which is why the display is back at its prompt.
    for (const char* key : {"1", "2", "BS", "3", "4", "5", "6"}) {
        if (QLatin1String(key) == QLatin1String("BS"))
            pad.backSpace();
        else
            sent = pad.press(QString::fromLatin1(key));
    }
    EXPECT_EQ(sent, QStringLiteral("13456"));
    EXPECT_EQ(pad.display(), QStringLiteral("螢幕輸入"));
    pad.clear();
    EXPECT_EQ(pad.display(), QStringLiteral("螢幕輸入"));
    pad.press(QStringLiteral("7"));
    pad.backSpace();
    EXPECT_EQ(pad.display(), QStringLiteral("螢幕輸入"));

    RecentRows rows;
    // The panel holds nine rows with the newest at index 0. Ten pushes drop row 1 and leave row 2
    // at index 8, with its identity and record number still beside its text.
    for (int i = 1; i <= 10; ++i)
        rows.push({QStringLiteral("row %1").arg(i), QStringLiteral("id%1").arg(i), i, QString()});
    EXPECT_EQ(rows.at(0).text, QStringLiteral("row 10"));
    EXPECT_EQ(rows.at(8).text, QStringLiteral("row 2")); // the first has left the panel
    EXPECT_EQ(rows.at(8).savedId, QStringLiteral("id2"));
    EXPECT_EQ(rows.at(8).recordRid, 2);

    // The figures fit half the width less 8 for "Win 7" and less 4 for "Win 10": 500 - 8 = 492 and
    // 500 - 4 = 496.
    EXPECT_EQ(ColumnWidth(1000, QStringLiteral("Win 7")), 492);
    EXPECT_EQ(ColumnWidth(1000, QStringLiteral("Win 10")), 496);
    EXPECT_EQ(ColumnWidth(987, QStringLiteral("Win 10")), 490); // 489.5 rounds to even
    EXPECT_EQ(ColumnWidth(989, QStringLiteral("Win 10")), 490); // 490.5 rounds to even
}

TEST_F(StationRulesTest, RightClickDeletesExactlyTheRowsRecord)
{
    SeedStationClass();
    StationState st = StationInHand(db_.program);
    const FrameGrabber none;
    const CheckInOutcome a = PresvoOK(st, QStringLiteral("00001"), QStringLiteral("KB"), none);
    // Another record of the same person and minute in another lesson shares the time prefix.
    ExecOrThrow(
        QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE) values (?, ?, ?, ?, ?)"),
        Con1(),
        {QStringLiteral("11300000001X10212:10"), QStringLiteral("M003"), QStringLiteral("1130525"),
         QStringLiteral("093159"), QStringLiteral("0")});
    // The row carries the number of the record it stands for, so deletion need not search by
    // person and time.
    const RecentRow row{a.rowText, a.savedId, a.recordRid, QString()};
    EXPECT_EQ(RecentDeleteQuestion(row), a.rowText + QStringLiteral("\n紀錄是否確定刪除?"));
    EXPECT_TRUE(DeleteRecentRecord(row));
    // The record left is the one inserted by hand, for the same person in the same minute, so the
    // delete hit exactly the row's own record.
    EXPECT_EQ(QueryList(QStringLiteral("select IOTIME from PSIO")), QStringList{QStringLiteral("093159")});
    EXPECT_EQ(RecentDeleteQuestion(row), QString()); // gone: nothing to ask
    EXPECT_EQ(RecentDeleteQuestion(RecentRow{}), QString());
    // The first heading has four characters, two spaces fill it up to six, and the next heading
    // follows.
    EXPECT_EQ(HeaderText(QStringLiteral("會員編號")).left(8), QStringLiteral("會員編號  姓名"));
}
} // namespace

namespace
{
// What the desk reads of the server's answers: the kinds of a batch of kept records, one for each
// or none, and the pick list's pairs of a name and an identity.
TEST(ServerAnswers, KindsAndPicksAreReadOnlyAsTheyShouldBe)
{
    const struct {
        const char* answer;
        qsizetype records;
        QStringList kinds;
    } cases[] = {
        {R"(["recorded","sent","duplicate","refused"])", 4, {"recorded", "sent", "duplicate", "refused"}},
        {R"(["recorded"])", 2, {}},        // short: the answer is incomplete
        {R"(["recorded","lost"])", 2, {}}, // a kind the desk does not know
        {R"({"recorded": 1})", 1, {}},
        {"", 0, {}},
    };
    // The kinds are taken all or none: a short list, an unknown word or a JSON object gives an
    // empty list, so no record is matched with another one's answer.
    for (const auto& c : cases)
        EXPECT_EQ(journal::CatchUpKinds(c.answer, c.records), c.kinds) << c.answer;
    const QList<QPair<QString, QString>> picks =
        PickListOf(R"([["王小明","A123456789"],["only a name"],[1,2],["林一","C100000001"]])");
    // Picks are filtered one by one instead: the entry with one text and the one with numbers drop
    // out, and the good pairs on either side keep their order.
    EXPECT_EQ(picks,
              (QList<QPair<QString, QString>>{{QStringLiteral("王小明"), QStringLiteral("A123456789")},
                                              {QStringLiteral("林一"), QStringLiteral("C100000001")}}));
    EXPECT_TRUE(PickListOf("not json").isEmpty());
}
} // namespace
