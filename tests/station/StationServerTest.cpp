// A station in server mode whose server goes away in the middle of the day and comes back.
#include "GuiSupport.h"
#include "StationFakes.h"
#include "StationFixture.h"
#include "StationScreenFixture.h"
#include "classes/RegistrantEditor.h"
#include "common/RowTableModel.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "data/ServerRoles.h"
#include "station/Journal.h"
#include "station/StationPanels.h"
#include "station/StationWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

namespace
{
class StationServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(server_.error, QString());
        ASSERT_EQ(db_.error, QString());
        SeedStationClass();
        WriteIni(QStringLiteral("Base"), QStringLiteral("IOKeyboard"), QStringLiteral("True"));
        db_.program.clock.set(QDateTime(QDate(2024, 5, 25), QTime(9, 31, 7)));
        service_.clock = &db_.program.clock;
    }
    // A swipe goes where the keyboard is: it must be the entry field.
    void type(StationWindow* w, const char* text)
    {
        ASSERT_EQ(QApplication::focusWidget(), w->findChild<QLineEdit*>(QStringLiteral("entryField")));
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // The station on the screen, activated (activated_ says how that went), with the keyboard.
    std::unique_ptr<StationWindow> open()
    {
        auto w = std::make_unique<StationWindow>(StationServices{&camera_, &sound_, &service_, &setter_});
        w->resize(1000, 740);
        w->show();
        activated_ = w->activate();
        QApplication::setActiveWindow(w.get());
        return w;
    }
    QString banner(StationWindow* w)
    {
        return w->findChild<ResultBanner*>(QStringLiteral("resultBanner"))->text();
    }

    OwnPgCluster server_; // stopped at once, as a crash or a power cut stops it
    TestDatabase db_{Engine::Postgres};
    FakeCamera camera_;
    FakeSound sound_;
    FakeServer service_;
    FakeSetter setter_;
    bool activated_ = false;
};

// A second station writing to the server while this one is offline.
QString otherStationRecords(const QString& database, const QString& idno)
{
    return PgServer::exec(database,
                          QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay,"
                                         " DOOR, NET, NTP) values ('%1', '1130525', '093300', '0',"
                                         " '11300000001X10109:00', 'KB', '02', 'N', 'Y')")
                              .arg(idno));
}

TEST_F(StationServerTest, OfflineTheDeskRecordsIntoItsJournalAndCatchesUpByItself)
{
    const QString person = QStringLiteral(
        "insert into Booking (INDEX_KEY, ID, IDNO, NAME, JOBTYPE) values (?, ?, ?, ?, '學員')");
    for (int i = 0; i < 50; ++i)
        ExecOrThrow(person, Con1(),
                    {kClassKey,
                     QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0')) + QStringLiteral("77777"),
                     QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("學員%1").arg(i)});
    const std::unique_ptr<StationWindow> station = open();
    ASSERT_TRUE(activated_);
    StationWindow& w = *station;
    ASSERT_TRUE(w.state().classChosen);
    type(&w, "00001");
    EXPECT_EQ(RecordCount(), 1) << qPrintable(banner(&w));
    const QString database = Con1().databaseName();
    auto* state = w.findChild<QLabel*>(QStringLiteral("serverState"));
    EXPECT_FALSE(state->isVisible());

    ASSERT_EQ(server_.stopImmediately(), QString());
    for (int i = 0; i < 50; ++i) // the first of them finds the server gone
        type(&w, (QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0')) + QStringLiteral("77777"))
                     .toLatin1()
                     .constData());
    EXPECT_TRUE(w.offline());
    EXPECT_EQ(state->text(), QStringLiteral("離線：50 筆待上傳"));
    auto* checkIns = w.findChild<QRadioButton*>(QStringLiteral("typeButton0"));
    EXPECT_EQ(checkIns->text(), QStringLiteral("簽到(51)")); // the journal's records count
    type(&w, "00001"); // checked in while online: the journal's copy knows it
    EXPECT_EQ(w.findChild<ResultBanner*>(QStringLiteral("resultBanner"))->kind(),
              ResultBanner::Kind::Duplicate);
    EXPECT_EQ(state->text(), QStringLiteral("離線：50 筆待上傳"));
    w.tick(); // the periodic reads wait for the connection
    // The screens over the station read and write the server: they wait for it, said in the window.
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("registrantsButton")), Qt::LeftButton);
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("errorLabel"))->text(),
              QStringLiteral("資料庫伺服器無法連線，此功能待恢復連線後再使用"));
    EXPECT_EQ(QApplication::focusWidget(), w.findChild<QLineEdit*>(QStringLiteral("entryField")));
    EXPECT_EQ(db_.program.dialogs.texts(), QStringList());
    SaveScreenshot(&w, QStringLiteral("station-offline"));

    ASSERT_EQ(server_.start(), QString());
    ASSERT_EQ(otherStationRecords(database, QStringLiteral("N007")), QString()); // before this one is back
    QTRY_VERIFY_WITH_TIMEOUT(!w.serverLost(), 60000);
    EXPECT_FALSE(state->isVisible());
    EXPECT_EQ(RecordCount(), 51); // one online, 49 from the journal, the other station's one
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO where RecordUid is not null")).toInt(),
              49);
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO where IDNO = 'N007'")).toInt(), 1);
    EXPECT_EQ(
        QueryScalarOn(QStringLiteral("select count(*) from JournalLog"), QSqlDatabase::database("Journal"))
            .toInt(),
        1); // the other station's record was there first
    EXPECT_EQ(journal::pending(), 0);
    EXPECT_EQ(checkIns->text(), QStringLiteral("簽到(51)")); // the server's, read after the catch-up
    type(&w, "B223412345");
    EXPECT_EQ(RecordCount(), 52) << qPrintable(banner(&w));
    EXPECT_EQ(checkIns->text(), QStringLiteral("簽到(52)"));
    EXPECT_EQ(db_.program.dialogs.texts(), QStringList());
}

// The link to the server as a part of its own: a statement's error is not a lost server; a lost
// one is said over the caption, the screens wait, the next try is asked for by itself, and the
// server that answers again ends it.
TEST_F(StationServerTest, TheLinkAloneLosesTheServerAndFindsItAgain)
{
    QWidget host;
    StationState st;
    st.serverMode = true;
    ServerLink link(&host, st);
    QStringList told;
    int changes = 0;
    QObject::connect(&link, &ServerLink::told, [&told](const QString& t) { told << t; });
    QObject::connect(&link, &ServerLink::connectionChanged, [&changes] { ++changes; });
    auto* state = host.findChild<QLabel*>(QStringLiteral("serverState"));
    EXPECT_FALSE(link.trouble()); // the server answers: the statement's own error
    EXPECT_FALSE(link.waits());

    ASSERT_EQ(server_.stopImmediately(), QString());
    EXPECT_TRUE(link.trouble());
    EXPECT_TRUE(link.lost());
    EXPECT_FALSE(link.offline()); // no copy of a class to record into
    EXPECT_FALSE(state->isHidden());
    EXPECT_TRUE(state->text().contains(QStringLiteral("沒有離線資料")));
    EXPECT_TRUE(link.waits());
    EXPECT_EQ(told, QStringList{QStringLiteral("資料庫伺服器無法連線，此功能待恢復連線後再使用")});
    QSignalSpy due(&link, &ServerLink::due);
    ASSERT_TRUE(due.wait(30000));
    EXPECT_FALSE(link.reconnect());
    EXPECT_TRUE(link.lost());

    ASSERT_EQ(server_.start(), QString());
    bool back = false;
    for (QDeadlineTimer deadline(60000); !back && !deadline.hasExpired();)
        back = due.wait(1000) && link.reconnect();
    ASSERT_TRUE(back);
    EXPECT_FALSE(link.lost());
    EXPECT_TRUE(state->isHidden());
    EXPECT_EQ(changes, 2); // lost, and back
}

TEST_F(StationServerTest, AStationStartedWhileTheServerIsAwayStartsItsDayWhenItComesBack)
{
    ASSERT_EQ(server_.stopImmediately(), QString());
    database::closeConnection(QStringLiteral("Con1"));
    const std::unique_ptr<StationWindow> station = open();
    ASSERT_TRUE(activated_);
    StationWindow& w = *station;
    EXPECT_EQ(db_.program.dialogs.texts(), QStringList());
    EXPECT_TRUE(w.serverLost());
    auto* state = w.findChild<QLabel*>(QStringLiteral("serverState"));
    EXPECT_TRUE(state->isVisible());
    EXPECT_TRUE(state->text().contains(QStringLiteral("沒有離線資料"))); // it cannot know the names
    EXPECT_FALSE(w.findChild<QLineEdit*>(QStringLiteral("entryField"))->isEnabled());

    ASSERT_EQ(server_.start(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(w.hasData(), 60000);
    EXPECT_TRUE(w.state().classChosen); // today's class, chosen as at a normal start
    type(&w, "00001");
    EXPECT_EQ(RecordCount(), 1) << qPrintable(banner(&w));
    EXPECT_EQ(db_.program.dialogs.texts(), QStringList());
}
TEST_F(StationServerTest, AStationStartedOfflineWithItsJournalRecordsAndSendsLater)
{
    {
        StationWindow online(StationServices{&camera_, &sound_, &service_, &setter_});
        ASSERT_TRUE(online.activate()); // takes today's class, and its copy
        ASSERT_TRUE(online.state().classChosen);
    }
    ASSERT_EQ(server_.stopImmediately(), QString());
    database::closeConnection(QStringLiteral("Con1"));
    const std::unique_ptr<StationWindow> station = open();
    ASSERT_TRUE(activated_);
    StationWindow& w = *station;
    EXPECT_TRUE(w.offline());
    EXPECT_TRUE(w.state().classChosen); // today's class, from the journal
    type(&w, "00001");
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("serverState"))->text(),
              QStringLiteral("離線：1 筆待上傳"));
    ASSERT_EQ(server_.start(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!w.serverLost(), 60000);
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_EQ(db_.program.dialogs.texts(), QStringList());
}

// The server is back but will not take the journal's records (here a trigger of its administrator
// refuses them): the desk goes on online and says so, the records stay in the journal, and they go
// once the server takes them.
TEST_F(StationServerTest, AServerThatRefusesTheJournalLeavesItsRecordsWaiting)
{
    const std::unique_ptr<StationWindow> station = open();
    ASSERT_TRUE(activated_);
    StationWindow& w = *station;
    const QString database = Con1().databaseName();
    ASSERT_EQ(server_.stopImmediately(), QString());
    type(&w, "00001");
    type(&w, "A123412345");
    ASSERT_TRUE(w.offline());
    ASSERT_EQ(server_.start(), QString());
    ASSERT_EQ(
        PgServer::exec(database, QStringLiteral("create function refuse() returns trigger language plpgsql as"
                                                " $$ begin raise exception 'not now'; end $$")),
        QString());
    ASSERT_EQ(PgServer::exec(database,
                             QStringLiteral("create trigger refuse before insert on psio for each row"
                                            " when (new.recorduid is not null) execute function refuse()")),
              QString());
    QTRY_VERIFY_WITH_TIMEOUT(!w.serverLost(), 60000);
    EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("errorLabel"))
                    ->text()
                    .startsWith(QStringLiteral("離線紀錄未能上傳，保留於離線記錄檔：")));
    EXPECT_EQ(journal::pending(), 2);
    EXPECT_EQ(RecordCount(), 0);
    EXPECT_EQ(db_.program.dialogs.texts(), QStringList());
    type(&w, "B223412345"); // online again
    EXPECT_EQ(RecordCount(), 1) << qPrintable(banner(&w));

    ASSERT_EQ(PgServer::exec(database, QStringLiteral("drop trigger refuse on psio")), QString());
    const journal::CatchUp sent = journal::catchUp(w.state());
    EXPECT_EQ(sent.error, QString());
    EXPECT_EQ(sent.sent, 2);
    EXPECT_EQ(journal::pending(), 0);
    EXPECT_EQ(RecordCount(), 3);
}

// A check-in by hand in the registration editor, made while the server answers, is known to the
// journal's copy: offline, the same person's swipe is a duplicate, not a second record.
TEST_F(StationServerTest, HandCheckInsAreKnownOffline)
{
    const std::unique_ptr<StationWindow> station = open();
    ASSERT_TRUE(activated_);
    StationWindow& w = *station;
    WhenModalOpens([](QWidget* editor) {
        auto* grid = Find<QTableView>(editor, "registrantGrid");
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, 1).data().toString() == QStringLiteral("王小明")) {
                const QRect r = grid->visualRect(grid->model()->index(row, 0));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
            }
        qobject_cast<QDialog*>(editor)->reject();
    });
    Click(&w, "registrantsButton");
    ASSERT_EQ(RecordCount(), 1);       // by hand
    QApplication::setActiveWindow(&w); // the desk's window again, as the window manager gives it

    ASSERT_EQ(server_.stopImmediately(), QString());
    type(&w, "A123412345");
    EXPECT_TRUE(w.offline());
    EXPECT_EQ(w.findChild<ResultBanner*>(QStringLiteral("resultBanner"))->kind(),
              ResultBanner::Kind::Duplicate);
    EXPECT_EQ(journal::pending(), 0);
    EXPECT_EQ(server_.start(), QString()); // for the test database to be dropped
}
} // namespace

namespace
{
// A desk whose login may only check in: the screens it opens work as the administrator, with the
// password asked once in a run; without it they open on the station's login, which refuses every
// change with a message, and the desk goes on checking in.
TEST_F(StationServerTest, TheScreensOfAStationLoginWorkAsTheAdministrator)
{
    ASSERT_EQ(database::SetUpServerRoles(Con1(), QStringLiteral("admin-pw")), QString());
    appState().ServerLoginPassword = QStringLiteral("station-00-password");
    ASSERT_EQ(database::AddStationLogin(Con1(), QStringLiteral("00"), appState().ServerLoginPassword),
              QString());
    ExecOrThrow(QStringLiteral("insert into serversetting (key, value) values ('venue_today', '1130525')"),
                Con1());
    const QString stationLogin = database::StationLoginName(QStringLiteral("00"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("NetDBUser"), stationLogin);
    database::closeConnection(QStringLiteral("Con1"));
    const DataModule::OpenOutcome opened = DataModule::openWorkingDatabase();
    ASSERT_TRUE(opened.opened) << opened.errors.join(QLatin1Char('\n')).toStdString();
    const auto login = [] { return QueryScalar(QStringLiteral("select current_user")).toString(); };
    const auto password = [](const char* typed) {
        return [typed](QWidget* box) {
            box->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QString::fromLatin1(typed));
            Click(box, "okButton");
        };
    };
    QString user;
    const auto noteLogin = [&](QWidget*) { user = login(); };
    auto w = open();
    ASSERT_TRUE(activated_);
    EXPECT_EQ(login(), stationLogin);
    {
        ModalScript script({password("admin-pw"), noteLogin});
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("registrantsButton")), Qt::LeftButton);
        EXPECT_EQ(script.opened, (QStringList{"DatabaseAdminDlg", "fmInitiative"}));
    }
    EXPECT_EQ(user, database::kAdminRole);
    EXPECT_EQ(login(), stationLogin); // back to the station's own login
    QApplication::setActiveWindow(w.get());
    type(w.get(), "00001");
    EXPECT_EQ(RecordCount(), 1) << qPrintable(banner(w.get()));
    {
        ModalScript script({}); // asked once in a run
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("registrantsButton")), Qt::LeftButton);
        EXPECT_EQ(script.opened, QStringList{"fmInitiative"});
    }

    // Another run with a wrong password: said, and the screen's changes are refused with a message.
    w.reset();
    auto again = open();
    {
        ModalScript script({password("wrong"), [&](QWidget* editor) {
                                user = login();
                                CheckInByHand(editor, QStringLiteral("陳大文"));
                            }});
        QTest::mouseClick(again->findChild<QPushButton*>(QStringLiteral("registrantsButton")),
                          Qt::LeftButton);
    }
    EXPECT_EQ(user, stationLogin);
    const QStringList texts = db_.program.dialogs.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("資料庫管理密碼錯誤"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("此資料庫登入沒有這項權限，變更未儲存")))
        << texts[1].toStdString();
    EXPECT_EQ(RecordCount(), 1);
}
} // namespace

namespace
{
// A server that answers read-only (a standby, or a primary set read-only) is away for the desk:
// it records into its journal and sends it once a server takes writes again, by itself.
TEST_F(StationServerTest, AReadOnlyServerIsAwayAndTheJournalGoesWhenItTakesWritesAgain)
{
    auto w = open();
    ASSERT_TRUE(activated_);
    type(w.get(), "00001");
    ASSERT_EQ(RecordCount(), 1);
    const QString database = Con1().databaseName();
    ASSERT_EQ(
        PgServer::exec(
            database,
            QStringLiteral("alter database \"%1\" set default_transaction_read_only = on").arg(database)),
        QString());
    ASSERT_EQ(PgServer::exec(database, QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity"
                                                      " where datname = '%1' and pid <> pg_backend_pid()")
                                           .arg(database)),
              QString());
    type(w.get(), "A123412345"); // finds the server gone; the new connection finds it read-only
    EXPECT_TRUE(w->offline()) << qPrintable(banner(w.get()));
    EXPECT_EQ(journal::pending(), 1);
    // From another database of the cluster: this one's sessions are read-only now.
    EXPECT_EQ(PgServer::exec(
                  QStringLiteral("postgres"),
                  QStringLiteral("alter database \"%1\" reset default_transaction_read_only").arg(database)),
              QString());
    QTRY_VERIFY_WITH_TIMEOUT(!w->serverLost(), 60000);
    EXPECT_EQ(journal::pending(), 0);
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 2);
}
} // namespace

namespace
{
// A server that refuses the station (here its login) is said as such, once, and not tried again
// as if it were away.
TEST_F(StationServerTest, ARefusedLoginIsSaidAndNotRetriedAsAnOutage)
{
    database::closeConnection(QStringLiteral("Con1"));
    const QString password = appState().ServerLoginPassword;
    appState().ServerLoginPassword = QStringLiteral("not the password");
    auto w = open();
    appState().ServerLoginPassword = password;
    EXPECT_FALSE(w->serverLost());
    const QStringList texts = db_.program.dialogs.texts();
    ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("資料庫伺服器拒絕本站登入"))) << texts[0].toStdString();
    EXPECT_FALSE(w->hasData());
}
} // namespace

namespace
{
// A pooler in transaction mode takes away the statements the station prepared (the server
// forgetting them gives the same error): the desk says the pooler must use session pooling and
// records into its journal, and no retry comes.
TEST_F(StationServerTest, APoolerInTransactionModeIsSaidAndTheDeskRecordsIntoItsJournal)
{
    auto w = open();
    ASSERT_TRUE(activated_);
    type(w.get(), "00001");
    ASSERT_EQ(RecordCount(), 1);
    ExecOrThrow(QStringLiteral("DEALLOCATE ALL"), Con1()); // what the pooler's next server connection knows
    type(w.get(), "A123412345");
    EXPECT_TRUE(w->offline());
    EXPECT_EQ(journal::pending(), 1);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("errorLabel"))->text(),
              database::TransactionPoolerMessage());
    QTest::qWait(3000); // longer than the first reconnection's wait
    EXPECT_TRUE(w->serverLost());
    EXPECT_TRUE(w->offline());
}
} // namespace

namespace
{
// The records of a server of its own (a standby read as it stands), not through Con1.
int recordsOn(const QString& host, const QString& database)
{
    int n = -1;
    {
        QSqlDatabase db = PgServer::connection(QStringLiteral("standbyRead"), database, host);
        if (db.open()) n = QueryScalarOn(QStringLiteral("select count(*) from PSIO"), db).toInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("standbyRead"));
    return n;
}

// A primary with a streaming standby (NetDBHost lists both): the primary stops while the desk
// records; until the standby is promoted the desk records into its journal (the standby only
// reads), and once it takes writes the journal goes to it by itself, and the desk records there.
TEST_F(StationServerTest, APrimaryStopsTheStandbyIsPromotedAndNothingIsLost)
{
    OwnPgCluster standby(OwnPgCluster::StandbyOf{server_});
    ASSERT_EQ(standby.error, QString());
    const QString database = Con1().databaseName();
    database::closeConnection(QStringLiteral("Con1"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("NetDBHost"), server_.folder() + "," + standby.folder());
    auto w = open();
    ASSERT_TRUE(activated_);
    const auto servedBy = [] { return QueryScalar(QStringLiteral("show data_directory")).toString(); };
    EXPECT_TRUE(servedBy().startsWith(server_.folder())); // the one that takes writes
    type(w.get(), "00001");
    ASSERT_EQ(RecordCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(recordsOn(standby.folder(), database), 1, 30000); // streamed

    ASSERT_EQ(server_.stopImmediately(), QString());
    type(w.get(), "A123412345"); // the primary gone, the standby refuses writes: the journal
    EXPECT_TRUE(w->offline()) << qPrintable(banner(w.get()));
    EXPECT_EQ(journal::pending(), 1);
    EXPECT_EQ(db_.program.dialogs.texts(), QStringList());

    ASSERT_EQ(standby.promote(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!w->serverLost(), 60000);
    EXPECT_EQ(journal::pending(), 0);
    EXPECT_TRUE(servedBy().startsWith(standby.folder())) << servedBy().toStdString();
    type(w.get(), "B223412345");
    EXPECT_EQ(recordsOn(standby.folder(), database), 3) << qPrintable(banner(w.get()));
    EXPECT_EQ(db_.program.dialogs.texts(), QStringList());
}
} // namespace

namespace
{
// Through a real pgbouncer: in session pooling the desk records as on the server itself; in
// transaction pooling it says the pooler must use session pooling and records into its journal.
TEST_F(StationServerTest, ThroughPgbouncerInSessionAndInTransactionPooling)
{
    database::closeConnection(QStringLiteral("Con1"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("NetDBPort"), QStringLiteral("6432"));
    {
        OwnPooler pooler(QStringLiteral("session"));
        ASSERT_EQ(pooler.error, QString());
        WriteIni(QStringLiteral("Base"), QStringLiteral("NetDBHost"), pooler.folder());
        auto w = open();
        ASSERT_TRUE(activated_) << db_.program.dialogs.texts().join('|').toStdString();
        type(w.get(), "00001");
        type(w.get(), "A123412345");
        EXPECT_FALSE(w->offline()) << qPrintable(banner(w.get()));
        EXPECT_EQ(RecordCount(), 2);
        EXPECT_EQ(journal::pending(), 0);
        w.reset();
        database::closeConnection(QStringLiteral("Con1"));
    }
    OwnPooler pooler(QStringLiteral("transaction"));
    ASSERT_EQ(pooler.error, QString());
    WriteIni(QStringLiteral("Base"), QStringLiteral("NetDBHost"), pooler.folder());
    auto w = open();
    ASSERT_TRUE(activated_);
    // Another client of the pooler (another station) has prepared statements of the names this
    // one gives its own, on the one server connection they share.
    QSqlDatabase other =
        PgServer::connection(QStringLiteral("otherClient"), Con1().databaseName(), pooler.folder(), 6432);
    ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
    QSqlQuery prepare(other);
    ASSERT_TRUE(prepare.exec(QStringLiteral("select name from pg_prepared_statements")));
    int last = 0; // the station's latest name
    while (prepare.next())
        last = std::max(last, prepare.value(0).toString().section(QLatin1Char('_'), 1).toInt(nullptr, 16));
    ASSERT_GT(last, 0);
    for (int i = last + 1; i <= last + 300; ++i)
        ASSERT_TRUE(prepare.exec(QStringLiteral("PREPARE qpsqlpstmt_%1 AS SELECT 1").arg(i, 0, 16)))
            << prepare.lastError().text().toStdString();
    type(w.get(), "B223412345");
    EXPECT_TRUE(w->offline()) << qPrintable(banner(w.get()));
    EXPECT_EQ(journal::pending(), 1);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("errorLabel"))->text(),
              database::TransactionPoolerMessage());
    EXPECT_EQ(db_.program.dialogs.texts(), QStringList());
    prepare = QSqlQuery();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("otherClient"));
}
} // namespace
