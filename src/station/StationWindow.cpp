#include "StationWindow.h"
#include "StationDevices.h"
#include "StationPanels.h"
#include "StationRules.h"
#include "TimeCheck.h"
#include "admin/AdminMenu.h"
#include "admin/BackupScreen.h"
#include "classes/ClassEditor.h"
#include "classes/RegistrantEditor.h"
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

namespace
{
const char* const kTypeCodes[7] = {"0", "1", "2", "3", "4", "5", "9"};
const int kRowTops[9] = {0, 279, 328, 377, 427, 477, 522, 572, 622};
const int kCompanyHeight = 40;
const int kCaptionHeight = 36;
const int kTypePanelHeight = 90;
const int kHeaderHeight = 24;
const int kVideoWidth = 336;
const int kVideoHeight = 252;

Dialogs& dialogs()
{
    return *appState().dialogs;
}

void paint(QWidget* w, const QColor& background, const QColor& text = Qt::black)
{
    PaintPanel(w, background, text);
}

QFont face(int pixels)
{
    QFont f(QStringLiteral("微軟正黑體"));
    f.setPixelSize(pixels);
    return f;
}

QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Station buttons never take the focus from the entry field.
QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    QPushButton* b = NamedButton(text, name, parent);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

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
    buildRecentPanel();
    buildInput();
    buildKeypad();
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &StationWindow::tick);
    // The smallest window keeps the entry block clear of the lesson selector and leaves room for
    // the result banner.
    setMinimumSize(618, 650);
    RestoreWindowGeometry(this, 0, 0, 980, 710);
    dateLabel_->setText(FormatDateText(QString(), Now().date()));
    timeLabel_->setText(FormatDateText(QStringLiteral("HH:MM:SS"), Now()));
    st_.chosenIoType = QStringLiteral("0");
    if (services_.camera)
        connect(services_.camera, &Camera::frameChanged, this, [this](const QImage& f) {
            video_->setPixmap(
                QPixmap::fromImage(f).scaled(video_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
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

    typePanel_ = new QFrame(c);
    typePanel_->setObjectName(QStringLiteral("typePanel"));
    typePanel_->setFrameShape(QFrame::Panel);
    paint(typePanel_, QColor(0xF0, 0xF0, 0xF0));
    const QString captions[7] = {QStringLiteral("簽到"), QStringLiteral("簽退"), QStringLiteral("午到"),
                                 QStringLiteral("午退"), QStringLiteral("晚到"), QStringLiteral("晚退"),
                                 QStringLiteral("點名")};
    for (int i = 0; i < 7; ++i) {
        auto* b = new QRadioButton(captions[i], typePanel_);
        b->setObjectName(QStringLiteral("typeButton") + QString::fromLatin1(kTypeCodes[i]));
        b->setAutoExclusive(false); // "no type chosen" is a state of its own
        b->setFont(face(20));
        QPalette p = b->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        b->setPalette(p);
        b->setFocusPolicy(Qt::NoFocus);
        b->installEventFilter(this);
        const QString code = QString::fromLatin1(kTypeCodes[i]);
        connect(b, &QRadioButton::clicked, this, [this, code] { chooseType(code); });
        typeButtons_[i] = b;
    }
    autoBox_ = new QCheckBox(QStringLiteral("自動"), typePanel_);
    autoBox_->setObjectName(QStringLiteral("autoBox"));
    autoBox_->setFont(face(18));
    autoBox_->setFocusPolicy(Qt::NoFocus);
    connect(autoBox_, &QCheckBox::clicked, this, [this] {
        toggleAutomatic();
        focusEntry();
    });
    typePanelCaption_ = label(QString(), "typePanelCaption", typePanel_);
    typePanelCaption_->setFont(face(16));
    paint(typePanelCaption_, QColor(0xF0, 0xF0, 0xF0), Qt::red);

    header_ = label(QString(), "headerLabel", c);
    header_->setFont(face(15));
    paint(header_, Qt::black, Qt::white);

    videoPanel_ = new QFrame(c);
    videoPanel_->setObjectName(QStringLiteral("videoPanel"));
    paint(videoPanel_, Qt::black);
    video_ = label(QString(), "videoBox", videoPanel_);
    video_->setGeometry(6, 4, kVideoWidth - 12, kVideoHeight - 8);
    video_->setAlignment(Qt::AlignCenter);
    video_->installEventFilter(this);
    sizeList_ = new QComboBox(videoPanel_);
    sizeList_->setObjectName(QStringLiteral("sizeList"));
    sizeList_->setEditable(true);
    sizeList_->setGeometry(6, 4, 160, 28);
    sizeList_->hide();
    sizeList_->installEventFilter(this);
    sizeList_->setAccessibleName(QStringLiteral("影像拍照VideoSize"));
    connect(sizeList_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (services_.camera) services_.camera->setResolution(i);
    });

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
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        database::closeConnection(QStringLiteral("Con1"));
        close();
    });
    for (QPushButton* b : {chooseButton_, closeButton_})
        b->setFont(face(20));
    for (QPushButton* b : {registrantsButton_, printButton_, helpButton_, adminButton_})
        b->setFont(face(14)); // half a button wide beside the camera picture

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
    connect(lessonCombo_, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { selectLesson(lessonCombo_->itemText(i)); });
}

void StationWindow::buildRecentPanel()
{
    QWidget* c = centralWidget();
    panelIO_ = new QFrame(c);
    panelIO_->setObjectName(QStringLiteral("PanelIO"));
    panelIO_->setFrameShape(QFrame::Panel);
    panelIO_->setFrameShadow(QFrame::Raised);
    paint(panelIO_, QColor(0xD3, 0xD1, 0xD0));
    for (int i = 0; i < 9; ++i) {
        QWidget* parent = i == 0 ? static_cast<QWidget*>(panelIO_) : c;
        rows_[i] = label(QString(), QStringLiteral("LabIO%1").arg(i + 1).toLatin1().constData(), parent);
        rows_[i]->setFont(face(i == 0 ? 32 : 23));
        rows_[i]->setWordWrap(i == 0);
        rows_[i]->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        const QColor back = (i == 0 || i % 2 == 0) ? QColor(0xD3, 0xD1, 0xD0) : QColor(0xF1, 0xDF, 0xD4);
        paint(rows_[i], back, Qt::blue);
        rows_[i]->installEventFilter(this);
        thumbs_[i] = label(QString(), QStringLiteral("Image%1").arg(i + 1).toLatin1().constData(), parent);
        thumbs_[i]->setScaledContents(i != 0);
        thumbs_[i]->setAlignment(Qt::AlignCenter);
    }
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
    errorLabel_ = label(QString(), "errorLabel", c);
    errorLabel_->setFont(face(22));
    errorLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    paint(errorLabel_, QColor(0xE6, 0xEA, 0xD4), Qt::red);
    errorLabel_->setWordWrap(true);
    errorLabel_->setContentsMargins(6, 0, 6, 0);
    errorLabel_->hide();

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

    banner_ = new ResultBanner(c);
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
    entry_->setMaxLength(10);
    entry_->setAttribute(Qt::WA_InputMethodEnabled, false); // half-width alphanumeric input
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

void StationWindow::buildKeypad()
{
    keypadPanel_ = new QFrame(centralWidget());
    keypadPanel_->setObjectName(QStringLiteral("keypadPanel"));
    keypadPanel_->setFrameShape(QFrame::Panel);
    paint(keypadPanel_, QColor(0xF0, 0xF0, 0xF0));
    keypadDisplay_ = label(KeypadBuffer::placeholder(), "keypadDisplay", keypadPanel_);
    keypadDisplay_->setFont(face(22));
    keypadDisplay_->setGeometry(7, 10, 150, 35);
    auto* close = button(QStringLiteral("✕"), "keypadClose", keypadPanel_);
    close->setAccessibleName(QStringLiteral("關閉螢幕輸入"));
    close->setGeometry(165, 10, 30, 30);
    connect(close, &QPushButton::clicked, this, &StationWindow::closeKeypad);
    const int u = 35 / 7;
    auto key = [this](const QString& caption, const char* name, QRect r) {
        auto* b = button(caption, name, keypadPanel_);
        b->setGeometry(r);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(face(18));
        return b;
    };
    const char* digitRows[4] = {"789", "456", "123", "0"};
    int top = 10 + 35 + 2 * u;
    for (const char* row : digitRows) {
        for (int i = 0; row[i]; ++i) {
            const QString d = QString(QLatin1Char(row[i]));
            QPushButton* b = key(d, QStringLiteral("key%1").arg(d).toLatin1().constData(),
                                 QRect(13 + 60 * i, top, 50, 45));
            connect(b, &QPushButton::clicked, this, [this, d] { keypadKey(d); });
        }
        top += 45 + u;
    }
    QPushButton* back = key(QStringLiteral("BackSpace"), "keyBackSpace", QRect(73, top - 45 - u, 111, 43));
    connect(back, &QPushButton::clicked, this, [this] {
        keypad_.backSpace();
        keypadDisplay_->setText(keypad_.display());
        focusEntry();
    });
    top += u;
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (int i = 0; i < letters.size(); ++i) {
        const QString l = letters.mid(i, 1);
        QPushButton* b = key(l, QStringLiteral("key%1").arg(l).toLatin1().constData(),
                             QRect(7 + 31 * (i % 6), top + (i / 6) * (30 + u), 26, 30));
        connect(b, &QPushButton::clicked, this, [this, l] { keypadKey(l); });
        letterKeys_ << b;
    }
    QPushButton* clear = key(QStringLiteral("Clear"), "keyClear", QRect(69, top + 4 * (30 + u), 119, 30));
    connect(clear, &QPushButton::clicked, this, [this] {
        keypad_.clear();
        keypadDisplay_->setText(keypad_.display());
        focusEntry();
    });
    letterKeys_ << clear;
    keypadPanel_->resize(200, 4 * 45 + 35 + 9 * u);
    keypadPanel_->hide();
}

bool StationWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A card reader types wherever the focus is: digits and letters typed on another station
    // control go to the entry field (an open drop-down list has the keyboard to itself).
    if (event->type() == QEvent::KeyPress && st_.keyboardFocus && entry_->isEnabled() &&
        (watched == lessonCombo_ || watched == pickPanel_->list())) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() == 1 && typed[0].isLetterOrNumber() && typed[0].unicode() < 128) {
            entry_->setFocus();
            QCoreApplication::sendEvent(entry_, event);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        for (int i = 0; i < 6; ++i)
            if (watched == typeButtons_[i]) mousePressedType_ = QString::fromLatin1(kTypeCodes[i]);
        for (int i = 0; i < 9; ++i)
            if (watched == rows_[i] && mouse->button() == Qt::RightButton) {
                deleteRecentRow(i);
                return true;
            }
        if (watched == lessonCombo_) reloadLessons(); // opening the selector reads today's lessons again
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == video_) {
            sizeList_->setVisible(!sizeList_->isVisible());
            focusEntry();
            return true;
        }
        if (watched == sizeList_) {
            WriteIni(QStringLiteral("Base"), QStringLiteral("影像拍照VideoSize"), sizeList_->currentText());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void StationWindow::focusEntry()
{
    if (st_.keyboardFocus) entry_->setFocus();
}

void StationWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) focusEntry();
}

FrameGrabber StationWindow::grabber() const
{
    Camera* camera = services_.camera;
    if (!camera || !cameraActivated_) return {};
    return [camera](int quality) { return EncodeJpeg(camera->currentFrame(), quality); };
}

bool StationWindow::activate()
{
    AppState& app = appState();
    st_.ntpFlag = QStringLiteral("N");
    st_.ntpReminder = true;
    app.ImeName = ReadIni(QStringLiteral("BASE"), QStringLiteral("imeName"), QString(),
                          QStringLiteral("中文 (繁體) - 注音"));
    Camera* camera = services_.camera;
    const Activation a = PlanActivation(st_, cameraActivated_, argumentsShown_, QCoreApplication::arguments(),
                                        [camera] { return camera ? camera->devices() : QStringList(); });
    argumentsShown_ = true; // shown once, so the messages never bring themselves back
    for (const QString& m : a.argumentMessages)
        dialogs().message(m);
    app.SystemManagerMode = a.systemManagerMode;
    company_->setText(a.companyName);
    setWindowTitle(a.windowTitle);
    if (a.clearTypes) st_.chosenIoType.clear();
    st_.photoSwitch = a.photoSwitch;
    switch (a.camera) {
    case Activation::Camera::EndProgram:
        AskWithButtons(QStringLiteral("未連接攝影機.\n程式即將結束."), Dialogs::Kind::Error,
                       {{Dialogs::Ok, QStringLiteral("OK")}}, Dialogs::Ok);
        return false;
    case Activation::Camera::Start:
        cameraActivated_ = true;
        startCamera(a.cameraDevice);
        break;
    case Activation::Camera::RunWithout:
        cameraActivated_ = true;
        break;
    case Activation::Camera::Unchanged:
        break;
    }
    videoPanel_->setVisible(st_.photoSwitch);
    for (QLabel* t : thumbs_)
        t->setVisible(st_.photoSwitch);

    if (!Con1().isOpen() && !dataFailed_) {
        const DataModule::OpenOutcome opened = DataModule::openWorkingDatabase();
        // One box with everything that went wrong, once: later activations do not repeat it.
        if (!opened.errors.isEmpty()) dialogs().error(opened.errors.join(QStringLiteral("\n\n")));
        dataFailed_ = !opened.opened;
    }
    hasData_ = Con1().isOpen();
    showDataState();
    if (!hasData_) {
        layoutScreen();
        return true; // the station stays on screen, visibly unable to record
    }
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
        dialogs().error(e.text());
    }
    layoutScreen();
    refreshTypes();
    focusEntry();
    runTimeCheck(QStringLiteral("ST"));
    return true;
}

void StationWindow::showDataState()
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{entry_, confirm_, keypadButton_, chooseButton_, lessonCombo_})
        w->setEnabled(hasData_);
    if (!hasData_) {
        keypadPanel_->hide();
        classCaption_->setText(QStringLiteral("資料庫無法使用，本站無法簽到退"));
        paint(classCaption_, QColor(0xFF, 0xD0, 0xD0), Qt::red);
    } else if (dataFailed_) {
        dataFailed_ = false;
        paint(classCaption_, QColor(0xE6, 0xEA, 0xD4));
    }
}

void StationWindow::startCamera(int device)
{
    Camera* camera = services_.camera;
    camera->start(device);
    sizeList_->clear();
    const QStringList sizes = camera->sizes();
    sizeList_->addItems(sizes);
    const QString size = ReadIni(QStringLiteral("Base"), QStringLiteral("影像拍照VideoSize"));
    sizeList_->setEditText(size);
    if (!size.trimmed().isEmpty()) camera->setResolution(static_cast<int>(sizes.indexOf(size)));
}

void StationWindow::reloadLessons()
{
    if (st_.classKey.isEmpty()) return;
    const QString current = lessonCombo_->currentText();
    lessonCombo_->clear();
    for (const TodayLesson& l : TodayLessons(appState().CurrentClassKey, Now().date()))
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
}

void StationWindow::applySetting()
{
    const QString defaultType = GetSetting(st_, Now());
    dateLabel_->setText(FormatDateText(QString(), Now().date()));
    header_->setText(HeaderText(st_.displayKind));
    selectTypeByProgram(defaultType);
    if (!clock_->isActive()) {
        firstTick_ = true;
        clock_->start();
    }
    refreshCaptions();
    refreshTypes();
}

void StationWindow::selectTypeByProgram(const QString& ioType)
{
    ChooseIoType(st_, ioType, TimeToHHMM(Now()), false);
    for (int i = 0; i < 7; ++i)
        typeButtons_[i]->setChecked(st_.chosenIoType == QLatin1String(kTypeCodes[i]));
}

void StationWindow::refreshCaptions()
{
    for (int k = 0; k < 6; ++k)
        typeButtons_[k]->setText(TypeButtonCaption(k, st_.counters[static_cast<size_t>(k)]));
}

void StationWindow::refreshTypes()
{
    // FormRefresh: which type buttons are offered, and where.
    const QString& mask = st_.typeMask;
    auto shown = [&mask](int k) { return k < mask.size() && mask.at(k) == QLatin1Char('1'); };
    for (int k = 0; k < 6; ++k)
        typeButtons_[k]->setVisible(shown(k));
    const int left1 = 11;
    const int left3 = shown(0) ? left1 + 151 : left1;
    const int left5 = shown(2) ? left3 + 151 : left3;
    int rollLeft = left1;
    if (shown(0)) rollLeft = left1 + 151;
    if (shown(2)) rollLeft = left3 + 151;
    if (shown(4)) rollLeft = left5 + 151;
    const int lefts[6] = {left1, left1, left3, left3, left5, left5};
    for (int k = 0; k < 6; ++k)
        typeButtons_[k]->setGeometry(lefts[k], k % 2 == 0 ? 6 : 36, 145, 28);
    typeButtons_[6]->setGeometry(rollLeft, 6, 100, 28);
    typeButtons_[6]->setVisible(st_.rollCallVisible);
    autoBox_->setGeometry(typePanel_->width() - 80, 36, 75, 28);
    typePanelCaption_->setGeometry(11, 64, typePanel_->width() - 20, 22);
    if (!hasData_)
        typePanelCaption_->setText(QStringLiteral("資料庫無法使用，本站無法簽到退"));
    else
        typePanelCaption_->setText(mask.left(6) == QLatin1String("000000")
                                       ? QStringLiteral("本日無課程明細資料 或重選今日課程")
                                       : QString());
    for (int i = 0; i < 7; ++i)
        typeButtons_[i]->setChecked(st_.chosenIoType == QLatin1String(kTypeCodes[i]));
    autoBox_->setChecked(st_.autoMode);
}

void StationWindow::chooseType(const QString& ioType)
{
    const bool byMouse = mousePressedType_ == ioType;
    if (byMouse) mousePressedType_.clear();
    const TypeChoice choice = ChooseIoType(st_, ioType, TimeToHHMM(Now()), byMouse);
    if (choice.accepted && ioType == QLatin1String("0")) {
        CountToday(st_, Now().date());
        refreshCaptions();
    }
    refreshTypes();
    // In the window, not in a box: a box would take the next swipe with its Enter.
    if (!choice.message.isEmpty()) showNotice(choice.message);
    focusEntry();
}

void StationWindow::toggleAutomatic()
{
    const AutoChoice a = TryAutomaticMode(st_, Now().date(), FormatDateText(QStringLiteral("HH:MM"), Now()));
    refreshTypes();
    if (!a.message.isEmpty()) showNotice(a.message);
}

void StationWindow::selectLesson(const QString& text)
{
    SelectLesson(st_, text);
    lessonCombo_->setCurrentIndex(lessonCombo_->findText(text));
    applySetting();
    focusEntry();
}

void StationWindow::clearClass()
{
    st_.classChosen = false;
    st_.classKey.clear();
    st_.lessonText.clear();
    st_.VINDEX_IO.clear();
    st_.typeMask = QStringLiteral("111111");
    classCaption_->setText(QStringLiteral("講習：進入講習選定點選講習"));
    lessonCombo_->clear();
    clock_->stop();
}

void StationWindow::chooseClass()
{
    bool started = false;
    {
        ClassEditor editor(this);
        connect(&editor, &ClassEditor::classStarted, this, [&started] { started = true; });
        if (editor.activate()) editor.exec();
    }
    try {
        if (started) {
            takeOver(appState().CurrentClassKey, false);
        } else {
            clearClass(); // activation below runs the automatic class choice again
            refreshTypes();
        }
    } catch (const DbError& e) {
        dialogs().error(e.text());
    }
    activate();
}

void StationWindow::printSheet()
{
    if (st_.classKey.trimmed().isEmpty()) {
        dialogs().message(QStringLiteral("尚未選定課程"));
    } else {
        ReportScreen report(st_.classKey, QString(), this);
        if (report.activate()) report.BitBtn6Click();
    }
    focusEntry();
}

void StationWindow::openRegistrants()
{
    RegistrantEditor editor(this);
    if (st_.classChosen && st_.classKey == appState().CurrentClassKey) editor.setLessonInHand(st_.VINDEX_IO);
    // A check-in by hand counts among today's check-ins of the station.
    connect(&editor, &RegistrantEditor::checkedInByHand, this, [this] {
        ++st_.counters[0];
        refreshCaptions();
    });
    editor.activate();
    editor.exec();
    focusEntry();
}

void StationWindow::openAdministration()
{
    if (OpenAdministration(this)) {
        if (st_.classChosen && !st_.classKey.isEmpty())
            applySetting();
        else
            activate();
    }
    focusEntry();
}

void StationWindow::confirmEntry()
{
    const EntryCheck c = CheckEntry(entry_->text());
    if (!c.accepted) {
        showNotice(c.message);
        banner_->showResult(ResultBanner::Kind::Refused, c.message);
        focusEntry();
        return;
    }
    if (entry_->text().size() == 10) entry_->setText(entry_->text().toUpper());
    record(c.identity, QStringLiteral("KB"));
    focusEntry();
}

void StationWindow::keypadKey(const QString& key)
{
    const QString send = keypad_.press(key);
    keypadDisplay_->setText(keypad_.display());
    if (!send.isEmpty()) record(send, QStringLiteral("SC"));
    keypadDisplay_->setText(keypad_.display());
    focusEntry();
}

void StationWindow::record(const QString& identity, const QString& ioWay)
{
    banner_->clearResult(); // each swipe has its own result
    try {
        render(PresvoOK(st_, identity, ioWay, grabber()), ioWay);
    } catch (const DbError& e) {
        // Told at the desk, not in a box that would take the next swipe.
        showError(QStringLiteral("資料庫錯誤，此筆未記錄：") + e.text());
        banner_->showResult(ResultBanner::Kind::Refused, QStringLiteral("資料庫錯誤，此筆未記錄"));
        if (services_.sound) services_.sound->play(QStringLiteral("PresvoError.wav"));
        focusEntry();
    }
}

void StationWindow::render(const CheckInOutcome& out, const QString& ioWay)
{
    using Kind = CheckInOutcome::Kind;
    switch (out.kind) {
    case Kind::Message:
        showNotice(out.message);
        banner_->showResult(ResultBanner::Kind::Refused, out.message.trimmed());
        focusEntry();
        return;
    case Kind::PickList:
        // In the window, so the next swipe still goes to the entry field and never chooses.
        pickPanel_->offer(out.pickList, ioWay);
        banner_->showResult(ResultBanner::Kind::Duplicate, QStringLiteral("請選擇學員"));
        placeNotices();
        focusEntry();
        return;
    case Kind::Refused:
        showError(out.message);
        banner_->showResult(ResultBanner::Kind::Refused, out.message);
        if (services_.sound) services_.sound->play(out.sound);
        focusEntry();
        return;
    case Kind::Recorded:
    case Kind::Duplicate:
        break;
    }
    errorLabel_->hide();
    noticePanel_->hide();
    if (out.kind == Kind::Recorded)
        banner_->showResult(ResultBanner::Kind::Recorded, out.name + QLatin1Char('\n') +
                                                              VioTypec(out.ioType) + QLatin1Char(' ') +
                                                              out.time);
    else
        banner_->showResult(ResultBanner::Kind::Duplicate, out.name + QLatin1Char('\n') +
                                                               QStringLiteral("已") + VioTypec(out.ioType) +
                                                               QLatin1Char(' ') + out.time);
    recent_.push({out.rowText, out.savedId, out.recordRid, out.photoPath});
    for (int i = 0; i < RecentRows::count(); ++i)
        rows_[i]->setText(recent_.at(i).text);
    if (services_.sound && out.playSound) services_.sound->play(out.sound);
    for (int i = 8; i > 0; --i)
        thumbs_[i]->setPixmap(thumbs_[i - 1]->pixmap());
    if (st_.photoSwitch) {
        // Without a photograph the placeholder stands in: an empty picture is no evidence.
        const QString file = out.photoPath.isEmpty()
                                 ? appState().ProgramFolder + QStringLiteral("NoPhoto.png")
                                 : out.photoPath;
        thumbs_[0]->setPixmap(QPixmap::fromImage(
            LoadPhoto(file, thumbs_[0]->size())
                .scaled(thumbs_[0]->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    refreshCaptions();
    if (!out.photoError.isEmpty()) {
        // The record stands, but the desk must know its photograph is missing, every time.
        showError(out.photoError);
        if (services_.sound) services_.sound->play(QStringLiteral("PresvoError.wav"));
    }
    focusEntry();
}

void StationWindow::showError(const QString& text)
{
    errorLabel_->setText(text);
    errorLabel_->setGeometry(prompt_->x(), prompt_->y(), prompt_->width(), prompt_->height());
    fitErrorLabel();
    errorLabel_->show();
    errorLabel_->raise();
}

void StationWindow::deleteRecentRow(int i)
{
    const RecentRow& row = recent_.at(i);
    const QString question = RecentDeleteQuestion(row);
    if (question.isEmpty()) return;
    if (AskWithButtons(question, Dialogs::Kind::Confirmation,
                       {{Dialogs::Yes, QStringLiteral("是")}, {Dialogs::No, QStringLiteral("否")}},
                       Dialogs::No) == Dialogs::Yes)
        DeleteRecentRecord(row);
}

void StationWindow::tick()
{
    const QDateTime t = Now();
    dateLabel_->setText(FormatDateText(QString(), t.date()));
    timeLabel_->setText(FormatDateText(QStringLiteral("HH:MM:SS"), t));
    try {
        const Tick tick = ClockTick(st_, t, firstTick_);
        if (tick.autoEnded) {
            reloadLessons();
            lessonCombo_->setCurrentIndex(lessonCombo_->findText(st_.lessonText));
            refreshCaptions();
            refreshTypes();
        }
        if (tick.checkTime) runTimeCheck(QStringLiteral("IO"));
    } catch (const DbError& e) {
        dialogs().error(e.text());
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
                                              dialogs().error(e.text());
                                          }
                                      });
}

void StationWindow::applyTimeCheck(const QString& seType, const QDateTime& askedAt,
                                   const std::optional<QDateTime>& serverTime)
{
    if (!hasData_) return;
    const TimeCheckOutcome out = set_SNTP(st_, seType, askedAt, serverTime, *services_.clockSetter);
    if (out.clockBackWarning) showNotice(QStringLiteral("請勿任意調整電腦時間"));
    if (out.askReminder)
        showReminder();
    else if (out.succeeded)
        reminderPanel_->hide();
}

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
    placeNotices();
}

void StationWindow::placeNotices()
{
    // The result banner fills the right column between the input prompt and the entry block (left
    // of the keypad when it is open). Messages and the time reminder sit at the foot of the left
    // column, over the oldest recent rows, so they never cover the banner or the entry field: the
    // reminder at the bottom, a message above it. The pick list takes the left column above them.
    const int right = keypadPanel_->isVisible() ? keypadPanel_->x() - 4 : prompt_->x() + prompt_->width() - 4;
    const int bannerLeft = prompt_->x() + 4;
    const int bannerTop = prompt_->y() + prompt_->height() + 4;
    const int bannerBottom = entry_->y() - 4;
    banner_->setGeometry(bannerLeft, bannerTop, qMax(right - bannerLeft, 80),
                         qMax(bannerBottom - bannerTop, 24));
    const int left = 4;
    const int width = qMax(panelIO_->width() - 8, 120);
    const int bottom = centralWidget()->height() - 4;
    const int reminderHeight = 84;
    const int noticeHeight = 56;
    reminderPanel_->setGeometry(left, bottom - reminderHeight, width, reminderHeight);
    const int noticeBottom = reminderPanel_->isVisible() ? reminderPanel_->y() - 2 : bottom;
    noticePanel_->setGeometry(left, noticeBottom - noticeHeight, width, noticeHeight);
    const int pickTop = kRowTops[1]; // below the newest row
    const int pickBottom = noticePanel_->isVisible() ? noticePanel_->y() - 2 : noticeBottom;
    pickPanel_->setGeometry(8, pickTop, qMax(panelIO_->width() - 16, 120), qMax(pickBottom - pickTop, 120));
}

void StationWindow::fitErrorLabel()
{
    // The whole text shows: the font shrinks to the width, and wraps when that is not enough.
    QFont f = face(22);
    const int room = qMax(errorLabel_->width() - 14, 40);
    while (f.pixelSize() > 16 && QFontMetrics(f).horizontalAdvance(errorLabel_->text()) > room)
        f.setPixelSize(f.pixelSize() - 1);
    errorLabel_->setFont(f);
    const int needed = errorLabel_->heightForWidth(errorLabel_->width());
    errorLabel_->resize(errorLabel_->width(), qMax(prompt_->height(), needed));
}

void StationWindow::openKeypad()
{
    const int u = keypadDisplay_->height() / 7;
    const bool letters = st_.manualInputKind == QStringLiteral("身分證字號") || st_.keypadLetters;
    const int height = letters ? 4 * 45 + keypadDisplay_->height() + 16 * u + 5 * 30
                               : 4 * 45 + keypadDisplay_->height() + 9 * u;
    for (QPushButton* k : letterKeys_)
        k->setVisible(letters);
    keypadPanel_->resize(keypadPanel_->width(), height);
    keypadButton_->hide();
    keypadPanel_->show();
    keypadPanel_->raise();
    layoutScreen();
    focusEntry();
}

void StationWindow::closeKeypad()
{
    keypadPanel_->hide();
    keypadButton_->show();
    layoutScreen();
    focusEntry();
}

void StationWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutScreen();
}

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
    const int videoWidth = st_.photoSwitch ? kVideoWidth : 0;
    classCaption_->setGeometry(0, kCompanyHeight, h, kCaptionHeight);
    typePanel_->setGeometry(0, kCompanyHeight + kCaptionHeight, h, kTypePanelHeight);
    header_->setGeometry(0, kCompanyHeight + kCaptionHeight + kTypePanelHeight, h, kHeaderHeight);
    const int panelTop = kCompanyHeight + kCaptionHeight + kTypePanelHeight + kHeaderHeight + 1;
    panelIO_->setGeometry(0, panelTop, h, kRowTops[1] - panelTop);
    const bool photos = st_.photoSwitch;
    rows_[0]->setGeometry(2, 2, panelIO_->width() - (photos ? 134 : 4), panelIO_->height() - 4);
    thumbs_[0]->setGeometry(h - 132, 2, 130, panelIO_->height() - 4);
    for (int i = 1; i < 9; ++i) {
        const bool fits = kRowTops[i] + 50 <= clientH;
        rows_[i]->setGeometry(0, kRowTops[i], photos ? h - 73 : h, 50);
        rows_[i]->setVisible(fits);
        thumbs_[i]->setGeometry(h - 73, kRowTops[i], 73, 50);
        thumbs_[i]->setVisible(fits && photos);
    }
    // Right column.
    videoPanel_->setGeometry(h, kCompanyHeight, kVideoWidth, kVideoHeight);
    const int b = kVideoHeight / 4;
    const int bw = qMax(h - videoWidth, 80);
    const int bl = 2 * h - bw;
    chooseButton_->setGeometry(bl, kCompanyHeight, bw, b);
    // The second row: the registrants' button, and the print button in its right half.
    registrantsButton_->setGeometry(bl, kCompanyHeight + b, bw - bw / 2, b);
    printButton_->setGeometry(bl + bw - bw / 2, kCompanyHeight + b, bw / 2, b);
    // The third row: help on the left, administration on the right.
    helpButton_->setGeometry(bl, kCompanyHeight + 2 * b, bw - bw / 2, b);
    adminButton_->setGeometry(bl + bw - bw / 2, kCompanyHeight + 2 * b, bw / 2, b);
    closeButton_->setGeometry(bl, kCompanyHeight + 3 * b, bw, b);
    int top = kCompanyHeight + 4 * b;
    // Date and time sit at the selector's left edge, above it.
    const int selectorWidth = qMax(h - 135 - 4, 60);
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
    const int stripHeight = qMax((clientH - top) / 7, 1);
    for (int i = 0; i < 7; ++i)
        strips_[i]->setGeometry(h, top + i * stripHeight, h, stripHeight);
    // Keypad panel and the entry block, bottom up.
    keypadPanel_->move(w - margin - keypadPanel_->width(), clientH - keypadPanel_->height() - 2);
    const int entryHeight = 34;
    const int right = keypadPanel_->isVisible() ? keypadPanel_->x() - 2 : 2 * h - 2;
    const int entryWidth = 4 * entryHeight + 40;
    keypadButton_->setGeometry(2 * h - 2 - entryWidth, clientH - static_cast<int>(entryHeight * 1.8),
                               entryWidth, entryHeight);
    const int confirmTop = keypadButton_->y() - 5 - 24 - 5 - entryHeight;
    confirm_->setGeometry(right - entryWidth, confirmTop, entryWidth, entryHeight);
    entry_->setGeometry(right - entryWidth, confirmTop - 2 - entryHeight, entryWidth, entryHeight);
    errorLabel_->setGeometry(h, prompt_->y(), h, prompt_->height());
    fitErrorLabel();
    placeNotices();
    errorLabel_->setAlignment(
        (keypadPanel_->isVisible() && keypadPanel_->y() < prompt_->y() ? Qt::AlignLeft : Qt::AlignRight) |
        Qt::AlignVCenter);
    refreshTypes();
}

void StationWindow::closeEvent(QCloseEvent* event)
{
    SaveWindowGeometry(this);
    if (cameraActivated_ && services_.camera) services_.camera->stop();
    clock_->stop();
    event->accept();
}
