// The desk whatever the clerk has open: a card reader's swipe is recorded from any box or screen,
// rows and counts follow the stored records, the clerk's choices hold, and the desk can be locked.
#include "StationScreenFixture.h"
#include "admin/AdminMenu.h"
#include "classes/RegistrantEditor.h"
#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/RecordScreen.h"
#include "common/RowTableModel.h"
#include "reports/BoardView.h"
#include "reports/ReportPainter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <deque>

namespace
{
// What a person can type into: the screen's first editable line, else the screen itself.
QWidget* TextField(QWidget* screen)
{
    for (QLineEdit* e : screen->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && !e->validator()) return e;
    for (QPlainTextEdit* e : screen->findChildren<QPlainTextEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) return e;
    return screen;
}

QString TextOf(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
    return {};
}

void Burst(QWidget* to, const char* identity)
{
    QTest::keyClicks(to, QString::fromLatin1(identity));
    QTest::keyClick(to, Qt::Key_Return);
}

// A person's pace: a key every 80 ms, each given the time to arrive.
void Slowly(QWidget* to, const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(to, *c, Qt::NoModifier, 80);
    QTest::qWait(80);
}

class DeskTest : public StationScreenTest
{
protected:
    QString coverNotice(StationWindow* w)
    {
        auto* n = w->findChild<CoverNotice*>(QStringLiteral("coverNotice"));
        return n && n->isVisible() ? n->text() : QString();
    }
    QString caption(StationWindow* w, const char* type)
    {
        return w->findChild<QRadioButton*>(QStringLiteral("typeButton") + QLatin1String(type))->text();
    }
    bool shown(StationWindow* w, const char* name)
    {
        return w->findChild<QWidget*>(QString::fromLatin1(name))->isVisible();
    }
    void rightClick(StationWindow* w, int row)
    {
        QTest::mouseClick(w->findChild<QLabel*>(QStringLiteral("LabIO%1").arg(row)), Qt::RightButton);
    }
    static void swipeOnFocus(const char* identity) { Burst(QApplication::focusWidget(), identity); }
};

// Every box and screen the desk opens, with a swipe typed into it: one record, the box still open
// and its field unchanged, the outcome over it; the same keys at a person's pace stay in the box.
// A password box keeps what is typed into it, a burst as well: nothing is recorded from it.
TEST_F(DeskTest, ASwipeIsRecordedWhateverBoxOrScreenIsOpen)
{
    PrintPreview preview; // the real preview window of "列印作業"
    appState().preview = &preview;
    auto w = open();
    struct Seen {
        QString screen;
        bool stillOpen = false;
        int records = 0;
        QString before, after, paced, notice;
    };
    QList<Seen> seen;
    const ModalAct swipeInto = [&](QWidget* modal) {
        ExecOrThrow(QStringLiteral("delete from PSIO"), Con1());
        QWidget* field = TextField(modal);
        Seen s{modal->objectName(), false, 0, TextOf(field), {}, {}, {}};
        Burst(field, "00001");
        s.stillOpen = modal->isVisible() && QApplication::activeModalWidget() == modal;
        s.records = RecordCount();
        s.after = TextOf(field);
        s.notice = coverNotice(w.get());
        if (field != modal) {
            Slowly(field, "12");
            s.paced = TextOf(field);
            dialogs().answers = {Dialogs::Yes}; // leaving without saving what was typed
        }
        seen << s;
    };
    const QString password = HashAdminPassword(QStringLiteral("geheim"));
    const struct {
        const char* button;
        bool password;
        std::deque<ModalAct> acts;
    } rows[] = {
        {"adminButton", true, {swipeInto}}, // "系統管理密碼"
        {"registrantsButton", false, {swipeInto}},
        {"helpButton", false, {swipeInto}},
        {"chooseClassButton", false, {swipeInto}},
        {"printButton", false, {swipeInto}},
        {"adminButton", false, {swipeInto}}, // "系統管理作業" itself
        {"adminButton",
         false,
         {[](QWidget* menu) { static_cast<AdminMenu*>(menu)->openSettings(); }, swipeInto}},
    };
    for (const auto& r : rows) {
        WriteIni(QStringLiteral("Base"), QStringLiteral("system pass"), r.password ? password : QString());
        ModalScript script(r.acts);
        Click(w.get(), r.button);
        dialogs().answers.clear();
    }
    const QStringList screens{"PasswordDlg",  "fmInitiative", "Fm_Help", "FmSetup", "",
                              "FmSysManager", "fmDBPath"};
    ASSERT_EQ(seen.size(), screens.size());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen[0].records, 0);
    EXPECT_EQ(seen[0].after, seen[0].before + QStringLiteral("00001"));
    for (int i = 1; i < seen.size(); ++i) {
        const Seen& s = seen[i];
        if (!screens[i].isEmpty()) {
            EXPECT_EQ(s.screen, screens[i]);
        }
        EXPECT_TRUE(s.stillOpen) << qPrintable(s.screen);
        EXPECT_EQ(s.records, 1) << qPrintable(s.screen);
        EXPECT_EQ(s.after, s.before) << qPrintable(s.screen);
        EXPECT_EQ(s.notice, QStringLiteral("林一\n簽到 09:31")) << qPrintable(s.screen);
        if (s.screen != QLatin1String("FmSysManager") && !s.screen.isEmpty()) {
            EXPECT_EQ(s.paced, s.before + QStringLiteral("12")) << qPrintable(s.screen);
        }
    }
    EXPECT_EQ(sound_.played.count(QStringLiteral("PresvoOK.wav")), 6); // none from the password box
    // Back at the desk, the notice over the screens is gone and the banner shows the outcome.
    EXPECT_EQ(coverNotice(w.get()), QString());
    appState().preview = nullptr;
}

// The station's own panels: the delete question, the keypad, the pick list and the open lesson
// list answer nothing to a swipe, and the swipe is recorded.
TEST_F(DeskTest, ASwipeIsRecordedWhileTheStationsOwnPanelsAreOpen)
{
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* entry = w->findChild<QLineEdit*>(QStringLiteral("entryField"));
    typeIdentity(w.get(), "00001");
    rightClick(w.get(), 1);
    ASSERT_TRUE(shown(w.get(), "questionPanel"));
    EXPECT_EQ(QApplication::focusWidget(), entry);
    swipeOnFocus("A123412345");
    EXPECT_EQ(RecordCount(), 2);
    EXPECT_TRUE(shown(w.get(), "questionPanel")); // the swipe's Enter answered nothing
    SaveScreenshot(w.get(), QStringLiteral("station-delete-question"));
    Click(w.get(), "questionNo");
    EXPECT_FALSE(shown(w.get(), "questionPanel"));
    EXPECT_EQ(RecordCount(), 2);

    const auto fresh = [] { ExecOrThrow(QStringLiteral("delete from PSIO"), Con1()); };
    // The keypad with a key pressed, the keyboard on one of its keys.
    fresh();
    Click(w.get(), "keypadButton");
    auto* panel = w->findChild<QWidget*>(QStringLiteral("keypadPanel"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("key1")), Qt::LeftButton);
    panel->findChild<QPushButton*>(QStringLiteral("key5"))->setFocus();
    swipeOnFocus("00001");
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("keypadDisplay"))->text(), QStringLiteral("1"));
    Click(panel, "keypadClose");

    // The pick list, with the keyboard in it.
    fresh();
    typeIdentity(w.get(), "12345");
    auto* pick = w->findChild<QListWidget*>(QStringLiteral("pickList"));
    ASSERT_TRUE(pick->isVisible());
    pick->setFocus();
    const int current = pick->currentRow();
    swipeOnFocus("00001");
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_TRUE(pick->isVisible());
    EXPECT_EQ(pick->currentRow(), current);

    // The lesson list dropped down.
    fresh();
    auto* lessons = w->findChild<QComboBox*>(QStringLiteral("lessonCombo"));
    lessons->showPopup();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    Burst(lessons->view(), "00001");
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_EQ(lessons->currentText(), QStringLiteral("X101:行政程序法(09:00)"));
    EXPECT_TRUE(lessons->view()->isVisible()); // the list stays open as it was
    lessons->hidePopup();

    // The attendance board open over the earlier rows: it never takes the keyboard, the swipe is
    // recorded, and the board counts it as soon as it is told.
    fresh();
    Click(w.get(), "boardButton");
    auto* board = w->findChild<BoardView*>(QStringLiteral("boardView"));
    ASSERT_TRUE(board->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), entry);
    EXPECT_EQ(board->board().absent, 3);
    QTest::mouseClick(board->findChild<QTableWidget*>(QStringLiteral("boardGrid"))->viewport(),
                      Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), entry);
    swipeOnFocus("00001");
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return board->board().arrived == 1; }, 5000));
    EXPECT_EQ(reports::BoardCountsText(board->board()),
              QStringLiteral("應到 3 · 已到 1 · 未到 2 · 未簽退 1"));
    SaveScreenshot(w.get(), QStringLiteral("station-board"));
    Click(w.get(), "boardButton");
    EXPECT_FALSE(board->isVisible());
}

// The gap limit is a setting: a slower reader's burst is a swipe with a longer limit, and the same
// pace at the default limit is a person's typing.
TEST_F(DeskTest, TheCardReadersGapLimitIsASetting)
{
    for (const char* limit : {"", "150"}) {
        ExecOrThrow(QStringLiteral("delete from PSIO"), Con1());
        WriteIni(QStringLiteral("Base"), QStringLiteral("讀卡機按鍵間隔毫秒"), QString::fromLatin1(limit));
        auto w = open();
        Click(w.get(), "keypadButton");
        auto* key = w->findChild<QWidget*>(QStringLiteral("keypadPanel"))
                        ->findChild<QPushButton*>(QStringLiteral("key5"));
        key->setFocus();
        for (const char* c = "00001"; *c; ++c)
            QTest::keyClick(key, *c, Qt::NoModifier, 60);
        QTest::keyClick(key, Qt::Key_Return, Qt::NoModifier, 60);
        QTest::qWait(200);
        EXPECT_EQ(RecordCount(), *limit ? 1 : 0) << "limit " << limit;
    }
}

// Rows stand for what is stored: a duplicate row deletes nothing, a deleted row says so, and the
// counts are read from the records after a delete, a check-in by hand and another station's
// records.
TEST_F(DeskTest, RowsAndCountsFollowTheStoredRecords)
{
    auto w = open();
    typeIdentity(w.get(), "00001");
    clock().advanceSeconds(30);
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M003 林一09:31 已簽到"));
    EXPECT_EQ(caption(w.get(), "0"), QStringLiteral("簽到(1)"));
    rightClick(w.get(), 1);
    EXPECT_EQ(notice(w.get()), QStringLiteral("此列為重複刷卡，沒有紀錄可刪除"));
    EXPECT_FALSE(shown(w.get(), "questionPanel"));
    EXPECT_EQ(RecordCount(), 1);

    rightClick(w.get(), 2);
    ASSERT_TRUE(shown(w.get(), "questionPanel"));
    Click(w.get(), "questionYes");
    EXPECT_EQ(RecordCount(), 0);
    EXPECT_EQ(row(w.get(), 2), QStringLiteral("M003 林一 09:31簽到    已刪除"));
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("LabIO2"))->font().strikeOut());
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("LabIO1"))->font().strikeOut());
    EXPECT_EQ(caption(w.get(), "0"), QStringLiteral("簽到(0)"));
    rightClick(w.get(), 2); // deleted: nothing more to ask
    EXPECT_FALSE(shown(w.get(), "questionPanel"));
    SaveScreenshot(w.get(), QStringLiteral("station-deleted-row"));

    // A check-in by hand in the registration editor counts as soon as it is stored.
    QString whileOpen;
    ModalScript script({[&](QWidget* screen) {
        CheckInByHand(screen, QStringLiteral("陳大文"));
        whileOpen = caption(w.get(), "0");
    }});
    Click(w.get(), "registrantsButton");
    EXPECT_EQ(whileOpen, QStringLiteral("簽到(1)"));
    EXPECT_EQ(RecordCount(), 1);

    // Another station's record, as a download brings it: the next outcome counts it.
    ExecOrThrow(QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NET)"
                               " values ('M001', '1130525', '093000', '0', ?, 'KB', '02', 'N')"),
                Con1(), {kLessonKey});
    typeIdentity(w.get(), "A123412345");
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M001 王小明09:30 已簽到"));
    EXPECT_EQ(caption(w.get(), "0"), QStringLiteral("簽到(2)"));
}

// Another desk's record on the same database reaches this desk's counts while nothing happens at
// this one: no swipe, no screen closing (the test waits for the caption, not for a time).
TEST_F(DeskTest, AnotherDesksRecordReachesTheCountsWithoutAScreenClosing)
{
    auto w = open();
    ASSERT_EQ(caption(w.get(), "0"), QStringLiteral("簽到(0)"));
    Click(w.get(), "boardButton");
    auto* board = w->findChild<BoardView*>(QStringLiteral("boardView"));
    ASSERT_EQ(board->board().expected, 3);
    // Another desk records and registers one more; the counts and the open board show both.
    {
        QSqlDatabase other = QSqlDatabase::cloneDatabase(QStringLiteral("Con1"), QStringLiteral("otherDesk"));
        ASSERT_TRUE(other.open());
        ExecOrThrow(
            QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NET)"
                           " values ('M001', '1130525', '093000', '0', ?, 'KB', '02', 'N')"),
            other, {kLessonKey});
        ExecOrThrow(
            QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values (?, 'E100000000', '他站的')"),
            other, {kClassKey});
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("otherDesk"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption(w.get(), "0") == QStringLiteral("簽到(1)"); }, 30000))
        << caption(w.get(), "0").toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return board->board().expected == 4 && board->board().arrived == 1; }, 30000))
        << reports::BoardCountsText(board->board()).toStdString();
    // A name changed there shows here too (a change of a row, not a new one).
    {
        QSqlDatabase other = QSqlDatabase::cloneDatabase(QStringLiteral("Con1"), QStringLiteral("otherDesk"));
        ASSERT_TRUE(other.open());
        ExecOrThrow(QStringLiteral("update Booking set NAME = '改了名' where ID = 'E100000000'"), other);
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("otherDesk"));
    const auto named = [board] {
        for (const reports::BoardRow& r : board->board().rows)
            if (r.name == QStringLiteral("改了名")) return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(named, 30000));
}

// The clerk's choices hold and every outcome is current: the ready state after the outcome's
// seconds, a notice gone with the next outcome, the keypad's sending followed by a "確認" that
// answers nothing, "自動" refused with its reason.
TEST_F(DeskTest, OutcomesStayCurrentAndChoicesHold)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到結果顯示秒數"), QStringLiteral("10"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("上課前幾分鐘開始簽到"), QStringLiteral("60"));
    auto w = open();
    EXPECT_EQ(banner(w.get()), QStringLiteral("請刷卡"));
    EXPECT_EQ(bannerKind(w.get()), ResultBanner::Kind::Ready);
    typeIdentity(w.get(), "1234");
    EXPECT_EQ(notice(w.get()), QStringLiteral("輸入資料有問題"));
    typeIdentity(w.get(), "99999");
    EXPECT_EQ(notice(w.get()), QString()); // the earlier notice goes with the next outcome
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(banner(w.get()), QStringLiteral("林一\n簽到 09:31"));
    clock().advanceSeconds(9);
    w->tick();
    EXPECT_EQ(banner(w.get()), QStringLiteral("林一\n簽到 09:31"));
    clock().advanceSeconds(1);
    w->tick();
    EXPECT_EQ(banner(w.get()), QStringLiteral("請刷卡"));

    // The keypad sends at the fifth key; the "確認" that follows on the empty field answers nothing.
    Click(w.get(), "keypadButton");
    auto* panel = w->findChild<QWidget*>(QStringLiteral("keypadPanel"));
    for (const char* k : {"key1", "key2", "key3", "key4", "key5"})
        QTest::mouseClick(panel->findChild<QPushButton*>(QString::fromLatin1(k)), Qt::LeftButton);
    EXPECT_EQ(banner(w.get()), QStringLiteral("請選擇學員"));
    Click(w.get(), "confirmButton");
    EXPECT_EQ(banner(w.get()), QStringLiteral("請選擇學員"));
    EXPECT_EQ(notice(w.get()), QString());

    // "自動" outside a break says why.
    QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("autoBox")), Qt::LeftButton);
    EXPECT_EQ(notice(w.get()), QStringLiteral("時間區間(12:00～12:10) 才會有自動 功能"));
    // A refused type keeps the chosen one, and choosing the lesson again keeps it too.
    clock().set(QDateTime(QDate(2024, 5, 25), QTime(8, 50)));
    QTest::mouseClick(w->findChild<QRadioButton*>(QStringLiteral("typeButton1")), Qt::LeftButton);
    EXPECT_EQ(notice(w.get()), QStringLiteral("尚未到簽退時間（09:00 起）"));
    EXPECT_EQ(w->state().chosenIoType, QStringLiteral("0"));
    ExecOrThrow(QStringLiteral("update PSIO set IOTYPE = '1'"), Con1()); // default type is check-out
    w->selectLesson(QStringLiteral("X101:行政程序法(09:00)"));
    EXPECT_EQ(w->state().chosenIoType, QStringLiteral("0"));
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("typeButton0"))->isChecked());
}

// A name typed through the input method opens the pick list of the class's registrants whose
// names hold it.
TEST_F(DeskTest, ANameTypedAtTheDeskIsChosenFromThePickList)
{
    auto w = open();
    auto* entry = w->findChild<QLineEdit*>(QStringLiteral("entryField"));
    // The input method only after a click into the field; a swipe never clicks.
    EXPECT_FALSE(entry->testAttribute(Qt::WA_InputMethodEnabled));
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_TRUE(entry->testAttribute(Qt::WA_InputMethodEnabled));
    Type(w.get(), "entryField", QStringLiteral("小明"));
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_FALSE(entry->testAttribute(Qt::WA_InputMethodEnabled));
    auto* pick = w->findChild<QListWidget*>(QStringLiteral("pickList"));
    ASSERT_TRUE(pick->isVisible());
    ASSERT_EQ(pick->count(), 1);
    EXPECT_EQ(pick->item(0)->text(), QStringLiteral("王小明  12345"));
    QTest::mouseClick(pick->viewport(), Qt::LeftButton, {}, pick->visualItemRect(pick->item(0)).center());
    EXPECT_EQ(row(w.get(), 1), QStringLiteral("M001 王小明 09:31簽到  "));
    EXPECT_EQ(QueryScalar(QStringLiteral("select IOWay from PSIO")).toString(), QStringLiteral("KB"));
    Type(w.get(), "entryField", QStringLiteral("李"));
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(banner(w.get()), QStringLiteral("(李)無此姓名"));
    EXPECT_EQ(RecordCount(), 1);
    // Every refusal is kept with what the desk said, for the board.
    typeIdentity(w.get(), "Z999999999");
    EXPECT_EQ(RowTexts(QStringLiteral("select IDShown, Reason, INDEX_KEY from SwipeRefusal order by RID")),
              (QStringList{QStringLiteral("李|(李)無此姓名|") + kLessonKey,
                           QStringLiteral("*****99999|") + banner(w.get()) + QLatin1Char('|') + kLessonKey}));
}

// "簽到專用模式": full screen; the screens and the end behind the password, the desk's own controls
// free; the function keys choose the types.
// The kiosk session's station is locked whatever the settings say.
TEST_F(DeskTest, TheKioskSessionsStationIsLocked)
{
    appState().KioskSession = true;
    auto w = open();
    EXPECT_TRUE(w->state().lockedDesk);
    EXPECT_TRUE(w->isFullScreen());
    appState().KioskSession = false;
}

TEST_F(DeskTest, ALockedDeskOpensItsScreensOnlyBehindThePassword)
{
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到專用模式"), QStringLiteral("True"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("system pass"),
             HashAdminPassword(QStringLiteral("geheim")));
    auto w = open();
    EXPECT_TRUE(w->isFullScreen());
    const auto answer = [](const char* typed) {
        return [typed](QWidget* box) {
            box->findChild<QLineEdit*>()->setText(QString::fromLatin1(typed));
            Click(box, "okButton");
        };
    };
    for (const char* button : {"chooseClassButton", "registrantsButton", "printButton", "adminButton"}) {
        ModalScript wrong({answer("wrong")});
        Click(w.get(), button);
        EXPECT_EQ(wrong.opened, QStringList{"PasswordDlg"}) << button;
        EXPECT_EQ(dialogs().texts().last(), QStringLiteral("密碼錯誤"));
    }
    {
        ModalScript right({answer("geheim")});
        Click(w.get(), "registrantsButton");
        EXPECT_EQ(right.opened, (QStringList{"PasswordDlg", "fmInitiative"}));
    }
    {
        ModalScript end({answer("wrong")});
        Click(w.get(), "closeButton");
        EXPECT_TRUE(w->isVisible());
        QCloseEvent byWindow; // the window's own close button
        QSpontaneKeyEvent::setSpontaneous(&byWindow);
        qApp->notify(w.get(), &byWindow);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(end.opened, (QStringList{"PasswordDlg", "PasswordDlg"}));
    }
    // The desk's own controls ask nothing: the type buttons, their keys, the keypad.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ModalScript none({});
    QTest::keyClick(w->findChild<QLineEdit*>(QStringLiteral("entryField")), Qt::Key_F2);
    EXPECT_EQ(w->state().chosenIoType, QStringLiteral("1"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("typeKey1"))->text(), QStringLiteral("F2"));
    QTest::mouseClick(w->findChild<QRadioButton*>(QStringLiteral("typeButton0")), Qt::LeftButton);
    EXPECT_EQ(w->state().chosenIoType, QStringLiteral("0"));
    Click(w.get(), "keypadButton");
    EXPECT_TRUE(shown(w.get(), "keypadPanel"));
    EXPECT_EQ(none.opened, QStringList());
    SaveScreenshot(w.get(), QStringLiteral("station-locked"));
    // Minimised or hidden by the window manager, the locked desk comes back at once and says so.
    w->showMinimized();
    QTest::qWait(50);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isFullScreen());
    EXPECT_EQ(notice(w.get()), QStringLiteral("簽到專用模式：視窗被縮小，已回到前景"));
    QHideEvent byManager;
    QSpontaneKeyEvent::setSpontaneous(&byManager);
    w->hide();
    qApp->notify(w.get(), &byManager);
    QTest::qWait(50);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(notice(w.get()), QStringLiteral("簽到專用模式：視窗被隱藏，已回到前景"));
    // Closed by the program (the updater's request), it asks nothing.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(none.opened, QStringList());
}

// Photographs switched on while the station runs, with no camera: the desk goes on without
// photographs and says so; it ends only at a start, as its message says.
TEST_F(DeskTest, PhotographsSwitchedOnWithoutACameraLeaveTheDeskRecording)
{
    camera_.deviceNames.clear();
    auto w = open();
    WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
    EXPECT_TRUE(w->activate());
    EXPECT_EQ(notice(w.get()), QStringLiteral("未連接攝影機，本次執行不拍照；接上攝影機後請重新啟動程式"));
    EXPECT_TRUE(dialogs().shown.empty());
    typeIdentity(w.get(), "00001");
    EXPECT_EQ(RecordCount(), 1);
    // No photograph, and the placeholder says so on the panel.
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
}
} // namespace
