// Hastrel: the last step of an update. Without a window it puts the signed files of the unpack
// folder beside the working database in place of the installed ones, then starts the station again.
#include "admin/UpdateRules.h"
#include "app/InstanceGuard.h"
#include "common/Deployment.h"
#include "common/QtDialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString programFolder = QDir(QApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    const QString settings = programFolder + QStringLiteral("Presvo.ini");
    const QString databaseFolder = UpdateWorkFolder(settings);
    // The station being replaced is given time to end: until its local server is gone.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && InstanceGuard::isRunning())
        QThread::msleep(200);
    // Nothing of the unpack folder is installed unless the publisher signed it.
    const CopierOutcome o = RunInstallCopier(programFolder, databaseFolder + QStringLiteral("/UnZip"),
                                             Deployment::load(programFolder).publisherKey);
    if (!o.message.isEmpty()) QtDialogs().message(o.message);
    if (o.startProgram)
        QProcess::startDetached(programFolder + QStringLiteral("Presvo"), {}, programFolder);
    return 0;
}
