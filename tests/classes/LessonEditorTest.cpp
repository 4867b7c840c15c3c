/*
 * Drives the lesson editor and the lesson picker through their widgets against a Sqlite database.
 * The fixture seeds one class of five days and one registrant, then activates the editor for that
 * class; enterLesson() fills and saves one lesson from there. The main test depends on its order:
 * the lessons it enters are the rows that it later sorts, steps through and counts as class days
 * when the editor closes. The picker is tested without the fixture, on a single lesson of its own.
 */
#include "classes/LessonEditor.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "common/Sql.h"
#include "schedule/LessonPicker.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// The class number 11300000001 followed by batch 01.
const QString kClass = QStringLiteral("1130000000101");

class LessonEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        SeedClass({.Course = QStringLiteral("法制研習班"),
                   .DateStart = QStringLiteral("2021/03/01"),
                   .DateEnd = QStringLiteral("2021/03/05")});
        // The registrant bears the name that enterLesson() types as the teacher, so the editor can
        // find the identity number. It must be in place before a lesson is saved.
        ExecOrThrow(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, ?, ?)"), Con1(),
                    {kClass, QStringLiteral("C123456789"), QStringLiteral("周講師")});
        editor_.resize(949, 600);
        editor_.show();
        editor_.activate(kClass);
    }

    // Enters one lesson with fixed code, subject and teacher, so that only day and times differ. A
    // save may be refused, so callers check isEditing() or the last dialog.
    void enterLesson(const char* date, const char* start, const char* end)
    {
        Click(&editor_, "insertButton");
        auto* code = editor_.findChild<QComboBox*>(QStringLiteral("cno4"));
        // The code is chosen by its data and not by its place in the list. findData() gives -1 for
        // an unknown code, which would leave nothing selected.
        code->setCurrentIndex(code->findData(QStringLiteral("X101")));
        SetText(&editor_, "subject", QStringLiteral("行政程序法"));
        SetText(&editor_, "dateStart", QString::fromLatin1(date));
        SetText(&editor_, "timeStart", QString::fromLatin1(start));
        SetText(&editor_, "timeEnd", QString::fromLatin1(end));
        SetText(&editor_, "teacher", QStringLiteral("周講師"));
        Click(&editor_, "saveButton");
    }

    TestDatabase db_{Engine::Sqlite};
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
    LessonEditor editor_;
};

TEST_F(LessonEditorTest, LessonsEnteredOverlapRefusedAndClassDaysOnClose)
{
    EXPECT_TRUE(editor_.windowTitle().startsWith(QStringLiteral("課程明細  版本：")));
    enterLesson("2021/03/01", "09:00", "12:00");
    ASSERT_FALSE(editor_.isEditing()) << qPrintable(dialogs_.texts().join('|'));
    // The teacher's name found the identity number among the class's registrants.
    EXPECT_EQ(editor_.currentLesson().teacherID, QStringLiteral("C123456789"));
    // The first lesson ends at 12:00, and starting at that same minute already counts as an
    // overlap. With 13:00 the lesson is accepted further down.
    enterLesson("2021/03/01", "12:00", "15:00");
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("課程起訖時間請勿重疊 "));
    EXPECT_TRUE(editor_.isEditing());
    SetText(&editor_, "timeStart", QStringLiteral("13:00"));
    SetText(&editor_, "r2", QStringLiteral("9:0x"));
    QFocusEvent out(QEvent::FocusOut);
    // Leaving the box gives the short warning. The text stays in place, so the save that follows
    // has to refuse it again.
    QApplication::sendEvent(editor_.findChild<QLineEdit*>(QStringLiteral("r2")), &out);
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("時間格式有誤"));
    // Saved anyway: refused, naming the field and the form, before anything is written.
    Click(&editor_, "saveButton");
    EXPECT_EQ(dialogs_.texts().last(),
              QStringLiteral("下午點名：時間格式有誤，請輸入 時:分 或 時分 4 碼，例如 16:25 或 1625"));
    EXPECT_TRUE(editor_.isEditing());
    // Every typed field of the lesson: nonsense is refused by its type, then put right.
    SetText(&editor_, "r2", QStringLiteral("13:20"));
    // The last column is a valid value that goes back in after the refusal, so that the next save
    // fails on the next box. The noon break may stay empty. Only the start of each message is
    // compared: the field's name and the colon.
    const struct {
        const char *box, *typed, *field, *right;
    } nonsense[] = {{"timeEnd", "Z", "下課時間", "15:00"},
                    {"dateStart", "2021/3/1", "日期", "2021/03/01"},
                    {"noonRS", "25:00", "午休時段 開始", ""}};
    for (const auto& n : nonsense) {
        SetText(&editor_, n.box, QString::fromLatin1(n.typed));
        Click(&editor_, "saveButton");
        EXPECT_TRUE(dialogs_.texts().last().startsWith(QString::fromUtf8(n.field) + QStringLiteral("：")))
            << n.box << ": " << dialogs_.texts().last().toStdString();
        EXPECT_TRUE(editor_.isEditing());
        SetText(&editor_, n.box, QString::fromLatin1(n.right));
    }
    SetText(&editor_, "r2", QStringLiteral("13:20"));
    Click(&editor_, "saveButton");
    ASSERT_FALSE(editor_.isEditing());
    enterLesson("2021/03/05", "09:00", "12:00");
    ASSERT_FALSE(editor_.isEditing());
    // Two lessons on 1 March, at 09:00 and 13:00, and one on 5 March.
    EXPECT_EQ(editor_.rowCount(), 3);
    SaveScreenshot(&editor_, QStringLiteral("lesson-editor-single"));
    editor_.findChild<QTabWidget*>(QStringLiteral("pages"))->setCurrentIndex(0);
    SaveScreenshot(&editor_, QStringLiteral("lesson-editor-list"));

    // Row 2 is the lesson of 5 March, which the sorting checks below expect to remain in hand.
    editor_.goToRow(2);
    Click(&editor_, "deleteButton"); // declined
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("刪除這筆 課程名稱: 行政程序法 的資料? ??"));
    EXPECT_EQ(editor_.rowCount(), 3);
    // Title clicks sort the list, the second one descending; the lesson in hand stays current.
    QHeaderView* header = Find<QTableView>(&editor_, "lessonGrid")->horizontalHeader();
    // The header's signal is sent directly, in place of a mouse click at a computed position. The
    // first click sorts ascending.
    emit header->sectionClicked(0);
    EXPECT_EQ(editor_.currentLesson().DateStart, QStringLiteral("2021/03/05"));
    emit header->sectionClicked(0);
    EXPECT_EQ(editor_.currentLesson().DateStart, QStringLiteral("2021/03/05"));
    // Descending puts 5 March on top, so the same lesson has moved from row 2 to row 0.
    EXPECT_EQ(Find<QTableView>(&editor_, "lessonGrid")->currentIndex().row(), 0);
    // The next row has to follow the order on screen. Below 5 March comes 1 March at 09:00: the
    // two lessons of that day keep their order by time.
    Click(&editor_, "nextButton"); // moves from the sorted row
    EXPECT_EQ(editor_.currentLesson().DateStart, QStringLiteral("2021/03/01"));
    EXPECT_EQ(editor_.currentLesson().TimeStart, QStringLiteral("09:00"));

    editor_.reject();
    // Closing works out the class days from the lessons, one character per day from 1 to 5 March.
    // Only the first and the last have lessons, hence 10001.
    EXPECT_EQ(QueryScalar(QStringLiteral("select DateBet from Courses")).toString(), QStringLiteral("10001"));
    // The teacher was already among the registrants, and no second row was added for the lessons.
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Booking where CR_TYPE = ?"),
                          {QStringLiteral("課程")})
                  .toInt(),
              0);
}

TEST(LessonPickerScreen, AbortUntilOkOnALesson)
{
    TestDatabase db(Engine::Sqlite);
    ASSERT_EQ(db.error, QString());
    ExecOrThrow(QStringLiteral("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd) "
                               "values (?, ?, ?, ?, ?, ?)"),
                Con1(),
                {kClass, QStringLiteral("A001"), QStringLiteral("法規"), QStringLiteral("2021/03/02"),
                 QStringLiteral("09:00"), QStringLiteral("12:00")});
    LessonPicker picker;
    picker.activate(kClass, QStringLiteral("2021/03/01"), QStringLiteral("2021/03/05"));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("課程選擇"));
    // The result reads "abort" from the start and changes only when OK is pressed with a lesson
    // chosen, so closing the window in another way counts as giving up.
    EXPECT_EQ(picker.textResult(), QStringLiteral("abort"));
    auto* combo = picker.findChild<QComboBox*>(QStringLiteral("lessonCombo"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("至少選1個課程"));
    picker.show();
    SaveScreenshot(&picker, QStringLiteral("lesson-picker"));
    Click(&picker, "okButton");
    EXPECT_EQ(picker.textResult(), QStringLiteral("abort"));
    // Index 0 is the lesson itself; the prompt shown before is not an entry of the list.
    combo->setCurrentIndex(0);
    Click(&picker, "okButton");
    // 2021 less 1911 gives year 110, then 0302 for 2 March, and the weekday, a Tuesday.
    EXPECT_EQ(picker.textResult(), QStringLiteral("1100302(二)"));
    // The key joins the 11-digit class number, the lesson code A001 and the start time 09:00; the
    // batch is left out.
    EXPECT_EQ(picker.pick().lessonKey, QStringLiteral("11300000001A00109:00"));
}
} // namespace

namespace
{
TEST_F(LessonEditorTest, EveryControlHasAnAccessibleName)
{
    // A failure prints the controls that lack a name.
    EXPECT_EQ(UnnamedControls(&editor_), QStringList());
}
} // namespace
