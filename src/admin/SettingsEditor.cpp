#include "SettingsEditor.h"

#include "help/HelpScreen.h"

#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/ScreenHelpers.h"
#include "common/Sql.h"
#include "data/DataModule.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{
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
    resize(760, 700);
    NameControlsByLabels(this);
}

// "一般設定": the settings of the file, row by row.
QWidget* SettingsEditor::buildGeneralPage()
{
    auto* general = new QWidget(this);
    auto* form = new QGridLayout(general);
    int r = 0;
    const auto line = [&](const QString& label, const char* name, bool changeable = true, int maxLength = 0) {
        QLineEdit* e = NamedLineEdit(name, general);
        e->setReadOnly(!changeable);
        if (maxLength > 0) e->setMaxLength(maxLength);
        form->addWidget(new QLabel(label, general), r, 0);
        form->addWidget(e, r, 1, 1, 3);
        ++r;
        return e;
    };
    companyName_ = line(QStringLiteral("單位名稱："), "companyName");
    companyId_ = line(QStringLiteral("單位代碼或統編："), "companyId");
    commission_ = line(QStringLiteral("委託代訓編號："), "commission");
    computerNo_ = line(QStringLiteral("電腦編號    01,02,03"), "computerNo", true, 2);
    const auto folder = [&](const QString& label, const char* name, bool typed) {
        QLineEdit* e = NamedLineEdit(name, general);
        e->setReadOnly(!typed);
        auto* b = NamedButton(QStringLiteral("…"), (QByteArray(name) + "Button").constData(), general);
        b->setAccessibleName(QStringLiteral("選擇資料夾 ") + label.trimmed());
        connect(b, &QPushButton::clicked, this, [this, e] { chooseFolder(e); });
        form->addWidget(new QLabel(label, general), r, 0);
        form->addWidget(e, r, 1, 1, 2);
        form->addWidget(b, r, 3);
        ++r;
        return e;
    };
    databaseFolder_ = folder(QStringLiteral("路徑設定(本機資料庫)Quendra.mdb "), "databaseFolder", false);
    backupFolder_ = folder(QStringLiteral("備份資料"), "backupFolder", false);
    imageFolder_ = folder(QStringLiteral("查核資料檔案路徑"), "imageFolder", true);
    photosByClass_ = namedCheck(QStringLiteral("課程編號"), "photosByClass", general);
    photosByClass_->setEnabled(false); // the one option, always chosen
    form->addWidget(new QLabel(QStringLiteral("影像子目錄分類依據："), general), r, 0);
    form->addWidget(photosByClass_, r++, 1);
    classNoLength_ = line(QStringLiteral("課程編號長度："), "classNoLength", false);
    before_ = NamedLineEdit("minutesBefore", general);
    after_ = NamedLineEdit("minutesAfter", general);
    before_->setAccessibleName(QStringLiteral("上課前"));
    after_->setAccessibleName(QStringLiteral("下課後"));
    form->addWidget(
        new QLabel(QStringLiteral("允許簽到退時間區間：上課前　　　分鐘，下課後　　　分鐘。(00或空白不限制)"),
                   general),
        r, 0);
    form->addWidget(before_, r, 1);
    form->addWidget(after_, r++, 2);
    for (QLineEdit* e : {before_, after_})
        e->setReadOnly(true);
    breakLimit_ = line(QStringLiteral("課間休息時間超過      分鐘需重新簽到退"), "breakLimit", false);
    autoSwitch_ =
        line(QStringLiteral("課間休息時間低於     分鐘內提供自動課程班別切換"), "autoSwitch", false);
    tolerance_ = line(QStringLiteral("遲到早退分鐘認定"), "tolerance", false);
    minimum_ = line(QStringLiteral("每小時須上滿分鐘數"), "minimumMinutes", false);
    form->addWidget(new QLabel(QStringLiteral("正常上課時段"), general), r, 0);
    form->addLayout(buildPeriodGrid(general), r++, 1, 1, 3);
    rollCall_ = line(QStringLiteral("點名簽到期限(分)"), "rollCallLimit", false);
    form->addLayout(buildInputChecks(general), r++, 1, 1, 3);
    const auto list = [&](const QString& label, const char* name, const QStringList& items) {
        QComboBox* c = NamedCombo(name, false, general);
        c->addItems(items);
        form->addWidget(new QLabel(label, general), r, 0);
        form->addWidget(c, r++, 1, 1, 3);
        return c;
    };
    inputKind_ = list(QStringLiteral("輸入種類："), "inputKind",
                      {QStringLiteral("會員編號"), QStringLiteral("身分證字號"), QStringLiteral("卡片序號"),
                       QStringLiteral("手機號碼")});
    displayKind_ = list(QStringLiteral("顯示種類："), "displayKind",
                        {QStringLiteral("會員編號"), QStringLiteral("身分證字號"), QStringLiteral("姓名"),
                         QStringLiteral("無")});
    compression_ = line(QStringLiteral("影像壓縮比例"), "compression", true, 2);
    cameraNo_ = line(QStringLiteral("攝影裝置編號"), "cameraNo", true, 2);
    os_ = list(QStringLiteral("作業系統"), "operatingSystem",
               {QStringLiteral("Win 7"), QStringLiteral("Win 8 "), QStringLiteral("Win 10")});
    serviceUrl_ = line(QStringLiteral("連線網址："), "serviceUrl");
    updateUrl_ = line(QStringLiteral("版更網址："), "updateUrl");
    return general;
}

// The ways of input at the station, the success sound, the photographs and the locked desk.
QGridLayout* SettingsEditor::buildInputChecks(QWidget* general)
{
    keyboard_ = namedCheck(QStringLiteral("鍵盤輸入"), "keyboard", general);
    screen_ = namedCheck(QStringLiteral("螢幕輸入"), "screen", general);
    screen_->setEnabled(false);
    successSound_ = namedCheck(QStringLiteral("成功音效"), "successSound", general);
    successSound_->setToolTip(QStringLiteral("部分讀卡機沒有聲效，勾選成功音效可由電腦發出音效"));
    photographs_ = namedCheck(QStringLiteral("簽到拍照"), "photographs", general);
    photographs_->setToolTip(QStringLiteral("沒有攝影機的電腦請勿勾選"));
    lockedDesk_ = namedCheck(QStringLiteral("簽到專用模式"), "lockedDesk", general);
    lockedDesk_->setToolTip(
        QStringLiteral("全螢幕；講習選定、學員、列印作業、系統管理與結束須輸入系統管理密碼"));
    auto* checks = new QGridLayout;
    int i = 0;
    for (QCheckBox* c : {keyboard_, screen_, successSound_, photographs_, lockedDesk_}) {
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
    for (int i = 0; i < 6; ++i) {
        periods_[i] = NamedLineEdit(QStringLiteral("period%1").arg(i).toLatin1().constData(), general);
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
    connect(run, &QPushButton::clicked, this, &SettingsEditor::runStatements);
    auto* consoleLayout = new QVBoxLayout(console);
    consoleLayout->addWidget(statements_);
    consoleLayout->addWidget(run, 0, Qt::AlignRight);
    return console;
}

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
    connect(help, &QPushButton::clicked, this,
            [this] { ShowHelp(QStringLiteral("系統設定"), tabs_->tabText(tabs_->currentIndex()), this); });
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(close);
    return buttons;
}

void SettingsEditor::activate()
{
    tabs_->setCurrentIndex(0);
    HighlightActiveTab(tabs_);
    tabs_->setTabVisible(1, appState().SystemManagerMode);
    setup_ = ReadStationSetup();
    companyName_->setText(setup_.companyName);
    companyId_->setText(setup_.companyId);
    commission_->setText(setup_.commission);
    computerNo_->setText(setup_.computerNo);
    databaseFolder_->setText(setup_.databaseFolder);
    backupFolder_->setText(setup_.backupFolder);
    imageFolder_->setText(setup_.imageFolder);
    photosByClass_->setChecked(true);
    classNoLength_->setText(setup_.classNoLength);
    before_->setText(setup_.minutesBefore);
    after_->setText(setup_.minutesAfter);
    breakLimit_->setText(setup_.breakLimit);
    autoSwitch_->setText(setup_.autoSwitch);
    tolerance_->setText(setup_.tolerance);
    minimum_->setText(setup_.minimumMinutes);
    for (int i = 0; i < 6; ++i)
        periods_[i]->setText(setup_.periods[i]);
    rollCall_->setText(setup_.rollCallLimit);
    keyboard_->setChecked(setup_.keyboard);
    screen_->setChecked(setup_.screen);
    successSound_->setChecked(setup_.successSound);
    photographs_->setChecked(setup_.photographs);
    lockedDesk_->setChecked(setup_.lockedDesk);
    SetComboValue(inputKind_, setup_.inputKind);
    SetComboValue(displayKind_, setup_.displayKind);
    compression_->setText(setup_.compression);
    cameraNo_->setText(setup_.cameraNo);
    SetComboValue(os_, setup_.operatingSystem);
    serviceUrl_->setText(setup_.serviceUrl);
    updateUrl_->setText(setup_.updateUrl);
}

StationSetup SettingsEditor::readForm() const
{
    StationSetup s = setup_; // the hidden card-reader values as read
    s.companyName = companyName_->text();
    s.companyId = companyId_->text();
    s.commission = commission_->text();
    s.computerNo = computerNo_->text();
    s.databaseFolder = databaseFolder_->text();
    s.backupFolder = backupFolder_->text();
    s.imageFolder = imageFolder_->text();
    s.photosByClass = photosByClass_->isChecked();
    s.keyboard = keyboard_->isChecked();
    s.screen = screen_->isChecked();
    s.successSound = successSound_->isChecked();
    s.photographs = photographs_->isChecked();
    s.lockedDesk = lockedDesk_->isChecked();
    s.inputKind = inputKind_->currentText();
    s.displayKind = displayKind_->currentText();
    s.compression = compression_->text();
    s.cameraNo = cameraNo_->text();
    s.operatingSystem = os_->currentText();
    s.serviceUrl = serviceUrl_->text();
    s.updateUrl = updateUrl_->text();
    return s;
}

bool SettingsEditor::save()
{
    const QString refused = SaveStationSetup(readForm());
    if (refused.isEmpty()) return true;
    dialogs().message(refused);
    computerNo_->setFocus();
    return false;
}

void SettingsEditor::createFolders()
{
    dialogs().message(CreateFoldersAndDatabase(readForm()));
    saveButton_->setEnabled(true);
}

void SettingsEditor::chooseFolder(QLineEdit* box)
{
    const QString chosen = dialogs().chooseFolder(box->text());
    if (!chosen.isEmpty()) box->setText(chosen);
}

void SettingsEditor::runStatements()
{
    if (!appState().SystemManagerMode) return;
    const QString error = DataModule::withWritableTemplate(
        [this](const QSqlDatabase& sample) { ExecBatch(statements_->toPlainText(), sample); });
    if (!error.isEmpty()) dialogs().error(error);
}
