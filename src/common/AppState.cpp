#include "AppState.h"
#include "Clock.h"
#include "Deployment.h"

#include <QCoreApplication>
#include <QDir>

AppState& appState()
{
    static AppState state;
    return state;
}

const Clock& ProgramClock()
{
    static const SystemClock system;
    if (const Clock* c = appState().clock) return *c;
    return system;
}

QString defaultProgramFolder()
{
    QString folder = qEnvironmentVariable("PRESVO_HOME");
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    return folder + QLatin1Char('/');
}

void initAppState(const QString& programFolder, Clock* clock, Dialogs* dialogs)
{
    AppState& s = appState();
    s = AppState();
    s.ProgramFolder =
        programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    s.clock = clock;
    s.dialogs = dialogs;
    s.DatabasePassword = Deployment::load(s.ProgramFolder).databasePassword;
}
