// Class list rows and the import of a class with its registrants, lessons and teachers.
#include "service/CloudImport.h"
#include "TestSupport.h"
#include "common/Changes.h"
#include "common/Sql.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace
{
// The class list as the service sends it: the second member is the array; nulls where a value is missing.
QByteArray listDocument(const char* lessons)
{
    return QByteArray(
               R"({"status":"ok","data":[{"clssno":"11300000001","clsnam":"11300000001行政程序法研習班",)"
               R"("clssdt":"1130520","clsedt":"1130525","hours":6,"sctcourse":[)") +
           lessons + "]}]}";
}
const char* kTwoLessons =
    R"({"index_key":"11300000001","subject":"行政程序法","cno2":null,"cno4":"X101","datestart":"2024/05/20",)"
    R"("timestart":"09:00","timeend":"12:00","hours":3,"teacherid":"B223412345","teacher":"陳大文","noonrs":null,)"
    R"("noonre":null,"nightrs":null,"nightre":null,"r1":"null","r2":null,"r3":null},)"
    R"({"index_key":"11300000001","subject":"公務倫理","cno2":"01","cno4":"X102","datestart":"2024/05/21",)"
    R"("timestart":"13:30","timeend":"16:30","hours":"3","teacherid":"C100000009","teacher":"林講師","noonrs":"",)"
    R"("noonre":"","nightrs":"","nightre":"","r1":"","r2":"","r3":""})";

class CloudImportTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
    }
    ListedClass listed(const QByteArray& doc)
    {
        const QList<ListedClass> rows = ListClasses(
            QJsonDocument::fromJson(doc).object().value(QStringLiteral("data")).toArray(), QDate(2024, 6, 1));
        return rows.value(0);
    }
    ImportOutcome import(const QByteArray& list, const QString& registrants, int minute)
    {
        return ImportClass(listed(list), ParseRegistrantDoc(registrants), list,
                           QDateTime(QDate(2024, 6, 1), QTime(10, minute)));
    }
    QStringList bookings()
    {
        QStringList out;
        for (const QSqlRecord& r :
             QueryRows(QStringLiteral("select INDEX_KEY, ID, NAME, JOBTYPE, TEL from Booking order by ID")))
            out << QStringList{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                               r.value(3).toString(), r.value(4).toString()}
                       .join(QLatin1Char('|'));
        return out;
    }

    TestDatabase db_{GetParam()};
};

const QString kDoc = QStringLiteral("\"sno\",\"name\",\"tnsadr\",\"mobile\",\"tel\",\"tel2\",\"email\"\n"
                                    "A123412345,王小明 , 台北市 ,0912, 02-1234 ,,a@x.tw\r\n"
                                    "B223412345,陳大文,,,,,\n"
                                    "C100000001,林一,null,null,null,null,null\n");

TEST_P(CloudImportTest, ImportAndReimport)
{
    const QByteArray list = listDocument(kTwoLessons);
    EXPECT_EQ(ImportQuestion(listed(list)),
              QStringLiteral("匯入編號: 11300000001 講習名稱:行政程序法研習班 ??"));
    // A registrant added at the desk and the class's batches 00 and 01 already here.
    for (const char* batch : {"00", "01"})
        SeedClass({.Echelon = QString::fromLatin1(batch), .Course = QStringLiteral("舊名")});
    ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME, CR_TYPE) values (?, ?, ?, ?)"),
                Con1(),
                {QStringLiteral("1130000000100"), QStringLiteral("Z999999999"), QStringLiteral("臨時的人"),
                 QStringLiteral("臨時")});

    QStringList told; // the import tells its tables' changes, after its commit
    const QMetaObject::Connection c = QObject::connect(&ChangeHub::instance(), &ChangeHub::changed,
                                                       [&told](const DataChange& d) { told << d.table; });
    const ImportOutcome first = import(list, kDoc, 0);
    QObject::disconnect(c);
    EXPECT_EQ(told,
              (QStringList{QStringLiteral("Courses"), QStringLiteral("Booking"), QStringLiteral("Course")}));
    ASSERT_EQ(first.error, QString());
    EXPECT_EQ(first.message(), QStringLiteral("匯入課程編號 :11300000001 及學員 3筆"));
    EXPECT_EQ(first.lessons, 2);
    // A class number that is here already is updated in every batch, not added.
    EXPECT_EQ(
        QueryList(QStringLiteral(
            "select Echelon || ':' || Course || ':' || DateStart || ':' || DateEnd || ':' || TotHours"
            " from Courses order by Echelon")),
        (QStringList{QStringLiteral("00:行政程序法研習班:2024/05/20:2024/05/25:6"),
                     QStringLiteral("01:行政程序法研習班:2024/05/20:2024/05/25:6")})); // both batches updated
    // Registrants trimmed; the one who teaches a lesson is a teacher; the desk's addition is gone.
    EXPECT_EQ(bookings(),
              (QStringList{QStringLiteral("1130000000100|A123412345|王小明|學員|02-1234"),
                           QStringLiteral("1130000000100|B223412345|陳大文|講師|"),
                           // values stored as they arrive ("null" is taken out on the last line only)
                           QStringLiteral("1130000000100|C100000001|林一|學員|null"),
                           QStringLiteral("1130000000100|C100000009|林講師|講師|")}));
    // Lessons: JSON null is empty text, a text that holds "null" stays as it is.
    EXPECT_EQ(QueryScalar(QStringLiteral("select R1 from Course where CNo4 = ?"), {QStringLiteral("X101")})
                  .toString(),
              QStringLiteral("null"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Course where CNo2 is null or noonRS is null"))
                  .toInt(),
              0);
    EXPECT_EQ(QueryScalar(QStringLiteral("select Hours from Course where CNo4 = ?"), {QStringLiteral("X102")})
                  .toInt(),
              3);

    // Again, after the service dropped 陳大文 and a lesson: the registrant goes, the lesson stays.
    const QString fewer = QStringLiteral("sno,name\nA123412345,王小明\nC100000001,林一\n");
    const ImportOutcome second =
        import(listDocument(R"({"index_key":"11300000001","subject":"公務倫理二","cno4":"X102",)"
                            R"("datestart":"2024/05/21","timestart":"13:30","timeend":"16:30"})"),
               fewer, 5);
    ASSERT_EQ(second.error, QString());
    EXPECT_EQ(second.registrants, 2);
    EXPECT_EQ(QueryList(QStringLiteral("select ID from Booking order by ID")),
              (QStringList{QStringLiteral("A123412345"), QStringLiteral("C100000001")}));
    EXPECT_EQ(QueryList(QStringLiteral("select Subject from Course order by DateStart")),
              (QStringList{QStringLiteral("行政程序法"), QStringLiteral("公務倫理二")}));
}

TEST_P(CloudImportTest, ADocumentThatIsNoDocumentDeletesNothing)
{
    const QByteArray list = listDocument(kTwoLessons);
    ASSERT_EQ(import(list, kDoc, 0).error, QString());
    const QStringList before = bookings();
    for (const QString& bad : {QString(), QStringLiteral("<html><body>502 Bad Gateway</body></html>"),
                               QStringLiteral("id,name\nA123412345,王小明\n"), QStringLiteral("\n\n")}) {
        const ImportOutcome o = import(list, bad, 7);
        EXPECT_FALSE(o.error.isEmpty()) << bad.toStdString();
        EXPECT_EQ(bookings(), before) << bad.toStdString();
    }
    // A value too long for its column: nothing of that import is written.
    const ImportOutcome tooLong =
        import(list, QStringLiteral("sno,name\nA123412345,") + QStringLiteral("名").repeated(40), 8);
    EXPECT_FALSE(tooLong.error.isEmpty());
    EXPECT_EQ(bookings(), before);
}

// A class number from the service that could name a folder outside its place or take in other
// classes, and a lesson of another class, fail the import with nothing written.
TEST_P(CloudImportTest, ClassNumbersAndLessonsOfOtherClassesAreRefused)
{
    const QString list = QString::fromUtf8(listDocument(kTwoLessons));
    // A number shorter than the class numbers would take in every class it begins.
    for (const char* bad : {"..", "../..", "a/b", "a\\\\b", "/tmp/x", "A12345678901234567890", "113"}) {
        QString doc = list;
        doc.replace(QStringLiteral("\"clssno\":\"11300000001\""),
                    QStringLiteral("\"clssno\":\"%1\"").arg(QString::fromUtf8(bad)));
        const ImportOutcome o = import(doc.toUtf8(), kDoc, 0);
        ASSERT_FALSE(o.error.isEmpty()) << bad;
        EXPECT_TRUE(o.error.startsWith(QStringLiteral("講習編號「"))) << o.error.toStdString();
    }
    // A lesson of another class, or of none.
    for (const char* key : {"11300000002", "", "../.."}) {
        QString doc = list;
        doc.replace(
            QStringLiteral("{\"index_key\":\"11300000001\",\"subject\":\"公務倫理\""),
            QStringLiteral("{\"index_key\":\"%1\",\"subject\":\"公務倫理\"").arg(QString::fromUtf8(key)));
        const ImportOutcome o = import(doc.toUtf8(), kDoc, 0);
        EXPECT_TRUE(o.error.contains(QStringLiteral("不是匯入的講習")))
            << key << " " << o.error.toStdString();
    }
    for (const char* table : {"Courses", "Course", "Booking"})
        EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt(), 0)
            << table;
}

// A listed registrant kept only in batch 01 is updated, not taken for one the service dropped.
TEST_P(CloudImportTest, ARegistrantOfBatch01IsUpdatedNotDeleted)
{
    ExecOrThrow(
        QStringLiteral(
            "insert into Booking (INDEX_KEY, ID, NAME) values ('1130000000101', 'B223412345', '舊名')"),
        Con1());
    const ImportOutcome o = import(listDocument(kTwoLessons), kDoc, 0);
    ASSERT_EQ(o.error, QString());
    EXPECT_EQ(o.lessons, 2);
    EXPECT_EQ(
        QueryScalar(QStringLiteral(
                        "select NAME from Booking where INDEX_KEY = '1130000000101' and ID = 'B223412345'"))
            .toString(),
        QStringLiteral("陳大文"));
}

PRESVO_BOTH_ENGINES(CloudImportTest);

TEST(CloudImport, ListRows)
{
    const QJsonArray classes = QJsonDocument::fromJson(R"([
        {"clssno":"11012345","clsnam":"11012345行政法","clssdt":"1130101","clsedt":"1130105","hours":"12"},
        {"clssno":"11200000009","clsnam":"舊班","clssdt":"1120101","clsedt":"1120415","hours":3},
        {"clssno":"11300000002","clsnam":"名稱含11300000002","clssdt":"1130601","clsedt":"1130601","hours":null}])")
                                   .array();
    const QList<ListedClass> rows = ListClasses(classes, QDate(2024, 5, 20)); // 2023/04/15 is 401 days before
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].classNo, QStringLiteral("11012345"));
    EXPECT_EQ(rows[0].name, QStringLiteral("行政法"));
    EXPECT_EQ(rows[0].dateStart, QStringLiteral("2024/01/01"));
    EXPECT_EQ(rows[0].hours, QStringLiteral("12"));
    EXPECT_TRUE(rows[1].empty());
    EXPECT_EQ(rows[2].name, QStringLiteral("名稱含11300000002"));
    EXPECT_EQ(rows[2].hours, QString());
    // Numbers outside 64 bits are read as the numbers they are, never cast out of range.
    const QJsonArray odd = QJsonDocument::fromJson(R"([{"clssno":1e111,"hours":-1e300},
        {"clssno":12345678901,"hours":2.5}])")
                               .array();
    const QList<ListedClass> numbers = ListClasses(odd, QDate(2024, 5, 20));
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0].classNo, QStringLiteral("1e+111"));
    EXPECT_EQ(numbers[0].hours, QStringLiteral("-1e+300"));
    EXPECT_EQ(numbers[1].classNo, QStringLiteral("12345678901"));
    EXPECT_EQ(numbers[1].hours, QStringLiteral("2.5"));
    EXPECT_EQ(RocToDateText(QStringLiteral("1130229")), QStringLiteral("2024/02/29"));
    EXPECT_EQ(RocToDateText(QStringLiteral("11302")), QString());
    EXPECT_EQ(RocToDateText(QStringLiteral("0001231")), QString()); // year 0 is no date
}
} // namespace
