// The desk whatever is open over it: a card reader's swipe taken from any window, the outcome
// shown over a screen that covers the station, the recent panel's delete asked in the window, the
// counts read from the records, the banner's ready state, and the locked desk.
#include "StationBoard.h"
#include "StationCamera.h"
#include "StationLook.h"
#include "StationOutcome.h"
#include "StationPanels.h"
#include "StationPhotoCheck.h"
#include "StationRecent.h"
#include "StationRules.h"
#include "StationTypes.h"
#include "StationWindow.h"
#include "SwipeFilter.h"
#include "admin/AdminMenu.h"
#include "classes/RegistrantEditor.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Dialogs.h"
#include "common/PhotoImage.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "records/DeskExceptions.h"
#include "records/RecordKinds.h"
#include "reports/ReportScreen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

using station_look::face;
using station_look::kTypeCodes;
using station_look::paint;

void StationWindow::buildDesk()
{
    QWidget* c = centralWidget();
    buildQuestionPanel(c);
    SwipeFilter::Hooks hooks;
    // What is typed into the entry field itself goes there as before; so does everything while
    // the station cannot record.
    hooks.direct = [this](QObject* to) {
        if (to == entry_) return true;
        auto* window = qobject_cast<QWindow*>(to);
        return window && window->focusObject() == entry_;
    };
    hooks.enabled = [this] { return hasData_ && entry_->isEnabled() && isVisible(); };
    hooks.swiped = [this](const QString& typed) { takeSwipe(typed); };
    swipes_ = new SwipeFilter(hooks, this);
    buildShortcuts();
}

// The recent panel's delete question, in the window: its buttons never take the keyboard, so the
// next swipe goes on to the entry field and answers nothing.
void StationWindow::buildQuestionPanel(QWidget* c)
{
    questionPanel_ = new QFrame(c);
    questionPanel_->setObjectName(QStringLiteral("questionPanel"));
    questionPanel_->setFrameShape(QFrame::Box);
    paint(questionPanel_, QColor(0xFF, 0xF4, 0xC8), Qt::black);
    questionText_ = new QLabel(questionPanel_);
    questionText_->setObjectName(QStringLiteral("questionText"));
    questionText_->setFont(face(18));
    questionText_->setWordWrap(true);
    auto* yes = new QPushButton(QStringLiteral("是"), questionPanel_);
    yes->setObjectName(QStringLiteral("questionYes"));
    auto* no = new QPushButton(QStringLiteral("否"), questionPanel_);
    no->setObjectName(QStringLiteral("questionNo"));
    for (QPushButton* b : {yes, no}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(face(18));
    }
    connect(yes, &QPushButton::clicked, this, [this] { answerDelete(true); });
    connect(no, &QPushButton::clicked, this, [this] { answerDelete(false); });
    auto* layout = new QHBoxLayout(questionPanel_);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(questionText_, 1);
    layout->addWidget(yes);
    layout->addWidget(no);
    questionPanel_->hide();
}

// Function keys (a card reader never sends them) choose the types and roll call as a click does
// (each button shows its key).
void StationWindow::buildShortcuts()
{
    for (int i = 0; i < 7; ++i) {
        const QString code = QString::fromLatin1(kTypeCodes[i]);
        auto* key = new QShortcut(QKeySequence(Qt::Key_F1 + i), this);
        connect(key, &QShortcut::activated, this, [this, i, code] {
            if (!typePanel_->offered(i) || !hasData_) return;
            chooseType(code, true); // the clerk's own choice: a refusal says why
        });
    }
}

void StationWindow::focusEntry()
{
    allowInputMethod(false);
    if (st_.keyboardFocus) entry_->setFocus();
}

void StationWindow::allowInputMethod(bool on)
{
    // Only a clerk's click into the field lets the input method in (to type a name): a card reader
    // typing through a Chinese input method would lose its swipe into the composition.
    if (entry_->testAttribute(Qt::WA_InputMethodEnabled) == on) return;
    entry_->setAttribute(Qt::WA_InputMethodEnabled, on);
    if (entry_->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void StationWindow::takeSwipe(const QString& typed)
{
    // Exactly as typed into the entry field: its length, its checks, its recording.
    submitEntry(typed.left(entry_->maxLength()), false);
}

void StationWindow::findByName(const QString& name)
{
    noticePanel_->hide();
    try {
        const CheckInOutcome out = FindByName(st_, name);
        render(out, QStringLiteral("KB"));
        if (out.kind == CheckInOutcome::Kind::Refused) keepRefusal(name, out.message);
    } catch (const DbError& e) {
        if (!link_->trouble()) showError(e.text());
    }
}

void StationWindow::resetStaleResult()
{
    outcome_->resetIfStale();
}

void StationWindow::recount()
{
    // Offline the journal holds the records; a server away without one leaves nothing to read.
    if (!st_.classChosen || !hasData_ || (link_->lost() && !link_->offline())) return;
    try {
        CountToday(st_, Now().date());
    } catch (const DbError&) {
        return; // the counts stay until the records can be read again
    }
    refreshCaptions();
    board_->refresh();
}

void StationWindow::deleteRecentRow(int i)
{
    const RecentRow row = recent_->at(i);
    if (row.savedId.isEmpty() || row.deleted) return;
    if (row.duplicate) {
        showNotice(QStringLiteral("此列為重複刷卡，沒有紀錄可刪除"));
        return;
    }
    if (waitsForServer()) return;
    QString question;
    try {
        question = RecentDeleteQuestion(row);
    } catch (const DbError& e) {
        if (!link_->trouble()) showError(e.text());
        return;
    }
    if (question.isEmpty()) return;
    pendingDelete_ = row;
    questionText_->setText(question);
    questionPanel_->show();
    placeNotices();
    questionPanel_->raise();
    focusEntry();
}

void StationWindow::answerDelete(bool yes)
{
    questionPanel_->hide();
    const std::optional<RecentRow> row = std::exchange(pendingDelete_, std::nullopt);
    if (yes && row && !waitsForServer() && DeleteRecentRecord(*row)) {
        recent_->markDeleted(row->recordRid);
        recount();
    }
    placeNotices();
    focusEntry();
}

bool StationWindow::deskAllows()
{
    if (!st_.lockedDesk) return true;
    const bool allowed = AskAdminPassword(this);
    focusEntry();
    return allowed;
}

void StationWindow::endStation()
{
    if (!deskAllows()) return;
    database::closeConnection(QStringLiteral("Con1"));
    close();
}

// After a screen opened over the station closed: the entry field has the keyboard again. What the
// screen wrote reaches the counts as every change does, through the change hub.
void StationWindow::afterScreen()
{
    outcome_->hideCover();
    focusEntry();
}

void StationWindow::printSheet()
{
    if (waitsForServer() || !deskAllows()) return;
    if (st_.classKey.trimmed().isEmpty()) {
        appState().dialogs->message(QStringLiteral("尚未選定課程"));
    } else {
        const bool admin = elevate(); // the sheets' work tables are the administrator's
        {
            ReportScreen report(st_.classKey, QString(), this);
            if (report.activate()) report.BitBtn6Click();
        }
        lower(admin);
    }
    afterScreen();
}

void StationWindow::openRegistrants()
{
    if (waitsForServer() || !deskAllows()) return;
    const bool admin = elevate();
    {
        RegistrantEditor editor(st_.classKey, this);
        if (st_.classChosen) editor.setLessonInHand(st_.VINDEX_IO);
        // A check-in by hand counts among the lesson's check-ins as it is stored.
        connect(&editor, &RegistrantEditor::checkedInByHand, this, &StationWindow::recount);
        editor.activate();
        editor.exec();
    }
    lower(admin);
    link_->journalCopy(); // registrants added and check-ins made by hand are known offline too
    afterScreen();
}

void StationWindow::openAdministration()
{
    if (AskAdminPassword(this)) {
        // The menu's screens (settings, backup, update) with the administrator's connection.
        const bool admin = elevate();
        {
            AdminMenu menu(this);
            menu.exec();
        }
        lower(admin);
        if (st_.classChosen && !st_.classKey.isEmpty())
            applySetting();
        else
            activate();
    }
    afterScreen();
}

bool StationWindow::elevate()
{
    if (!st_.serverMode || link_->lost() || !DataModule::stationLoginOnly()) return false;
    if (databaseAdminPassword_.isEmpty()) databaseAdminPassword_ = AskDatabaseAdminPassword(this);
    if (databaseAdminPassword_.isEmpty()) return false;
    if (const QString error = DataModule::openAsAdministrator(databaseAdminPassword_); !error.isEmpty()) {
        databaseAdminPassword_.clear();
        appState().dialogs->error(
            QStringLiteral("資料庫管理密碼錯誤，畫面以簽到站的權限開啟，無法修改資料\n") + error);
        return false;
    }
    return true;
}

void StationWindow::lower(bool elevated)
{
    if (elevated) DataModule::openAsStation();
}

void StationWindow::guardLockedDesk(QEvent* event)
{
    QString what;
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        what = QStringLiteral("視窗被縮小");
    // The keyboard went to another program's window (one of the station's own boxes is fine).
    else if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !QApplication::activeWindow())
        what = QStringLiteral("鍵盤被其他程式取走");
    if (!what.isEmpty()) QTimer::singleShot(0, this, [this, what] { comeBack(what); });
}

void StationWindow::comeBack(const QString& what)
{
    if (!st_.lockedDesk) return;
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    showFullScreen();
    raise();
    activateWindow();
    focusEntry();
    showNotice(QStringLiteral("簽到專用模式：%1，已回到前景").arg(what));
}

void StationWindow::keepRefusal(const QString& typed, const QString& reason)
{
    if (!hasData_ || (link_->lost() && !link_->offline())) return;
    // Kept for the board; a refusal that cannot be kept changes nothing at the desk.
    KeepRefusal(Con1(), {Now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), st_.stationNo,
                         st_.VINDEX_IO.isEmpty() ? st_.classKey : st_.VINDEX_IO, typed, reason});
}

// "重拍" under the banner: the part takes the photograph again and checks it; the desk shows it.
void StationWindow::retakePhoto()
{
    const FrameGrabber grab = camera_->grabber();
    const QString path = photoCheck_->pathInHand();
    if (!grab || path.isEmpty()) return;
    const QByteArray jpeg = grab(st_.jpegQuality);
    const QImage frame = camera_->takeLastFrame();
    if (const QString error = photoCheck_->retake(jpeg, frame, st_.faceCheck, st_.stationNo);
        !error.isEmpty()) {
        showError(error);
        focusEntry();
        return;
    }
    recent_->showNewestPhoto(path);
    outcome_->holdAgain(); // the banner stays for the new check's seconds
    focusEntry();
}
