// The station and its working database: opened at the activation; a server that goes away is
// said in the window, the desk keeps the keyboard, and the connection is opened again by itself
// when the server answers.
#include "StationLink.h"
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

ServerLink::ServerLink(QWidget* parent, const StationState& st) : QObject(parent), st_(st)
{
    state_ = new QLabel(kServerLost, parent);
    state_->setObjectName(QStringLiteral("serverState"));
    state_->setAlignment(Qt::AlignCenter);
    state_->setWordWrap(true);
    state_->setFont(face(16));
    paint(state_, QColor(0xC0, 0x00, 0x00), Qt::white);
    state_->setFocusPolicy(Qt::NoFocus);
    state_->hide();
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ServerLink::due);
}

void ServerLink::place(const QRect& over)
{
    // Over the class caption, where the clerk looks for what the station is doing.
    state_->setGeometry(over);
    state_->raise();
}

bool ServerLink::goOffline()
{
    // With a copy of the class in hand (or, at a start, of any class) the desk records into the
    // journal until the server is back.
    return journal::hasCopy(st_.classChosen ? st_.classKey : QString()) && journal::goOffline().isEmpty();
}

bool ServerLink::trouble()
{
    if (!st_.serverMode) return false;
    if (lost_) return true;
    if (DataModule::serverReachable()) return false; // an error of the statement, not of the link
    startReconnecting(QString());
    return true;
}

bool ServerLink::poolerTrouble()
{
    if (!st_.serverMode) return false;
    if (lost_) return true;
    lost_ = true;
    offline_ = goOffline();
    emit connectionChanged();
    emit told(database::TransactionPoolerMessage());
    showState();
    return true;
}

void ServerLink::startReconnecting(const QString& why)
{
    lost_ = true;
    offline_ = goOffline();
    if (!offline_ && !why.isEmpty()) emit told(why);
    emit connectionChanged();
    showState();
    backoff_.reset();
    timer_->start(backoff_.next());
}

void ServerLink::showState()
{
    if (!lost_) return;
    state_->setText(offline_ ? QStringLiteral("離線：%1 筆待上傳").arg(journal::pending()) : kServerLost);
    state_->raise();
    state_->show();
}

void ServerLink::journalCopy()
{
    if (!st_.serverMode || lost_ || !st_.classChosen) return;
    if (journal::pending() > 0) journal::catchUp(st_); // records an earlier catch-up could not send
    journal::refreshCopy(st_.classKey, FormatDateText(QStringLiteral("YYYMMDD"), Now()));
}

// The screens over the station (class choice, registrants, sheets) and the recent panel's delete
// work on the server: while it is away they wait for it, said in the window. Opened on the
// journal they would show, print or change only the station's copy.
bool ServerLink::waits()
{
    if (!lost_) return false;
    emit told(QStringLiteral("資料庫伺服器無法連線，此功能待恢復連線後再使用"));
    return true;
}

void ServerLink::retryIn(int ms)
{
    timer_->start(ms);
}

bool ServerLink::reconnect()
{
    const bool reached = DataModule::reconnect();
    // The journal's records go first; a server that goes away while they go is away still.
    journal::CatchUp sent;
    if (reached && offline_) sent = journal::catchUp(st_);
    if (!reached || (!sent.error.isEmpty() && !DataModule::serverReachable())) {
        if (offline_) offline_ = journal::goOffline().isEmpty();
        showState();
        timer_->start(backoff_.next());
        return false;
    }
    // A server that answers but refuses the records (a role that may not run the function): said
    // at the desk; the records stay in the journal and go with the next catch-up.
    if (!sent.error.isEmpty()) emit told(QStringLiteral("離線紀錄未能上傳，保留於離線記錄檔：") + sent.error);
    offline_ = false;
    lost_ = false;
    backoff_.reset();
    state_->hide();
    emit connectionChanged();
    return true;
}

bool StationWindow::waitsForServer()
{
    if (!link_->waits()) return false;
    focusEntry();
    return true;
}

void StationWindow::tryReconnect()
{
    // A screen open over the station works on the connection: it is not changed under it.
    if (QApplication::activeModalWidget()) {
        link_->retryIn(1000);
        return;
    }
    const bool hadFocus = entry_->hasFocus();
    if (!link_->reconnect()) {
        if (hadFocus) focusEntry();
        return;
    }
    if (!hasData_) {
        // Started while the server was away: the data part of the start comes now.
        errorLabel_->hide();
        activate();
        return;
    }
    link_->journalCopy();
    database::FollowOtherDesks();
    recount(); // the server's records now, the caught-up ones and other stations' among them
    if (hadFocus) focusEntry();
}

// The working database, when it is not open yet and may be tried.
void StationWindow::openData()
{
    if (Con1().isOpen() || dataFailed_ || link_->lost()) return;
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
        link_->startReconnecting(opened.errors.join(QLatin1Char('\n')));
    } else {
        // One box with everything that went wrong, once: later activations do not repeat it.
        if (!opened.errors.isEmpty()) dialogs.error(opened.errors.join(QStringLiteral("\n\n")));
        dataFailed_ = !opened.opened;
    }
}
