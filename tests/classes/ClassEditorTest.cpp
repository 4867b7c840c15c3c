/*
 * Drives the class editor through its widgets, found by object name, and checks what the widgets
 * show, which dialogs were raised, and what the database and the ini file hold afterwards. The
 * fixture opens a Sqlite database, sets the program clock to 5 January 2024 and activates the
 * editor, so its tests start from an empty class list queried for that day. A test queues a dialog
 * answer before the click that raises the question; a question with no queued answer counts as
 * declined. Handlers for modal windows are registered before the click that opens them, because
 * that click returns only once the window has closed. The date picker is tested apart from the
 * fixture, on plain line edits.
 */
#include "classes/ClassEditor.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "classes/PeriodDialog.h"
#include "common/DatePicker.h"
#include "common/IniFile.h"
#include "common/Sql.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// Member order matters here: the database is opened before the editor is constructed and is closed
// after the editor is destroyed.
class ClassEditorTest : public ::testing::Test
{
protected:
    // The editor already exists when this runs, so the query date 2024/01/05 that the tests expect
    // has to be taken from the clock after construction. For that reason the clock is set before
    // show() and activate().
    void SetUp() override
    {
        // A constructor cannot fail a test, so the database keeps its opening error in a field. A
        // fatal assertion in SetUp makes GoogleTest skip the test body.
        ASSERT_EQ(db_.error, QString());
        db_.program.clock.set(QDateTime(QDate(2024, 1, 5), QTime(8, 30)));
        editor_.resize(980, 710);
        editor_.show();
        ASSERT_TRUE(editor_.activate());
    }

    // A class made through the screen: "修改" on the empty list, fields typed, "確認".
    void createClass(const QString& start, const QString& end)
    {
        // The class number is not typed: the editor proposes it, 00000000001 on an empty list.
        // Nothing is asserted here either, so callers check isEditing() themselves; a refused save
        // would leave it true.
        Click(&editor_, "editButton");
        Type(&editor_, "dateStart", start);
        Type(&editor_, "dateEnd", end);
        Type(&editor_, "echelon", QStringLiteral("1"));
        Type(&editor_, "teacher", QStringLiteral("林老師"));
        Type(&editor_, "teacherId", QStringLiteral("F223456789"));
        QTest::mouseClick(Find<QCheckBox>(&editor_, "signType2"), Qt::LeftButton);
        Click(&editor_, "saveButton");
    }

    TestDatabase db_{Engine::Sqlite};
    // A reference into db_, so it must be declared after it.
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
    ClassEditor editor_;
};

// Follows one new class from the empty list to the stored row, then checks the side effects of the
// save: the teacher's Booking row, the remembered ini values, the refreshed count and the class
// key.
TEST_F(ClassEditorTest, NewClassOnAnEmptyListIsFilledAndSaved)
{
    EXPECT_TRUE(editor_.windowTitle().startsWith(QStringLiteral("講習基本資料  版本：")));
    EXPECT_EQ(Find<QLabel>(&editor_, "countLabel")->text(), QStringLiteral("總筆數:0     "));
    EXPECT_EQ(Find<QLineEdit>(&editor_, "qryDate")->text(), QStringLiteral("2024/01/05"));
    // With no row to change, the edit button starts a new class: the editor turns to page 1,
    // proposes the first number and fills in a place.
    Click(&editor_, "editButton");
    EXPECT_TRUE(editor_.isEditing());
    EXPECT_EQ(Find<QTabWidget>(&editor_, "pages")->currentIndex(), 1);
    EXPECT_EQ(Find<QLineEdit>(&editor_, "courseId")->text(), QStringLiteral("00000000001"));
    EXPECT_EQ(Find<QComboBox>(&editor_, "place")->currentText(), QStringLiteral("會議室"));
    SaveScreenshot(&editor_, QStringLiteral("class-editor-new"));
    Click(&editor_, "cancelButton"); // asks first; default answer No keeps the edit
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("資料尚未儲存 確定要取消嗎?"));
    EXPECT_TRUE(editor_.isEditing());

    Type(&editor_, "dateStart", QStringLiteral("2024/01/05"));
    Type(&editor_, "dateEnd", QStringLiteral("2024/01/05"));
    Type(&editor_, "echelon", QStringLiteral("1"));
    Type(&editor_, "teacher", QStringLiteral("林老師"));
    Type(&editor_, "teacherId", QStringLiteral("F223456789"));
    // A class made here is named here.
    EXPECT_FALSE(Find<QLineEdit>(&editor_, "course")->isReadOnly());
    Type(&editor_, "course", QStringLiteral("消防講習"));
    QTest::mouseClick(Find<QCheckBox>(&editor_, "signType2"), Qt::LeftButton);
    Click(&editor_, "saveButton");
    // A refused save explains itself in a dialog, so the dialog texts are printed if this fails.
    ASSERT_FALSE(editor_.isEditing()) << qPrintable(dialogs_.texts().join('|'));
    EXPECT_EQ(QueryScalar(QStringLiteral("select Course from Courses")).toString(),
              QStringLiteral("消防講習"));
    EXPECT_FALSE(Find<QLineEdit>(&editor_, "course")->isReadOnly());
    // A class whose registrants carry the import's stamp keeps the service's name.
    ExecOrThrow(QStringLiteral("update Booking set CR_DATE = '20240105083000'"), Con1());
    // The stamp was written straight to the database, on the Booking row that saving the teacher
    // had created. The editor sees it only after reading the class again.
    editor_.runQuery();
    EXPECT_TRUE(Find<QLineEdit>(&editor_, "course")->isReadOnly());

    const QList<QSqlRecord> rows = QueryRows(
        QStringLiteral("select CourseId, Echelon, SignType, DateStart, DateEnd, Bookin from Courses"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toString(), QStringLiteral("00000000001"));
    // The batch was typed as "1" and is stored padded to two digits.
    EXPECT_EQ(rows[0].value(1).toString(), QStringLiteral("01"));
    EXPECT_EQ(rows[0].value(2).toString(), QStringLiteral("110000")); // the default "1" and the ticked box
    EXPECT_TRUE(rows[0].value(5).toBool());
    const QString d = QStringLiteral("課程基本資料");
    // Saving also writes the class's choices to the ini file. The sign types are the same six
    // characters as in the row, and 09:00 was never typed here, so it comes from the form's own
    // starting value.
    EXPECT_EQ(ReadIni(d, QStringLiteral("刷卡種類")), QStringLiteral("110000"));
    EXPECT_EQ(ReadIni(d, QStringLiteral("需要報名")), QStringLiteral("-1"));
    EXPECT_EQ(ReadIni(d, QStringLiteral("時間")), QStringLiteral("09:00"));
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select NAME from Booking where ID = ?"), {QStringLiteral("F223456789")})
            .toString(),
        QStringLiteral("林老師"));
    EXPECT_EQ(editor_.rowCount(), 1);
    // The spaces at the end belong to the label's text; the comparison is exact.
    EXPECT_EQ(Find<QLabel>(&editor_, "countLabel")->text(), QStringLiteral("總筆數:1     "));
    // The key is the 11-digit class number followed by the two-digit batch: 00000000001 and 01
    // give 0000000000101.
    EXPECT_EQ(editor_.classKey(), QStringLiteral("0000000000101"));
    Find<QTabWidget>(&editor_, "pages")->setCurrentIndex(0);
    SaveScreenshot(&editor_, QStringLiteral("class-editor-list"));
    Find<QTabWidget>(&editor_, "pages")->setCurrentIndex(1);
    SaveScreenshot(&editor_, QStringLiteral("class-editor-single"));
}

// Each refused save must leave the editor in edit mode and the stored row untouched. The test then
// gives up the edit and deletes the seeded class, first declining the question and then accepting
// it.
TEST_F(ClassEditorTest, RefusedSaveStaysInEditModeAndDeleteAsks)
{
    createClass(QStringLiteral("2024/01/05"), QStringLiteral("2024/01/05"));
    ASSERT_FALSE(editor_.isEditing());
    // The same number and batch again.
    editor_.clearQuery();
    // Seeded directly in the database, so the list shows it only after runQuery().
    SeedClass({.CourseId = QStringLiteral("00000000002"),
               .Course = QStringLiteral("公文寫作"),
               .DateStart = QStringLiteral("2024/01/05"),
               .DateEnd = QStringLiteral("2024/01/05")});
    editor_.runQuery();
    ASSERT_EQ(editor_.rowCount(), 2);
    // The row order is not taken for granted. After the query the current row is expected to be
    // row 0, so the seeded class is at 0 if it is the current one and at 1 otherwise.
    const int second = editor_.currentClass().CourseId == QLatin1String("00000000002") ? 0 : 1;
    editor_.goToRow(second);
    Click(&editor_, "editButton");
    Type(&editor_, "courseId", QStringLiteral("00000000001"));
    Click(&editor_, "saveButton");
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("課程編號重覆"));
    EXPECT_TRUE(editor_.isEditing());
    // Month and day need two digits, so 2024/1/5 is refused although it names a real day. The
    // number goes back to 00000000002 in the next step, so that the duplicate is not what gets
    // reported.
    Type(&editor_, "dateStart", QStringLiteral("2024/1/5"));
    Type(&editor_, "courseId", QStringLiteral("00000000002"));
    Click(&editor_, "saveButton");
    EXPECT_EQ(dialogs_.texts().last(),
              QStringLiteral("起始日期：請輸入正確日期，格式為 年/月/日，例如 2024/05/25"));
    // Typed nonsense in every typed field of the class: refused, naming the field, nothing written.
    Type(&editor_, "dateStart", QStringLiteral("2024/01/05"));
    // The object name of the box, the text put in it, and the complete message expected. The texts
    // are UTF-8 literals, hence fromUtf8() in the loop.
    const struct {
        const char *box, *typed, *told;
    } nonsense[] = {
        {"timeEnd", "Z", "結束時間：時間格式有誤，請輸入 時:分 或 時分 4 碼，例如 16:25 或 1625"},
        {"timeStart", "25:00", "時間：時間格式有誤，請輸入 時:分 或 時分 4 碼，例如 16:25 或 1625"},
        {"dateEnd", "明天", "結束日期：請輸入正確日期，格式為 年/月/日，例如 2024/05/25"},
        {"teacherId", "A12-45678", "講師身分證字號：請輸入英文字母或數字，最多 10 個字"},
        {"echelon", "ab", "梯次：請輸入整數，例如 3"},
    };
    for (const auto& n : nonsense) {
        SetText(&editor_, n.box, QString::fromUtf8(n.typed));
        Click(&editor_, "saveButton");
        EXPECT_EQ(dialogs_.texts().last(), QString::fromUtf8(n.told)) << n.box;
        EXPECT_TRUE(editor_.isEditing());
        // Emptied so that the next save is refused for the next box and not for this one. This
        // works because an empty box here does not raise a message ahead of the next entry's.
        SetText(&editor_, n.box, QString());
    }
    // One answer serves one question. The delete question further down finds none queued and is
    // declined.
    dialogs_.answers = {Dialogs::Yes};
    Click(&editor_, "cancelButton");
    EXPECT_FALSE(editor_.isEditing());
    EXPECT_EQ(QueryScalar(QStringLiteral("select DateStart from Courses where CourseId = ?"),
                          {QStringLiteral("00000000002")})
                  .toString(),
              QStringLiteral("2024/01/05"));
    // Counts over the whole table, so a bad time written to either class would show.
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select count(*) from Courses where TimeEnd = 'Z' or TimeStart = '25:00'"))
            .toInt(),
        0);

    // The cancelled edit added and removed no row, so the index found earlier still points at the
    // seeded class.
    editor_.goToRow(second);
    Click(&editor_, "deleteButton"); // declined by default
    EXPECT_EQ(dialogs_.shown.back().text, QStringLiteral("刪除這筆 科目名稱：公文寫作 ??"));
    EXPECT_EQ(dialogs_.shown.back().captions, (QStringList{QStringLiteral("刪除"), QStringLiteral("取消")}));
    EXPECT_EQ(editor_.rowCount(), 2);
    dialogs_.answers = {Dialogs::Yes};
    Click(&editor_, "deleteButton");
    EXPECT_EQ(editor_.rowCount(), 1);
}

// Ticking a sign type while browsing starts an edit by itself. The time box is checked when it
// loses focus, before any save.
TEST_F(ClassEditorTest, TimeBoxCheckAndTickingPutsIntoEditMode)
{
    createClass(QStringLiteral("2024/01/05"), QStringLiteral("2024/01/05"));
    QTest::mouseClick(Find<QCheckBox>(&editor_, "signType5"), Qt::LeftButton);
    EXPECT_TRUE(editor_.isEditing());
    QComboBox* time = Find<QComboBox>(&editor_, "timeStart");
    time->setEditText(QStringLiteral("9:00"));
    // The event is sent straight to the combo box's inner line edit, so the check does not depend
    // on which window really has the keyboard focus. 9:00 fails for want of a leading zero.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(time->lineEdit(), &out);
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("時間格式有誤"));
    time->setEditText(QStringLiteral("08:30"));
    // The earlier message is still the last one in the list, so only an unchanged count proves
    // that 08:30 raised nothing.
    const size_t shown = dialogs_.shown.size();
    QApplication::sendEvent(time->lineEdit(), &out);
    EXPECT_EQ(dialogs_.shown.size(), shown);
    Click(&editor_, "saveButton");
    // One character per sign type: the first is on by default, createClass() ticked the second and
    // this test the fifth, which gives 110010.
    EXPECT_EQ(QueryScalar(QStringLiteral("select SignType from Courses")).toString(),
              QStringLiteral("110010"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select TimeStart from Courses")).toString(),
              QStringLiteral("08:30"));
}

// Being inside the period is not enough to start check-in: today must also be marked as a class
// day. The test is refused first, marks the day in the period window, saves, and then starts.
TEST_F(ClassEditorTest, StartCheckInOnAClassDayTellsTheStation)
{
    createClass(QStringLiteral("2024/01/04"), QStringLiteral("2024/01/08"));
    ASSERT_FALSE(editor_.isEditing());
    // A copy taken now, so the key can still be compared after the later edit and save.
    const ClassRow c = editor_.currentClass();
    // Lessons on the first and last day only, which leaves today, the 5th, without one.
    for (const char* day : {"2024/01/04", "2024/01/08"})
        ExecOrThrow(
            QStringLiteral(
                "insert into Course (INDEX_KEY, CNo4, DateStart, TimeStart, TimeEnd) values (?, ?, ?, ?, ?)"),
            Con1(),
            {c.classKey(), QStringLiteral("X101"), QString::fromLatin1(day), QStringLiteral("09:00"),
             QStringLiteral("12:00")});
    // The spy has to be connected before the first click, or a signal sent too early would go
    // unnoticed.
    QSignalSpy started(&editor_, &ClassEditor::classStarted);
    // Today (2024/01/05) lies inside the period but is not a class day yet.
    Click(&editor_, "startButton");
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("請點選期間日期查看"));
    EXPECT_EQ(started.count(), 0);

    // The period selector marks Friday the 5th.
    ASSERT_TRUE(Find<QPushButton>(&editor_, "periodButton")->isVisible());
    WhenModalOpens([](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("dayList"));
        ASSERT_EQ(list->count(), 5);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("2024/01/05(五)"));
        // The period runs from Thursday the 4th to Monday the 8th. Choosing the working days drops
        // Saturday and Sunday, which leaves 3 of the 5 days.
        Click(dialog, "workdayButton");
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("countText"))->text(),
                  QStringLiteral("前後共3天"));
        SaveScreenshot(dialog, QStringLiteral("class-editor-period"));
        Click(dialog, "okButton");
    });
    Click(&editor_, "periodButton");
    // Confirming the window only starts an edit; the days reach the database with the save that
    // follows.
    EXPECT_TRUE(editor_.isEditing());
    Click(&editor_, "saveButton");
    // One character per day from the 4th to the 8th: Thursday and Friday on, the weekend off,
    // Monday on.
    EXPECT_EQ(QueryScalar(QStringLiteral("select DateBet from Courses")).toString(), QStringLiteral("11001"));

    Click(&editor_, "startButton");
    // Fatal, because the next check reads the first recorded signal.
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started[0][0].toString(), c.classKey());
    EXPECT_EQ(editor_.result(), QDialog::Accepted);
}

// Closing during an edit asks first. Declined, the window stays open; accepted, it closes, the new
// class is dropped and the window size is still stored.
TEST_F(ClassEditorTest, CloseWithUnsavedChangesAsks)
{
    Click(&editor_, "editButton");
    editor_.reject();
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("資料尚未儲存 確定要離開嗎?"));
    EXPECT_TRUE(editor_.isVisible());
    dialogs_.answers = {Dialogs::Yes};
    editor_.reject();
    EXPECT_FALSE(editor_.isVisible());
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Courses")).toInt(), 0);
    EXPECT_FALSE(ReadIni(QStringLiteral("FormSize"), QStringLiteral("FmSetup_width")).isEmpty());
}

TEST(DatePicker, RightClickPicksAndCloseKeepsTheText)
{
    TestProgram p(false);
    p.clock.set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    QLineEdit box;
    // The year counts from 1911, so 113 is 2024 and the text means 2024/01/05.
    box.setText(QStringLiteral("1130105"));
    DatePickerOptions o;
    o.format = QStringLiteral("YYYMMDD");
    AttachDatePicker(&box, o);
    box.show();
    WhenModalOpens([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("日期選擇"));
        auto* cal = dialog->findChild<QCalendarWidget*>();
        EXPECT_EQ(cal->selectedDate(), QDate(2024, 1, 5));
        cal->setSelectedDate(QDate(2024, 1, 15));
        SaveScreenshot(dialog, QStringLiteral("date-picker"));
        Click(dialog, "confirmButton");
    });
    // The click opens the picker and returns only when it has closed, so the handler above has run
    // by the next check.
    QTest::mouseClick(&box, Qt::RightButton);
    EXPECT_EQ(box.text(), QStringLiteral("1130115"));
    EXPECT_EQ(appState().DateDialogFormat, QString()); // restored

    box.setText(QStringLiteral("no date"));
    WhenModalOpens([](QWidget* dialog) {
        auto* cal = dialog->findChild<QCalendarWidget*>();
        EXPECT_EQ(cal->selectedDate(), QDate(2026, 12, 15)); // today
        Click(dialog, "yearBackButton");
        EXPECT_EQ(cal->selectedDate(), QDate(2025, 12, 15));
        // The calendar had already moved back a year; closing without confirming must not carry
        // that into the box.
        static_cast<QDialog*>(dialog)->reject(); // closed without confirming
    });
    QTest::mouseClick(&box, Qt::RightButton);
    EXPECT_EQ(box.text(), QStringLiteral("no date"));
    EXPECT_EQ(ReadIni(QStringLiteral("FormSize"), QStringLiteral("Dialog_Date_height")).isEmpty(), false);

    // A box holding more than a date keeps its leading text; a double click puts today.
    QLineEdit period;
    period.setText(QStringLiteral("起 2024/01/05"));
    DatePickerOptions keep;
    // No format is set here, and the date is put in as year/month/day with slashes. Only the part
    // after the leading text is replaced.
    keep.keepLeadingText = true;
    AttachDatePicker(&period, keep);
    period.show();
    QTest::mouseDClick(&period, Qt::LeftButton);
    EXPECT_EQ(period.text(), QStringLiteral("起 2026/12/15"));
}
} // namespace

namespace
{
// A class saved from a list whose query does not include it stays the current row, shown, and
// its lessons can be opened.
TEST_F(ClassEditorTest, ASavedClassOutsideTheQueryStaysCurrent)
{
    createClass(QStringLiteral("2024/02/01"), QStringLiteral("2024/02/01")); // the list shows 2024/01/05
    // The save must go through without any message or question; the texts are printed if it did
    // not.
    ASSERT_TRUE(dialogs_.shown.empty()) << dialogs_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(editor_.isEditing());
    // A row number other than 0 shows that the editor holds the stored class and not a blank one.
    EXPECT_NE(editor_.currentClass().RID, 0);
    EXPECT_EQ(editor_.currentClass().DateStart, QStringLiteral("2024/02/01"));
    EXPECT_EQ(Find<QLineEdit>(&editor_, "dateStart")->text(), QStringLiteral("2024/02/01"));
    EXPECT_EQ(editor_.rowCount(), 1);
    // Registered before the click and closes the lessons window at once; otherwise the click would
    // not return.
    WhenModalOpens([](QWidget* lessons) { static_cast<QDialog*>(lessons)->reject(); });
    Click(&editor_, "lessonsButton");
    EXPECT_FALSE(dialogs_.texts().contains(QStringLiteral("尚未選定課程")));
}
} // namespace

namespace
{
TEST_F(ClassEditorTest, EveryControlHasAnAccessibleName)
{
    // Compared with an empty list and not just tested for emptiness, so a failure prints the
    // controls it found.
    EXPECT_EQ(UnnamedControls(&editor_), QStringList());
    EXPECT_EQ(Find<QLineEdit>(&editor_, "teacherId")->accessibleName(), QStringLiteral("講師身分證字號"));
    EXPECT_EQ(Find<QLineEdit>(&editor_, "qryDate")->accessibleName(), QStringLiteral("查詢日期"));
    // The six check-in type boxes keep their own captions; the row's label describes them.
    auto* evening = Find<QCheckBox>(&editor_, "signType6");
    // Asked through the accessibility interface because a check box with no name of its own is
    // announced by its caption, which accessibleName() would not return.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(evening)->text(QAccessible::Name),
              QStringLiteral("晚退"));
    EXPECT_EQ(evening->accessibleDescription(), QStringLiteral("刷卡種類"));
}
} // namespace
