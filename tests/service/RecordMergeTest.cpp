// Merging downloaded check-in records, on both engines.
#include "service/RecordMerge.h"
#include "TestSupport.h"
#include "common/Changes.h"
#include "common/Sql.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace
{
const QString kHeader = QStringLiteral("DOOR,IDNO,IODATE,IOTIME,IOTYPE,IOWay,NET,Web,INDEX_KEY,x,RID2,y,NTP");

class RecordMergeTest : public ::testing::TestWithParam<Engine>
{
protected:
    // A skip or a failed ASSERT in SetUp keeps gtest from running the test body, so the tests need
    // no check of their own that the database is there.
    void SetUp() override
    {
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
        // The folder passed here ends without a slash; RecordDownloadOf also takes one with it.
        // Making downloadPic creates its parent folders as well, and records() needs that, as
        // QFile creates no folder. classPic is not made here: a test that wants a photograph there
        // beforehand makes it itself.
        d_ = RecordDownloadOf(db_.program.folder() + QStringLiteral("img"), QStringLiteral("11300000001"));
        ASSERT_TRUE(QDir().mkpath(d_.downloadPic));
    }
    // A failed ASSERT leaves this helper only; the calling test goes on. The file is closed when f
    // goes out of scope, so the bytes are on disk before a merge reads them.
    void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The header is put in front here, so an empty list gives a file of the header alone. Lines
    // are joined by CRLF with none after the last, which makes the last record end at the end of
    // the file. With bom the three bytes stand before the first column name.
    void records(const QStringList& lines, bool bom = false)
    {
        write(d_.recordFile, (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) +
                                 (QStringList{kHeader} + lines).join("\r\n").toUtf8());
    }
    MergeOutcome merge()
    {
        // The second argument is the start of the photograph names. A record's file is that start,
        // then IDNO, day, time, type and way: 1130000000101 + M001 + 1130525 + 093107 + 0 + KB +
        // .jpg.
        return MergeRecordFile(d_.recordFile, QStringLiteral("1130000000101"), d_.downloadPic, d_.classPic);
    }
    QStringList rows()
    {
        QStringList out;
        // Ordered by person and time because a select without an order may return the rows
        // differently on the two engines. A null column comes out as an empty string between two
        // bars.
        for (const QSqlRecord& r :
             QueryRows(QStringLiteral("select DOOR, IDNO, IODATE, IOTIME, IOTYPE, IOWay, NET, Web, INDEX_KEY,"
                                      " RID2, NTP from PSIO order by IDNO, IOTIME")))
            out << QStringList{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                               r.value(3).toString(), r.value(4).toString(), r.value(5).toString(),
                               r.value(6).toString(), r.value(7).toString(), r.value(8).toString(),
                               r.value(9).toString(), r.value(10).toString()}
                       .join(QLatin1Char('|'));
        return out;
    }

    TestDatabase db_{GetParam()};
    RecordDownload d_;
};

TEST_P(RecordMergeTest, OverwritesTheSameRecordAddsNewOnesAndCopiesMissingPhotographs)
{
    // A local record that differs only in INDEX_KEY.
    ExecOrThrow(QStringLiteral(
                    "insert into PSIO (DOOR, IDNO, IODATE, IOTIME, IOTYPE, IOWay, NET, INDEX_KEY, NTP) values"
                    " (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                Con1(), {"01", "M001", "1130525", "093107", "0", "KB", "N", "11300000001X10109:00", "N"});
    // The first line matches the local record but brings another INDEX_KEY, NET, Web, RID2 and
    // NTP. The second is new and tries the reading of values: quotes around plain fields, text in
    // the x and y columns, and blanks around the 8, which is stored as 8.
    records({QStringLiteral("01,M001,1130525,093107,0,KB,Y,Y,\"11300000001X10209:00\",,7,,Y"),
             QStringLiteral("\"02\",\"M002\",1130525,093200,0,SC,Y,,11300000001X10109:00,a, 8 ,b,N")},
            true);
    // Photographs: one here already (kept as it is), one only in the download.
    ASSERT_TRUE(QDir().mkpath(d_.classPic));
    // The two files of M001 have the same name and different bytes, so reading the kept one back
    // shows whether the merge wrote over it.
    write(d_.classPic + QStringLiteral("/1130000000101M00111305250931070KB.jpg"), "local");
    write(d_.downloadPic + QStringLiteral("/1130000000101M00111305250931070KB.jpg"), "downloaded");
    write(d_.downloadPic + QStringLiteral("/1130000000101M00211305250932000SC.jpg"), "new");

    QStringList told; // the merge tells the records' change, after its commit
    // The lambda holds a reference to the local list, so it has to be disconnected before the list
    // goes, and here before the second merge, whose change would be added to it. Two merged
    // records are expected to give one change of PSIO, not two.
    const QMetaObject::Connection c = QObject::connect(&ChangeHub::instance(), &ChangeHub::changed,
                                                       [&told](const DataChange& d) { told << d.table; });
    const MergeOutcome first = merge();
    QObject::disconnect(c);
    EXPECT_EQ(told, QStringList{QStringLiteral("PSIO")});
    EXPECT_EQ(first.error, QString());
    // An overwritten record counts like an added one: one of each makes 2.
    EXPECT_EQ(first.count, 2);
    // The record already here keeps its class key and time-check flag; the file moves no record.
    const QStringList expected{QStringLiteral("01|M001|1130525|093107|0|KB|Y|Y|11300000001X10109:00|7|N"),
                               QStringLiteral("02|M002|1130525|093200|0|SC|Y||11300000001X10109:00|8|N")};
    EXPECT_EQ(rows(), expected);
    QFile kept(d_.classPic + QStringLiteral("/1130000000101M00111305250931070KB.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("local"));
    EXPECT_TRUE(QFile::exists(d_.classPic + QStringLiteral("/1130000000101M00211305250932000SC.jpg")));
    EXPECT_EQ(first.copiedPhotos, 1);

    // Twice: the same rows, the same count, no duplicates.
    const MergeOutcome again = merge();
    // Both lines now meet a stored record and are overwritten, so the count is 2 again while the
    // table keeps its two rows.
    EXPECT_EQ(again.count, 2);
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(MergeMessages(again), QStringList{QStringLiteral("總共 匯入筆數：2 筆\n")});
}

TEST_P(RecordMergeTest, BadLinesStopTheMergeAndTheRowsBeforeStay)
{
    // The middle line has 7 fields. The merge ends there, so the good line of M003 after it is not
    // stored: one row counted, one row in the table.
    records({QStringLiteral("01,M001,1130525,093107,0,KB,N,,11300000001X10109:00,,0,,N"),
             QStringLiteral("01,M002,1130525,093107,0,KB,N"),
             QStringLiteral("01,M003,1130525,093107,0,KB,N,,11300000001X10109:00,,0,,N")});
    MergeOutcome o = merge();
    EXPECT_EQ(o.count, 1);
    EXPECT_TRUE(o.error.startsWith(QStringLiteral("第 3 行的欄位不足 13 個"))) << o.error.toStdString();
    EXPECT_EQ(rows().size(), 1);

    // Emptied before the next case, so that the M001 line is merged as a new record again.
    ExecOrThrow(QStringLiteral("delete from PSIO"), Con1());
    records({QStringLiteral("01,M001,1130525,093107,0,KB,N,,11300000001X10109:00,,0,,N"),
             QStringLiteral("01,M00000000000000000002,1130525,093107,0,KB,N,,11300000001X10109:00,,0,,N")});
    o = merge();
    EXPECT_EQ(o.count, 1);
    EXPECT_TRUE(o.error.startsWith(QStringLiteral("第 3 行的 IDNO 超過 10 個字"))) << o.error.toStdString();

    // A day or a time not of its type (a spreadsheet dropped a leading zero) stops it the same way.
    for (const char* line : {"01,M002,990105,093107,0,KB,N,,11300000001X10109:00,,0,,N",
                             "01,M002,1130525,0931,0,KB,N,,11300000001X10109:00,,0,,N"}) {
        // 990105 has six digits where a day has seven, and 0931 four where a time has six. IODATE
        // and IOTIME share their first two letters, so one check of the message's start serves
        // both.
        ExecOrThrow(QStringLiteral("delete from PSIO"), Con1());
        records({QStringLiteral("01,M001,1130525,093107,0,KB,N,,11300000001X10109:00,,0,,N"),
                 QString::fromLatin1(line)});
        o = merge();
        EXPECT_EQ(o.count, 1) << line;
        EXPECT_TRUE(o.error.startsWith(QStringLiteral("第 3 行的 IO"))) << o.error.toStdString();
        EXPECT_TRUE(o.error.contains(QStringLiteral("格式有誤"))) << o.error.toStdString();
    }
    EXPECT_EQ(rows().size(), 1);

    // Header only, and no file at all: nothing merged.
    records({});
    // A count of 0 adds a second message after the total. The rows left by the loop above don't
    // matter, as only the outcome is looked at.
    EXPECT_EQ(MergeMessages(merge()),
              (QStringList{QStringLiteral("總共 匯入筆數：0 筆\n"), QStringLiteral("無資料匯入")}));
    QFile::remove(d_.recordFile);
    EXPECT_EQ(merge().count, 0);
}

TEST_P(RecordMergeTest, PhotographNamesFromTheFileNeverLeaveTheirFolder)
{
    write(db_.program.folder() + QStringLiteral("img/secret.jpg"), "x");
    // The identity has seven characters, within the limit of 10, so the line passes the length
    // check and the merge gets as far as its photograph.
    records({QStringLiteral("01,/../../,1130525,093107,0,KB,N,,11300000001X10109:00,,0,,N")});
    write(d_.downloadPic + QStringLiteral("/1130000000101"), "x");
    const MergeOutcome o = merge();
    EXPECT_EQ(o.count, 1); // the record is merged; no photograph is looked for outside the folder
    EXPECT_EQ(o.copiedPhotos, 0);
    // entryList gives an empty list for a folder that does not exist too, so this holds whether or
    // not the merge made classPic.
    EXPECT_EQ(QDir(d_.classPic).entryList(QDir::Files), QStringList());
}

// Rows of another class, or with a key that is no class number, are not merged and are counted.
TEST_P(RecordMergeTest, RowsOfAnotherClassAreLeftOut)
{
    ExecOrThrow(
        QStringLiteral(
            "insert into PSIO (DOOR, IDNO, IODATE, IOTIME, IOTYPE, IOWay, NET, INDEX_KEY, NTP)"
            " values ('01', 'M009', '1130525', '093107', '0', 'KB', 'N', '11300000002X10109:00', 'Y')"),
        Con1());
    // Of the five lines M001 and M009 belong to this class and are counted. M002 carries another
    // class's number, M003 a key that starts with no number and M004 an empty one: 2 merged and 3
    // left out.
    records({QStringLiteral("01,M001,1130525,093107,0,KB,N,,11300000001X10109:00,,0,,N"),
             QStringLiteral("01,M009,1130525,093107,0,KB,N,,11300000001X10109:00,,0,,N"),
             QStringLiteral("01,M002,1130525,093107,0,KB,N,,11300000002X10109:00,,0,,N"),
             QStringLiteral("01,M003,1130525,093107,0,KB,N,,../../X10109:00,,0,,N"),
             QStringLiteral("01,M004,1130525,093107,0,KB,N,,,,0,,N")});
    const MergeOutcome o = merge();
    EXPECT_EQ(o.count, 2);
    EXPECT_EQ(o.otherClass, 3);
    EXPECT_EQ(MergeMessages(o), (QStringList{QStringLiteral("總共 匯入筆數：2 筆\n"),
                                             QStringLiteral("另有 3 筆不屬本講習的紀錄，未匯入")}));
    // Another class's record matched by a row of this class keeps its class.
    EXPECT_EQ(QueryScalar(QStringLiteral("select INDEX_KEY from PSIO where IDNO = 'M009'")).toString(),
              QStringLiteral("11300000002X10109:00"));
}

// A TEST_P body runs only once its suite is instantiated with parameters.
PRESVO_BOTH_ENGINES(RecordMergeTest);

TEST(RecordMerge, CsvValues)
{
    // A comma inside quotes does not split, a doubled quote stands for one, and nothing between
    // two commas is still a field: five values.
    EXPECT_EQ(SplitCsvLine(QStringLiteral("a,\"b,c\",\"d\"\"e\",,f")),
              (QStringList{"a", "b,c", "d\"e", "", "f"}));
    // An empty line is one empty field, not a list without fields.
    EXPECT_EQ(SplitCsvLine(QString()), QStringList{QString()});
    // The folder ends with a slash here, and the paths must not get a second one.
    const RecordDownload d = RecordDownloadOf(QStringLiteral("/img/"), QStringLiteral("113"));
    EXPECT_EQ(d.zip, QStringLiteral("/img/download/113.zip"));
    EXPECT_EQ(d.recordFile, QStringLiteral("/img/download/113/113.csv"));
    EXPECT_EQ(d.classPic, QStringLiteral("/img/113/PIC"));
}
} // namespace
