#include "StationWindow.h"
#include "app/DataModule.h"
#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/ScreenHelpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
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
    layout->addWidget(header_);
    layout->addWidget(status_);
    layout->addStretch();
    setCentralWidget(central);
    setMinimumSize(640, 480);
    RestoreWindowGeometry(this, 0, 0, 980, 710);
}

bool StationWindow::activate()
{
    Dialogs* dialogs = appState().dialogs;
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

void StationWindow::closeEvent(QCloseEvent* event)
{
    SaveWindowGeometry(this);
    event->accept();
}
