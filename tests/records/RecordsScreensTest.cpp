// The registration data editor and the records browser offscreen, driven as a clerk uses them.
#include "GuiSupport.h"
#include "TestSupport.h"
#include "classes/RegistrantEditor.h"
#include "common/IniFile.h"
#include "common/RowTableModel.h"
#include "common/Sql.h"
#include "records/ClassSeal.h"
#include "records/RecordsBrowser.h"
#include "reports/HoursExplainedScreen.h"
#include "station/StationInput.h"

#include "records/RecordsQuery.h"
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// The class number 11300000001 with 01 after it. SetUp passes no number to SeedClass, so this key
// has to agree with the number SeedClass uses by itself.
const QString kClassKey = QStringLiteral("1130000000101");
// The class number, the lesson X101 and its start 09:00 in one key. The lesson itself is not
// seeded; a test that needs its hours inserts it under the same parts.
const QString kLesson = QStringLiteral("11300000001X10109:00");

class RecordsScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        // Records are kept by identity number, which is why rec puts an identity number into IDNO.
        // The next setting files photographs by class number, which gives the folder 11300000001
        // in the photograph test.
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
        // Later checks depend on this time: a check-in by hand is stored as 091230, and a new
        // registrant is dated 2024/05/01.
        db_.program.clock.set(QDateTime(QDate(2024, 5, 1), QTime(9, 12, 30)));
        SeedClass({.Course = QStringLiteral("消防講習"),
                   .DateStart = QStringLiteral("2024/05/01"),
                   .DateEnd = QStringLiteral("2024/05/01"),
                   .SignType = QStringLiteral("110000")});
        // The second person has no identity number on purpose of the hand check-in tests. The
        // tests address the three by their grid rows, 0 to 2, so their order matters.
        const char* people[][2] = {{"A123456789", "王小明"}, {"", "林一"}, {"B223456789", "陳大文"}};
        for (const auto& p : people)
            ExecOrThrow("insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE, CR_DATE) values (?, ?, ?, '學員',"
                        " '2024/04/01')",
                        Con1(), {kClassKey, QString::fromLatin1(p[0]), QString::fromUtf8(p[1])});
    }
    // Inserts a record directly, past the screens, so it leaves no row in PSIO_Audit and the tests
    // can count the rows a screen adds. 1130501 is 1 May 2024: 2024 less 1911 is 113.
    void rec(const char* idno, const char* time, const char* type)
    {
        ExecOrThrow(
            "insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NTP) values"
            " (?, ?, '1130501', ?, ?, 'KB', '01', 'Y')",
            Con1(),
            {kLesson, QString::fromLatin1(idno), QString::fromLatin1(time), QString::fromLatin1(type)});
    }
    // The events go to the viewport because an item view takes its mouse input there and
    // visualRect gives viewport coordinates. The single click comes first, as it does under a real
    // hand, and makes the cell the current one.
    static void doubleClick(QTableView* grid, int row, int column)
    {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Gives the text as shown, so identity numbers come back masked; a test that needs the stored
    // value asks the database.
    static QString cell(QTableView* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }

    TestDatabase db_{Engine::Sqlite};
    // A reference into db_, so it must be declared after it. Tests put the answers in before the
    // click that asks, and read the questions from shown afterwards.
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
};

TEST_F(RecordsScreensTest, RegistrationEditorChecksInByHandAndDeletesWithQuestions)
{
    rec("A123456789", "090510", "0");
    RegistrantEditor editor(kClassKey);
    // The signal is counted as well as the stored rows, so a double click that should do nothing
    // is seen to do nothing.
    QSignalSpy handCheckIns(&editor, &RegistrantEditor::checkedInByHand);
    editor.resize(1150, 690);
    editor.show();
    editor.activate();
    EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("報名資料 版本：")));
    auto* grid = editor.findChild<QTableView*>(QStringLiteral("registrantGrid"));
    ASSERT_EQ(grid->model()->rowCount(), 3);
    // The heading follows the class's SignType: 110000 gives the morning check-in here, and 001100
    // gives 午到 in the afternoon test.
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("簽到"));
    // The mask is five stars and the last five characters: A123456789 becomes *****56789.
    EXPECT_EQ(cell(grid, 0, 2), QStringLiteral("*****56789"));
    EXPECT_EQ(cell(grid, 0, 0), QStringLiteral("090510"));
    EXPECT_EQ(editor.findChild<QLabel*>(QStringLiteral("countLabel"))->text(), QStringLiteral("筆數：3"));
    EXPECT_EQ(UnnamedControls(&editor), QStringList());

    // 林一 has no identity number: a double click on the empty check-in time checks in by hand.
    ASSERT_EQ(cell(grid, 1, 1), QStringLiteral("林一"));
    doubleClick(grid, 1, 0);
    EXPECT_EQ(handCheckIns.count(), 1);
    EXPECT_EQ(cell(grid, 1, 0), QStringLiteral("091230"));
    // Without an identity number the record gets a made-up one, VID0000001, and IT as its way. The
    // grid cell checked above shows that the editor finds the record again under that number.
    EXPECT_EQ(QueryScalar("select IDNO || IOWay from PSIO where IOWay = 'IT'").toString(),
              QStringLiteral("VID0000001IT"));
    // Its way has its name in the records browser, as in the audit trail.
    const RecordsResult shown = QueryRecords({}, kClassKey, QString());
    // The column is looked up by name, so the grid's columns may be moved. If the name were gone
    // the index would be -1, value would give empty texts, and the check below would fail.
    const qsizetype way = RecordsGridFields().indexOf(QStringLiteral("IOWAYCal"));
    QStringList ways;
    for (const QStringList& r : shown.rows)
        ways << r.value(way);
    EXPECT_TRUE(ways.contains(QStringLiteral("學員畫面"))) << ways.join(',').toStdString();
    // The one audit row belongs to the check-in by hand; the record from rec has none.
    EXPECT_EQ(QueryScalar("select count(*) from PSIO_Audit").toInt(), 1);
    doubleClick(grid, 0, 0); // already there: nothing more
    EXPECT_EQ(handCheckIns.count(), 1);
    SaveScreenshot(&editor, QStringLiteral("registrant-editor"));

    // "核定時數說明" for the registrant in hand (the first row, with a record of the lesson).
    ExecOrThrow("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd, Hours) values"
                " (?, 'X101', '法規', '2024/05/01', '09:00', '12:00', 3)",
                Con1(), {kClassKey});
    // The lesson just inserted, X101 at 09:00, is the one kLesson names, so the first registrant's
    // record now has a lesson to be explained by.
    editor.goToRow(0);
    QStringList explained;
    // If another dialog opens, the list stays empty but the dialog is still closed, so the click
    // returns and the test fails instead of waiting.
    WhenModalOpens([&](QWidget* modal) {
        if (auto* screen = qobject_cast<HoursExplainedScreen*>(modal))
            for (const reports::HoursExplanation& e : screen->shown())
                explained << e.idno;
        qobject_cast<QDialog*>(modal)->reject();
    });
    Click(&editor, "hoursExplainedButton");
    // Checked before the loop, which would pass without a single comparison on an empty list.
    EXPECT_FALSE(explained.isEmpty());
    for (const QString& idno : explained)
        EXPECT_EQ(idno, QStringLiteral("A123456789"));

    // The name opens the single page.
    doubleClick(grid, 2, 1);
    EXPECT_EQ(editor.findChild<QTabWidget*>(QStringLiteral("pages"))->currentIndex(), 1);
    // A123456789 and B223456789 look the same once masked, so this text alone does not prove which
    // row is open; the delete below settles it by name.
    EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("ID"))->text(), QStringLiteral("*****56789"));
    SaveScreenshot(&editor, QStringLiteral("registrant-editor-single"));

    // Deleting asks; "取消" keeps the row.
    dialogs_.answers = {Dialogs::No};
    Click(&editor, "deleteButton");
    ASSERT_FALSE(dialogs_.shown.empty());
    EXPECT_EQ(dialogs_.shown.back().text, QStringLiteral("是否確定刪除此筆資料?"));
    EXPECT_EQ(dialogs_.shown.back().captions, (QStringList{"刪除", "取消"}));
    // All three registrants are still there, so the refused question changed nothing.
    EXPECT_EQ(QueryScalar("select count(*) from Booking").toInt(), 3);
    dialogs_.answers = {Dialogs::Yes};
    Click(&editor, "deleteButton");
    // The row that goes is the one opened by the double click, 陳大文.
    EXPECT_EQ(QueryScalar("select count(*) from Booking where NAME = '陳大文'").toInt(), 0);

    // A new registrant: name and identity typed in full until saved, then shown masked.
    Click(&editor, "newButton");
    auto* newName = editor.findChild<QLineEdit*>(QStringLiteral("NAME"));
    auto* newId = editor.findChild<QLineEdit*>(QStringLiteral("ID"));
    EXPECT_FALSE(newName->isReadOnly());
    newName->setText(QStringLiteral("張老師"));
    // Typed in small letters, key by key, so that the box's own handling of input takes part; the
    // row saved further down holds F123456780 in capitals.
    QTest::keyClicks(newId, QStringLiteral("f123456780"));
    // Its check digit does not add up: told, and kept only when the clerk says so.
    const size_t before = dialogs_.shown.size();
    dialogs_.answers = {Dialogs::No};
    Click(&editor, "saveButton");
    ASSERT_EQ(dialogs_.shown.size(), before + 1);
    // By the usual rule for these numbers F counts as 15, and with the digits 12345678 the
    // weighted sum is 166. A last digit of 4 would bring it to 170; the typed 0 leaves it off a
    // multiple of ten.
    EXPECT_EQ(dialogs_.shown.back().text, QStringLiteral("身分證字號檢查碼不符\n確定要儲存嗎?"));
    EXPECT_EQ(QueryScalar("select count(*) from Booking where NAME = '張老師'").toInt(), 0);
    // A declined save keeps what was typed and stays in editing, so the second click on save needs
    // no new input.
    EXPECT_TRUE(editor.isEditing());
    dialogs_.answers = {Dialogs::Yes};
    Click(&editor, "saveButton");
    // The focus must not land on the delete button, where a stray press of the space bar would
    // start a deletion.
    EXPECT_NE(editor.focusWidget(), editor.findChild<QPushButton*>(QStringLiteral("deleteButton")));
    EXPECT_EQ(editor.focusWidget(), newName);
    // Only the name and the identity were typed. The job 講師, the type 逐筆, the date from the clock
    // and the class key were filled in by the editor, and one joined text checks them together.
    EXPECT_EQ(
        QueryScalar(
            "select ID || JOBTYPE || CR_TYPE || CR_DATE || INDEX_KEY from Booking where NAME = '張老師'")
            .toString(),
        QStringLiteral("F123456780講師逐筆2024/05/01") + kClassKey);
    EXPECT_EQ(newId->text(), QStringLiteral("*****56780"));
    EXPECT_TRUE(newId->isReadOnly());
    EXPECT_TRUE(newName->isReadOnly());

    // "全刪" after a query by name: only those.
    auto* name = editor.findChild<QLineEdit*>(QStringLiteral("qryName"));
    name->setText(QStringLiteral("王")); // Chinese comes through the input method
    QTest::keyClick(name, Qt::Key_Return);
    // Of 王小明, 林一 and 張老師, only the first contains 王.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    dialogs_.answers = {Dialogs::Yes};
    Click(&editor, "deleteAllButton");
    EXPECT_EQ(dialogs_.shown.back().text, QStringLiteral("妳真的要清除嗎?"));
    // QueryScalar gives the first row. With 王小明 deleted that is 林一, who was outside the query and
    // so was kept.
    EXPECT_EQ(QueryScalar("select NAME from Booking").toString(), QStringLiteral("林一"));
    // The two are the seeded check-in and the one made by hand.
    EXPECT_EQ(QueryScalar("select count(*) from PSIO").toInt(), 2); // records are not touched
}

// A field added by the recipe (the registrant's remark 備註): typed, saved and read back. What is
// not of a field's type is refused naming the field and the form, and nothing is written.
TEST_F(RecordsScreensTest, RegistrationEditorSavesTheRemarkAndRefusesWhatIsNotOfItsType)
{
    RegistrantEditor editor(kClassKey);
    editor.show();
    editor.activate();
    editor.goToRow(0);
    EXPECT_EQ(editor.findChild<QLabel*>(QStringLiteral("備註Label"))->text(), QStringLiteral("備註"));
    SetText(&editor, "備註", QStringLiteral("遲到十分鐘"));
    // No edit button was pressed: changing a box is enough to begin editing.
    ASSERT_TRUE(editor.isEditing());
    Click(&editor, "saveButton");
    EXPECT_FALSE(editor.isEditing());
    EXPECT_EQ(QueryScalar("select 備註 from Booking where NAME = '王小明'").toString(),
              QStringLiteral("遲到十分鐘"));
    // The remark is read back a second way, through the field list, so a column that is saved but
    // not loaded would be noticed.
    EXPECT_EQ(RegistrantFields().load(editor.currentRid()).Remark, QStringLiteral("遲到十分鐘"));

    // Each value is too long for its column: ZIP has 7 characters where 5 fit, TEL has 25 where 20
    // fit.
    const struct {
        const char* box;
        const char* typed;
        const char* told;
    } nonsense[] = {
        {"ZIP", "1234567", "郵遞區號：文字過長，最多 5 個字"},
        {"TEL", "0912345678901234567890123", "電話：文字過長，最多 20 個字"},
    };
    for (const auto& n : nonsense) {
        // Cleared in each round, so the comparison below also proves that exactly one message was
        // shown.
        dialogs_.shown.clear();
        SetText(&editor, n.box, QString::fromUtf8(n.typed));
        Click(&editor, "saveButton");
        EXPECT_EQ(dialogs_.texts(), QStringList{QString::fromUtf8(n.told)}) << n.box;
        EXPECT_TRUE(editor.isEditing()) << n.box;
        // The refused box gets the focus, so the clerk can correct it at once.
        EXPECT_EQ(editor.focusWidget()->objectName(), QString::fromUtf8(n.box));
        // The answer is ready in case cancelling asks. Leaving the edit takes the bad value out of
        // the box, so the next round can be refused for its own field only.
        dialogs_.answers = {Dialogs::Yes};
        Click(&editor, "cancelButton");
    }
    // In SQL a null joined to a text gives null, so coalesce turns each column into an empty text
    // first; anything written to either would show.
    EXPECT_EQ(QueryScalar("select coalesce(ZIP, '') || coalesce(TEL, '') from Booking where NAME = '王小明'")
                  .toString(),
              QString());

    // A new registrant's identity of other than letters and digits.
    dialogs_.shown.clear();
    Click(&editor, "newButton");
    SetText(&editor, "NAME", QStringLiteral("張老師"));
    // The text has 10 characters, which is within the limit, so it is the hyphen alone that is
    // refused. The single message shows that no question about the check digit comes on top.
    SetText(&editor, "ID", QStringLiteral("F12-456780"));
    Click(&editor, "saveButton");
    EXPECT_EQ(dialogs_.texts(),
              QStringList{QStringLiteral("身分證字號：請輸入英文字母或數字，最多 10 個字")});
    EXPECT_EQ(QueryScalar("select count(*) from Booking where NAME = '張老師'").toInt(), 0);
}

TEST_F(RecordsScreensTest, AfternoonClassShowsTheAfternoonCheckInAndRecordsNothingByHand)
{
    // The class is changed before the editor is built, since the editor takes its column from the
    // class.
    ExecOrThrow("update Courses set SignType = '001100'", Con1());
    rec("A123456789", "131000", "2");
    RegistrantEditor editor(kClassKey);
    editor.show();
    editor.activate();
    auto* grid = editor.findChild<QTableView*>(QStringLiteral("registrantGrid"));
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("午到"));
    // The afternoon time is shown as 13:10, while the morning column in the first test shows the
    // stored digits 090510.
    EXPECT_EQ(cell(grid, 0, 0), QStringLiteral("13:10"));
    doubleClick(grid, 1, 0);
    // The one record is the seeded one: in this column a double click on an empty cell adds
    // nothing.
    EXPECT_EQ(QueryScalar("select count(*) from PSIO").toInt(), 1);
}

TEST_F(RecordsScreensTest, RecordsBrowserFiltersShowsPhotographsAndAuditsChanges)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
    rec("A123456789", "090510", "0");
    rec("A123456789", "120000", "1");
    rec("B223456789", "091000", "0");
    // The folder is built from the class number because of the setting made in SetUp; with another
    // setting the browser would look elsewhere.
    const QString pic = db_.program.dataFolder() + QStringLiteral("/查核資料檔案/11300000001/PIC/");
    QDir().mkpath(pic);
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(90, 120, 160));
    // The name is made from the record: class key, A123456789, 1130501, 090510, type 0 and way KB,
    // with nothing between them. Only the record at 09:05:10 therefore has a photograph.
    const QString photoFile = pic + kClassKey + QStringLiteral("A12345678911305010905100KB.jpg");
    ASSERT_TRUE(photo.save(photoFile));

    // The class number is given with a space at its end and must still find its three records.
    RecordsBrowser browser(QStringLiteral("11300000001 "), kClassKey);
    browser.resize(949, 600);
    browser.show();
    browser.activate();
    auto* grid = browser.findChild<QTableView*>(QStringLiteral("recordGrid"));
    EXPECT_EQ(browser.rowCount(), 3);
    EXPECT_EQ(UnnamedControls(&browser), QStringList());
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("身分證字號"));
    // PSIO holds no name; it comes from the booking with the same identity number.
    EXPECT_EQ(cell(grid, 0, 2), QStringLiteral("王小明"));
    // Two of the three records are check-ins; the one at 12:00:00 is a check-out and is not
    // counted here.
    EXPECT_EQ(browser.findChild<QLabel*>(QStringLiteral("count0"))->text(), QStringLiteral("簽到(2)"));
    EXPECT_EQ(browser.photoFile(), photoFile);
    browser.goToRow(1);
    // Neither of the other two records has a photograph, so any row but the first shows the
    // stand-by picture from the program's folder.
    EXPECT_EQ(browser.photoFile(), appState().ProgramFolder + QStringLiteral("unSign.jpg"));
    auto* photoLabel = browser.findChild<QLabel*>(QStringLiteral("photo"));
    // A double click enlarges the photograph three times each way, from 120 by 90 to 360 by 270,
    // and the next one brings it back.
    QTest::mouseDClick(photoLabel, Qt::LeftButton);
    EXPECT_EQ(photoLabel->size(), QSize(360, 270));
    QTest::mouseDClick(photoLabel, Qt::LeftButton);
    EXPECT_EQ(photoLabel->size(), QSize(120, 90));

    // Typed filter.
    auto* name = browser.findChild<QLineEdit*>(QStringLiteral("nameBox"));
    name->setText(QStringLiteral("陳"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(browser.rowCount(), 1);
    // The count follows the filter, not the whole class.
    EXPECT_EQ(browser.findChild<QLabel*>(QStringLiteral("count0"))->text(), QStringLiteral("簽到(1)"));
    Click(&browser, "clearButton");
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_EQ(browser.rowCount(), 1); // clearing does not query again
    Click(&browser, "queryButton");
    EXPECT_EQ(browser.rowCount(), 3);

    // A correction in place: the time of the first record, with its audit row. A wrong value is
    // refused with the form it must have; "9:06" is read as 090600.
    browser.goToRow(0);
    const QModelIndex time = grid->model()->index(0, 4);
    // Edits the cell as a clerk does: open the editor, type over the old value, press Return.
    // Setting the model directly would pass by the delegate, where the typed text is handed over.
    const auto typeTime = [&](const QString& text) {
        grid->setCurrentIndex(time);
        grid->edit(time);
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e; // the refused edit's editor may still wait for deletion
        ASSERT_NE(editor, nullptr);
        // Without this the new text could be added to the old time instead of taking its place.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the delegate commits on the next turn of the loop
    };
    typeTime(QStringLiteral("ab"));
    QApplication::processEvents();
    EXPECT_EQ(dialogs_.texts(), QStringList{QStringLiteral("時間格式有誤，請輸入 時分秒 6 碼，例如 162500")});
    // Ordered by RID, the first value is that of the record inserted first, the one being edited;
    // it still has its old time.
    EXPECT_EQ(QueryScalar("select IOTIME from PSIO order by RID").toString(), QStringLiteral("090510"));
    dialogs_.shown.clear();
    typeTime(QStringLiteral("9:06"));
    // The hour is filled to two digits and the missing seconds become 00.
    EXPECT_EQ(cell(grid, 0, 4), QStringLiteral("090600"));
    EXPECT_EQ(dialogs_.texts(), QStringList());
    EXPECT_EQ(QueryScalar("select IOTIME from PSIO order by RID").toString(), QStringLiteral("090600"));
    // The audit row keeps only the field that changed, with its value from before. Being the first
    // row, it also shows that the refused text left none.
    EXPECT_EQ(QueryScalar("select OldValues from PSIO_Audit").toString(),
              QStringLiteral("{\"IOTIME\":\"090510\"}"));
    SaveScreenshot(&browser, QStringLiteral("records-browser"));

    // The start value -1 tells a history that did not open from one that opened empty.
    int historyRows = -1;
    QStringList historyLine;
    WhenModalOpens([&](QWidget* d) {
        auto* history = d->findChild<QTableWidget*>(QStringLiteral("historyGrid"));
        historyRows = history->rowCount();
        for (int c = 1; c < history->columnCount(); ++c)
            historyLine << history->item(0, c)->text();
        SaveScreenshot(d, QStringLiteral("records-history"));
        qobject_cast<QDialog*>(d)->accept();
    });
    Click(&browser, "historyButton");
    EXPECT_EQ(historyRows, 1);
    // The history shows names and times in readable form, 09:05:10 for the stored 090510. The
    // first column was skipped in the loop.
    EXPECT_EQ(historyLine, (QStringList{QStringLiteral("00"), QStringLiteral("修改"), QStringLiteral("時間"),
                                        QStringLiteral("09:05:10"), QStringLiteral("09:06:00")}));

    // Delete: "取消" keeps the record, "刪除" removes it with its audit row.
    dialogs_.answers = {Dialogs::No};
    Click(&browser, "deleteButton");
    EXPECT_EQ(dialogs_.shown.back().text, QStringLiteral("是否確定刪除此筆資料?"));
    EXPECT_EQ(browser.rowCount(), 3);
    dialogs_.answers = {Dialogs::Yes};
    Click(&browser, "deleteButton");
    EXPECT_EQ(browser.rowCount(), 2);
    // The audit row is what remains of a deleted record, and the list of deletions below is
    // checked against it.
    EXPECT_EQ(QueryScalar("select count(*) from PSIO_Audit where Operation = '刪除'").toInt(), 1);
    // The deleted record has no row to ask for its history: the class's deletions show what it was.
    QStringList deleted;
    WhenModalOpens([&deleted](QWidget* d) {
        auto* grid = d->findChild<QTableWidget*>(QStringLiteral("deletionsGrid"));
        // The texts are taken only if the grid is there and has exactly one row; otherwise the
        // list stays empty and the size check fails without touching a missing cell.
        for (int c = 1; grid && grid->rowCount() == 1 && c < grid->columnCount(); ++c)
            deleted << grid->item(0, c)->text();
        qobject_cast<QDialog*>(d)->accept();
    });
    Click(&browser, "deletionsButton");
    ASSERT_EQ(deleted.size(), 8);
    // The time is 090600, the corrected one, so the list shows the record as it was when deleted.
    // The identity number is masked here too.
    EXPECT_EQ(deleted.mid(0, 5),
              (QStringList{QStringLiteral("00"), QStringLiteral("*****56789"), QStringLiteral("1130501"),
                           QStringLiteral("090600"), QStringLiteral("簽到")}));
}

// A sent class: the records browser's correction and delete and the registration editor's hand
// check-in each ask the password and the reason first; a wrong password keeps the box open, a
// cancel changes nothing. The desk leaves such a record to the records browser.
TEST_F(RecordsScreensTest, ASentClassAsksThePasswordAndTheReasonBeforeAnyChange)
{
    // The setting holds the hash of the password, while the box is given the word itself.
    WriteIni(QStringLiteral("Base"), QStringLiteral("system pass"),
             HashAdminPassword(QStringLiteral("geheim")));
    rec("A123456789", "090510", "0");
    rec("B223456789", "091000", "0");
    SealClass(SealPointOf(QStringLiteral("11300000001")));
    // The audit rows present once the class is sealed are counted, so that later only the rows
    // added after them are compared.
    const int sealedRows = QueryScalar("select count(*) from PSIO_Audit").toInt();
    // What the box is given: {password, reason}, tried in turn; an empty list cancels.
    QStringList refusedInBox;
    // Prepares the reply to one box, so it must be called before each action that opens one. The
    // tries are captured by value because the handler runs after this lambda has returned;
    // refusedInBox lives as long as the test.
    const auto answer = [&](QList<QStringList> tries) {
        WhenModalOpens([&refusedInBox, this, tries](QWidget* d) {
            ASSERT_EQ(d->objectName(), QStringLiteral("SealedChangeDlg"));
            EXPECT_EQ(UnnamedControls(d), QStringList());
            SaveScreenshot(d, QStringLiteral("sealed-change"));
            // As a clerk types: the password, Tab, the reason, Enter.
            auto* password = d->findChild<QLineEdit*>(QStringLiteral("password"));
            auto* reason = d->findChild<QLineEdit*>(QStringLiteral("reason"));
            for (const QStringList& t : tries) {
                password->clear();
                reason->clear();
                password->setFocus();
                QTest::keyClicks(password, t[0]);
                // The key goes to whatever has the focus, so the next check proves that Tab leads
                // from the password to the reason.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), reason);
                reason->insert(t[1]); // an input method's text (the test's keys are ASCII only)
                const qsizetype before = dialogs_.texts().size();
                QTest::keyClick(reason, Qt::Key_Return);
                // A refusal is told through a message, so a longer list of texts means this try
                // was refused. An accepted try adds nothing.
                if (dialogs_.texts().size() > before) refusedInBox << dialogs_.texts().last();
            }
            // If no try was accepted, or none was given, the box is still open and has to be
            // cancelled, or the action that opened it would not return.
            if (d->isVisible())
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        });
    };

    RecordsBrowser browser(QStringLiteral("11300000001"), kClassKey);
    browser.show();
    browser.activate();
    auto* grid = browser.findChild<QTableView*>(QStringLiteral("recordGrid"));
    const auto typeTime = [&](const QString& text) {
        const QModelIndex time = grid->model()->index(0, 4);
        grid->setCurrentIndex(time);
        grid->edit(time);
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    };
    // Cancelled: nothing changes, and the clerk is told why.
    answer({});
    typeTime(QStringLiteral("9:06"));
    QApplication::processEvents();
    // The cancelled change is told as the only message, and the old time below shows that nothing
    // was written.
    EXPECT_EQ(dialogs_.texts(), QStringList{kSealedClassText});
    EXPECT_EQ(QueryScalar("select IOTIME from PSIO order by RID").toString(), QStringLiteral("090510"));
    // A wrong password, then no reason, then both.
    dialogs_.shown.clear();
    // One box takes all three tries in turn, which shows that it stays open after a refusal and
    // keeps working.
    answer({{QStringLiteral("wrong"), QStringLiteral("補正")},
            {QStringLiteral("geheim"), QString()},
            {QStringLiteral("geheim"), QStringLiteral("刷卡機時間慢 1 分")}});
    typeTime(QStringLiteral("9:06"));
    // Two refusals for three tries: the last one was accepted and closed the box.
    EXPECT_EQ(refusedInBox,
              (QStringList{QStringLiteral("密碼錯誤"), QStringLiteral("本講習已送件，請輸入更正原因")}));
    EXPECT_EQ(QueryScalar("select IOTIME from PSIO order by RID").toString(), QStringLiteral("090600"));
    // The correction leaves two rows, first the ordinary change with its new value, then the one
    // that carries the reason. mid leaves out the rows counted at the seal.
    EXPECT_EQ(RowTexts("select Operation, NewValues from PSIO_Audit order by RID").mid(sealedRows),
              (QStringList{QStringLiteral(R"(修改|{"IOTIME":"090600"})"),
                           QStringLiteral(R"(送件後更正|{"Change":"修改","Reason":"刷卡機時間慢 1 分"})")}));

    // The delete: confirmed, then the box; cancelled there, the record stays.
    dialogs_.answers = {Dialogs::Yes};
    answer({});
    Click(&browser, "deleteButton");
    // The ordinary question was answered with yes, so it was the cancelled box alone that kept the
    // record.
    EXPECT_EQ(browser.rowCount(), 2);
    dialogs_.answers = {Dialogs::Yes};
    answer({{QStringLiteral("geheim"), QStringLiteral("重複建檔")}});
    Click(&browser, "deleteButton");
    EXPECT_EQ(browser.rowCount(), 1);

    // The desk's recent panel does not delete a sent class's record.
    const int left = QueryScalar("select RID from PSIO").toInt();
    // The call must throw before it asks anything. If it returns, ADD_FAILURE reports it;
    // otherwise the text must send the clerk to the records browser.
    try {
        RecentDeleteQuestion(RecentRow{
            QStringLiteral("09:10 B223456789"), QStringLiteral("B223456789"), left, {}, false, false});
        ADD_FAILURE() << "the desk asked to delete a sent class's record";
    } catch (const DbError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("本講習已送件，此紀錄請由「刷卡明細資料」刪除"));
    }

    // The hand check-in of 林一: cancelled, nothing; with the reason, recorded.
    RegistrantEditor editor(kClassKey);
    editor.show();
    editor.activate();
    auto* registrants = editor.findChild<QTableView*>(QStringLiteral("registrantGrid"));
    ASSERT_EQ(cell(registrants, 1, 1), QStringLiteral("林一"));
    answer({});
    doubleClick(registrants, 1, 0);
    // Nothing was stored under the way IT, so the box comes before the record and not after it.
    EXPECT_EQ(QueryScalar("select count(*) from PSIO where IOWay = 'IT'").toInt(), 0);
    answer({{QStringLiteral("geheim"), QStringLiteral("學員忘記刷卡，由承辦人確認")}});
    doubleClick(registrants, 1, 0);
    EXPECT_EQ(QueryScalar("select count(*) from PSIO where IOWay = 'IT'").toInt(), 1);
    // Everything changed since the seal, read back through the seal. The three entries come in the
    // order they were made, and the cancelled attempts left none.
    const QList<ChangeAfterSeal> changes = ChangesAfter(SealOf(QStringLiteral("11300000001")));
    QStringList told;
    for (const ChangeAfterSeal& c : changes)
        told << c.operation + QLatin1Char(' ') + c.reason;
    EXPECT_EQ(told, (QStringList{QStringLiteral("修改 刷卡機時間慢 1 分"), QStringLiteral("刪除 重複建檔"),
                                 QStringLiteral("新增 學員忘記刷卡，由承辦人確認")}));
}

TEST(RowTableModel, PassesTheModelTesterAndHandsEditsToTheScreen)
{
    // The flag at the end of each column says whether it can be edited: A cannot, B can.
    RowTableModel model({{QStringLiteral("A"), QStringLiteral("甲"), false},
                         {QStringLiteral("B"), QStringLiteral("乙"), true}});
    // The tester follows the model's signals through every step below and stops the run at the
    // first breach of Qt's rules for models. Declared after the model, it is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList edits;
    // The commit function decides on each edit: an empty text accepts it, any other text refuses
    // it and becomes lastError.
    model.setCommit([&](int row, const QString& field, const QString& value) {
        edits << QString::number(row) + field + value;
        return value == QLatin1String("bad") ? QStringLiteral("refused") : QString();
    });
    // The second list gives the row ids in the order of the rows, so row 1 has id 12 and id 11 is
    // found in row 0.
    model.setRows({{"1", "x"}, {"2", "y"}}, {11, 12});
    EXPECT_EQ(model.rid(1), 12);
    EXPECT_EQ(model.rowOf(11), 0);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("z")));
    EXPECT_FALSE(model.setData(model.index(1, 1), QStringLiteral("bad")));
    EXPECT_EQ(model.lastError(), QStringLiteral("refused"));
    // The refused value did not replace the accepted one.
    EXPECT_EQ(model.text(1, QStringLiteral("B")), QStringLiteral("z"));
    // Both edits reached the commit function, each as row, field and value: 1Bz is row 1, field B,
    // value z.
    EXPECT_EQ(edits, (QStringList{"1Bz", "1Bbad"}));
    // Emptying a filled model takes its rows away while the tester is watching, a step where
    // models easily break the rules.
    model.setRows({}, {});
    EXPECT_EQ(model.rowCount(), 0);
}
} // namespace
