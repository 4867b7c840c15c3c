// The station window built and laid out: its panels, their places at every size, the notices.
#include "StationBoard.h"
#include "StationCamera.h"
#include "StationDevices.h"
#include "StationKeypad.h"
#include "StationLook.h"
#include "StationOutcome.h"
#include "StationPanels.h"
#include "StationPhotoCheck.h"
#include "StationRecent.h"
#include "StationRules.h"
#include "StationTypes.h"
#include "StationWindow.h"
#include "TimeCheck.h"
#include "admin/AdminMenu.h"
#include "admin/BackupScreen.h"
#include "classes/ClassEditor.h"
#include "classes/RegistrantEditor.h"
#include "common/AppState.h"
#include "common/Changes.h"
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
#include "reports/ReportScreen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace station_look;

StationWindow::~StationWindow()
{
    database::StopFollowingOtherDesks();
}

int StationWindow::faceChecksRunning() const
{
    return photoCheck_->running();
}

// Panels are built before whatever reads them: outcome_ comes from buildInput() and lends its
// banner to photoCheck_, and buildDesk() sets up swipe hooks that ask entry_. Sizes are set only
// after that, because a resize runs layoutScreen(), which touches nearly every panel.
StationWindow::StationWindow(StationServices services, QWidget* parent)
    : QMainWindow(parent), services_(services)
{
    setObjectName(QStringLiteral("FmPresvo"));
    setWindowTitle(QStringLiteral("澄川局  教育訓練"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("stationCentral"));
    paint(central, QColor(0x3E, 0x3A, 0x39), Qt::white);
    setCentralWidget(central);
    buildTop();
    recent_ = new RecentPanel(central);
    connect(recent_, &RecentPanel::deleteAsked, this, &StationWindow::deleteRecentRow);
    buildInput();
    keypad_ = new KeypadPart(central);
    connect(keypad_, &KeypadPart::sent, this,
            [this](const QString& id) { record(id, QStringLiteral("SC")); });
    connect(keypad_, &KeypadPart::used, this, &StationWindow::focusEntry);
    connect(keypad_, &KeypadPart::closeAsked, this, &StationWindow::closeKeypad);
    link_ = new ServerLink(central, st_);
    // Both functions read the state of the moment they are called. BoardFollow is filled by
    // position: its members must keep this order, since a swap among the two flags or the three
    // strings would still compile. With the server lost, the records count as readable only while
    // the offline journal stands in.
    board_ = new BoardPart(
        central,
        [this] {
            return BoardFollow{hasData_ && (!link_->lost() || link_->offline()), st_.classChosen,
                               st_.classKey, st_.VINDEX_IO, st_.saveColumn};
        },
        [this] { focusEntry(); });
    // An empty grabber converts to false, so each call tells whether a photograph can be taken at
    // that moment, also after the camera is started or marked missing later on.
    photoCheck_ = new PhotoCheckPart(
        outcome_->banner(), [this] { return static_cast<bool>(camera_->grabber()); }, this);
    connect(outcome_, &OutcomePart::replacing, photoCheck_,
            &PhotoCheckPart::hideNote); // a note is its record's
    connect(photoCheck_, &PhotoCheckPart::done, this, &StationWindow::photoCheckDone);
    connect(photoCheck_, &PhotoCheckPart::retakeAsked, this, &StationWindow::retakePhoto);
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &StationWindow::tick);
    connect(link_, &ServerLink::told, this, &StationWindow::showError);
    connect(link_, &ServerLink::connectionChanged, board_, &BoardPart::followConnection);
    connect(link_, &ServerLink::due, this, &StationWindow::tryReconnect);
    buildDesk();
    // The smallest window keeps the entry block clear of the lesson selector and leaves room for
    // the result banner.
    setMinimumSize(618, 650);
    RestoreWindowGeometry(this, 0, 0, 980, 710);
    dateLabel_->setText(FormatDateText(QString(), Now().date()));
    timeLabel_->setText(FormatDateText(QStringLiteral("HH:MM:SS"), Now()));
    st_.chosenIoType = QStringLiteral("0");
    // recount() needs link_ and board_, both made by now, and returns at once while no class is
    // chosen.
    followChanges();
}

// Records written elsewhere (another desk, another screen of this one) reach the type buttons'
// counts without a screen closing: a change of the records, or one that names no table, counts
// them again shortly after (changes close together are counted once).
void StationWindow::followChanges()
{
    FollowChanges(this, QStringLiteral("PSIO"), 200, [this] { recount(); });
}

void StationWindow::buildTop()
{
    QWidget* c = centralWidget();
    company_ = label(QString(), "companyPanel", c);
    company_->setAlignment(Qt::AlignCenter);
    company_->setFont(face(24));
    paint(company_, QColor(0x3E, 0x3A, 0x39), Qt::white);
    classCaption_ = label(QStringLiteral("講習：進入講習選定點選講習"), "classCaption", c);
    classCaption_->setFont(face(20));
    paint(classCaption_, QColor(0xE6, 0xEA, 0xD4));
    buildTypePanel(c);
    header_ = label(QString(), "headerLabel", c);
    header_->setFont(face(15));
    paint(header_, Qt::black, Qt::white);
    // The camera may be null here; the part then keeps a black panel and gives no grabber.
    camera_ = new CameraPart(c, services_.camera);
    connect(camera_, &CameraPart::focusBack, this, &StationWindow::focusEntry);
    buildTopButtons(c);
    buildDatePanel(c);
}

// The IO type buttons and "自動".
void StationWindow::buildTypePanel(QWidget* c)
{
    typePanel_ = new TypePanel(c);
    connect(typePanel_, &TypePanel::chosen, this,
            [this](const QString& code, bool byClerk) { chooseType(code, byClerk); });
    connect(typePanel_, &TypePanel::automaticClicked, this, [this] {
        toggleAutomatic();
        focusEntry();
    });
}

// The buttons beside the camera picture.
void StationWindow::buildTopButtons(QWidget* c)
{
    chooseButton_ = button(QStringLiteral("講習選定"), "chooseClassButton", c);
    connect(chooseButton_, &QPushButton::clicked, this, &StationWindow::chooseClass);
    registrantsButton_ = button(QStringLiteral("學員"), "registrantsButton", c);
    connect(registrantsButton_, &QPushButton::clicked, this, &StationWindow::openRegistrants);
    helpButton_ = button(QStringLiteral("簽到說明"), "helpButton", c);
    helpButton_->setToolTip(QStringLiteral("簽到說明"));
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        ShowHelp(QStringLiteral("簽到首頁"), QStringLiteral("簽到首頁"), this);
        focusEntry();
    });
    adminButton_ = button(QStringLiteral("系統管理"), "adminButton", c);
    adminButton_->setToolTip(QStringLiteral("系統管理"));
    connect(adminButton_, &QPushButton::clicked, this, &StationWindow::openAdministration);
    printButton_ = button(QStringLiteral("列印作業"), "printButton", c);
    connect(printButton_, &QPushButton::clicked, this, &StationWindow::printSheet);
    closeButton_ = button(QStringLiteral("結束"), "closeButton", c);
    connect(closeButton_, &QPushButton::clicked, this, &StationWindow::endStation);
    for (QPushButton* b : {chooseButton_, closeButton_})
        b->setFont(face(20));
    for (QPushButton* b : {registrantsButton_, printButton_, helpButton_, adminButton_})
        b->setFont(face(14)); // half a button wide beside the camera picture
}

// The date, the time and the lesson list.
void StationWindow::buildDatePanel(QWidget* c)
{
    datePanel_ = new QFrame(c);
    datePanel_->setObjectName(QStringLiteral("datePanel"));
    paint(datePanel_, QColor(0xE6, 0xEA, 0xD4));
    dateCaption_ = label(QStringLiteral("日期"), "dateCaption", datePanel_);
    dateLabel_ = label(QString(), "dateLabel", datePanel_);
    timeCaption_ = label(QStringLiteral("時刻"), "timeCaption", datePanel_);
    timeLabel_ = label(QString(), "timeLabel", datePanel_);
    for (QLabel* l : {dateCaption_, dateLabel_, timeCaption_, timeLabel_})
        l->setFont(face(18));
    lessonCaption_ = label(QStringLiteral("課程"), "lessonCaption", datePanel_);
    lessonCaption_->setFont(face(18));
    lessonCombo_ = new QComboBox(datePanel_);
    lessonCombo_->setObjectName(QStringLiteral("lessonCombo"));
    lessonCombo_->setFont(face(16));
    lessonCombo_->installEventFilter(this);
    // A click opens the list without taking the keyboard from the entry field; Tab still reaches it.
    lessonCombo_->setFocusPolicy(Qt::TabFocus);
    lessonCombo_->setAccessibleName(lessonCaption_->text());
    // activated comes only from the user's choice, so filling the list or setting its index in
    // code selects no lesson.
    connect(lessonCombo_, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { selectLesson(lessonCombo_->itemText(i)); });
}

void StationWindow::buildInput()
{
    QWidget* c = centralWidget();
    prompt_ = label(QStringLiteral("鍵盤或螢幕輸入身分證末5碼"), "inputPrompt", c);
    prompt_->setFont(face(20));
    prompt_->setAlignment(Qt::AlignCenter);
    paint(prompt_, QColor(0xE6, 0xEA, 0xD4));
    for (int i = 0; i < 7; ++i) {
        strips_[i] = label(QString(), QStringLiteral("strip%1").arg(i + 1).toLatin1().constData(), c);
        paint(strips_[i], QColor(0xE6, 0xEA, 0xD4));
    }
    // Made after the prompt and the strips, so it is stacked above them: it takes the prompt's
    // place and may grow down over the strips when its text wraps.
    errorLabel_ = label(QString(), "errorLabel", c);
    errorLabel_->setFont(face(22));
    errorLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    paint(errorLabel_, QColor(0xE6, 0xEA, 0xD4), Qt::red);
    errorLabel_->setWordWrap(true);
    errorLabel_->setContentsMargins(6, 0, 6, 0);
    errorLabel_->hide();
    buildNoticePanels(c);

    // The seconds are read from st_ at each call of the function, so a changed setting counts
    // without building the part again.
    outcome_ = new OutcomePart(c, this, services_.sound, [this] { return st_.resultSeconds; });
    pickPanel_ = new PickPanel(c);
    pickPanel_->list()->installEventFilter(this);
    connect(pickPanel_, &PickPanel::chosen, this, [this](const QString& id, const QString& ioWay) {
        record(id, ioWay);
        focusEntry();
    });
    connect(pickPanel_, &PickPanel::closed, this, &StationWindow::focusEntry);

    entry_ = new QLineEdit(c);
    entry_->setObjectName(QStringLiteral("entryField"));
    entry_->setFont(face(20));
    // Ten is the longest identity CheckEntry() accepts; takeSwipe() cuts a swipe to this same
    // length.
    entry_->setMaxLength(10);
    // Half-width letters and digits for identities; a clerk's click into the field lets the input
    // method in for a name (the pick list of the class's registrants whose names hold it).
    entry_->setAttribute(Qt::WA_InputMethodEnabled, false);
    entry_->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    entry_->installEventFilter(this);
    // Emptied after each Enter: text left in the field would run together with the next swipe and,
    // at ten characters, cut it off.
    connect(entry_, &QLineEdit::returnPressed, this, [this] {
        confirmEntry();
        entry_->clear();
    });
    confirm_ = button(QStringLiteral("確認"), "confirmButton", c);
    connect(confirm_, &QPushButton::clicked, this, &StationWindow::confirmEntry);
    keypadButton_ = button(QStringLiteral("螢幕輸入"), "keypadButton", c);
    connect(keypadButton_, &QPushButton::clicked, this, &StationWindow::openKeypad);
    entry_->setAccessibleName(prompt_->text());
}

// The notice panel and the network time reminder: in the window, never a box.
void StationWindow::buildNoticePanels(QWidget* c)
{
    noticePanel_ = new QFrame(c);
    noticePanel_->setObjectName(QStringLiteral("noticePanel"));
    noticePanel_->setFrameShape(QFrame::Box);
    paint(noticePanel_, QColor(0xFF, 0xF4, 0xC8), Qt::black);
    noticeText_ = label(QString(), "noticeText", noticePanel_);
    noticeText_->setFont(face(20));
    noticeText_->setWordWrap(true);
    noticeText_->setAlignment(Qt::AlignCenter);
    auto* noticeOk = button(QStringLiteral("確定"), "noticeOk", noticePanel_);
    connect(noticeOk, &QPushButton::clicked, this, [this] {
        // Hidden first, because placeNotices() stacks by what is visible; the delete question then
        // moves down into the freed space.
        noticePanel_->hide();
        placeNotices();
        focusEntry();
    });
    auto* noticeLayout = new QHBoxLayout(noticePanel_);
    noticeLayout->setContentsMargins(6, 2, 6, 2);
    noticeLayout->addWidget(noticeText_, 1);
    noticeLayout->addWidget(noticeOk);
    noticePanel_->hide();

    reminderPanel_ = new QFrame(c);
    reminderPanel_->setObjectName(QStringLiteral("reminderPanel"));
    reminderPanel_->setFrameShape(QFrame::Box);
    paint(reminderPanel_, QColor(0xFF, 0xF4, 0xC8), Qt::black);
    auto* reminderText =
        label(QStringLiteral("提醒你! 刷卡紀錄會註記 尚未網路校時喔! "), "reminderText", reminderPanel_);
    reminderText->setFont(face(18));
    reminderText->setWordWrap(true);
    auto* keep = button(QStringLiteral("知道了!"), "reminderKeep", reminderPanel_);
    auto* stop = button(QStringLiteral("別再提了"), "reminderStop", reminderPanel_);
    connect(keep, &QPushButton::clicked, this, [this] {
        st_.ntpReminder = true;
        reminderPanel_->hide();
        placeNotices();
        focusEntry();
    });
    connect(stop, &QPushButton::clicked, this, [this] {
        st_.ntpReminder = false;
        reminderPanel_->hide();
        placeNotices();
        focusEntry();
    });
    auto* reminderLayout = new QGridLayout(reminderPanel_);
    reminderLayout->addWidget(reminderText, 0, 0, 1, 2);
    reminderLayout->addWidget(keep, 1, 0);
    reminderLayout->addWidget(stop, 1, 1);
    reminderPanel_->hide();
}

// There is one notice panel and no queue, so a new text replaces the one showing. The panel is
// shown before placeNotices(), which lifts the delete question and the pick list above a visible
// notice.
void StationWindow::showNotice(const QString& text)
{
    noticeText_->setText(text);
    noticePanel_->show();
    placeNotices();
    noticePanel_->raise();
}

void StationWindow::showReminder()
{
    // One reminder at a time: a reminder already showing stays as it is.
    reminderPanel_->show();
    reminderPanel_->raise();
    // After show(), so that a notice already open moves up above the reminder.
    placeNotices();
}

// Uses the present geometry of the keypad, the prompt, the entry field and the recent panel, so
// layoutScreen() calls it after placing them. It must also run again whenever one of the stacked
// panels is shown or hidden, since visibility decides the places above it.
void StationWindow::placeNotices()
{
    // The result banner fills the right column between the input prompt and the entry block (left
    // of the keypad when it is open). Messages and the time reminder sit at the foot of the left
    // column, over the oldest recent rows, so they never cover the banner or the entry field: the
    // reminder at the bottom, a message above it. The pick list takes the left column above them.
    const int right = keypad_->isOpen() ? keypad_->geometry().x() - 4 : prompt_->x() + prompt_->width() - 4;
    const int bannerLeft = prompt_->x() + 4;
    const int bannerTop = prompt_->y() + prompt_->height() + 4;
    const int bannerBottom = entry_->y() - 4;
    // The lower limits keep the banner at least 80 by 24 when the window leaves less room.
    outcome_->place(
        QRect(bannerLeft, bannerTop, qMax(right - bannerLeft, 80), qMax(bannerBottom - bannerTop, 24)));
    const int left = 4;
    const int width = qMax(recent_->width() - 8, 120);
    const int bottom = centralWidget()->height() - 4;
    const int reminderHeight = 84;
    const int noticeHeight = 56;
    reminderPanel_->setGeometry(left, bottom - reminderHeight, width, reminderHeight);
    // The stack for a central height of 710 with everything open: bottom is 706, the reminder
    // starts at 622, the notice covers 564 to 620, the question 490 to 562, and the pick list ends
    // at 488. A hidden panel takes no room, so the ones above it move down.
    const int noticeBottom = reminderPanel_->isVisible() ? reminderPanel_->y() - 2 : bottom;
    noticePanel_->setGeometry(left, noticeBottom - noticeHeight, width, noticeHeight);
    const int pickTop = kRowTops[1]; // below the newest row
    const int questionBottom = noticePanel_->isVisible() ? noticePanel_->y() - 2 : noticeBottom;
    questionPanel_->setGeometry(left, questionBottom - noticeHeight - 16, width, noticeHeight + 16);
    const int pickBottom = questionPanel_->isVisible() ? questionPanel_->y() - 2 : questionBottom;
    pickPanel_->setGeometry(8, pickTop, qMax(recent_->width() - 16, 120), qMax(pickBottom - pickTop, 120));
}

void StationWindow::fitErrorLabel()
{
    // The whole text shows: the font shrinks to the width, and wraps when that is not enough.
    QFont f = face(22);
    // The 14 are the label's side margins of 6 each and 2 to spare.
    const int room = qMax(errorLabel_->width() - 14, 40);
    // Works in pixels: pixelSize() is -1 for a font set in points and nothing would shrink, so
    // face() has to set pixels. At 16 the loop stops and the word wrap does the rest.
    while (f.pixelSize() > 16 && QFontMetrics(f).horizontalAdvance(errorLabel_->text()) > room)
        f.setPixelSize(f.pixelSize() - 1);
    errorLabel_->setFont(f);
    // Asked after setFont(), as the height depends on the font. The label never gets lower than
    // the prompt it covers; further lines extend it downwards.
    const int needed = errorLabel_->heightForWidth(errorLabel_->width());
    errorLabel_->resize(errorLabel_->width(), qMax(prompt_->height(), needed));
}

void StationWindow::openKeypad()
{
    keypad_->open(st_.manualInputKind == QStringLiteral("身分證字號") || st_.keypadLetters);
    keypadButton_->hide();
    // open() has changed the keypad's height, so its bottom right corner has to be set again, and
    // the entry block moves to its left.
    layoutScreen();
    focusEntry();
}

void StationWindow::closeKeypad()
{
    keypad_->close();
    keypadButton_->show();
    // The entry block and the banner take back the width the keypad had.
    layoutScreen();
    focusEntry();
}

void StationWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutScreen();
}

// Two columns of equal width h: the left one and the upper right are laid from the top, the keypad
// and the entry block from the bottom. Later steps read geometry set by earlier ones, so the order
// matters. Runs on every resize and whenever the keypad opens or closes.
void StationWindow::layoutScreen()
{
    const QString os =
        ReadIni(QStringLiteral("Base"), QStringLiteral("作業系統"), QString(), QStringLiteral("Win 10"));
    const int margin = LayoutMargin(os);
    const int w = width();
    const int h = ColumnWidth(w, os);
    const int clientH = centralWidget()->height();
    // Left column.
    company_->setGeometry(0, 0, 2 * h, kCompanyHeight);
    // Without photographs the picture takes no width and the buttons beside it fill the whole
    // column.
    const int videoWidth = st_.photoSwitch ? kVideoWidth : 0;
    classCaption_->setGeometry(0, kCompanyHeight, h, kCaptionHeight);
    typePanel_->setGeometry(0, kCompanyHeight + kCaptionHeight, h, kTypePanelHeight);
    header_->setGeometry(0, kCompanyHeight + kCaptionHeight + kTypePanelHeight, h, kHeaderHeight);
    const int panelTop = kCompanyHeight + kCaptionHeight + kTypePanelHeight + kHeaderHeight + 1;
    recent_->place(h, panelTop, clientH, st_.photoSwitch);
    // Right column.
    camera_->place(QPoint(h, kCompanyHeight));
    // Four button rows share the picture's height. The division drops up to 3 pixels, and what
    // follows starts at 4 * b, not at kVideoHeight.
    const int b = kVideoHeight / 4;
    const int bw = qMax(h - videoWidth, 80);
    // Measured back from the right edge of the second column, so the buttons keep to it even at
    // their smallest width of 80.
    const int bl = 2 * h - bw;
    chooseButton_->setGeometry(bl, kCompanyHeight, bw, b);
    // The second row: the registrants' button, and the print button in its right half.
    registrantsButton_->setGeometry(bl, kCompanyHeight + b, bw - bw / 2, b);
    // An odd width gives its extra pixel to the left button: 161 splits into 81 and 80, with no
    // gap between.
    printButton_->setGeometry(bl + bw - bw / 2, kCompanyHeight + b, bw / 2, b);
    // The third row: help on the left, administration on the right.
    helpButton_->setGeometry(bl, kCompanyHeight + 2 * b, bw - bw / 2, b);
    adminButton_->setGeometry(bl + bw - bw / 2, kCompanyHeight + 2 * b, bw / 2, b);
    closeButton_->setGeometry(bl, kCompanyHeight + 3 * b, bw, b);
    int top = kCompanyHeight + 4 * b;
    // Date and time sit at the selector's left edge, above it.
    const int selectorWidth = qMax(h - 135 - 4, 60);
    // The children's coordinates below are relative to this panel. For h = 490 the fields are 490
    // - 139 = 351 wide, from 135 to 486, which leaves 4 free at the edge.
    datePanel_->setGeometry(h, top, h, 104);
    dateCaption_->setGeometry(6, 4, 120, 28);
    dateLabel_->setGeometry(135, 4, selectorWidth, 28);
    timeCaption_->setGeometry(6, 36, 120, 28);
    timeLabel_->setGeometry(135, 36, selectorWidth, 28);
    lessonCaption_->setGeometry(6, 70, 120, 28);
    lessonCombo_->setGeometry(135, 68, selectorWidth, 32);
    top += 104;
    prompt_->setGeometry(h, top, h, 34);
    top += 34;
    // The strips share what is left below the prompt: 360 pixels give seven of 51, with 3 over at
    // the foot. The minimum of 1 covers a window too low to leave any.
    const int stripHeight = qMax((clientH - top) / 7, 1);
    for (int i = 0; i < 7; ++i)
        strips_[i]->setGeometry(h, top + i * stripHeight, h, stripHeight);
    // Keypad panel and the entry block, bottom up.
    keypad_->placeAt(QPoint(w - margin, clientH - 2));
    const int entryHeight = 34;
    // With the keypad open the confirm button and the entry field move to its left, which needs
    // the keypad already in its place.
    const int right = keypad_->isOpen() ? keypad_->geometry().x() - 2 : 2 * h - 2;
    const int entryWidth = 4 * entryHeight + 40;
    // Placed even while hidden, since the fields above hang from this button. For clientH = 710 it
    // starts at 710 - 61 = 649, which puts the confirm button at 581 and the entry field at 545.
    keypadButton_->setGeometry(2 * h - 2 - entryWidth, clientH - static_cast<int>(entryHeight * 1.8),
                               entryWidth, entryHeight);
    // The board's area starts below the newest row, which stays in view, and its button sits 6
    // pixels left of the keypad button's place. That place does not depend on the keypad, so the
    // board's button stays put when the keypad opens.
    board_->place(QRect(0, kRowTops[1], h, std::max(clientH - kRowTops[1], 0)),
                  QRect(keypadButton_->x() - 6 - entryWidth, keypadButton_->y(), entryWidth, entryHeight));
    const int confirmTop = keypadButton_->y() - 5 - 24 - 5 - entryHeight;
    confirm_->setGeometry(right - entryWidth, confirmTop, entryWidth, entryHeight);
    entry_->setGeometry(right - entryWidth, confirmTop - 2 - entryHeight, entryWidth, entryHeight);
    // Back to the prompt's height first; fitErrorLabel() then grows it again for the present width
    // and text.
    errorLabel_->setGeometry(h, prompt_->y(), h, prompt_->height());
    fitErrorLabel();
    placeNotices();
    // A tall keypad reaches above the prompt and covers its right part, so the message then starts
    // from the left. With letters the keypad is 445 high: for clientH = 710 its top is at 263.
    errorLabel_->setAlignment(
        (keypad_->isOpen() && keypad_->geometry().y() < prompt_->y() ? Qt::AlignLeft : Qt::AlignRight) |
        Qt::AlignVCenter);
    refreshTypes();
    link_->place(classCaption_->geometry());
}
