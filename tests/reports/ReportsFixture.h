#pragma once
// The class, lessons, registrants and records of the report tests, on both engines.
#include "TestSupport.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "reports/HoursExplained.h"
#include "reports/ReportRun.h"

#include <QFile>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace report_tests
{
using namespace reports;

inline const QString kClassNo = QStringLiteral("11300000001");
inline const QString kClassKey = QStringLiteral("1130000000101");

// The bytes the CSV export writes for these lines: UTF-8 with a byte-order mark, CR LF.
inline QByteArray csv(const QStringList& lines)
{
    return QByteArray("\xEF\xBB\xBF") +
           (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

struct LessonSpec {
    QString cno4, subject, cno2, date, start, end;
    int hours;
    QString noonRS, noonRE, nightRS, nightRE, r1, r2, r3;
};

class ReportsTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
        // Records carry the ID number.
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
    }
    void clear()
    {
        for (const char* t : {"PSIO", "Course", "Courses", "Booking", "scores"})
            ExecOrThrow(QStringLiteral("delete from ") + QLatin1String(t), Con1());
    }
    void addClass(const QString& date, const QString& dateEnd = QString(), const QString& start = "09:00",
                  const QString& end = "12:00", const QString& hours = "3",
                  const QString& course = "消防講習")
    {
        ClassSeed c = OneDayClass(course, date);
        c.CourseId = kClassNo;
        if (!dateEnd.isEmpty()) c.DateEnd = dateEnd;
        c.TimeStart = start;
        c.TimeEnd = end;
        c.TotHours = hours;
        c.CourseContent = QStringLiteral("說明");
        SeedClass(c);
    }
    void addLesson(const LessonSpec& l)
    {
        ExecOrThrow(QStringLiteral(
                        "insert into Course (INDEX_KEY, CNo4, Subject, CNo2, DateStart, TimeStart, TimeEnd,"
                        " Hours, noonRS, noonRE, nightRS, nightRE, R1, R2, R3)"
                        " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    Con1(),
                    {kClassKey, l.cno4, l.subject, l.cno2, l.date, l.start, l.end, l.hours, l.noonRS,
                     l.noonRE, l.nightRS, l.nightRE, l.r1, l.r2, l.r3});
    }
    void addPerson(const QString& id, const QString& name, const QString& job = QStringLiteral("學員"))
    {
        ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE) values (?, ?, ?, ?)"),
                    Con1(), {kClassKey, id, name, job});
    }
    // A record of the person in the lesson "code" (subject code and start) on the ROC date.
    void rec(const QString& id, const QString& code, const QString& date, const QString& time,
             const QString& type, const QString& way = QStringLiteral("KB"))
    {
        ExecOrThrow(
            QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NET, Web,"
                           " NTP, RID2, SEATS) values (?, ?, ?, ?, ?, ?, '01', 'N', 'N', 'Y', 0, '')"),
            Con1(), {kClassNo + code, id, date, time, type, way});
    }
    QByteArray file(const QString& name) const
    {
        QFile f(db_.program.dataFolder() + QStringLiteral("/查核資料檔案/") + kClassNo + QLatin1Char('/') +
                name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // The work rows: identity, lesson code, date, the six times and their marks, the roll calls.
    QStringList workRows()
    {
        return RowTexts(
            QStringLiteral("select IDNO, cno4, IODATE, iTime, istat, oTime, ostat, iTime2, istat2, oTime2,"
                           " ostat2, pTime1, pTime2, pTime3 from IO_RPT200 order by IDNO, IODATE, cno4"));
    }
    // The explanation of every row, checked against the hours the last run stored: the same
    // rows, each ending with the stored figure.
    QList<HoursExplanation> explainedAsStored()
    {
        ReportRun run(kClassKey);
        EXPECT_EQ(run.activate(), QString());
        const QList<HoursExplanation> e = ExplainHours(run);
        QStringList explained;
        for (const HoursExplanation& x : e) {
            explained << x.idno + '|' + x.lessonCode + '|' + x.date + '|' + QString::number(x.hours);
            EXPECT_EQ(x.reasons.value(x.reasons.size() - 1),
                      QStringLiteral("核定 %1 小時（課程 %2 小時）").arg(x.hours).arg(x.lessonHours));
        }
        EXPECT_EQ(explained, RowTexts("select IDNO, cno4, IODATE, gHours from IO_SCORE00"));
        return e;
    }
    // The reasons of one person's row of a lesson code, joined.
    static QString reasons(const QList<HoursExplanation>& e, const QString& idno, const QString& code)
    {
        const QList<HoursExplanation> one = ExplanationsOf(e, idno, code);
        return one.isEmpty() ? QStringLiteral("(none)") : one[0].reasons.join(QStringLiteral(" / "));
    }
    ReportOutcome detail()
    {
        ReportRun run(kClassKey);
        EXPECT_EQ(run.activate(), QString());
        return run.hoursDetail();
    }

    TestDatabase db_{GetParam()};
};

} // namespace report_tests
