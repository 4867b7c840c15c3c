#include "StationWindow.h"
#include "app/DataModule.h"
#include "classes/ClassEditor.h"
#include "common/DateText.h"
#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/ScreenHelpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StationWindow::StationWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FmPresvo"));
    setWindowTitle(QStringLiteral("澄川局  教育訓練"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    header_ = new QLabel(appState().EditionText, central);
    header_->setObjectName(QStringLiteral("headerLabel"));
    QFont f = header_->font();
    f.setPointSize(20);
    header_->setFont(f);
    status_ = new QLabel(central);
    status_->setObjectName(QStringLiteral("statusLabel"));
    classLabel_ = new QLabel(central);
    classLabel_->setObjectName(QStringLiteral("classLabel"));
    auto* choose = new QPushButton(QStringLiteral("講習選定"), central);
    choose->setObjectName(QStringLiteral("chooseClassButton"));
    connect(choose, &QPushButton::clicked, this, &StationWindow::chooseClass);
    layout->addWidget(header_);
    layout->addWidget(status_);
    layout->addWidget(classLabel_);
    layout->addWidget(choose, 0, Qt::AlignLeft);
    layout->addStretch();
    setCentralWidget(central);
    setMinimumSize(640, 480);
    RestoreWindowGeometry(this, 0, 0, 980, 710);
}

bool StationWindow::activate()
{
    Dialogs* dialogs = appState().dialogs;
    AppState& state = appState();
    state.ClassNoLength = SafeStrToInt(ReadIni(QStringLiteral("Base"), QStringLiteral("課程編號長度"), QString(), QStringLiteral("11")));
    state.StationNo = ReadIni(QStringLiteral("Base"), QStringLiteral("ComputerNo"), QString(), QStringLiteral("00"));
    const DataModule::OpenOutcome opened = DataModule::openWorkingDatabase();
    for (const QString& e : opened.errors)
        dialogs->error(e);
    hasData_ = opened.opened;
    if (hasData_) {
        const DataModule::VersionOutcome v = DataModule::checkVersions(QCoreApplication::applicationFilePath());
        if (v.mismatch)
            dialogs->message(v.message);
    }
    const QString company = ReadIni(QStringLiteral("Base"), QStringLiteral("Company Name"));
    status_->setText(hasData_ ? company : QStringLiteral("資料庫未開啟"));
    return hasData_;
}

void StationWindow::chooseClass()
{
    ClassEditor editor(this);
    connect(&editor, &ClassEditor::classStarted, this, [this](const QString& key) {
        classLabel_->setText(QStringLiteral("講習：") + key);
    });
    if (editor.activate())
        editor.exec();
}

void StationWindow::closeEvent(QCloseEvent* event)
{
    SaveWindowGeometry(this);
    event->accept();
}
