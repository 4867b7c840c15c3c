/*
 * Sets up the common starting point of the station tests: rows for a class of one day, 2024/05/25,
 * with its lessons and bookings, and a StationState led through the rules up to a chosen type.
 * SeedStationClass has to run first, because StationInHand takes over the class and selects a
 * lesson from those rows. The key constants and the lesson text must keep matching what is seeded.
 */
#pragma once
// A class running today with one morning lesson and three registrants, on either engine.
#include "TestSupport.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "station/CheckIn.h"
#include "station/StationRules.h"

#include <QDir>
#include <gtest/gtest.h>

inline const QString kClassKey = QStringLiteral("1130000000101");
// The class key without its last two digits, then the lesson number X101 and its start 09:00.
inline const QString kLessonKey = QStringLiteral("11300000001X10109:00");

inline void SeedStationClass(const QString& signer = QStringLiteral("內部"), bool bookin = true)
{
    SeedClass({.Course = QStringLiteral("行政程序法研習班"),
               .DateStart = QStringLiteral("2024/05/25"),
               .DateEnd = QStringLiteral("2024/05/25"),
               .TimeStart = QStringLiteral("09:00"),
               .TimeEnd = QStringLiteral("16:00"),
               .SignType = QStringLiteral("110000"),
               .Signer = signer,
               .Bookin = bookin});
    const QString lesson =
        QStringLiteral("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd, R1)"
                       " values (?, ?, ?, ?, ?, ?, ?)");
    ExecOrThrow(lesson, Con1(),
                {kClassKey, QStringLiteral("X101"), QStringLiteral("行政程序法"),
                 QStringLiteral("2024/05/25"), QStringLiteral("09:00"), QStringLiteral("12:00"), QString()});
    // Starts ten minutes after the first lesson ends, which gives the tests a short break from
    // 12:00 to 12:10.
    ExecOrThrow(lesson, Con1(),
                {kClassKey, QStringLiteral("X102"), QStringLiteral("公務倫理"), QStringLiteral("2024/05/25"),
                 QStringLiteral("12:10"), QStringLiteral("15:00"), QStringLiteral("13:20")});
    const QString person =
        QStringLiteral("insert into Booking (INDEX_KEY, ID, IDNO, NAME, JOBTYPE) values (?, ?, ?, ?, ?)");
    // The first two IDs share the ending 12345, while 00001 ends the third alone, so a five-digit
    // entry can fit two people or one.
    ExecOrThrow(person, Con1(),
                {kClassKey, QStringLiteral("A123412345"), QStringLiteral("M001"), QStringLiteral("王小明"),
                 QStringLiteral("學員")});
    ExecOrThrow(person, Con1(),
                {kClassKey, QStringLiteral("B223412345"), QStringLiteral("M002"), QStringLiteral("陳大文"),
                 QStringLiteral("學員")});
    ExecOrThrow(person, Con1(),
                {kClassKey, QStringLiteral("C100000001"), QStringLiteral("M003"), QStringLiteral("林一"),
                 QStringLiteral("學員")});
}

// The station with the class taken over and the morning lesson chosen, at 09:31:07.
inline StationState StationInHand(TestProgram& p)
{
    p.clock.set(QDateTime(QDate(2024, 5, 25), QTime(9, 31, 7)));
    StationState st;
    ReadStationSettings(st);
    EXPECT_TRUE(TakeOverClass(st, kClassKey, p.clock.now(), false));
    SelectLesson(st, QStringLiteral("X101:行政程序法(09:00)"));
    GetSetting(st, p.clock.now());
    // Comes after GetSetting, which fills the day's slots that the time, here 0931, is judged by.
    EXPECT_TRUE(ChooseIoType(st, QStringLiteral("0"), TimeToHHMM(p.clock.now()), true).accepted);
    return st;
}

inline int RecordCount()
{
    return QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt();
}
