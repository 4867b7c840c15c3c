#include "StationWindow.h"
#include "StationCamera.h"
#include "StationDevices.h"
#include "StationKeypad.h"
#include "StationOutcome.h"
#include "StationPanels.h"
#include "StationPhotoCheck.h"
#include "StationRecent.h"
#include "StationRules.h"
#include "StationTypes.h"
#include "SwipeFilter.h"
#include "TimeCheck.h"
#include "admin/AdminMenu.h"
#include "admin/BackupScreen.h"
#include "classes/ClassEditor.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Confirm.h"
#include "common/DateText.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/IniFile.h"
#include "common/PhotoImage.h"
#include "common/ScreenHelpers.h"
#include "common/Sql.h"
#include "data/ChangeNotifier.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "help/HelpScreen.h"
#include "records/RecordKinds.h"
#include "station/Journal.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "StationLook.h"

using namespace station_look;

namespace
{
// Dereferences the shared pointer on each call, so appState().dialogs must be set before the
// window shows its first message.
Dialogs& dialogs()
{
    return *appState().dialogs;
}
} // namespace

bool StationWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Digits and letters a person types on another station control go to the entry field (an open
    // drop-down list has the keyboard to itself); a card reader's swipe is taken before, anywhere.
    if (event->type() == QEvent::KeyPress && st_.keyboardFocus && entry_->isEnabled() &&
        (watched == lessonCombo_ || watched == pickPanel_->list())) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() == 1 && typed[0].isLetterOrNumber() && typed[0].unicode() < 128) {
            entry_->setFocus();
            QCoreApplication::sendEvent(entry_, event);
            return true;
        }
    }
    // Typed into the entry field itself: the reader's prefix at its start is no part of an
    // identity, and a reader that ends with Tab ends it as Enter does.
    if (event->type() == QEvent::KeyPress && watched == entry_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && st_.readerTabEnds && !entry_->text().isEmpty()) {
            confirmEntry();
            entry_->clear();
            return true;
        }
        if (entry_->text().isEmpty() && key->text().size() == 1 && !st_.readerPrefix.isEmpty() &&
            st_.readerPrefix.contains(key->text().at(0)))
            return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == entry_) allowInputMethod(true);
        if (watched == lessonCombo_) reloadLessons(); // opening the selector reads today's lessons again
    }
    return QMainWindow::eventFilter(watched, event);
}

void StationWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) focusEntry();
    if (st_.lockedDesk) guardLockedDesk(event);
}

void StationWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // Hidden by the window manager (a workspace switch, "show desktop"), not closed by the program.
    if (st_.lockedDesk && event->spontaneous())
        QTimer::singleShot(0, this, [this] { comeBack(QStringLiteral("視窗被隱藏")); });
}

bool StationWindow::activate()
{
    AppState& app = appState();
    st_.ntpFlag = QStringLiteral("N");
    st_.ntpReminder = true;
    app.ImeName = ReadIni(QStringLiteral("BASE"), QStringLiteral("imeName"), QString(),
                          QStringLiteral("中文 (繁體) - 注音"));
    Camera* camera = services_.camera;
    const Activation a =
        PlanActivation(st_, camera_->activated(), argumentsShown_, QCoreApplication::arguments(),
                       [camera] { return camera ? camera->devices() : QStringList(); });
    argumentsShown_ = true; // shown once, so the messages never bring themselves back
    for (const QString& m : a.argumentMessages)
        dialogs().message(m);
    app.SystemManagerMode = a.systemManagerMode;
    company_->setText(a.companyName);
    setWindowTitle(a.windowTitle);
    if (a.clearTypes) st_.chosenIoType.clear();
    st_.photoSwitch = a.photoSwitch;
    if (!activateCamera(a)) return false;
    camera_->setVisible(st_.photoSwitch);
    recent_->showPhotos(st_.photoSwitch);
    openData();
    hasData_ = Con1().isOpen();
    if (hasData_) database::FollowOtherDesks();
    showDataState();
    if (hasData_ && !outcome_->showing()) outcome_->ready();
    if (!hasData_) {
        layoutScreen();
        started_ = true;
        return true; // the station stays on screen, visibly unable to record
    }
    activateWithData();
    swipes_->setGapLimit(st_.swipeGapMs);
    swipes_->setReader(st_.readerPrefix, st_.readerTabEnds);
    if (st_.lockedDesk && !isFullScreen()) showFullScreen();
    layoutScreen();
    refreshTypes();
    focusEntry();
    runTimeCheck(QStringLiteral("ST"));
    started_ = true;
    return true;
}

// The camera as the activation planned it; false when the program must end (no camera at the
// first start of a station that photographs).
bool StationWindow::activateCamera(const Activation& a)
{
    switch (a.camera) {
    case Activation::Camera::EndProgram:
        if (!started_) {
            AskWithButtons(QStringLiteral("未連接攝影機.\n程式即將結束."), Dialogs::Kind::Error,
                           {{Dialogs::Ok, QStringLiteral("確定")}}, Dialogs::Ok);
            return false;
        }
        // Photographs switched on in the running session: the desk goes on and says it takes none.
        camera_->markMissing();
        showNotice(QStringLiteral("未連接攝影機，本次執行不拍照；接上攝影機後請重新啟動程式"));
        break;
    case Activation::Camera::Start:
        camera_->start(a.cameraDevice);
        break;
    case Activation::Camera::RunWithout:
        camera_->runWithout();
        break;
    case Activation::Camera::Unchanged:
        break;
    }
    return true;
}

// The activation's steps on the open database: its messages, a conversion when the layout is an
// earlier one, and today's class taken over.
void StationWindow::activateWithData()
{
    try {
        const DataActivation d = ActivateWithData(st_, Now(), QCoreApplication::applicationFilePath());
        for (const QString& m : d.messages)
            dialogs().message(m);
        QString todays = d.automaticClassKey;
        if (d.versionMismatch) {
            BackupScreen conversion(this);
            conversion.activate();
            conversion.exec();
            // Today's class is chosen on the converted file, not on the one before.
            if (Con1().isOpen()) todays = ChooseTodaysClass(st_, Now());
        }
        if (!todays.isEmpty()) takeOver(todays, true);
    } catch (const DbError& e) {
        dialogs().failure(e);
    }
}

void StationWindow::showDataState()
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{entry_, confirm_, keypadButton_, chooseButton_, lessonCombo_})
        w->setEnabled(hasData_);
    if (!hasData_) {
        keypad_->close();
        classCaption_->setText(QStringLiteral("資料庫無法使用，本站無法簽到退"));
        paint(classCaption_, QColor(0xFF, 0xD0, 0xD0), Qt::red);
    } else if (dataFailed_) {
        dataFailed_ = false;
        paint(classCaption_, QColor(0xE6, 0xEA, 0xD4));
    }
}

// Rebuilds the selector from today's rows and keeps the choice by its text, since positions can
// shift when lessons are added. If the text is gone, findText gives -1 and nothing is selected.
// Without a class key the list stays as it is.
void StationWindow::reloadLessons()
{
    if (st_.classKey.isEmpty()) return;
    const QString current = lessonCombo_->currentText();
    lessonCombo_->clear();
    for (const TodayLesson& l : TodayLessons(st_.classKey, Now().date()))
        lessonCombo_->addItem(l.text);
    lessonCombo_->setCurrentIndex(lessonCombo_->findText(current));
}

void StationWindow::takeOver(const QString& classKey, bool activation)
{
    if (!TakeOverClass(st_, classKey, Now(), activation)) return;
    reloadLessons();
    lessonCombo_->setCurrentIndex(lessonCombo_->findText(st_.lessonText));
    classCaption_->setText(QStringLiteral("講習：") + st_.className);
    applySetting();
    link_->journalCopy();
}

void StationWindow::applySetting()
{
    const QString defaultType = GetSetting(st_, Now());
    dateLabel_->setText(FormatDateText(QString(), Now().date()));
    header_->setText(HeaderText(st_.displayKind));
    ChooseDefaultIoType(st_, defaultType, TimeToHHMM(Now())); // shown by refreshTypes below
    if (!clock_->isActive()) {
        firstTick_ = true;
        clock_->start();
    }
    refreshCaptions();
    refreshTypes();
}

void StationWindow::refreshCaptions()
{
    typePanel_->setCounts(st_.counters);
}

void StationWindow::refreshTypes()
{
    // FormRefresh: which type buttons are offered, and where.
    typePanel_->showTypes({st_.typeMask, st_.rollCallVisible, hasData_, st_.chosenIoType, st_.autoMode});
}

void StationWindow::chooseType(const QString& ioType, bool byClerk)
{
    const TypeChoice choice = ChooseIoType(st_, ioType, TimeToHHMM(Now()), byClerk);
    if (choice.accepted && ioType == QLatin1String("0")) recount();
    refreshTypes();
    // In the window, not in a box: a box would take the next swipe with its Enter.
    if (!choice.message.isEmpty()) showNotice(choice.message);
    focusEntry();
}

void StationWindow::toggleAutomatic()
{
    const AutoChoice a = TryAutomaticMode(st_, Now().date(), FormatDateText(QStringLiteral("HH:MM"), Now()));
    // The click has already changed the box on screen; this sets it back to st_.autoMode, so a
    // refused request does not leave it ticked.
    refreshTypes();
    if (!a.message.isEmpty()) showNotice(a.message);
}

void StationWindow::selectLesson(const QString& text)
{
    // The state takes the lesson first because applySetting counts and builds its windows for the
    // lesson key held there.
    SelectLesson(st_, text);
    lessonCombo_->setCurrentIndex(lessonCombo_->findText(text));
    applySetting();
    focusEntry();
}

// The type buttons are not redrawn here, so the caller runs refreshTypes. The clock stays stopped
// until applySetting starts it again.
void StationWindow::clearClass()
{
    ClearClass(st_);
    classCaption_->setText(QStringLiteral("講習：進入講習選定點選講習"));
    lessonCombo_->clear();
    clock_->stop();
}

void StationWindow::chooseClass()
{
    if (waitsForServer() || !deskAllows()) return;
    QString started; // the key of the class whose check-in was started
    {
        const bool admin = elevate();
        {
            ClassEditor editor(this);
            connect(&editor, &ClassEditor::classStarted, this,
                    [&started](const QString& key) { started = key; });
            if (editor.activate()) editor.exec();
        }
        lower(admin);
    }
    try {
        if (!started.isEmpty()) {
            takeOver(started, false);
        } else {
            clearClass(); // activation below runs the automatic class choice again
            refreshTypes();
        }
    } catch (const DbError& e) {
        dialogs().failure(e);
    }
    activate();
    afterScreen();
}

void StationWindow::confirmEntry()
{
    submitEntry(entry_->text(), true);
}

void StationWindow::submitEntry(const QString& typed, bool fromField)
{
    const EntryCheck c = CheckEntry(typed);
    if (c.ignored) {
        focusEntry(); // "確認" on an empty field (after the keypad sent, say) answers nothing
        return;
    }
    if (!c.accepted) {
        showNotice(c.message);
        outcome_->show(ResultBanner::Kind::Refused, c.message);
        keepRefusal(typed.trimmed(), c.message);
        focusEntry();
        return;
    }
    if (fromField) entry_->setText(c.shown);
    if (c.name)
        findByName(c.identity);
    else
        record(c.identity, QStringLiteral("KB"));
    focusEntry();
}

void StationWindow::keypadKey(const QString& key)
{
    keypad_->press(key);
}

void StationWindow::record(const QString& identity, const QString& ioWay)
{
    noticePanel_->hide(); // each swipe has its own result: an earlier notice goes
    try {
        CheckInOutcome out;
        try {
            out = PresvoOK(st_, identity, ioWay, camera_->grabber());
            render(out, ioWay);
            if (out.kind == CheckInOutcome::Kind::Recorded && !link_->offline() && st_.serverMode)
                journal::keep(st_, out);
        } catch (const DbError& e) {
            // The swipe that finds the server gone goes into the journal, when there is one; so
            // does the swipe that finds a pooler in transaction mode, which no retry mends.
            const bool wasOffline = link_->offline();
            const bool away =
                database::TransactionPoolerError(e.text()) ? link_->poolerTrouble() : link_->trouble();
            if (!away || !link_->offline() || wasOffline) throw;
            out = PresvoOK(st_, identity, ioWay, camera_->grabber());
            render(out, ioWay);
        }
        if (out.kind == CheckInOutcome::Kind::Refused || out.kind == CheckInOutcome::Kind::Message)
            keepRefusal(identity, out.message);
        if (link_->offline()) link_->showState(); // the count of records waiting
        recount();
    } catch (const DbError& e) {
        // Told at the desk, not in a box that would take the next swipe.
        showError(QStringLiteral("資料庫錯誤，此筆未記錄：") + e.text());
        outcome_->show(ResultBanner::Kind::Refused, QStringLiteral("資料庫錯誤，此筆未記錄"));
        outcome_->play(QStringLiteral("PresvoError.wav"));
        link_->trouble();
        focusEntry();
    }
}

void StationWindow::render(const CheckInOutcome& out, const QString& ioWay)
{
    using Kind = CheckInOutcome::Kind;
    switch (out.kind) {
    case Kind::Message:
        showNotice(out.message);
        outcome_->show(ResultBanner::Kind::Refused, out.message.trimmed());
        focusEntry();
        return;
    case Kind::PickList:
        // In the window, so the next swipe still goes to the entry field and never chooses.
        pickPanel_->offer(out.pickList, ioWay);
        outcome_->show(ResultBanner::Kind::Duplicate, QStringLiteral("請選擇學員"));
        placeNotices();
        focusEntry();
        return;
    case Kind::Refused:
        showError(out.message);
        outcome_->show(ResultBanner::Kind::Refused, out.message);
        outcome_->play(out.sound);
        focusEntry();
        return;
    case Kind::Recorded:
    case Kind::Duplicate:
        break;
    }
    errorLabel_->hide();
    noticePanel_->hide();
    const bool duplicate = out.kind == Kind::Duplicate;
    outcome_->show(duplicate ? ResultBanner::Kind::Duplicate : ResultBanner::Kind::Recorded,
                   out.name + QLatin1Char('\n') + (duplicate ? QStringLiteral("已") : QString()) +
                       VioTypec(out.ioType) + QLatin1Char(' ') + out.time);
    // A duplicate's row stands for no record of its own: it carries none to delete. Without a
    // photograph the placeholder stands in: an empty picture is no evidence.
    const QString photo = !st_.photoSwitch          ? QString()
                          : out.photoPath.isEmpty() ? appState().ProgramFolder + QStringLiteral("NoPhoto.png")
                                                    : out.photoPath;
    recent_->push({out.rowText, out.savedId, duplicate ? 0 : out.recordRid, out.photoPath, duplicate}, photo);
    if (out.playSound) outcome_->play(out.sound);
    if (!out.photoError.isEmpty()) {
        // The record stands, but the desk must know its photograph is missing, every time.
        showError(out.photoError);
        outcome_->play(QStringLiteral("PresvoError.wav"));
    }
    const QImage frame = camera_->takeLastFrame();
    if (!duplicate)
        photoCheck_->check(out.recordRid, out.photoPath, out.photoPath.isEmpty() ? QImage() : frame,
                           st_.faceCheck, st_.stationNo);
    focusEntry();
}

void StationWindow::showError(const QString& text)
{
    errorLabel_->setText(text);
    // The label covers the prompt exactly, so it takes the prompt's present geometry on every call
    // and is raised above it.
    errorLabel_->setGeometry(prompt_->x(), prompt_->y(), prompt_->width(), prompt_->height());
    fitErrorLabel();
    errorLabel_->show();
    errorLabel_->raise();
}

void StationWindow::tick()
{
    const QDateTime t = Now();
    resetStaleResult();
    dateLabel_->setText(FormatDateText(QString(), t.date()));
    timeLabel_->setText(FormatDateText(QStringLiteral("HH:MM:SS"), t));
    if (link_->lost()) return; // the periodic reads wait for the connection, silently
    try {
        const Tick tick = ClockTick(st_, t, firstTick_);
        if (tick.autoEnded) {
            reloadLessons();
            lessonCombo_->setCurrentIndex(lessonCombo_->findText(st_.lessonText));
            recount();
            refreshTypes();
        }
        if (tick.checkTime) runTimeCheck(QStringLiteral("IO"));
    } catch (const DbError& e) {
        if (!link_->trouble()) dialogs().failure(e);
    }
}

void StationWindow::runTimeCheck(const QString& seType)
{
    // One check at a time; the desk goes on while it waits and the outcome is applied on arrival.
    if (!services_.timeServer || !services_.clockSetter || !hasData_ || timeCheckPending_) return;
    timeCheckPending_ = true;
    const QDateTime askedAt = Now();
    services_.timeServer->requestTime(this,
                                      [this, seType, askedAt](const std::optional<QDateTime>& serverTime) {
                                          timeCheckPending_ = false;
                                          try {
                                              applyTimeCheck(seType, askedAt, serverTime);
                                          } catch (const DbError& e) {
                                              if (!link_->trouble()) dialogs().failure(e);
                                          }
                                      });
}

void StationWindow::applyTimeCheck(const QString& seType, const QDateTime& askedAt,
                                   const std::optional<QDateTime>& serverTime)
{
    // The database may have been lost between request and answer, so hasData_ is tested again. The
    // clock setter is dereferenced below and relies on the test in runTimeCheck.
    if (!hasData_) return;
    const TimeCheckOutcome out = set_SNTP(st_, seType, askedAt, serverTime, *services_.clockSetter);
    if (out.clockBackWarning) showNotice(QStringLiteral("請勿任意調整電腦時間"));
    // When the check neither succeeded nor asks for a reminder, the panel stays as it was, so an
    // earlier reminder is not hidden by an undecided result.
    if (out.askReminder)
        showReminder();
    else if (out.succeeded)
        reminderPanel_->hide();
}

void StationWindow::closeEvent(QCloseEvent* event)
{
    // The window's own close on a locked desk asks the password; the updater's close and the end
    // of an update (closed by the program) do not.
    if (event->spontaneous() && st_.lockedDesk && !deskAllows()) {
        event->ignore();
        return;
    }
    SaveWindowGeometry(this);
    camera_->stop();
    clock_->stop();
    event->accept();
}
