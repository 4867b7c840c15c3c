// The record-editing controller and its field table, on a small table of the schema.
#include "common/RecordEditor.h"
#include "TestSupport.h"
#include "common/Sql.h"

#include <gtest/gtest.h>

namespace
{
// One row in memory. RID 0 means that no stored row stands behind it: saving such a row inserts it
// and fills in the id, and loading an unknown id gives a row whose RID is 0.
struct LogRow {
    int RID = 0;
    QString TimeStr, STATUS;
};

using F = FieldTable<LogRow>;
// Pairs each column with the member that holds it. RID is not listed, as the table puts it first
// by itself. The static is built once, at the first call, and shared by the tests.
const F& logTable()
{
    static const F table(QStringLiteral("TimeLog"),
                         {F::text("TimeStr", &LogRow::TimeStr), F::text("STATUS", &LogRow::STATUS)});
    return table;
}

// Each test gets a new fixture and so its own database. The editor reaches rows by number through
// rids_, a list of ids that does not follow the table by itself.
class RecordEditorTest : public ::testing::Test
{
protected:
    // Stores three rows in time order, so row numbers 0 to 2 match the order of insertion. If the
    // database did not open, the assertion ends the set-up and the test body is not run.
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        for (const char* t : {"240101090000", "240102090000", "240103090000"}) {
            LogRow r{0, QString::fromLatin1(t), QStringLiteral("STOK")};
            logTable().save(r);
        }
        reload();
    }
    // Must be called after a row is added or removed, or row numbers and ids no longer agree.
    void reload() { rids_ = QueryList(QStringLiteral("select RID from TimeLog order by TimeStr")); }

    // Connects the editor to the table and to this fixture. The callbacks hold "this", so an
    // editor must not outlive the fixture. prepare answers with an empty text to let a row through
    // or with the message to tell; it checks only the length of the time, 12 characters.
    RecordEditor<LogRow>::Screen screen()
    {
        return {
            .rowCount = [this] { return static_cast<int>(rids_.size()); },
            .ridAt = [this](int r) { return rids_[r].toInt(); },
            .load = [](int rid) { return logTable().load(rid); },
            .newRow =
                [] {
                    return LogRow{0, QString(), QStringLiteral("NEW")};
                },
            .prepare =
                [](LogRow& r) { return r.TimeStr.size() == 12 ? QString() : QStringLiteral("時間格式有誤"); },
            .save = [](LogRow& r) { logTable().save(r); },
            .remove = [](int rid) { logTable().remove(rid); },
            .show = [this](const LogRow& r) { shown_ << r.TimeStr; },
            .stateChanged = [] {},
            .cancelQuestion = QStringLiteral("資料尚未儲存 確定要取消嗎?"),
            .closeQuestion = QStringLiteral("資料尚未儲存 確定要離開嗎?")};
    }

    TestDatabase db_{Engine::Sqlite};
    // A reference into db_, which must therefore be declared before it.
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
    QStringList rids_;
    // The time of each row the editor has shown, in order; the last entry is what the screen would
    // display now.
    QStringList shown_;
};

TEST_F(RecordEditorTest, FieldTableWritesAndReadsEveryFieldInItsColumn)
{
    EXPECT_EQ(logTable().selectList(), QStringLiteral("RID, TimeStr, STATUS"));
    LogRow r{0, QStringLiteral("240105090703"), QStringLiteral("IOERR")};
    logTable().save(r);
    ASSERT_NE(r.RID, 0);
    const LogRow back = logTable().load(r.RID);
    EXPECT_EQ(back.TimeStr, QStringLiteral("240105090703"));
    EXPECT_EQ(back.STATUS, QStringLiteral("IOERR"));
    // The row now has its id, so this save changes the stored row instead of adding one.
    r.STATUS = QStringLiteral("IOOK");
    logTable().save(r);
    EXPECT_EQ(logTable().load(r.RID).STATUS, QStringLiteral("IOOK"));
    logTable().remove(r.RID);
    EXPECT_EQ(logTable().load(r.RID).RID, 0);

    // A column named in Chinese reaches the database as written (the names are UTF-8).
    ExecOrThrow(QStringLiteral("create table 備忘 (RID INTEGER PRIMARY KEY AUTOINCREMENT, 備註 VARCHAR(50))"),
                Con1());
    // A second table over the same struct, which maps STATUS to another column and leaves TimeStr
    // out.
    const F remarks(QStringLiteral("備忘"), {F::text("備註", &LogRow::STATUS)});
    EXPECT_EQ(remarks.columns(), QStringList{QStringLiteral("備註")});
    LogRow remark{0, QString(), QStringLiteral("遲到十分鐘")};
    remarks.save(remark);
    EXPECT_EQ(remarks.load(remark.RID).STATUS, QStringLiteral("遲到十分鐘"));
}

TEST_F(RecordEditorTest, NavigationEditingAndTheQuestions)
{
    RecordEditor<LogRow> e(screen());
    e.goTo(5); // clamped to the last row
    EXPECT_EQ(e.row(), 2);
    EXPECT_FALSE(e.canMoveOn());
    e.first();
    EXPECT_EQ(e.current().TimeStr, QStringLiteral("240101090000"));
    EXPECT_FALSE(e.canMoveBack());

    // Editing holds the row: no moving until saved or cancelled.
    e.beginEdit();
    EXPECT_EQ(e.state(), RecordEditor<LogRow>::State::Edit);
    EXPECT_FALSE(e.goTo(1));
    EXPECT_EQ(e.row(), 0);

    // A refused save is told and keeps editing.
    LogRow bad = e.current();
    // Four characters where prepare wants 12, so the row is refused before the database is asked.
    bad.TimeStr = QStringLiteral("2401");
    EXPECT_FALSE(e.save(bad));
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("時間格式有誤"));
    EXPECT_TRUE(e.editing());

    // Cancel asks; "否" keeps the changes, "是" gives them up and shows the stored row again.
    dialogs_.answers = {Dialogs::No};
    EXPECT_FALSE(e.cancel());
    EXPECT_TRUE(e.editing());
    dialogs_.answers = {Dialogs::Yes};
    EXPECT_TRUE(e.cancel());
    EXPECT_FALSE(e.editing());
    EXPECT_EQ(dialogs_.shown.back().text, QStringLiteral("資料尚未儲存 確定要取消嗎?"));
    EXPECT_EQ(shown_.last(), QStringLiteral("240101090000"));

    // A new row takes the defaults; saved, it has its id; closing afterwards asks nothing.
    e.beginInsert();
    EXPECT_EQ(e.current().STATUS, QStringLiteral("NEW"));
    LogRow added = e.current();
    added.TimeStr = QStringLiteral("240104090000");
    ASSERT_TRUE(e.save(added));
    EXPECT_NE(e.current().RID, 0);
    EXPECT_EQ(logTable().load(e.current().RID).STATUS, QStringLiteral("NEW"));
    // Counts the dialogs so far; an unchanged count after closing proves that no question was
    // asked.
    const size_t asked = dialogs_.shown.size();
    EXPECT_TRUE(e.confirmClose());
    EXPECT_EQ(dialogs_.shown.size(), asked);

    // Closing while editing asks; "否" stays.
    e.beginEdit();
    dialogs_.answers = {Dialogs::No};
    EXPECT_FALSE(e.confirmClose());
    EXPECT_EQ(dialogs_.shown.back().text, QStringLiteral("資料尚未儲存 確定要離開嗎?"));
    dialogs_.answers = {Dialogs::Yes};
    EXPECT_TRUE(e.confirmClose());

    // Deleting asks first.
    reload();
    // The list was read again just before, since it dates from before the insert and lacked the
    // new id. The new time sorts last, so its row is 3.
    e.goTo(e.findRow(added.RID));
    dialogs_.answers = {Dialogs::No};
    EXPECT_FALSE(e.removeCurrent(QStringLiteral("時間：240104090000")));
    dialogs_.answers = {Dialogs::Yes};
    EXPECT_TRUE(e.removeCurrent(QStringLiteral("時間：240104090000")));
    EXPECT_EQ(logTable().load(added.RID).RID, 0);
}

TEST_F(RecordEditorTest, ADatabaseErrorOnSaveIsToldAndKeepsEditing)
{
    RecordEditor<LogRow> e(screen());
    e.goTo(0);
    e.beginEdit();
    LogRow tooLong = e.current();
    tooLong.TimeStr = QStringLiteral("240101090000");
    // prepare looks only at the time, which is valid here, so the row gets as far as the database
    // and the error arises in the save itself.
    tooLong.STATUS = QString(300, QLatin1Char('x')); // wider than the column: refused by the database
    EXPECT_FALSE(e.save(tooLong));
    EXPECT_FALSE(dialogs_.shown.empty());
    EXPECT_TRUE(e.editing());
    // Read from the table and not from the editor: the stored row still has its old status.
    EXPECT_EQ(logTable().load(e.current().RID).STATUS, QStringLiteral("STOK"));
}
} // namespace
