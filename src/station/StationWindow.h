#pragma once
#include "CheckIn.h"
#include "StationInput.h"
#include "StationLink.h"
#include "StationPanels.h"
#include "StationState.h"

#include <QDateTime>
#include <QImage>
#include <QMainWindow>
#include <optional>

class BoardPart;
class CameraPart;
class KeypadPart;
class OutcomePart;
class RecentPanel;
class TypePanel;
class PhotoCheckPart;
struct Activation;
class Camera;
class ClockSetter;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class SoundPlayer;
class SwipeFilter;
class TimeServer;

// The hardware and services the station uses; tests give their own.
struct StationServices {
    Camera* camera = nullptr;
    SoundPlayer* sound = nullptr;
    TimeServer* timeServer = nullptr;
    ClockSetter* clockSetter = nullptr;
};

// The check-in station, the program's main window.
class StationWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit StationWindow(StationServices services, QWidget* parent = nullptr);
    ~StationWindow() override;

    // Station activation: settings, camera, working database, version check, today's class,
    // network time check. Returns false when the program must end (no camera).
    bool activate();
    bool hasData() const { return hasData_; }
    const StationState& state() const { return st_; }

    // "講習選定": the class editor as class chooser.
    void chooseClass();
    // "列印作業": the photo sheet of a lesson of the class in hand.
    void printSheet();
    // "學員": the registration data editor of the class in hand.
    void openRegistrants();
    // "系統管理": the administration menu behind its password; the station then takes the settings
    // again.
    void openAdministration();
    // One identity from the entry field ("確認" or Enter) or from the keypad.
    void confirmEntry();
    // A card reader's swipe caught wherever the focus was: recorded as if typed into the entry
    // field, whatever box or screen is open.
    void takeSwipe(const QString& typed);
    void keypadKey(const QString& key);
    void record(const QString& identity, const QString& ioWay);
    // The clock timer's tick.
    void tick();
    // Right click on row i (0 = newest) of the recent panel: the question in the window.
    void deleteRecentRow(int i);
    void answerDelete(bool yes);
    void selectLesson(const QString& text);
    // A type chosen: by the clerk (a click or a function key; a refusal then says why), or by the
    // program.
    void chooseType(const QString& ioType, bool byClerk = false);
    void toggleAutomatic();
    void openKeypad();
    void closeKeypad();
    // A network time check is under way (its answer has not come yet).
    bool timeCheckPending() const { return timeCheckPending_; }
    // Server mode: the server went away and the station is trying to reach it again.
    bool serverLost() const { return link_->lost(); }
    bool offline() const { return link_->offline(); }
    // The banner back to "請刷卡" once an outcome has shown its seconds (the clock's tick).
    void resetStaleResult();
    // "結束": behind the password on a locked desk.
    void endStation();
    // "重拍": the photograph of the record in the banner taken again, and checked again.
    void retakePhoto();
    // Face checks started and not yet done.
    int faceChecksRunning() const;

signals:
    // A photograph's face check is done and kept with its record ("1" one whole face).
    void photoCheckDone(int rid, const QString& code);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The locked desk stays in front: minimised, hidden or left without the keyboard by another
    // program, it comes back at once and says what happened.
    void guardLockedDesk(QEvent* event);
    void comeBack(const QString& what);
    void buildTop();
    void buildTypePanel(QWidget* c);
    void buildTopButtons(QWidget* c);
    void buildDatePanel(QWidget* c);
    void buildInput();
    void buildNoticePanels(QWidget* c);
    void buildDesk();
    void buildQuestionPanel(QWidget* c);
    void buildShortcuts();
    void layoutScreen();
    void refreshTypes();
    void refreshCaptions();
    void applySetting();
    void takeOver(const QString& classKey, bool activation);
    void clearClass();
    void render(const CheckInOutcome& out, const QString& ioWay);
    void submitEntry(const QString& typed, bool fromField);
    void findByName(const QString& name);
    // The type counters from the stored records of the lesson in hand (the journal's offline).
    void recount();
    // A locked desk ("簽到專用模式") opens a screen only behind the administration password.
    bool deskAllows();
    // After a screen opened over the station closed: the entry field focused (its writes reach the
    // counts through the change hub).
    void afterScreen();
    // On a desk whose login may only check in (a server with its roles), a screen opened from the
    // station works as the administrator: the password is asked once in a run and kept in memory
    // only. Without it the screen opens on the station's login, which refuses every change with a
    // message. True when the connection was changed; lower() changes it back.
    bool elevate();
    void lower(bool elevated);
    void followChanges();
    bool activateCamera(const Activation& a);
    void openData();
    void activateWithData();
    // A swipe the desk refused, kept with the reason it was told.
    void keepRefusal(const QString& typed, const QString& reason);
    void runTimeCheck(const QString& seType);
    void applyTimeCheck(const QString& seType, const QDateTime& askedAt,
                        const std::optional<QDateTime>& serverTime);
    // Messages raised while people check in are shown in the window itself, so the entry field
    // keeps the keyboard and no swipe goes into a box.
    void showNotice(const QString& text);
    void showReminder();
    void placeNotices();
    void fitErrorLabel();
    void showError(const QString& text);
    void showDataState();
    // The screens over the station and the delete wait while the server is away: said, and the
    // entry field keeps the keyboard.
    bool waitsForServer();
    // The link's next try to reach the server, and what the desk does when it answers.
    void tryReconnect();
    void reloadLessons();
    void focusEntry();
    void allowInputMethod(bool on);

    StationServices services_;
    StationState st_;
    bool hasData_ = false;
    bool dataFailed_ = false; // the working database could not be opened; told once
    bool started_ = false;    // the first activation is done: the program no longer ends for a camera
    bool argumentsShown_ = false;
    bool firstTick_ = false;
    bool timeCheckPending_ = false;
    std::optional<RecentRow> pendingDelete_;
    QString databaseAdminPassword_; // this run's, never stored

    KeypadPart* keypad_ = nullptr;         // the on-screen keys
    CameraPart* camera_ = nullptr;         // the live picture and the frames photographed
    PhotoCheckPart* photoCheck_ = nullptr; // the face check of the photographs
    BoardPart* board_ = nullptr;           // the attendance board over the earlier rows
    QLabel* company_;
    QLabel* classCaption_;
    TypePanel* typePanel_; // the type buttons and their counts
    QLabel* header_;
    RecentPanel* recent_; // the newest outcomes
    QPushButton* chooseButton_;
    QPushButton* printButton_;
    QPushButton* registrantsButton_;
    QPushButton* adminButton_;
    QPushButton* helpButton_;
    QPushButton* closeButton_;
    QFrame* datePanel_;
    QLabel* dateCaption_;
    QLabel* dateLabel_;
    QLabel* timeCaption_;
    QLabel* timeLabel_;
    QLabel* lessonCaption_;
    QComboBox* lessonCombo_;
    QLabel* prompt_;
    QLabel* strips_[7];
    QLabel* errorLabel_;
    QFrame* noticePanel_;
    QLabel* noticeText_;
    QFrame* reminderPanel_;
    QFrame* questionPanel_;
    QLabel* questionText_;
    SwipeFilter* swipes_;
    OutcomePart* outcome_; // the banner, the notice over a covering screen, the sound
    PickPanel* pickPanel_;
    QLineEdit* entry_;
    QPushButton* confirm_;
    QPushButton* keypadButton_;
    QTimer* clock_;
    ServerLink* link_ = nullptr; // the server, its loss and the journal
};
