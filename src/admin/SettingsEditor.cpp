/*
 * Builds and runs the settings dialog around setup_, the copy of the station's settings last read
 * or saved. The constructor lays out both pages and the buttons but loads no settings; activate
 * reads them and fills the boxes, so it has to run before the other actions. Text and choice boxes
 * go through form_, most check boxes through switches_, and readForm gathers them into one
 * StationSetup laid over setup_. save, testReader and createFolders all start from readForm, but
 * only save assigns its result to setup_. The second page runs typed SQL on the template database
 * and does not touch the form.
 */
#include "SettingsEditor.h"
#include "ReaderTest.h"
#include "platform/System.h"

#include "help/HelpScreen.h"

#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/FormBinding.h"
#include "common/FormWidgets.h"
#include "common/ScreenHelpers.h"
#include "common/Settings.h"
#include "common/Sql.h"
#include "data/DataModule.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{
// Dereferenced unchecked, so the application state must hold its dialogs before the editor shows a
// message or asks for a folder.
Dialogs& dialogs()
{
    return *appState().dialogs;
}

QCheckBox* namedCheck(const QString& text, const char* name, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromUtf8(name));
    return c;
}
} // namespace

SettingsEditor::SettingsEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmDBPath"));
    setWindowTitle(QStringLiteral("系統設定"));
    setModal(true);

    // This page comes first because it creates form_, which the rest of the page's builders and
    // activate ask for boxes by name.
    QWidget* general = buildGeneralPage();
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(general);
    scroll->setWidgetResizable(true);
    QWidget* console = buildConsolePage();
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("pages"));
    tabs_->addTab(scroll, QStringLiteral("一般設定"));
    tabs_->addTab(console, QStringLiteral("SQL"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buildButtons());
    // The fields wrap to the window: never a horizontal scroll bar, so a label stays beside its box.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // At least 760 wide, or 60 more than the page's minimum: a minimum of 720 gives 780. With the
    // horizontal scroll bar off, a window narrower than the page would cut its right edge off
    // without a way to reach it.
    resize(qMax(760, general->minimumSizeHint().width() + 60), 700);
    // Runs last, when the controls and labels of both pages and the button row exist.
    NameControlsByLabels(this);
}

SettingsEditor::~SettingsEditor() = default;

namespace
{
// The fields of the settings file the editor shows, in their rows. Only the station number, the
// picture settings, the image folder and the addresses are typed; the rest is shown only.
std::vector<Binding<StationSetup>> settingsForm()
{
    using S = StationSetup;
    using K = BoxKind;
    using T = FieldType;
    // Fills the members that are the same in each row. labelled is false just for the two minutes
    // boxes, whose captions buildMinutesRow writes inside its sentence.
    const auto f = [](const char* name, const QString& caption, QString S::*member, K kind, T type, int width,
                      Editable editable, bool labelled = true) {
        return Binding<S>{name, caption, member, kind, type, width, editable, nullptr, false, labelled};
    };
    // The three ways a row is edited: typed by the user, shown only, or set by the folder button
    // beside the box through chooseFolder.
    const Editable typed = Editable::Always, shown = Editable::Never, chosen = Editable::ByButton;
    return {
        f("companyName", QStringLiteral("單位名稱："), &S::companyName, K::Line, T::Text, 0, typed),
        f("companyId", QStringLiteral("單位代碼或統編："), &S::companyId, K::Line, T::Text, 0, typed),
        f("commission", QStringLiteral("委託代訓編號："), &S::commission, K::Line, T::Text, 0, typed),
        f("computerNo", QStringLiteral("電腦編號    01,02,03"), &S::computerNo, K::Line, T::Text, 0, typed),
        f("databaseFolder", QStringLiteral("路徑設定(本機資料庫)Quendra.mdb "), &S::databaseFolder, K::Line,
          T::Text, 0, chosen),
        f("backupFolder", QStringLiteral("備份資料"), &S::backupFolder, K::Line, T::Text, 0, chosen),
        f("imageFolder", QStringLiteral("查核資料檔案路徑"), &S::imageFolder, K::Line, T::Text, 0, typed),
        f("classNoLength", QStringLiteral("課程編號長度："), &S::classNoLength, K::Line, T::Text, 0, shown),
        f("minutesBefore", QStringLiteral("上課前"), &S::minutesBefore, K::Line, T::Text, 0, shown, false),
        f("minutesAfter", QStringLiteral("下課後"), &S::minutesAfter, K::Line, T::Text, 0, shown, false),
        f("breakLimit", QStringLiteral("課間休息時間超過      分鐘需重新簽到退"), &S::breakLimit, K::Line,
          T::Text, 0, shown),
        f("autoSwitch", QStringLiteral("課間休息時間低於     分鐘內提供自動課程班別切換"), &S::autoSwitch,
          K::Line, T::Text, 0, shown),
        f("tolerance", QStringLiteral("遲到早退分鐘認定"), &S::tolerance, K::Line, T::Text, 0, shown),
        f("minimumMinutes", QStringLiteral("每小時須上滿分鐘數"), &S::minimumMinutes, K::Line, T::Text, 0,
          shown),
        f("rollCallLimit", QStringLiteral("點名簽到期限(分)"), &S::rollCallLimit, K::Line, T::Text, 0, shown),
        f("storageKind", QStringLiteral("儲存種類："), &S::storageKind, K::Combo, T::Text, 0, typed),
        f("inputKind", QStringLiteral("輸入種類："), &S::inputKind, K::Combo, T::Text, 0, typed),
        f("displayKind", QStringLiteral("顯示種類："), &S::displayKind, K::Combo, T::Text, 0, typed),
        f("compression", QStringLiteral("影像壓縮比例"), &S::compression, K::Line, T::Integer, 0, typed),
        f("cameraNo", QStringLiteral("攝影裝置編號"), &S::cameraNo, K::Line, T::Integer, 0, typed),
        f("operatingSystem", QStringLiteral("作業系統"), &S::operatingSystem, K::Combo, T::Text, 0, typed),
        f("serviceUrl", QStringLiteral("連線網址："), &S::serviceUrl, K::Line, T::Text, 0, typed),
        f("updateUrl", QStringLiteral("版更網址："), &S::updateUrl, K::Line, T::Text, 0, typed),
        f("readerGap", QStringLiteral("讀卡機按鍵間隔上限（毫秒）："), &S::readerGapMs, K::Line, T::Integer,
          0, typed),
        f("readerPrefix", QStringLiteral("讀卡機前置字元："), &S::readerPrefix, K::Line, T::Text, 0, typed),
        f("readerEnd", QStringLiteral("讀卡機結束鍵："), &S::readerEnd, K::Combo, T::Text, 0, typed),
    };
}
} // namespace

// "一般設定": the settings of the file, row by row, wrapped to the window's width.
QWidget* SettingsEditor::buildGeneralPage()
{
    auto* general = new QWidget(this);
    // The names in settingsForm are the keys for place, folderButton and the line, combo and box
    // calls below; a name changed there has to change here and in showMachineSettingsReadOnly too.
    form_ = std::make_unique<FormBinder<StationSetup>>(general, settingsForm());
    form_->setEditable(true, false);
    auto* form = new QGridLayout(general);
    form->setColumnStretch(1, 1);
    int r = 0;
    // Puts a bound field on row r and moves r on. The label is in column 0 and the box spans
    // columns 1 to 3, or 1 and 2 when a button beside it takes column 3. r is captured by
    // reference, so rows appear in the order of the calls.
    const auto place = [&](const char* name, QWidget* beside = nullptr) {
        QLabel* label = form_->label(name);
        label->setWordWrap(true);
        form->addWidget(label, r, 0);
        form->addWidget(form_->box(name), r, 1, 1, beside ? 2 : 3);
        if (beside) form->addWidget(beside, r, 3);
        ++r;
    };
    // The button is named after its box, databaseFolder giving databaseFolderButton;
    // showMachineSettingsReadOnly finds it by that name to switch it off.
    const auto folderButton = [&](const char* name) {
        auto* b = NamedButton(QStringLiteral("…"), (QByteArray(name) + "Button").constData(), general);
        b->setAccessibleName(QStringLiteral("選擇資料夾 ") + form_->label(name)->text());
        QLineEdit* e = form_->line(name);
        connect(b, &QPushButton::clicked, this, [this, e] { chooseFolder(e); });
        return b;
    };
    for (const char* name : {"companyName", "companyId", "commission", "computerNo"})
        place(name);
    // Two characters, as in the caption's examples 01, 02 and 03.
    form_->line("computerNo")->setMaxLength(2);
    for (const char* name : {"databaseFolder", "backupFolder", "imageFolder"})
        place(name, folderButton(name));
    photosByClass_ = namedCheck(QStringLiteral("課程編號"), "photosByClass", general);
    photosByClass_->setEnabled(false); // the one option, always chosen
    // Rows that are not placed by place move r on by hand: the label uses r as it is, and the r++
    // of the next call keeps its widget on the same row before stepping on.
    form->addWidget(new QLabel(QStringLiteral("影像子目錄分類依據"), general), r, 0);
    form->addWidget(photosByClass_, r++, 1);
    place("classNoLength");
    form->addWidget(new QLabel(QStringLiteral("允許簽到退時間區間"), general), r, 0);
    form->addLayout(buildMinutesRow(general), r++, 1, 1, 3);
    for (const char* name : {"breakLimit", "autoSwitch", "tolerance", "minimumMinutes"})
        place(name);
    form->addWidget(new QLabel(QStringLiteral("正常上課時段"), general), r, 0);
    form->addLayout(buildPeriodGrid(general), r++, 1, 1, 3);
    place("rollCallLimit");
    form->addLayout(buildInputChecks(general), r++, 1, 1, 3);
    // The choices are added while the dialog is built, so they are there when activate fills the
    // form. The texts themselves are the values: save puts a storage kind back by its text, not by
    // its position.
    form_->combo("storageKind")->addItems({QStringLiteral("會員編號"), QStringLiteral("身分證字號")});
    form_->combo("inputKind")
        ->addItems({QStringLiteral("會員編號"), QStringLiteral("身分證字號"), QStringLiteral("卡片序號"),
                    QStringLiteral("手機號碼")});
    form_->combo("displayKind")
        ->addItems({QStringLiteral("會員編號"), QStringLiteral("身分證字號"), QStringLiteral("姓名"),
                    QStringLiteral("無")});
    form_->combo("operatingSystem")
        ->addItems({QStringLiteral("Win 7"), QStringLiteral("Win 8 "), QStringLiteral("Win 10")});
    for (const char* name : {"storageKind", "inputKind", "displayKind", "compression", "cameraNo",
                             "operatingSystem", "serviceUrl", "updateUrl"})
        place(name);
    // testReader compares this text with Tab; any other choice means that Enter alone ends a
    // swipe.
    form_->combo("readerEnd")->addItems({QStringLiteral("Enter"), QStringLiteral("Tab")});
    for (const char* name : {"readerGap", "readerPrefix"})
        place(name);
    auto* testReader = NamedButton(QStringLiteral("測試讀卡機"), "testReaderButton", general);
    connect(testReader, &QPushButton::clicked, this, &SettingsEditor::testReader);
    place("readerEnd", testReader);
    // A line edit cuts text set by code as well as typed text, so these limits hold for loaded
    // values too: a stored prefix of five characters would show its first four.
    form_->line("readerPrefix")->setMaxLength(4);
    form_->line("compression")->setMaxLength(2);
    form_->line("cameraNo")->setMaxLength(2);
    return general;
}

// "上課前 [  ] 分鐘，下課後 [  ] 分鐘。(00或空白不限制)".
QHBoxLayout* SettingsEditor::buildMinutesRow(QWidget* general)
{
    auto* row = new QHBoxLayout;
    QLineEdit* before = form_->line("minutesBefore");
    QLineEdit* after = form_->line("minutesAfter");
    // The visible captions are separate labels in the sentence, so the boxes get their accessible
    // names here.
    before->setAccessibleName(QStringLiteral("上課前"));
    after->setAccessibleName(QStringLiteral("下課後"));
    // Room for four digits in the box's own font plus 16 pixels, so the sentence stays on one row
    // as the font grows.
    for (QLineEdit* e : {before, after})
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    row->addWidget(new QLabel(QStringLiteral("上課前"), general));
    row->addWidget(before);
    row->addWidget(new QLabel(QStringLiteral("分鐘，下課後"), general));
    row->addWidget(after);
    auto* note = new QLabel(QStringLiteral("分鐘。(00或空白不限制)"), general);
    note->setWordWrap(true);
    row->addWidget(note, 1);
    return row;
}

// The ways of input at the station, the success sound, the photographs, their face check and the
// locked desk.
QGridLayout* SettingsEditor::buildInputChecks(QWidget* general)
{
    keyboard_ = namedCheck(QStringLiteral("鍵盤輸入"), "keyboard", general);
    screen_ = namedCheck(QStringLiteral("螢幕輸入"), "screen", general);
    // Shown but not changeable by the user. It is still in switches_, so readForm hands back the
    // value activate loaded.
    screen_->setEnabled(false);
    successSound_ = namedCheck(QStringLiteral("成功音效"), "successSound", general);
    successSound_->setToolTip(QStringLiteral("部分讀卡機沒有聲效，勾選成功音效可由電腦發出音效"));
    photographs_ = namedCheck(QStringLiteral("簽到拍照"), "photographs", general);
    photographs_->setToolTip(QStringLiteral("沒有攝影機的電腦請勿勾選"));
    faceCheck_ = namedCheck(QStringLiteral("相片人臉檢查"), "faceCheck", general);
    faceCheck_->setToolTip(
        QStringLiteral("簽到後檢查相片中是否有一張完整的人臉，沒有時提醒重拍（紀錄照常儲存）"));
    lockedDesk_ = namedCheck(QStringLiteral("簽到專用模式"), "lockedDesk", general);
    lockedDesk_->setToolTip(
        QStringLiteral("全螢幕；講習選定、學員、列印作業、系統管理與結束須輸入系統管理密碼"));
    auto* checks = new QGridLayout;
    int i = 0;
    // Pairs each check box with its member of StationSetup. activate, readForm and save loop over
    // this list, so a new switch needs an entry here to be loaded, stored and reported, and a
    // place in the loop below to be visible.
    switches_ = {{keyboard_, &StationSetup::keyboard},         {screen_, &StationSetup::screen},
                 {successSound_, &StationSetup::successSound}, {photographs_, &StationSetup::photographs},
                 {faceCheck_, &StationSetup::faceCheck},       {lockedDesk_, &StationSetup::lockedDesk}};
    for (QCheckBox* c : {keyboard_, screen_, successSound_, photographs_, faceCheck_, lockedDesk_}) {
        // Three boxes to a row: faceCheck_ is number 4 and lands in row 1, column 1.
        checks->addWidget(c, i / 3, i % 3);
        ++i;
    }
    return checks;
}

// "正常上課時段": the six bounds, read only, by period and type.
QGridLayout* SettingsEditor::buildPeriodGrid(QWidget* general)
{
    auto* periodGrid = new QGridLayout;
    const QStringList rows{QStringLiteral("早"), QStringLiteral("午"), QStringLiteral("晚")};
    periodGrid->addWidget(new QLabel(QStringLiteral("簽到"), general), 0, 1);
    periodGrid->addWidget(new QLabel(QStringLiteral("簽退"), general), 0, 2);
    // Even numbers are sign-in, odd ones sign-out, and two make a period. Number 3 is 午 with 簽退:
    // rows[3 / 2] is the second label, and the box goes to grid row 2, column 2, below the
    // headings. activate fills the boxes from setup_.periods by the same number.
    for (int i = 0; i < 6; ++i) {
        periods_[i] = NamedLineEdit(QStringLiteral("period%1").arg(i).toLatin1().constData(), general);
        // readForm does not read these boxes; the periods reach a save through its copy of setup_.
        periods_[i]->setReadOnly(true);
        periods_[i]->setMaxLength(4);
        periods_[i]->setAccessibleName(QStringLiteral("正常上課時段") + rows[i / 2] +
                                       (i % 2 ? QStringLiteral("簽退") : QStringLiteral("簽到")));
        if (i % 2 == 0) periodGrid->addWidget(new QLabel(rows[i / 2], general), i / 2 + 1, 0);
        periodGrid->addWidget(periods_[i], i / 2 + 1, i % 2 + 1);
    }
    return periodGrid;
}

// "SQL": the statement console.
QWidget* SettingsEditor::buildConsolePage()
{
    auto* console = new QWidget(this);
    statements_ = new QPlainTextEdit(console);
    statements_->setObjectName(QStringLiteral("statements"));
    statements_->setAccessibleName(QStringLiteral("SQL"));
    auto* run = NamedButton(QStringLiteral("執行"), "runButton", console);
    // The text stays in the box after a run, so it can be corrected and run again.
    connect(run, &QPushButton::clicked, this, &SettingsEditor::runStatements);
    auto* consoleLayout = new QVBoxLayout(console);
    consoleLayout->addWidget(statements_);
    consoleLayout->addWidget(run, 0, Qt::AlignRight);
    return console;
}

// Builds the bottom row. saveButton_ is kept as a member because createFolders enables it; the
// other buttons are needed only for their connections.
QHBoxLayout* SettingsEditor::buildButtons()
{
    saveButton_ = NamedButton(QStringLiteral("儲存設定"), "saveButton", this);
    auto* create = NamedButton(QStringLiteral("新增以下目錄與Presvo.mdb"), "createButton", this);
    auto* close = NamedButton(QStringLiteral("離開"), "closeButton", this);
    connect(saveButton_, &QPushButton::clicked, this, &SettingsEditor::save);
    connect(create, &QPushButton::clicked, this, &SettingsEditor::createFolders);
    connect(close, &QPushButton::clicked, this, &SettingsEditor::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButton_);
    buttons->addWidget(create);
    auto* help = NamedButton(QStringLiteral("說明"), "helpButton", this);
    // The tab is looked up at the click, so the help opens for the page in view at that moment.
    connect(help, &QPushButton::clicked, this,
            [this] { ShowHelp(QStringLiteral("系統設定"), tabs_->tabText(tabs_->currentIndex()), this); });
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(close);
    return buttons;
}

// Loads the stored settings into the boxes, replacing edits that were not saved. The constructor
// does not call it, so the caller has to, and setup_ from here is what later saves are compared
// with.
void SettingsEditor::activate()
{
    // The first page is made current before the SQL tab may be hidden, so the dialog does not open
    // on a page the user may not see.
    tabs_->setCurrentIndex(0);
    HighlightActiveTab(tabs_);
    // Index 1 is the SQL page only because the constructor adds it second; a tab put before it
    // would be hidden in its place.
    tabs_->setTabVisible(1, appState().SystemManagerMode);
    setup_ = ReadStationSetup();
    form_->fill(setup_, false);
    photosByClass_->setChecked(setup_.photosByClass);
    showMachineSettingsReadOnly();
    for (int i = 0; i < 6; ++i)
        periods_[i]->setText(setup_.periods[i]);
    // setting is a pointer to a bool member, so one loop serves all the switches.
    for (const auto& [box, setting] : switches_)
        box->setChecked(setup_.*setting);
}

// Returns the text of what the form refuses, empty when it is accepted. s gets the check boxes
// even after a refusal; save stops on the text, while testReader and createFolders go on with s.
QString SettingsEditor::readForm(StationSetup& s) const
{
    s = setup_; // the hidden card-reader values as read
    const QString refused = form_->read(s, false);
    s.photosByClass = photosByClass_->isChecked();
    for (const auto& [box, setting] : switches_)
        s.*setting = box->isChecked();
    return refused;
}

// Stores the form and reports what changed. On a refusal, whether from the form or from
// SaveStationSetup, setup_ stays as it was, so the next try is compared with the same stored
// values.
bool SettingsEditor::save()
{
    StationSetup s;
    QString refused = readForm(s);
    // Reached only when the form has no objection; it gets the old settings as well as the new,
    // and its refusal takes the same path as the form's.
    if (refused.isEmpty()) refused = SaveStationSetup(setup_, s);
    if (!refused.isEmpty()) {
        dialogs().message(refused);
        // The field is recognised by the wording of the refusal: text that starts with 電腦編號 moves
        // the focus to that box. Rewording such a message where it is made would lose this.
        if (refused.startsWith(QStringLiteral("電腦編號"))) form_->box("computerNo")->setFocus();
        // Needs both a changed choice and a message that names it; after a refusal about another
        // field the user's new choice stays in the box.
        if (s.storageKind != setup_.storageKind && refused.contains(QStringLiteral("儲存種類")))
            form_->combo("storageKind")->setCurrentText(setup_.storageKind); // kept, as it is in force
        return false;
    }
    // What the save changed, said in words (the captions up to their colon or their blanks).
    QStringList changed;
    // Cuts a caption at the first full-width colon, then at the first double blank. 連線網址： becomes
    // 連線網址, and 電腦編號 followed by blanks and 01,02,03 becomes 電腦編號.
    for (const QString& caption : form_->changed(setup_, s))
        changed << caption.section(QStringLiteral("："), 0, 0).section(QStringLiteral("  "), 0, 0).trimmed();
    // form_->changed knows only the bound fields, so the check boxes are compared here and named
    // by their own text.
    for (const auto& [box, setting] : switches_)
        if (s.*setting != setup_.*setting) changed << box->text();
    // Moved on only after both comparisons, which need the old values; earlier, the report would
    // find no change.
    setup_ = s;
    dialogs().message(changed.isEmpty()
                          ? QStringLiteral("設定已儲存，沒有變更")
                          : QStringLiteral("設定已儲存：") + changed.join(QStringLiteral("、")));
    return true;
}

// A clerk of a packaged installation sees the machine's settings and cannot change them here.
void SettingsEditor::showMachineSettingsReadOnly()
{
    // Root may change the machine's settings, and an installation that is not packaged has no such
    // limit, so the boxes then stay as settingsForm set them.
    if (!appState().packaged() || sys::IsRoot()) return;
    // From the key in the settings to the name of the box in settingsForm. A machine key without
    // an entry is passed over below, because value returns a null pointer for it.
    static const QHash<QString, const char*> boxes{{QStringLiteral("ComputerNo"), "computerNo"},
                                                   {QStringLiteral("DataBaseLocationPath"), "databaseFolder"},
                                                   {QStringLiteral("BackupLocationPath"), "backupFolder"},
                                                   {QStringLiteral("ImageFileLocationPath"), "imageFolder"},
                                                   {QStringLiteral("連線網址"), "serviceUrl"},
                                                   {QStringLiteral("版更網址"), "updateUrl"}};
    for (const QString& key : MachineKeysOfSetup()) {
        const char* name = boxes.value(key);
        if (!name) continue;
        QLineEdit* box = form_->line(name);
        // Read-only rather than disabled, so the text can still be selected and copied.
        box->setReadOnly(true);
        box->setToolTip(QStringLiteral("本機的設定：由系統管理人員以 sudo Presvo --set %1=… 變更").arg(key));
        // Only the three folder boxes have such a button; for computerNo, serviceUrl and updateUrl
        // the search finds nothing.
        if (QWidget* button = findChild<QWidget*>(QString::fromLatin1(name) + QStringLiteral("Button")))
            button->setEnabled(false);
    }
}

// One swipe heard with the reader's setup as the form shows it, before it is saved.
void SettingsEditor::testReader()
{
    StationSetup s;
    readForm(s);
    // toInt gives 0 for an empty or unreadable text, and qMax raises that to 1, so the test gets a
    // limit of at least one millisecond: 50 stays 50, an empty box becomes 1.
    ReaderTestDialog box(qMax(1, s.readerGapMs.toInt()), s.readerPrefix,
                         s.readerEnd.compare(QLatin1String("Tab"), Qt::CaseInsensitive) == 0, this);
    // Blocks until the box is closed. Its result is not used and neither the form nor setup_
    // changes.
    box.exec();
}

// Works from what the form shows, saved or not, so folders just chosen can be made first. setup_
// is left alone, and a later save still reports these fields as changed.
void SettingsEditor::createFolders()
{
    StationSetup s;
    readForm(s);
    const FoldersMade made = CreateFoldersAndDatabase(s);
    if (made.ok)
        dialogs().message(made.text);
    else
        dialogs().error(made.text);
    // Done after success and failure alike, so the settings can be saved in either case.
    saveButton_->setEnabled(true);
}

// Changes only the text in the box; the folder takes effect with save. An empty answer leaves the
// box as it was.
void SettingsEditor::chooseFolder(QLineEdit* box)
{
    const QString chosen = dialogs().chooseFolder(box->text());
    if (!chosen.isEmpty()) box->setText(chosen);
}

// Runs the text of the SQL page as one batch on the connection withWritableTemplate hands over,
// not on the working database. A success shows no message.
void SettingsEditor::runStatements()
{
    // Hiding the tab in activate is only for the eye; the mode is asked again at the click, as it
    // may have changed since the dialog was filled.
    if (!appState().SystemManagerMode) return;
    const QString error = DataModule::withWritableTemplate(
        [this](const QSqlDatabase& sample) { ExecBatch(statements_->toPlainText(), sample); });
    if (!error.isEmpty()) dialogs().error(error);
}
