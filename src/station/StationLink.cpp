// The station and its working database: opened at the activation; a server that goes away is
// said in the window, the desk keeps the keyboard, and the connection is opened again by itself
// when the server answers.
#include "StationBoard.h"
#include "StationLook.h"
#include "StationWindow.h"

#include "Journal.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Dialogs.h"
#include "common/Sql.h"
#include "data/ChangeNotifier.h"
#include "data/DataModule.h"
#include "data/Database.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

using station_look::face;
using station_look::paint;

namespace
{
// Without a copy of the class the station cannot know the names: it records nothing and says what
// to do.
const QString kServerLost =
    QStringLiteral("資料庫伺服器無法連線，本站沒有離線資料，暫停記錄；請檢查網路與伺服器，恢復後自動繼續");
} // namespace

void StationWindow::buildServerState()
{
    serverState_ = new QLabel(kServerLost, centralWidget());
    serverState_->setObjectName(QStringLiteral("serverState"));
    serverState_->setAlignment(Qt::AlignCenter);
    serverState_->setWordWrap(true);
    serverState_->setFont(face(16));
    paint(serverState_, QColor(0xC0, 0x00, 0x00), Qt::white);
    serverState_->setFocusPolicy(Qt::NoFocus);
    serverState_->hide();
    reconnect_ = new QTimer(this);
    reconnect_->setSingleShot(true);
    connect(reconnect_, &QTimer::timeout, this, &StationWindow::tryReconnect);
}

void StationWindow::placeServerState()
{
    // Over the class caption, where the clerk looks for what the station is doing.
    serverState_->setGeometry(classCaption_->geometry());
    serverState_->raise();
}

bool StationWindow::serverTrouble()
{
    if (!st_.serverMode) return false;
    if (serverLost_) return true;
    if (DataModule::serverReachable()) return false; // an error of the statement, not of the link
    startReconnecting(QString());
    return true;
}

bool StationWindow::poolerTrouble()
{
    if (!st_.serverMode) return false;
    if (serverLost_) return true;
    serverLost_ = true;
    offline_ = journal::hasCopy(st_.classChosen ? st_.classKey : QString()) && journal::goOffline().isEmpty();
    board_->followConnection();
    showError(database::TransactionPoolerMessage());
    showServerState();
    return true;
}

void StationWindow::startReconnecting(const QString& why)
{
    serverLost_ = true;
    // With a copy of the class in hand (or, at a start, of any class) the desk records into the
    // journal until the server is back.
    offline_ = journal::hasCopy(st_.classChosen ? st_.classKey : QString()) && journal::goOffline().isEmpty();
    if (!offline_ && !why.isEmpty()) showError(why);
    board_->followConnection();
    showServerState();
    backoff_.reset();
    reconnect_->start(backoff_.next());
}

void StationWindow::showServerState()
{
    serverState_->setText(offline_ ? QStringLiteral("離線：%1 筆待上傳").arg(journal::pending())
                                   : kServerLost);
    placeServerState();
    serverState_->show();
}

void StationWindow::journalCopy()
{
    if (!st_.serverMode || serverLost_ || !st_.classChosen) return;
    if (journal::pending() > 0) journal::catchUp(st_); // records an earlier catch-up could not send
    journal::refreshCopy(st_.classKey, FormatDateText(QStringLiteral("YYYMMDD"), Now()));
}

// The screens over the station (class choice, registrants, sheets) and the recent panel's delete
// work on the server: while it is away they wait for it, said in the window. Opened on the
// journal they would show, print or change only the station's copy.
bool StationWindow::waitsForServer()
{
    if (!serverLost_) return false;
    showError(QStringLiteral("資料庫伺服器無法連線，此功能待恢復連線後再使用"));
    focusEntry();
    return true;
}

void StationWindow::tryReconnect()
{
    // A screen open over the station works on the connection: it is not changed under it.
    if (QApplication::activeModalWidget()) {
        reconnect_->start(1000);
        return;
    }
    const bool hadFocus = entry_->hasFocus();
    const bool reached = DataModule::reconnect();
    // The journal's records go first; a server that goes away while they go is away still.
    journal::CatchUp sent;
    if (reached && offline_) sent = journal::catchUp(st_);
    if (!reached || (!sent.error.isEmpty() && !DataModule::serverReachable())) {
        if (offline_) offline_ = journal::goOffline().isEmpty();
        showServerState();
        reconnect_->start(backoff_.next());
        if (hadFocus) focusEntry();
        return;
    }
    // A server that answers but refuses the records (a role that may not run the function): said
    // at the desk; the records stay in the journal and go with the next catch-up.
    if (!sent.error.isEmpty()) showError(QStringLiteral("離線紀錄未能上傳，保留於離線記錄檔：") + sent.error);
    offline_ = false;
    serverLost_ = false;
    backoff_.reset();
    serverState_->hide();
    if (!hasData_) {
        // Started while the server was away: the data part of the start comes now.
        errorLabel_->hide();
        activate();
        return;
    }
    journalCopy();
    board_->followConnection();
    database::FollowOtherDesks();
    recount(); // the server's records now, the caught-up ones and other stations' among them
    if (hadFocus) focusEntry();
}

// The working database, when it is not open yet and may be tried.
void StationWindow::openData()
{
    if (Con1().isOpen() || dataFailed_ || serverLost_) return;
    Dialogs& dialogs = *appState().dialogs;
    const DataModule::OpenOutcome opened = DataModule::openWorkingDatabase();
    const QString refused =
        opened.opened ? QString() : database::ServerRefusalMessage(opened.errors.join(QLatin1Char('\n')));
    if (!opened.opened && DataModule::serverMode() && !refused.isEmpty()) {
        // Refused, not away: said once, and not tried again as if the server were gone.
        dialogs.error(refused);
        dataFailed_ = true;
    } else if (!opened.opened && DataModule::serverMode()) {
        // A server that does not answer is said in the window and tried again by itself.
        startReconnecting(opened.errors.join(QLatin1Char('\n')));
    } else {
        // One box with everything that went wrong, once: later activations do not repeat it.
        if (!opened.errors.isEmpty()) dialogs.error(opened.errors.join(QStringLiteral("\n\n")));
        dataFailed_ = !opened.opened;
    }
}
