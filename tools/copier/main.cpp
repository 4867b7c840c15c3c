// Hastrel: the last step of an update. Without a window it puts the files of the unpack folder
// beside the working database in place of the installed ones, once the publisher's manifest
// vouches for them and the station has ended, then starts the station again.
#include "admin/UpdatePackage.h"
#include "common/QtDialogs.h"
#include "common/ScreenHelpers.h"

#include <QApplication>
#include <QDir>
#include <QProcess>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallChineseTranslations(); // the message box's button
    const QString programFolder = QDir(QApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    const CopierOutcome o = RunCopierProgram(programFolder, 30000);
    if (!o.message.isEmpty()) QtDialogs().message(o.message);
    if (o.startProgram)
        QProcess::startDetached(programFolder + QStringLiteral("Presvo"), {}, programFolder);
    return 0;
}
