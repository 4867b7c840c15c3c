// The editors' lists follow the rows another desk adds or changes, without a new query by the
// clerk: on the file through its watch, on a server through its notices.
#include "GuiSupport.h"
#include "TestSupport.h"
#include "classes/ClassEditor.h"
#include "classes/LessonEditor.h"
#include "classes/RegistrantEditor.h"
#include "common/Sql.h"
#include "data/ChangeNotifier.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
const QString kClass = QStringLiteral("1130000000101");

class EditorListsTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        db_.program.clock.set(QDateTime(QDate(2024, 5, 25), QTime(8, 30)));
        SeedClass({.Course = QStringLiteral("法制研習班"),
                   .DateStart = QStringLiteral("2024/05/25"),
                   .DateEnd = QStringLiteral("2024/05/25")});
        for (const char* id : {"A100000001", "A100000002"})
            ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, ?, '甲')"),
                        Con1(), {kClass, QString::fromLatin1(id)});
        ASSERT_TRUE(database::FollowOtherDesks());
    }
    void TearDown() override { database::StopFollowingOtherDesks(); }

    // A statement at another desk (its own connection).
    static void atAnotherDesk(const QString& sql)
    {
        QSqlDatabase other = QSqlDatabase::cloneDatabase(QStringLiteral("Con1"), QStringLiteral("otherDesk"));
        ASSERT_TRUE(other.open());
        ExecOrThrow(sql, other);
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("otherDesk"));
    }
    static int rows(QWidget* screen, const char* grid)
    {
        return Find<QTableView>(screen, grid)->model()->rowCount();
    }

    TestDatabase db_{GetParam()};
};

// Each list: a row added elsewhere shows while the clerk browses, the row in hand stays the
// current one; while a row is edited the list waits until the edit ends.
TEST_P(EditorListsTest, ARowAddedAtAnotherDeskShowsInTheList)
{
    RegistrantEditor registrants(kClass);
    registrants.show();
    registrants.activate();
    ASSERT_EQ(rows(&registrants, "registrantGrid"), 2);
    registrants.goToRow(1);
    const int inHand = registrants.currentRid();
    atAnotherDesk(
        QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values ('%1', 'A100000003', '乙')")
            .arg(kClass));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows(&registrants, "registrantGrid") == 3; }, 30000));
    EXPECT_EQ(registrants.currentRid(), inHand);
    registrants.edit();
    atAnotherDesk(
        QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values ('%1', 'A100000004', '丙')")
            .arg(kClass));
    QTest::qWait(1500);
    EXPECT_EQ(rows(&registrants, "registrantGrid"), 3);          // the edit is not disturbed
    db_.program.dialogs.answers.push_back(Dialogs::Button::Yes); // the changes given up
    registrants.cancel();
    ASSERT_FALSE(registrants.isEditing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows(&registrants, "registrantGrid") == 4; }, 30000));

    LessonEditor lessons;
    lessons.show();
    lessons.activate(kClass);
    const int before = rows(&lessons, "lessonGrid");
    atAnotherDesk(
        QStringLiteral("insert into Course (INDEX_KEY, DateStart, TimeStart, TimeEnd, Subject) values"
                       " ('%1', '2024/05/25', '13:00', '15:00', '民法')")
            .arg(kClass));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows(&lessons, "lessonGrid") == before + 1; }, 30000));

    ClassEditor classes;
    classes.show();
    ASSERT_TRUE(classes.activate());
    const int listed = rows(&classes, "classGrid");
    // The desk's connection idle since the list's read: the notice is read all the same.
    atAnotherDesk(QStringLiteral("insert into Courses (CourseId, Echelon, Course, DateStart, DateEnd) values"
                                 " ('11300000002', '01', '他站的班', '2024/05/25', '2024/05/25')"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows(&classes, "classGrid") == listed + 1; }, 30000));
}

PRESVO_BOTH_ENGINES(EditorListsTest);
} // namespace
