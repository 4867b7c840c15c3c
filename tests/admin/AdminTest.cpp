// The administration menu and its password, the settings editor and the backup, offscreen.
#include "GuiSupport.h"
#include "TestSupport.h"
#include "admin/AdminMenu.h"
#include "admin/BackupScreen.h"
#include "admin/SettingsEditor.h"
#include "classes/ClassEditor.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/Backup.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "help/HelpScreen.h"
#include "help/HelpTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace
{
// These tests drive the administration screens through their real widgets, found by object name,
// and then check what the screen shows as well as what was stored, read back through the ini
// functions, SQL or the sqlite3 library. The dialogs are scripted: a test lays down the answers
// first and compares the shown texts afterwards. Modal windows are handled by a timer or hook set
// up before the call that opens them, because that call returns only after the window has closed.
// The system manager flag in appState() is shared, so a test that raises it lowers it again at its
// end.
class AdminTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps googletest from running the test body, so no test works on a
    // database that did not open.
    void SetUp() override { ASSERT_EQ(db_.error, QString()); }

    // Opens administration; the password dialog (when it comes) gets `typed`. True when the menu showed.
    bool open(const QString& typed)
    {
        bool menu = false;
        bool answered = false;
        QTimer watch;
        watch.setInterval(20);
        // The timer fires inside the modal windows' own event loop, while OpenAdministration has
        // not returned yet. Each tick looks at the window that is active then, so the same handler
        // serves the password dialog and the menu after it.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            // The password is entered once; a later tick that still finds the dialog leaves it
            // alone.
            if (w->objectName() == QLatin1String("PasswordDlg") && !answered) {
                answered = true;
                passwordUnnamed = UnnamedControls(w);
                w->findChild<QLineEdit*>(QStringLiteral("password"))->setText(typed);
                Click(w, "okButton");
            } else if (w->objectName() == QLatin1String("FmSysManager")) {
                menu = true;
                menuUnnamed = UnnamedControls(w);
                SaveScreenshot(w, QStringLiteral("admin-menu"));
                // Closing the menu is what lets OpenAdministration return.
                qobject_cast<QDialog*>(w)->reject();
            }
        });
        watch.start();
        const bool shown = OpenAdministration(nullptr);
        watch.stop();
        return shown && menu;
    }

    // Must stay declared before dialogs_: members are initialised in this order, and dialogs_
    // refers to an object inside db_.
    TestDatabase db_{Engine::Sqlite};
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
    // The placeholder makes a comparison with the empty list fail when the window never came up,
    // so a skipped check cannot pass.
    QStringList passwordUnnamed{QStringLiteral("(not opened)")};
    QStringList menuUnnamed{
        QStringLiteral("(not opened)")}; // the menu's controls without a name of their own
};

TEST_F(AdminTest, PasswordStep)
{
    EXPECT_TRUE(open(QString())); // no password: the menu at once
    EXPECT_EQ(menuUnnamed, QStringList());
    const struct {
        QString stored, typed;
        bool opens;
    } cases[] = {{HashAdminPassword(QStringLiteral("geheim")), QStringLiteral("wrong"), false},
                 {HashAdminPassword(QStringLiteral("geheim")), QStringLiteral("geheim"), true},
                 {QStringLiteral("Z2VoZWlt"), QStringLiteral("geheim"), false}, // an earlier edition's form
                 {QStringLiteral("Z2VoZWlt"), QStringLiteral("Z2VoZWlt"), false}};
    for (const auto& c : cases) {
        WriteIni(QStringLiteral("Base"), QStringLiteral("system pass"), c.stored);
        EXPECT_EQ(open(c.typed), c.opens) << c.stored.toStdString() << " " << c.typed.toStdString();
    }
    // The earlier edition's form is hashed where it stands at the first start, and then opens.
    WriteIni(QStringLiteral("Base"), QStringLiteral("system pass"), QStringLiteral("Z2VoZWlt"));
    EXPECT_EQ(KeepAdminPassword(), QString());
    EXPECT_TRUE(
        ReadIni(QStringLiteral("Base"), QStringLiteral("system pass")).startsWith(QLatin1String("$argon2")));
    EXPECT_TRUE(open(QStringLiteral("geheim")));
    EXPECT_EQ(passwordUnnamed, QStringList());
    EXPECT_EQ(dialogs_.texts(),
              (QStringList{"密碼錯誤", "密碼錯誤", "密碼錯誤"})); // a wrong password says so
}

// The editor shows what is in force (a short file: the declared defaults), and a save writes only
// what the clerk changed.
TEST_F(AdminTest, SettingsEditorDefaultsSaveAndStationNumber)
{
    const QString ini = appState().settingsPath();
    const auto bytes = [&ini] {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "[Base]\r\nsystem pass=Z2VoZWlt\r\n影像子目錄分類依據=年月\r\n\r\n[感應卡]\r\nCom Port=COM3\r\n");
    }
    SettingsEditor editor;
    editor.show();
    editor.activate();
    const auto box = [&](const char* name) {
        return editor.findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    EXPECT_EQ(box("computerNo")->text(), QStringLiteral("00"));
    EXPECT_EQ(box("commission")->text(), QStringLiteral("X001"));
    EXPECT_EQ(box("minutesBefore")->text(), QStringLiteral("60"));
    EXPECT_EQ(box("period3")->text(), QStringLiteral("1700"));
    EXPECT_EQ(box("tolerance")->text(), QStringLiteral("15"));
    EXPECT_EQ(editor.findChild<QComboBox*>(QStringLiteral("storageKind"))->currentText(),
              QStringLiteral("會員編號")); // the template's caption of the identity column
    EXPECT_EQ(editor.findChild<QComboBox*>(QStringLiteral("displayKind"))->currentText(),
              QStringLiteral("姓名"));
    EXPECT_FALSE(editor.findChild<QCheckBox*>(QStringLiteral("photosByClass"))->isChecked()); // 年月 in force
    EXPECT_FALSE(editor.findChild<QTabWidget*>(QStringLiteral("pages"))->isTabVisible(1));
    EXPECT_EQ(UnnamedControls(&editor), QStringList());
    // A wheel turned over a closed drop-down without the focus changes nothing.
    auto* kind = editor.findChild<QComboBox*>(QStringLiteral("inputKind"));
    const int was = kind->currentIndex();
    auto wheel = [kind, was] {
        QWheelEvent e(QPointF(5, 5), kind->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(kind, &e);
    };
    wheel();
    EXPECT_EQ(kind->currentIndex(), was);
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    kind->setFocus();
    ASSERT_TRUE(kind->hasFocus());
    wheel();
    EXPECT_NE(kind->currentIndex(), was);
    kind->setCurrentIndex(was);
    SaveScreenshot(&editor, QStringLiteral("settings-editor"));

    // Folder buttons go through the dialogs.
    dialogs_.folderAnswers = {db_.program.folder() + QStringLiteral("elsewhere")};
    Click(&editor, "backupFolderButton");
    EXPECT_EQ(box("backupFolder")->text(), db_.program.folder() + QStringLiteral("elsewhere"));

    box("computerNo")->setText(QStringLiteral("1"));
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(dialogs_.texts(), QStringList{"電腦編號長度只能2碼"});
    EXPECT_FALSE(IniFile(ini).contains(QStringLiteral("Base"), QStringLiteral("ComputerNo")));
    box("computerNo")->setText(QStringLiteral("01"));
    dialogs_.shown.clear();
    EXPECT_TRUE(editor.save());
    EXPECT_EQ(dialogs_.texts(), QStringList{"設定已儲存：電腦編號、備份資料"}); // what the save changed
    EXPECT_EQ(bytes(),
              QByteArray("[Base]\r\nsystem pass=Z2VoZWlt\r\n影像子目錄分類依據=年月\r\nComputerNo=01\r\n"
                         "BackupLocationPath=") +
                  (db_.program.folder() + QStringLiteral("elsewhere")).toUtf8() +
                  "\r\n\r\n[感應卡]\r\nCom Port=COM3\r\n");
    // The identity storage kind stays while records are stored under it today.
    ExecOrThrow(QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, DOOR) values"
                               " ('M1', '1130105', '090000', '0', '11300000001X10109:00', '00')"),
                Con1());
    const QByteArray kept = bytes();
    editor.findChild<QComboBox*>(QStringLiteral("storageKind"))->setCurrentText(QStringLiteral("身分證字號"));
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(dialogs_.texts().last(),
              QStringLiteral("今日或進行中的講習已有以「會員編號」儲存的簽到紀錄，儲存種類不能變更"));
    EXPECT_EQ(editor.findChild<QComboBox*>(QStringLiteral("storageKind"))->currentText(),
              QStringLiteral("會員編號"));
    EXPECT_EQ(bytes(), kept);
    // The two switches of the desk are the editor's own boxes.
    for (const char* name : {"photographs", "lockedDesk"})
        editor.findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(true);
    EXPECT_TRUE(editor.save());
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("設定已儲存：簽到拍照、簽到專用模式"));
    const QByteArray saved = bytes();
    EXPECT_TRUE(editor.save());
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("設定已儲存，沒有變更"));
    EXPECT_EQ(bytes(), saved); // and nothing was written
    // Typed nonsense: the picture settings are whole numbers.
    box("compression")->setText(QStringLiteral("八"));
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(dialogs_.texts().last(), QStringLiteral("影像壓縮比例：請輸入整數，例如 3"));
    box("compression")->setText(QStringLiteral("15"));
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("簽到拍照")), QStringLiteral("True"));
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("簽到專用模式")), QStringLiteral("True"));

    // The statement console only for the system manager: the statements run in one transaction, so
    // the first failing one is told and nothing of the text stays.
    appState().SystemManagerMode = true;
    editor.activate();
    EXPECT_TRUE(editor.findChild<QTabWidget*>(QStringLiteral("pages"))->isTabVisible(1));
    dialogs_.shown.clear();
    editor.findChild<QPlainTextEdit*>(QStringLiteral("statements"))
        ->setPlainText(
            QStringLiteral("no such statement; update sys_ini set ini3 = ini3 where 0; bad again"));
    Click(&editor, "runButton");
    ASSERT_EQ(dialogs_.texts().size(), 1) << dialogs_.texts().join('|').toStdString();
    EXPECT_TRUE(dialogs_.texts()[0].startsWith(QStringLiteral("no such statement")));
    EXPECT_TRUE(dialogs_.texts()[0].endsWith(QStringLiteral("執行失敗")));
    appState().SystemManagerMode = false;
}

TEST_F(AdminTest, BackupHoldsEveryCommittedRecordWhileAnotherStationWrites)
{
    for (int i = 0; i < 5; ++i)
        ExecOrThrow(QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE) values"
                                   " ('k', ?, '1130501', '090000', '0')"),
                    Con1(), {QStringLiteral("A%1").arg(i)});
    // Another station has begun a write and not committed it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Con1().databaseName()).constData(), &other), SQLITE_OK);
    // "begin immediate" takes SQLite's write lock at once, so the sixth row stays pending while
    // the backup runs.
    ASSERT_EQ(
        sqlite3_exec(other,
                     "begin immediate; insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE) values"
                     " ('k', 'pending', '1130501', '090000', '0');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);

    BackupScreen screen;
    screen.show();
    screen.activate();
    EXPECT_EQ(UnnamedControls(&screen), QStringList());
    auto* name = screen.findChild<QLineEdit*>(QStringLiteral("backupFileName"));
    // The name starts with the date and time, here 2024-01-05 09:07:03, so the exact match relies
    // on the test program's fixed clock.
    EXPECT_EQ(name->text(), QStringLiteral("20240105090703_QuendraBackup.mdb"));
    auto* folder = screen.findChild<QLineEdit*>(QStringLiteral("backupFolder"));
    folder->setText(db_.program.folder() + QStringLiteral("backups"));
    EXPECT_TRUE(screen.start());
    EXPECT_EQ(dialogs_.texts(), QStringList{"備份完成"});
    SaveScreenshot(&screen, QStringLiteral("backup-screen"));
    // Rolled back only after the backup has finished; ending it earlier would take the concurrent
    // writer out of the test.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    const QString copy = db_.program.folder() + QStringLiteral("backups/20240105090703_QuendraBackup.mdb");
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral(".part")));
    sqlite3* b = nullptr;
    // Opened read-only, so a missing file is an error and the check cannot alter the copy.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(copy).constData(), &b, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // The comparison yields 0 or 1 per row, so the sum counts pending rows. A copy that included
    // the uncommitted insert would give 6 and 1 instead of 5 and 0.
    ASSERT_EQ(sqlite3_prepare_v2(b, "select count(*), sum(IDNO = 'pending') from PSIO", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 5);
    EXPECT_EQ(sqlite3_column_int(s, 1), 0);
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalised one.
    sqlite3_finalize(s);
    sqlite3_close(b);

    // A backup that cannot be written leaves nothing and says why.
    dialogs_.shown.clear();
    // Linux lets nobody create folders in /proc, not even root, so the failure does not depend on
    // the rights of the user running the tests.
    folder->setText(QStringLiteral("/proc/no-such-place"));
    EXPECT_FALSE(screen.start());
    EXPECT_EQ(dialogs_.texts().size(), 1);
}

TEST_F(AdminTest, HelpTextsByScreenAndTab)
{
    // The station's notes of the class editor's second tab (the working database has the template's rows).
    SaveHelpNotes(QStringLiteral("課程選定"), QStringLiteral("單筆明細"), QStringLiteral("本站說明"));
    // Exactly one row for this key: saving the notes must not add a second beside the template's.
    EXPECT_EQ(
        QueryScalar("select count(*) from SYS_Help where helpID = '課程選定' and JobScreen = '單筆明細'")
            .toInt(),
        1);
    SeedClass({.Course = QStringLiteral("消防講習"),
               .DateStart = QStringLiteral("2024/01/05"),
               .DateEnd = QStringLiteral("2024/01/05")});
    // From the class editor on its second tab: the key of that tab.
    ClassEditor editor;
    editor.show();
    ASSERT_TRUE(editor.activate());
    editor.findChild<QTabWidget*>(QStringLiteral("pages"))->setCurrentIndex(1);
    QString notes;
    // The starting values 0 and true are the opposite of what is expected, so the checks fail if
    // the help screen never opens.
    int systemHeight = 0;
    bool managerButton = true;
    WhenModalOpens([&](QWidget* w) {
        notes = w->findChild<QPlainTextEdit*>(QStringLiteral("notesText"))->toPlainText();
        systemHeight = w->findChild<QPlainTextEdit*>(QStringLiteral("systemText"))->height();
        managerButton = w->findChild<QPushButton*>(QStringLiteral("saveSystemButton"))->isVisible();
        SaveScreenshot(w, QStringLiteral("help-screen"));
        qobject_cast<QDialog*>(w)->reject();
    });
    Click(&editor, "helpButton");
    EXPECT_EQ(notes, QStringLiteral("本站說明"));
    EXPECT_EQ(systemHeight, 440);
    EXPECT_FALSE(managerButton); // outside system-manager mode the system text is read-only

    // A system manager saves a text with quotes and a line break: stored as typed in both databases.
    appState().SystemManagerMode = true;
    appState().HelpScreenName = QStringLiteral("簽到首頁");
    appState().HelpJobScreen = QStringLiteral("簽到首頁");
    HelpScreen help;
    help.show();
    help.activate();
    EXPECT_EQ(UnnamedControls(&help), QStringList());
    // Without a notes box the system text is taller, 550 against the 440 seen above.
    EXPECT_EQ(help.findChild<QPlainTextEdit*>(QStringLiteral("systemText"))->height(), 550); // no notes
    // The quotes, the semicolon and the line break would each show up a statement that pasted the
    // text in unescaped.
    const QString text = QStringLiteral("按「確認」 it's \"OK\";\n第二行");
    help.findChild<QPlainTextEdit*>(QStringLiteral("systemText"))->setPlainText(text);
    // Leaving unsaved asks; "否" keeps the screen and the text.
    dialogs_.answers = {Dialogs::No};
    help.reject();
    EXPECT_EQ(dialogs_.shown.back().text, QStringLiteral("資料尚未儲存 是否確定離開 ?"));
    EXPECT_TRUE(help.isVisible());
    help.saveSystemText();
    EXPECT_EQ(QueryScalar("select HelpText from SYS_Help where helpID = '簽到首頁'").toString(), text);
    // The sample connection is closed and set up anew, so the text is read back from the database
    // through a fresh connection.
    database::closeConnection(QStringLiteral("ConSample"));
    ASSERT_EQ(DataModule::create(), QString());
    EXPECT_EQ(
        QueryScalarOn("select HelpText from SYS_Help where helpID = '簽到首頁' and JobScreen = '簽到首頁'",
                      ConSample())
            .toString(),
        text);
    appState().SystemManagerMode = false;
}
} // namespace
