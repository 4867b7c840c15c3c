/*
 * Lets the user choose a file name and folder, then backs up the working database there or backs
 * it up and converts it. activate() fills in the two fields and is called before the screen is
 * shown; start() does the work on the calling thread and reports through the labels and the bar.
 * Both jobs return an error text, and an empty one means success. The tick box decides which job
 * runs and what the start button says.
 */
#include "BackupScreen.h"

#include "Conversion.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Dialogs.h"
#include "common/Files.h"
#include "common/FormWidgets.h"
#include "common/IniFile.h"
#include "data/Backup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

BackupScreen::BackupScreen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCopyTable"));
    setWindowTitle(QStringLiteral("資料庫資料表轉換作業"));
    setModal(true);
    auto* heading = new QLabel(QStringLiteral("當資料庫版本不一致時 系統會要求進行資料庫轉換作業 "), this);
    auto* note = new QLabel(QStringLiteral("資料重整時會順便備份 備份檔名如下："), this);
    auto* format = new QLabel(QStringLiteral("yyyymmddhhmmss  檔名格式"), this);
    fileName_ = NamedLineEdit("backupFileName", this);
    folder_ = NamedLineEdit("backupFolder", this);
    startButton_ = NamedButton(QStringLiteral("開始備份"), "startButton", this);
    backupOnly_ = new QCheckBox(QStringLiteral("備份不轉換"), this);
    backupOnly_->setObjectName(QStringLiteral("backupOnly"));
    backupOnly_->setChecked(true);
    // Connected after the box is ticked, so this does not run for the initial state; the button is
    // created with the matching text instead.
    connect(backupOnly_, &QCheckBox::toggled, this, [this](bool only) {
        startButton_->setText(only ? QStringLiteral("開始備份") : QStringLiteral("開始備份轉換"));
    });
    auto* cancel = NamedButton(QStringLiteral("取消"), "cancelButton", this);
    // A failed run leaves the screen open, so the folder or name can be corrected and tried again.
    connect(startButton_, &QPushButton::clicked, this, [this] {
        if (start()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &BackupScreen::reject);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLabel"));
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("detailLabel"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    for (QWidget* w : std::initializer_list<QWidget*>{status_, detail_, bar_})
        w->hide();

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("備份檔名："), this), 0, 0);
    form->addWidget(fileName_, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("備份目錄："), this), 1, 0);
    form->addWidget(folder_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(startButton_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addWidget(format);
    layout->addLayout(form);
    layout->addWidget(backupOnly_);
    layout->addWidget(status_);
    layout->addWidget(detail_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    NameControlsByLabels(this);
    resize(560, 320);
}

void BackupScreen::activate()
{
    fileName_->setText(BackupFileName(Now()));
    folder_->setText(ReadIni(QStringLiteral("Base"), QStringLiteral("BackupLocationPath")));
}

bool BackupScreen::start()
{
    const QString folder = folder_->text().trimmed();
    // With an empty folder this path would point into the current working folder; the check below
    // refuses that before anything is written.
    const QString target = QDir(folder).filePath(fileName_->text().trimmed());
    status_->setText(QStringLiteral("資料庫備份中"));
    detail_->setText(target);
    // A range of 0 to 0 shows a busy bar, as a plain backup reports no progress.
    bar_->setRange(0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{status_, detail_, bar_})
        w->show();
    setEnabled(false);
    // The work below blocks the event loop, so the labels and the disabled state are painted now,
    // without letting clicks or keys in.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    const bool only = backupOnly_->isChecked();
    if (folder.isEmpty())
        error = QStringLiteral("備份目錄尚未設定");
    else if (!ForceFolder(folder))
        error = QStringLiteral("無法建立資料夾：") + folder;
    else if (only)
        error = BackupWorkingDatabase(target);
    else
        error = ConvertWorkingDatabase(target,
                                       [this](const QString& table, const QString& row, int done, int total) {
                                           // Row reports come with an empty table name and leave
                                           // the last heading standing. For 300 rows the bar goes
                                           // from 256 of 301 to 300 of 301, and to 301 of 301 once
                                           // the rows are inserted. A table's first report has a
                                           // total of 0, raised to 1 here because 0 to 0 would
                                           // turn the bar busy again.
                                           if (!table.isEmpty()) status_->setText(table);
                                           detail_->setText(row);
                                           bar_->setRange(0, std::max(total, 1));
                                           bar_->setValue(done);
                                           QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                       });
    setEnabled(true);
    // Ends the busy state with a full bar, after a failure too.
    bar_->setRange(0, 1);
    bar_->setValue(1);
    if (!error.isEmpty()) {
        status_->setText(only ? QStringLiteral("備份失敗") : QStringLiteral("轉換失敗"));
        appState().dialogs->error(error);
        return false;
    }
    // A conversion that succeeds shows no message: the true result closes the screen.
    if (only) {
        status_->setText(QStringLiteral("備份完成"));
        appState().dialogs->message(QStringLiteral("備份完成"));
    }
    return true;
}
