// The station's input, as a card reader or a keyboard types it: each line through the entry
// field's check and, when accepted, the recording of the class in hand (a database in memory);
// every character through the on-screen keypad. Whatever is typed, a line stores at most one
// record, only of the class in hand, and nothing of another class changes.
#include "FuzzDatabase.h"
#include "FuzzSupport.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Sql.h"
#include "station/CheckIn.h"
#include "station/StationInput.h"
#include "station/StationRules.h"

#include <QTemporaryDir>

namespace
{
// A fixed time makes an input give the same result on each replay; 09:31:07 falls inside the
// seeded lesson, 09:00 to 12:00 on the same day.
struct FixedClock : Clock {
    QDateTime now() const override { return QDateTime(QDate(2024, 5, 25), QTime(9, 31, 7)); }
};

// The CourseId seeded below, 11300000001, followed by its Echelon, 01. The record check in the
// loop matches on that eleven-character prefix, so change the two together.
const QString kClassKey = QStringLiteral("1130000000101");

void seedClass()
{
    ExecOrThrow(QStringLiteral("insert into Courses (CourseId, Echelon, Course, DateStart, DateEnd, TimeStart,"
                               " TimeEnd, Bookin, Signer, SignType) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                Con1(),
                {QStringLiteral("11300000001"), QStringLiteral("01"), QStringLiteral("行政程序法研習班"),
                 QStringLiteral("2024/05/25"), QStringLiteral("2024/05/25"), QStringLiteral("09:00"),
                 QStringLiteral("16:00"), true, QStringLiteral("內部"), QStringLiteral("110000")});
    ExecOrThrow(QStringLiteral("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd)"
                               " values (?, ?, ?, ?, ?, ?)"),
                Con1(),
                {kClassKey, QStringLiteral("X101"), QStringLiteral("行政程序法"), QStringLiteral("2024/05/25"),
                 QStringLiteral("09:00"), QStringLiteral("12:00")});
    const QString person =
        QStringLiteral("insert into Booking (INDEX_KEY, ID, IDNO, NAME, JOBTYPE) values (?, ?, ?, ?, ?)");
    for (const auto& [id, name] : {std::pair{"A123412345", "王小明"}, {"B223412345", "陳大文"}, {"C100012345", "林一"}})
        ExecOrThrow(person, Con1(),
                    {kClassKey, QString::fromLatin1(id), QString(), QString::fromUtf8(name), QStringLiteral("學員")});
}

// Clock and folder are static because initAppState receives the clock's address and the folder's
// path, and both must outlive this call. The seeded rows must already be in the database, since
// the class and lesson chosen here are those rows.
StationState stationInHand()
{
    static FixedClock clock;
    static QTemporaryDir program;
    initAppState(program.path(), &clock, nullptr);
    StationState st;
    ReadStationSettings(st);
    st.imgPath = program.path() + QStringLiteral("/img");
    TakeOverClass(st, kClassKey, clock.now(), false);
    // Built from the seeded lesson's CNo4, Subject and TimeStart; the text has to follow any
    // change in seedClass.
    SelectLesson(st, QStringLiteral("X101:行政程序法(09:00)"));
    GetSetting(st, clock.now());
    ChooseIoType(st, QStringLiteral("0"), QStringLiteral("0931"), true);
    return st;
}

// Counts the records of every class, so a row stored under a wrong class also shows in the
// difference per line.
int records()
{
    return QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = Text(data, size);
    KeypadBuffer keypad;
    // The keypad's content goes nowhere else: this loop only exercises press() with arbitrary
    // characters, apart from the station below.
    for (const QChar c : typed)
        keypad.press(QString(c));
    ResetFuzzDatabase();
    seedClass();
    StationState st = stationInHand();
    // Taken after seeding and set-up, so that only what the typed lines do can make a difference
    // at the end.
    const QStringList other = OtherClassState(QStringLiteral("*"));
    for (const QString& line : typed.split(QLatin1Char('\n'))) {
        const EntryCheck entry = CheckEntry(line);
        if (!entry.accepted) continue;
        const int before = records();
        try {
            const CheckInOutcome o = PresvoOK(st, entry.identity, QStringLiteral("KB"), [](int) { return QByteArray(); });
            Require(records() - before <= 1, "one record per line at most");
            // One direction only: a Recorded outcome must have added exactly one row, while other
            // outcomes are held just to the limit of one above.
            Require(o.kind != CheckInOutcome::Kind::Recorded || records() == before + 1, "a recorded line stored");
        } catch (const DbError&) {
        }
        // Also reached after a DbError, so a failed recording is checked too. seedClass adds no
        // PSIO row, so the single record outside the class must be there before the first line and
        // remain the only one.
        Require(QueryScalar(QStringLiteral("select count(*) from PSIO where INDEX_KEY not like '11300000001%'"))
                        .toInt() == 1,
                "records only of the class in hand");
    }
    Require(OtherClassState(QStringLiteral("*")) == other, "another class is left as it was");
    return 0;
}
