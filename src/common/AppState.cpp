/*
 * Keeps the single process-wide state, fills it at start-up, and decides which environment
 * variables a process in secure execution keeps. initAppState settles the program folder first,
 * derives the settings folder from it, and then loads the deployment settings from the program
 * folder. The folder strings returned here end in a slash, so a file name can be appended
 * directly.
 */
#include "AppState.h"
#include "Clock.h"
#include "Deployment.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

AppState& appState()
{
    static AppState state;
    return state;
}

const Clock& ProgramClock()
{
    static const SystemClock system;
    // The pointer is read at each call, so a clock set later takes effect at once, and the time
    // can be asked before initAppState has run.
    if (const Clock* c = appState().clock) return *c;
    return system;
}

bool SecureExecution()
{
    return sys::SecureExecution();
}

bool SafeUnderSecureExecution(const QString& variable)
{
    // What a desktop session needs to reach its display, its user and its language; nothing that
    // chooses a file, a folder or a plug-in of the program's.
    static const QStringList allowed{QStringLiteral("DISPLAY"),
                                     QStringLiteral("WAYLAND_DISPLAY"),
                                     QStringLiteral("XAUTHORITY"),
                                     QStringLiteral("XDG_RUNTIME_DIR"),
                                     QStringLiteral("XDG_SESSION_TYPE"),
                                     QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                     QStringLiteral("HOME"),
                                     QStringLiteral("USER"),
                                     QStringLiteral("LOGNAME"),
                                     QStringLiteral("PATH"),
                                     QStringLiteral("TERM"),
                                     QStringLiteral("TZ"),
                                     QStringLiteral("LANG"),
                                     QStringLiteral("LANGUAGE")};
    // The size test refuses a bare "LC_"; "LC_TIME" passes.
    return allowed.contains(variable) || (variable.startsWith(QLatin1String("LC_")) && variable.size() > 3);
}

void DropUnsafeEnvironment(bool secure)
{
    if (!secure) return;
    // keys() returns a list of its own, so removing variables does not disturb the loop.
    for (const QString& entry : QProcessEnvironment::systemEnvironment().keys())
        if (!SafeUnderSecureExecution(entry)) qunsetenv(entry.toLocal8Bit().constData());
}

QString defaultProgramFolder()
{
    QString folder = SecureExecution() ? QString() : qEnvironmentVariable("PRESVO_HOME");
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    return folder + QLatin1Char('/');
}

QString SettingsFolderOf(const QString& programFolder)
{
    const QString folder =
        programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    QFile marker(folder + QStringLiteral("settings-folder"));
    if (!marker.open(QIODevice::ReadOnly)) return folder;
    // Only the first line counts, without its line end: "/etc/presvo/" is cleaned to "/etc/presvo"
    // and gets its slash back below. An empty or relative name falls back to the program folder.
    const QString named = QDir::cleanPath(QString::fromUtf8(marker.readLine(4096)).trimmed());
    return QDir::isAbsolutePath(named) && !named.isEmpty() ? named + QLatin1Char('/') : folder;
}

bool IsPackagedProgramFolder(const QString& programFolder)
{
    // Both sides are cleaned because SettingsFolderOf adds a slash; otherwise "/opt/p" and
    // "/opt/p/" would count as different folders.
    return QDir::cleanPath(SettingsFolderOf(programFolder)) != QDir::cleanPath(programFolder);
}

void initAppState(const QString& programFolder, Clock* clock, Dialogs* dialogs)
{
    AppState& s = appState();
    // This also sets browser and preview back to null, so they have to be assigned after this
    // call.
    s = AppState();
    s.ProgramFolder =
        programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    s.SettingsFolder = SettingsFolderOf(s.ProgramFolder);
    s.clock = clock;
    s.dialogs = dialogs;
    const Deployment deployment = Deployment::load(s.ProgramFolder);
    s.DatabasePassword = deployment.databasePassword;
    s.ServerLoginPassword = deployment.serverLoginPassword;
}
